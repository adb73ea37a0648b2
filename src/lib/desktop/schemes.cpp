#include "lib/desktop/schemes.h"

#include <libsoup/soup.h>

#include <algorithm>

#include "lib/desktop/app.h"
#include "lib/desktop/fallback_fonts.h"
#include "lib/glib_ptr.h"
#include "lib/main_loop.h"
#include "lib/navigation.h"
#include "lib/desktop/services.h"
#include "lib/targets.h"
#include "log/log.h"

namespace qw::shell {
namespace {

using glib::BytesPtr;
using glib::ErrorPtr;
using glib::ObjectPtr;

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, std::string body,
            const std::vector<std::pair<std::string, std::string>>& extra_headers) {
  const gsize size = body.size();
  // The bytes own the text until the stream is done with them.
  auto text = std::make_unique<std::string>(std::move(body));
  const char* data = text->data();
  BytesPtr bytes(g_bytes_new_with_free_func(
      data, size, [](gpointer owned) { std::unique_ptr<std::string> text(static_cast<std::string*>(owned)); },
      text.release()));
  ObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  ObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(kAppOrigin).c_str());
  for (const auto& [name, value] : extra_headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void answer_asset(WebKitURISchemeRequest* request, AssetResponse& asset) {
  std::vector<std::pair<std::string, std::string>> headers;
  if (asset.csp) headers.emplace_back("Content-Security-Policy", *asset.csp);
  finish(request, asset.status, asset.content_type, std::move(asset.body), headers);
}

// The files the page opens with were unpacked ahead and are answered at once. Any other is unpacked
// off the main loop (the main script is most of a megabyte), so the window and the command channel
// go on answering meanwhile; the answer is given on the main loop.
void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<App*>(data);
  const char* given = webkit_uri_scheme_request_get_uri(request);
  std::string uri = given ? given : "";
  const std::string key = asset_key_for(uri, kAppOrigin);
  if (serve_fallback_font(request, key, app->tasks())) return;
  if (auto ready = app->start_assets().take(key)) {
    answer_asset(request, *ready);
    return;
  }
  // Held until answered; let go on the main loop, where it was taken.
  std::shared_ptr<WebKitURISchemeRequest> held(glib::take_ref(request).release(), [](WebKitURISchemeRequest* r) {
    main_loop::post([r] { g_object_unref(r); });
  });
  // The table and policy are the app's, read-only, and live as long as it.
  const AppContext& context = app->context();
  app->asset_reader().spawn([held, &context, uri = std::move(uri)] {
    auto asset = std::make_shared<AssetResponse>(serve_asset(context.assets, context.config.csp, uri, kAppOrigin));
    main_loop::post([held, asset] {
      answer_asset(held.get(), *asset);
    });
  });
}

// Answers on the main loop, whichever thread answered. The request is let go on the main loop too.
class SchemeResponder final : public Responder {
 public:
  explicit SchemeResponder(WebKitURISchemeRequest* request)
      : request_(glib::take_ref(request).release(), [](WebKitURISchemeRequest* held) {
          main_loop::post([held] { g_object_unref(held); });
        }) {}
  ~SchemeResponder() override { answer_if_unanswered(); }

 protected:
  void deliver(bool ok, std::string json_text) override {
    main_loop::run([request = request_, ok, body = std::move(json_text)]() mutable {
      finish(request.get(), ok ? 200 : 400, "application/json", std::move(body), {});
    });
  }

 private:
  std::shared_ptr<WebKitURISchemeRequest> request_;
};

// A request whose body is still arriving: read in chunks on the main loop without holding it up,
// and refused as soon as it grows past the channel's bound.
struct BodyRead {
  App* app;
  IpcRequest request;
  ResponderPtr responder;
  ObjectPtr<GInputStream> stream;
  std::string body;
};

constexpr gsize kChunkBytes = 1 << 20;

void read_payload_then_route(App& app, IpcRequest request, const ResponderPtr& responder, std::string body);

void body_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  ErrorPtr error;
  BytesPtr chunk(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, glib::out(error)));
  if (error) {
    read->responder->reject_text(std::string("The request's body could not be read: ") + error->message);
    return;
  }
  gsize size = 0;
  const auto* bytes = chunk ? static_cast<const char*>(g_bytes_get_data(chunk.get(), &size)) : nullptr;
  if (size == 0) {
    read_payload_then_route(*read->app, std::move(read->request), read->responder, std::move(read->body));
    return;
  }
  if (read->body.size() + size > kMaxBodyBytes) {
    read->responder->reject_text(body_too_large_error());
    return;
  }
  read->body.append(bytes, size);
  GInputStream* stream = read->stream.get();
  g_input_stream_read_bytes_async(stream, kChunkBytes, G_PRIORITY_DEFAULT, nullptr, body_chunk, read.release());
}

void collect_header(const char* name, const char* value, gpointer data) {
  auto* headers = static_cast<std::map<std::string, std::string, std::less<>>*>(data);
  std::string key = name;
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  (*headers)[key] = value;
}

// Local content is decided per request: what the web view shows says nothing of which frame in it
// sent the request. Only the program's own top-level page, showing in the main view, is local.
RequestSource source_of(App& app, WebKitURISchemeRequest* request, const IpcRequest& ipc) {
  RequestSource source;
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (view && view == app.main_view()) {
    source.window_label = "main";
    source.webview_label = "main";
  }
  const char* shown = view ? webkit_web_view_get_uri(view) : nullptr;
  auto shown_url = shown ? parse_url(shown) : std::nullopt;
  source.local = shown_url && is_app_origin(*shown_url) &&
                 is_own_page_request(ipc.header("origin"), ipc.header(kPageTokenHeader), app.page_token());
  return source;
}

// A declared length past the bound is refused before any of the body is read.
bool declares_too_much(const IpcRequest& request) {
  const std::string length = request.header("content-length");
  if (length.empty()) return false;
  std::size_t value = 0;
  for (char c : length) {
    if (c < '0' || c > '9') return false;
    if (value > (kMaxBodyBytes + 1) / 10) return true;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return value > kMaxBodyBytes;
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<App*>(data);
  auto responder = std::make_shared<SchemeResponder>(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::string_view(method) != "POST") {
    responder->reject_text("The command channel takes POST requests only.");
    return;
  }
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto name = channel_command_name(uri ? uri : "");
  if (!name) {
    responder->reject_text("The command channel takes requests to ipc://localhost/<command> only.");
    return;
  }
  IpcRequest ipc;
  ipc.name = std::move(*name);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(headers, collect_header, &ipc.headers);
  }
  ipc.source = source_of(*app, request, ipc);
  if (declares_too_much(ipc)) {
    responder->reject_text(body_too_large_error());
    return;
  }
  // The page's start script sends every body as plain bytes: this engine resolves blob bodies
  // here, in this process, and that can bring the program down.
  ObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) {
    read_payload_then_route(*app, std::move(ipc), responder, {});
    return;
  }
  GInputStream* reading = stream.get();
  auto read = std::make_unique<BodyRead>(BodyRead{app, std::move(ipc), responder, std::move(stream), {}});
  g_input_stream_read_bytes_async(reading, kChunkBytes, G_PRIORITY_DEFAULT, nullptr, body_chunk, read.release());
}

// Parsing a long body takes a while: it is done on the channel's own reader thread, one request
// after another so they reach the dispatcher in the order they arrived, then routed on the main
// loop.
void read_payload_then_route(App& app, IpcRequest request, const ResponderPtr& responder, std::string body) {
  app.channel_reader().spawn([&app, request = std::move(request), responder, body = std::move(body)]() mutable {
    auto payload = read_payload(request.header("content-type"), std::move(body));
    if (!payload) {
      responder->reject_text(payload.error());
      return;
    }
    request.payload = std::move(*payload);
    main_loop::post([&app, request = std::move(request), responder]() mutable {
      route_request(app, std::move(request), responder);
    });
  });
}

}  // namespace

void route_request(App& app, IpcRequest request, const ResponderPtr& responder) {
  const PagePermissions& table = app.context().permissions;
  if (is_service_request(request.name)) {
    auto granted = check_service_request(table, request.name, request.source);
    if (!granted) {
      responder->reject_text(granted.error());
      return;
    }
    serve_service(app, request, *granted, responder);
    return;
  }
  if (!request.source.local || table.check_own_commands) {
    // The table grants no own command, so this refuses content that is not the program's own.
    auto granted = check_service_request(table, request.name, request.source);
    if (!granted) {
      responder->reject_text(granted.error());
      return;
    }
  }
  const std::string name = request.name;
  if (!app.dispatcher().invoke_handler(std::move(request), responder, app)) {
    responder->reject_text(command_not_found(name));
  }
}

void register_schemes(App& app, WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), on_asset_request, &app, nullptr);
  webkit_web_context_register_uri_scheme(context, std::string(kIpcScheme).c_str(), on_ipc_request, &app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (std::string_view scheme : {kAppScheme, kIpcScheme}) {
    std::string name(scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
}

}  // namespace qw::shell
