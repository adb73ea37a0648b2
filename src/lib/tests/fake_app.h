/*
 * QueuedRunner keeps spawned tasks until a test calls run_all or takes one out and runs it by
 * hand. FakeApp serves its AppHandle calls from public fields that tests set beforehand and read
 * afterwards. RecordingResponder keeps a count of deliveries and the last answer, which tests
 * compare against exact JSON text.
 */
#pragma once
// A stand-in application for tests: real state registry, a task queue run on demand, recorded
// exits and events.

#include <deque>
#include <string>
#include <vector>

#include "lib/app_handle.h"
#include "lib/channel.h"

namespace qw::shell::testing {

class QueuedRunner final : public TaskRunner {
 public:
  void spawn(std::function<void()> task) override { queue.push_back(std::move(task)); }
  // Takes tasks from the front, moving and popping each one before it runs. Tasks spawned
  // meanwhile are appended and run in the same drain.
  void run_all() {
    while (!queue.empty()) {
      auto task = std::move(queue.front());
      queue.pop_front();
      task();
    }
  }
  // Public, so tests can check its size or take a task out and run it themselves.
  std::deque<std::function<void()>> queue;
};

struct Emitted {
  std::string event;
  std::string payload;
};

class FakeApp final : public AppHandle {
 public:
  StateRegistry& states() override { return registry; }
  TaskRunner& tasks() override { return runner; }
  void exit(int code) override { exits.push_back(code); }
  void restart() override { ++restarts; }
  // Every emission is recorded. When emit_failure is set and a callback was given, the callback
  // receives that text before emit returns.
  void emit(const std::string& event, std::string payload, std::function<void(const std::string&)> on_failure) override {
    emitted.push_back({event, std::move(payload)});
    if (emit_failure && on_failure) on_failure(*emit_failure);
  }
  std::filesystem::path app_data_folder() const override { return data; }
  std::filesystem::path log_folder() const override { return logs; }
  // There is no window, so code that asks for it gets null.
  GtkWindow* main_window() override { return nullptr; }
  void tell_writer(const WriterMessage& message) override { told.push_back(message); }

  StateRegistry registry;
  QueuedRunner runner;
  std::vector<int> exits;
  int restarts = 0;
  std::vector<Emitted> emitted;
  std::vector<WriterMessage> told;
  std::optional<std::string> emit_failure;
  std::filesystem::path data;
  std::filesystem::path logs;
};

// Records the one answer a request gets (and any attempt at a second).
class RecordingResponder final : public Responder {
 public:
  int deliveries = 0;
  bool ok = false;
  std::string json;

 protected:
  // Each call bumps the count and overwrites ok and json, so after two deliveries the fields hold
  // the second answer.
  void deliver(bool success, std::string text) override {
    ++deliveries;
    ok = success;
    json = std::move(text);
  }
};

}  // namespace qw::shell::testing
