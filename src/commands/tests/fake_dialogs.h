/*
 * FakeDialogs answers file choosers from the queue choices and questions from the queue answers,
 * front first. Every call is recorded, choosers in file_requests and questions in questions, so a
 * test can check both the outcome and what the writer would have been shown. An empty queue gives
 * a cancel or a "no".
 */
#pragma once
// Dialogs that answer from a script and remember what they were asked.

#include <deque>
#include <string>
#include <vector>

#include "commands/dialogs.h"

namespace qw::commands::testing {

class FakeDialogs final : public Dialogs {
 public:
  // One chooser call. saving tells save from open; open requests record an empty suggested name
  // and no title.
  struct FileRequest {
    bool saving;
    FileFilter filter;
    std::string suggested_name;
    std::optional<std::string> title;
    std::string folder;
  };

  // Answers of the file choosers and of the questions, in order.
  std::deque<PathChoice> choices;
  std::deque<bool> answers;

  std::vector<FileRequest> file_requests;
  std::vector<Question> questions;

  // A PathChoice holding a path is a pick; an empty optional is a cancel.
  static PathChoice pick(std::string path) { return std::optional<std::string>(std::move(path)); }
  static PathChoice cancel() { return std::optional<std::string>(); }

  PathChoice choose_file_to_open(const FileFilter& filter, const std::string& folder) override {
    file_requests.push_back({false, filter, "", std::nullopt, folder});
    return next_choice();
  }
  PathChoice choose_file_to_save(const FileFilter& filter, const std::string& suggested_name,
                                 const std::optional<std::string>& title, const std::string& folder) override {
    file_requests.push_back({true, filter, suggested_name, title, folder});
    return next_choice();
  }
  bool ask(const Question& question) override {
    questions.push_back(question);
    // An unqueued question is declined.
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }

 private:
  PathChoice next_choice() {
    // An unqueued chooser is cancelled, so a command that loops back to its chooser ends.
    if (choices.empty()) return cancel();
    PathChoice choice = std::move(choices.front());
    choices.pop_front();
    return choice;
  }
};

}  // namespace qw::commands::testing
