#pragma once
// Writing command rows. A row says, once: the command's name, where it runs, its argument
// record, the shared objects its handler takes, and the handler, which does the work itself:
//
//   command<SaveFileArgs, files::FileAccess>("save_file", RunOn::task, save_file, answer)
//
// where the handler takes the shared objects in the row's order, then the record:
//
//   Result<records::SaveResult> save_file(files::FileAccess&, const SaveFileArgs&);
//
// and `answer` is the module's one place where its results become the page's answer (an Outcome).
// A handler may take the record as `SaveFileArgs&` to move a long text out of it; a command
// without arguments (NoArgs) has a handler without a record; a handler that needs the request or
// the application takes the call first (`CommandCall&, files::FileAccess&, ...`). Without
// `answer` the handler returns an Outcome itself, or std::optional<Outcome>, empty when it keeps
// `call.responder` to answer later. The compiler checks the row against the
// handler. An argument record lists its fields in order (lib/arguments.h says how each is read):
//
//   struct SaveFileArgs {
//     std::string path;
//     bool overwrite_changed = false;
//     static auto fields() {
//       return std::tuple{field("path", &SaveFileArgs::path),
//                         field("overwriteChanged", &SaveFileArgs::overwrite_changed)};
//     }
//   };

#include <any>
#include <optional>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>

#include "lib/arguments.h"
#include "lib/dispatcher.h"
#include "lib/state_registry.h"

namespace qw::shell {

namespace detail {

// Calls the handler as it is written: with the call first when it takes it, then the states in
// row order, then the record (left off for a command without arguments).
template <class Handler, class Args, class... States>
decltype(auto) call_handler(Handler& handler, CommandCall& call, Args& args, States&... states) {
  constexpr bool no_args = std::is_same_v<Args, NoArgs>;
  if constexpr (std::is_invocable_v<Handler&, CommandCall&, States&..., Args&>) {
    return handler(call, states..., args);
  } else if constexpr (no_args && std::is_invocable_v<Handler&, CommandCall&, States&...>) {
    return handler(call, states...);
  } else if constexpr (std::is_invocable_v<Handler&, States&..., Args&>) {
    return handler(states..., args);
  } else {
    static_assert(no_args && std::is_invocable_v<Handler&, States&...>,
                  "the handler must take ([CommandCall&,] States&..., Args&) as its row says");
    return handler(states...);
  }
}

template <class Args, class... States>
CommandRow make_row(std::string_view name, RunOn run, CommandHandler handler) {
  ArgsReader reader = [](const IpcRequest& request) -> qw::Expected<std::any, std::string> {
    auto args = read_args<Args>(request);
    if (!args) return qw::unexpected(std::move(args).error());
    return std::any(std::move(*args));
  };
  return CommandRow{name, run, std::move(reader), {StateNeed{state_field<States>, typeid(States)}...},
                    std::move(handler)};
}

}  // namespace detail

// A row whose handler answers with an Outcome (or nothing, to answer later itself).
template <class Args, class... States, class Handler>
CommandRow command(CommandName name, RunOn run, Handler handler) {
  // The dispatcher has checked that every state is registered before the handler runs; the
  // record in `call.args` is the one this row's reader made.
  return detail::make_row<Args, States...>(
      name.value, run, [handler = std::move(handler)](CommandCall& call) mutable -> std::optional<Outcome> {
        using Returned = decltype(detail::call_handler(handler, call, std::any_cast<Args&>(call.args),
                                                       *call.app.states().get<States>()...));
        static_assert(std::is_convertible_v<Returned, std::optional<Outcome>>,
                      "a row without an answer function needs a handler that returns an Outcome");
        return detail::call_handler(handler, call, std::any_cast<Args&>(call.args),
                                    *call.app.states().get<States>()...);
      });
}

// A row whose handler returns its own result, made the page's answer by `answer`.
template <class Args, class... States, class Handler, class Answer>
CommandRow command(CommandName name, RunOn run, Handler handler, Answer answer) {
  return detail::make_row<Args, States...>(
      name.value, run,
      [handler = std::move(handler), answer = std::move(answer)](CommandCall& call) mutable -> std::optional<Outcome> {
        return answer(detail::call_handler(handler, call, std::any_cast<Args&>(call.args),
                                           *call.app.states().get<States>()...));
      });
}

}  // namespace qw::shell
