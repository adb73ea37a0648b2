#include "lib/desktop/press_key_order.h"

#include "lib/desktop/key_hold.h"
#include "lib/glib_ptr.h"

#include <memory>
#include <utility>

namespace qw::shell {
namespace {

constexpr char kPressSeenHandler[] = "qwPressSeen";

// Capture on the window, set before any page script: runs first for every press the page gets,
// whatever the page's own listeners do with it.
constexpr char kPressSeenScript[] =
    "addEventListener('pointerdown', () => { try { webkit.messageHandlers.qwPressSeen.postMessage(0); } catch {} },"
    " { capture: true, passive: true });";

// A press the page never reports (one on a scrollbar, a page still loading) holds keys this long
// at most. Long enough for a press waiting behind a busy page's work on the move before it; the
// keys could not be handled sooner on such a page anyway.
constexpr guint kLongestHoldMs = 1000;

using EventPtr = glib::GPtr<GdkEvent, gdk_event_free>;

struct PressKeyOrder {
  GtkWidget* view = nullptr;  // owns this
  glib::ObjectPtr<WebKitUserContentManager> content;
  gulong seen_handler = 0;
  guint deadline = 0;
  bool replaying = false;
  KeyHold<EventPtr> hold;

  ~PressKeyOrder() {
    if (deadline != 0) g_source_remove(deadline);
    if (seen_handler != 0) g_signal_handler_disconnect(content.get(), seen_handler);
  }

  void let_go() {
    if (deadline != 0) g_source_remove(std::exchange(deadline, 0));
    auto held = hold.release();
    replaying = true;
    for (auto& event : held) gtk_widget_event(view, event.get());
    replaying = false;
  }
};

gboolean on_deadline(gpointer data) {
  auto* order = static_cast<PressKeyOrder*>(data);
  order->deadline = 0;
  order->let_go();
  return G_SOURCE_REMOVE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* order = static_cast<PressKeyOrder*>(data);
  if (event->type != GDK_BUTTON_PRESS) return FALSE;  // double and triple presses come after their own
  // The state is the buttons down before this one.
  constexpr guint buttons = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK;
  if (!order->hold.press(event->time, (event->state & buttons) != 0)) return FALSE;
  if (order->deadline != 0) g_source_remove(order->deadline);
  order->deadline = g_timeout_add(kLongestHoldMs, on_deadline, order);
  return FALSE;
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* order = static_cast<PressKeyOrder*>(data);
  if (order->replaying || !order->hold.holds(event->time)) return FALSE;
  order->hold.key(EventPtr(gdk_event_copy(reinterpret_cast<GdkEvent*>(event))), event->time);
  return TRUE;  // the engine gets it when let go
}

void on_press_seen(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
  auto* order = static_cast<PressKeyOrder*>(data);
  if (order->hold.holding()) order->let_go();
}

void free_order(gpointer data) { delete static_cast<PressKeyOrder*>(data); }

}  // namespace

void keep_keys_after_presses(WebKitWebView* view, WebKitUserContentManager* content) {
  // Without the page's word, holding would only ever delay keys.
  if (!webkit_user_content_manager_register_script_message_handler(content, kPressSeenHandler)) return;
  auto order = std::make_unique<PressKeyOrder>();
  order->view = GTK_WIDGET(view);
  order->content = glib::take_ref(content);
  order->seen_handler =
      g_signal_connect(content, "script-message-received::qwPressSeen", G_CALLBACK(on_press_seen), order.get());
  glib::GPtr<WebKitUserScript, webkit_user_script_unref> script(
      webkit_user_script_new(kPressSeenScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
  // Before the view's own handlers, which hand keys to the page at once.
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), order.get());
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), order.get());
  g_signal_connect(view, "key-release-event", G_CALLBACK(on_key), order.get());
  g_object_set_data_full(G_OBJECT(view), "qw-press-key-order", order.release(), free_order);
}

}  // namespace qw::shell
