#pragma once
// The shared states command handlers receive, registered once by the setup hook and looked up by
// type name ("qw::files::FileAccess"); the value's C++ type is checked on every lookup.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>

namespace qw::shell {

class StateRegistry {
 public:
  // Registers `value` under `type_name`; false (and nothing changed) when the name is taken.
  template <class T>
  bool manage(std::string_view type_name, std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = states_.try_emplace(std::string(type_name), Slot{typeid(T), std::move(value)});
    return inserted;
  }

  // The state, or null when it is missing or was registered with another C++ type.
  template <class T>
  std::shared_ptr<T> get(std::string_view type_name) const {
    std::lock_guard lock(mutex_);
    auto it = states_.find(type_name);
    if (it == states_.end() || it->second.type != typeid(T)) return nullptr;
    return std::static_pointer_cast<T>(it->second.value);
  }

  bool has(std::string_view type_name) const {
    std::lock_guard lock(mutex_);
    return states_.find(type_name) != states_.end();
  }

 private:
  struct Slot {
    std::type_index type;
    std::shared_ptr<void> value;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Slot, std::less<>> states_;
};

// The channel's text for a state a command needs but nobody registered.
std::string missing_state_error(std::string_view parameter, std::string_view command);

}  // namespace qw::shell
