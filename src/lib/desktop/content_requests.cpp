#include "lib/desktop/content_requests.h"

#include <string>

#include "lib/targets.h"
#include "log/log.h"

namespace qw::shell {
namespace {

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // Walked from the end, so removing an item leaves the ones still to look at in place.
  for (guint i = webkit_context_menu_get_n_items(menu); i-- > 0;) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
    if (webkit_context_menu_item_is_separator(item)) continue;
    if (!keeps_menu_action(webkit_context_menu_item_get_stock_action(item))) webkit_context_menu_remove(menu, item);
  }
  // Separators left at either end or side by side.
  bool last_was_separator = true;
  for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
    const bool separator = webkit_context_menu_item_is_separator(item);
    const bool at_end = i + 1 == webkit_context_menu_get_n_items(menu);
    if (separator && (last_was_separator || at_end)) {
      webkit_context_menu_remove(menu, item);
      continue;
    }
    last_was_separator = separator;
    ++i;
  }
  return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: no menu at all
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  std::string scheme = uri ? std::string(uri).substr(0, std::string(uri).find(':')) : std::string("an unknown address");
  // Nothing is written: the engine would otherwise save it in the Downloads folder unasked.
  webkit_download_cancel(download);
  log::warn(kLibTarget, "refused a download from " + scheme);
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  log::warn(kLibTarget, std::string("refused the page's request for ") + G_OBJECT_TYPE_NAME(request));
  return TRUE;
}

gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer) {
  webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
  return TRUE;
}

gboolean on_enter_fullscreen(WebKitWebView*, gpointer) {
  log::warn(kLibTarget, "refused the page's request for fullscreen");
  return TRUE;  // handled: the window stays as it is
}

gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer) {
  log::warn(kLibTarget, "refused the page's request to print");
  return TRUE;  // handled: no print dialog
}

}  // namespace

bool keeps_menu_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:  // only offered where developer tools are on
      return true;
    default:
      return false;
  }
}

void refuse_content_requests(WebKitWebView* view, WebKitWebContext* context) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(on_query_permission_state), nullptr);
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), nullptr);
  g_signal_connect(view, "print", G_CALLBACK(on_print), nullptr);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace qw::shell
