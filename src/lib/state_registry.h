#pragma once
// The shared objects command handlers receive, registered once by the setup hook and looked up by
// their C++ type. Each type names the handler parameter it fills ("access", "store") in the
// missing-state answer: a member `static constexpr std::string_view kStateField`, or a
// specialisation of `state_field` beside the code that registers a type it does not own.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>

#include "common/expected.h"

namespace qw::shell {

template <class T>
inline constexpr std::string_view state_field = T::kStateField;

class StateRegistry {
 public:
  // Registers `value` as the one T; false (and nothing changed) when a T is registered already.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    return states_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // The T, or null when none is registered.
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  bool has(std::type_index type) const {
    std::lock_guard lock(mutex_);
    return states_.count(type) > 0;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

// Registers a module's shared objects at start, each as the one of its type. A type registered
// already is a wiring fault (one of the two would never be used): the error names it, and setup
// does not go on.
template <class... T>
qw::Expected<qw::Ok, std::string> manage_each(StateRegistry& states, std::shared_ptr<T>... values) {
  std::string twice;
  const auto add = [&]<class One>(std::shared_ptr<One> value) {
    if (!states.manage(std::move(value)) && twice.empty()) twice = std::string(state_field<One>);
  };
  (add(std::move(values)), ...);
  if (!twice.empty()) return qw::unexpected("the shared state `" + twice + "` was registered twice");
  return qw::Ok{};
}

// The channel's text for a state a command needs but nobody registered.
std::string missing_state_error(std::string_view parameter, std::string_view command);

}  // namespace qw::shell
