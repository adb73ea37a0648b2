#pragma once
// At the end of the event loop: leave every editing session still held, waiting at most 1.5 s.

#include <chrono>

namespace qw::shell {

class AppHandle;

inline constexpr std::chrono::nanoseconds kLeaveSessionsLimit = std::chrono::milliseconds(1500);

// Runs on the main thread once the loop has ended and blocks at most about the limit.
void on_app_exit(AppHandle& app);

}  // namespace qw::shell
