#pragma once
// The page's named commands: matched by name, arguments and shared states read as the command's
// row says, run on the main thread or as a task, answered once with JSON. Rows are written with
// the helpers of lib/command.h.

#include <any>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "common/expected.h"
#include "lib/app_handle.h"
#include "lib/channel.h"

namespace qw::shell {

// A handler's outcome: the JSON answer, or the JSON failure value.
struct Outcome {
  bool ok = true;
  std::string json;  // compact JSON text

  static Outcome answer(std::string json_text) { return {true, std::move(json_text)}; }
  static Outcome null() { return {true, "null"}; }
  // A failure sentence, sent as a JSON string.
  static Outcome sentence(std::string_view text) { return {false, json_string(text)}; }
  // A failure written as a JSON object (SyncError, AccountError).
  static Outcome error_json(std::string json_text) { return {false, std::move(json_text)}; }
};

struct CommandCall {
  const IpcRequest& request;
  std::any& args;  // the row's argument record (a handler may move out of it)
  AppHandle& app;
  ResponderPtr responder;  // for handlers that answer later themselves (they return nothing)
};

// Returns the outcome, or nothing when it has kept `call.responder` to answer later.
using CommandHandler = std::function<std::optional<Outcome>(CommandCall&)>;

// Reads a command's argument record from its request; the error is the whole channel text.
using ArgsReader = std::function<qw::Expected<std::any, std::string>(const IpcRequest&)>;

enum class RunOn { main, task };

// A shared object a handler takes: the parameter name the missing-state answer uses, and its type.
struct StateNeed {
  std::string_view field;
  std::type_index type;
};

// The lengths of name the table holds: a command's name is checked against them when its row is
// written (a compile error for a literal name) and again when a table is built.
inline constexpr std::size_t kMinCommandName = 4;
inline constexpr std::size_t kMaxCommandName = 22;

constexpr bool fits_command_table(std::string_view name) {
  return name.size() >= kMinCommandName && name.size() <= kMaxCommandName;
}

// A command's name as a row is written with it: one the table cannot hold does not compile.
struct CommandName {
  template <class Text>
    requires std::is_convertible_v<const Text&, std::string_view>
  consteval CommandName(const Text& text) : value(text) {  // NOLINT: implicit by design
    if (!fits_command_table(value)) throw "a command's name must be 4 to 22 bytes long";
  }
  std::string_view value;
};

struct CommandRow {
  std::string_view name;
  RunOn run;
  ArgsReader read_args;
  std::vector<StateNeed> states;  // besides `app`, which is always there
  CommandHandler handler;
};

// Why a table cannot hold a row (a name of the wrong length, or one given twice), or nothing.
std::optional<std::string> row_refusal(const std::vector<CommandRow>& rows);

class Dispatcher {
 public:
  static constexpr std::size_t kMinName = kMinCommandName;
  static constexpr std::size_t kMaxName = kMaxCommandName;

  // A row the table cannot hold is a wiring fault no caller could answer: it is logged and the
  // program ends here, rather than answering "not found" for a command it was given.
  explicit Dispatcher(std::vector<CommandRow> rows);

  // True when `request.name` is one of the commands: the request is then answered, or handed to a
  // task that will answer it. False leaves it untouched.
  // A task takes the request along rather than a copy of its (possibly long) body.
  bool invoke_handler(IpcRequest request, const ResponderPtr& responder, AppHandle& app) const;

  const CommandRow* find(std::string_view name) const;

 private:
  std::vector<CommandRow> rows_;
  std::array<std::vector<std::size_t>, kMaxName + 1> by_length_;
};

// Reads, checks and runs one row (in the calling thread) and answers through the responder.
void run_command(const CommandRow& row, const IpcRequest& request, const ResponderPtr& responder, AppHandle& app);

// The channel's text for a name that is no command.
std::string command_not_found(std::string_view name);

}  // namespace qw::shell
