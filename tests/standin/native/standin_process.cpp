#include "standin_process.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "records/json_writer.h"

extern char** environ;

namespace qw::testing {
namespace {

// libcurl write callback: appends each chunk to the std::string given as WRITEDATA and returns the
// full byte count, since returning less makes curl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One static null for lookups that miss, so a ControlJson can point at it without owning it; being
// static, it outlives every ControlJson.
const records::JsonValue& null_value() {
  static const records::JsonValue null;
  return null;
}

}  // namespace

ControlJson::ControlJson(records::JsonValue value)
    : root_(std::make_shared<const records::JsonValue>(std::move(value))), at_(root_.get()) {}

ControlJson ControlJson::operator[](std::string_view key) const {
  const records::JsonValue* member = at_->find(key);
  return ControlJson(root_, member ? member : &null_value());
}

ControlJson ControlJson::operator[](std::size_t index) const {
  const records::JsonArray* array = at_->as_array();
  // Non-arrays and out-of-range indices read as null rather than throwing, e.g. log[5] on a
  // three-entry array.
  return ControlJson(root_, array && index < array->size() ? &(*array)[index] : &null_value());
}

std::size_t ControlJson::size() const {
  if (const auto* array = at_->as_array()) return array->size();
  if (const auto* object = at_->as_object()) return object->size();
  return 0;
}

// For an object, index picks the n-th member's value in stored order, so iteration yields values;
// there is no bounds check, so callers keep index below size(), as Iterator does.
ControlJson ControlJson::item(std::size_t index) const {
  if (const auto* object = at_->as_object()) return ControlJson(root_, &(*object)[index].value);
  return (*this)[index];
}

std::string ControlJson::text() const {
  const std::string* own = at_->as_string();
  return own ? *own : std::string();
}

bool ControlJson::flag() const {
  const bool* own = at_->as_bool();
  return own != nullptr && *own;
}

std::string ControlJson::dump() const {
  records::JsonWriter writer;
  writer.value(*at_);
  return writer.take();
}

Standin::Standin(bool tls) { start(tls ? std::vector<std::string>{"--tls"} : std::vector<std::string>{}); }

Standin::Standin(const TlsFiles& tls) { start({"--tls-cert", tls.cert, "--tls-key", tls.key}); }

void Standin::start(std::vector<std::string> options) {
  int to_child[2];
  int from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  // The child must not hold its own stdin pipe's write end, or its stdin would never reach end of
  // file.
  posix_spawn_file_actions_addclose(&actions, to_child[1]);
  posix_spawn_file_actions_addclose(&actions, from_child[0]);
  std::vector<std::string> args = {QW_NODE, QW_STANDIN_SERVER, "--exit-with-stdin"};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, QW_NODE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the ends it handed over; keeping from_child[1] would stop the read loop below
  // from seeing end of file should the child exit early.
  close(to_child[0]);
  close(from_child[1]);
  if (spawned != 0) throw std::runtime_error("could not start the stand-in");
  stdin_fd_ = to_child[1];

  // The first line is {"url": "..."}.
  std::string line;
  char c;
  while (read(from_child[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(from_child[0]);
  auto parsed = records::parse_json(line);
  const records::JsonValue* url = parsed ? parsed->find("url") : nullptr;
  if (url == nullptr || url->as_string() == nullptr) throw std::runtime_error("the stand-in did not start: " + line);
  url_ = *url->as_string();
}

// Closing stdin, then SIGTERM, then waitpid reaps the child so none outlives the object.
Standin::~Standin() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

ControlJson Standin::control(const std::string& method, const std::string& path, const std::string& body,
                             bool must_succeed) {
  CURL* curl = curl_easy_init();
  std::string answer;
  const std::string address = url_ + "/_control" + path;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);  // the control side of a self-signed stand-in
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  if (!body.empty()) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // Transport errors, and statuses of 300 and up when must_succeed, fail the test without stopping
  // it; the call still returns.
  EXPECT_EQ(code, CURLE_OK) << method << " " << path;
  if (must_succeed) {
    EXPECT_LT(status, 300) << method << " " << path << ": " << answer;
  }
  // An empty body gives null; a body that fails to parse also gives null after the failed
  // expectation.
  if (answer.empty()) return ControlJson();
  auto parsed = records::parse_json(answer);
  EXPECT_TRUE(parsed) << method << " " << path << ": " << answer;
  return parsed ? ControlJson(std::move(*parsed)) : ControlJson();
}

}  // namespace qw::testing
