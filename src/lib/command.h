#pragma once
// Writing command rows. A row says, once: the command's name, where it runs, its argument
// record, the shared objects its handler takes, and the handler:
//
//   command<SaveFileArgs, files::FileAccess>("save_file", RunOn::task, save_file_handler)
//
// where the handler is
//
//   Outcome save_file_handler(CommandCall&, const SaveFileArgs&, files::FileAccess&);
//
// (it may take the record as `SaveFileArgs&` to move a long text out of it; it may return std::optional<Outcome>, empty when it keeps `call.responder` to answer later). The
// compiler checks the row against the handler. An argument record lists its fields in order:
//
//   struct SaveFileArgs {
//     std::string path;
//     bool overwrite_changed = false;
//     static auto fields() {
//       return std::tuple{field("path", &SaveFileArgs::path),
//                         field("overwriteChanged", &SaveFileArgs::overwrite_changed)};
//     }
//   };
//
// A field's JSON kind follows its C++ type: std::string, std::optional<std::string> (missing or
// null is empty), std::uint64_t, std::optional<std::uint64_t>, bool, std::vector<std::string>, or
// a record read by the reader given to field(). Fields are read in order; the first failure is
// the answer.

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "lib/arguments.h"
#include "lib/dispatcher.h"
#include "lib/state_registry.h"

namespace qw::shell {

template <class Record, class T>
struct Field {
  std::string_view key;
  T Record::*member;
  RecordReader reader;
};

template <class Record, class T>
Field<Record, T> field(std::string_view key, T Record::*member) {
  return Field<Record, T>{key, member, {}};
}

// A record field, read by `read` (whose error is the record reader's mismatch text).
template <class Record, class T>
Field<Record, T> field(std::string_view key, T Record::*member,
                       qw::Expected<T, std::string> (*read)(const records::JsonValue&)) {
  return Field<Record, T>{key, member, [read](const records::JsonValue& value) -> qw::Expected<std::any, std::string> {
                            auto record = read(value);
                            if (!record) return qw::unexpected(std::move(record).error());
                            return std::any(std::move(*record));
                          }};
}

struct NoArgs {
  static std::tuple<> fields() { return {}; }
};

namespace detail {

template <class T>
constexpr ArgKind kind_of() {
  if constexpr (std::is_same_v<T, std::string>) return ArgKind::string;
  else if constexpr (std::is_same_v<T, std::optional<std::string>>) return ArgKind::string_or_null;
  else if constexpr (std::is_same_v<T, std::uint64_t>) return ArgKind::u64;
  else if constexpr (std::is_same_v<T, std::optional<std::uint64_t>>) return ArgKind::optional_u64;
  else if constexpr (std::is_same_v<T, bool>) return ArgKind::boolean;
  else if constexpr (std::is_same_v<T, std::vector<std::string>>) return ArgKind::string_list;
  else return ArgKind::record;
}

template <class T>
void assign(T& out, ArgValue&& value) {
  if constexpr (kind_of<T>() == ArgKind::string_or_null || kind_of<T>() == ArgKind::optional_u64) {
    using Inner = typename T::value_type;
    if (auto* inner = std::get_if<Inner>(&value)) out = std::move(*inner);
    else out.reset();
  } else if constexpr (kind_of<T>() == ArgKind::record) {
    out = std::any_cast<T>(std::move(std::get<std::any>(value)));
  } else {
    out = std::get<T>(std::move(value));
  }
}

template <class Record, class T>
bool read_field(const IpcRequest& request, Record& record, const Field<Record, T>& f, std::string& error) {
  auto value = read_argument(request, ArgSpec{f.key, kind_of<T>(), f.reader});
  if (!value) {
    error = std::move(value).error();
    return false;
  }
  assign(record.*(f.member), std::move(*value));
  return true;
}

}  // namespace detail

// Reads the record's fields from the request in order.
template <class Args>
qw::Expected<Args, std::string> read_args(const IpcRequest& request) {
  Args args{};
  std::string error;
  const bool read = std::apply(
      [&](const auto&... fields) { return (detail::read_field(request, args, fields, error) && ...); }, Args::fields());
  if (!read) return qw::unexpected(std::move(error));
  return args;
}

template <class Args, class... States, class Handler>
CommandRow command(std::string_view name, RunOn run, Handler handler) {
  static_assert(std::is_invocable_r_v<std::optional<Outcome>, Handler&, CommandCall&, Args&, States&...>,
                "the handler must take (CommandCall&, Args&, States&...) as its row says");
  ArgsReader reader = [](const IpcRequest& request) -> qw::Expected<std::any, std::string> {
    auto args = read_args<Args>(request);
    if (!args) return qw::unexpected(std::move(args).error());
    return std::any(std::move(*args));
  };
  // The dispatcher has checked that every state is registered before the handler runs.
  CommandHandler run_handler = [handler](CommandCall& call) -> std::optional<Outcome> {
    return handler(call, std::any_cast<Args&>(call.args), *call.app.states().get<States>()...);
  };
  return CommandRow{name, run, std::move(reader), {StateNeed{state_field<States>, typeid(States)}...},
                    std::move(run_handler)};
}

}  // namespace qw::shell
