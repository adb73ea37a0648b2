#pragma once
// Running work on the GTK main loop from any thread. Every GTK and WebKit call belongs there;
// a worker that needs one (a file dialog, a message dialog) hands it over and waits on the future:
//
//   auto chosen = qw::main_loop::call([&] { return show_save_dialog(window, name); });
//
// Never wait on the main thread for work posted to the main loop: it would wait forever.

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace qw::main_loop {

// Marks the calling thread as the one running the GTK main loop (done once at start).
void adopt_current_thread();
bool on_main_thread();

// Queues `fn` to run on the main loop. Runs nothing when the loop has ended.
void post(std::function<void()> fn);

// Runs `fn` on the main loop and returns its future; on the main thread itself it runs at once.
template <class F>
auto run(F&& fn) -> std::future<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
  auto future = task->get_future();
  if (on_main_thread()) {
    (*task)();
  } else {
    post([task] { (*task)(); });
  }
  return future;
}

// Runs `fn` on the main loop and waits for its result (from a worker thread).
template <class F>
auto call(F&& fn) -> std::invoke_result_t<F> {
  return run(std::forward<F>(fn)).get();
}

}  // namespace qw::main_loop
