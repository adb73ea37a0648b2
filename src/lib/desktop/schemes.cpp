#include "lib/desktop/schemes.h"

#include <libsoup/soup.h>

#include <algorithm>

#include "lib/desktop/app.h"
#include "lib/main_loop.h"
#include "lib/navigation.h"
#include "lib/desktop/services.h"
#include "lib/targets.h"
#include "log/log.h"

namespace qw::shell {
namespace {

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, std::string body,
            const std::vector<std::pair<std::string, std::string>>& extra_headers) {
  gsize size = body.size();
  GBytes* bytes = g_bytes_new_take(g_memdup2(body.data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(kAppOrigin).c_str());
  for (const auto& [name, value] : extra_headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<App*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  AssetResponse asset = serve_asset(app->context().assets, app->context().config.csp, uri ? uri : "", kAppOrigin);
  std::vector<std::pair<std::string, std::string>> headers;
  if (asset.csp) headers.emplace_back("Content-Security-Policy", *asset.csp);
  finish(request, asset.status, asset.content_type, std::move(asset.body), headers);
}

// Answers on the main loop, whichever thread answered.
class SchemeResponder final : public Responder {
 public:
  explicit SchemeResponder(WebKitURISchemeRequest* request) : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  ~SchemeResponder() override {
    answer_if_unanswered();
    WebKitURISchemeRequest* request = request_;
    main_loop::post([request] { g_object_unref(request); });
  }

 protected:
  void deliver(bool ok, std::string json_text) override {
    WebKitURISchemeRequest* request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request_));
    main_loop::run([request, ok, body = std::move(json_text)]() mutable {
      finish(request, ok ? 200 : 400, "application/json", std::move(body), {});
      g_object_unref(request);
    });
  }

 private:
  WebKitURISchemeRequest* request_;
};

// A request whose body is still arriving; read in chunks without holding up the main loop.
struct BodyRead {
  App* app;
  IpcRequest request;
  ResponderPtr responder;
  GInputStream* stream;
  std::string body;
};

void dispatch(App& app, IpcRequest request, const ResponderPtr& responder, std::string body);

void body_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<BodyRead*>(data);
  GError* error = nullptr;
  GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (chunk && g_bytes_get_size(chunk) > 0) {
    gsize size = 0;
    const char* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    read->body.append(bytes, size);
    g_bytes_unref(chunk);
    g_input_stream_read_bytes_async(read->stream, 1 << 20, G_PRIORITY_DEFAULT, nullptr, body_chunk, read);
    return;
  }
  std::unique_ptr<BodyRead> done(read);
  if (chunk) g_bytes_unref(chunk);
  g_object_unref(done->stream);
  if (error) {
    done->responder->reject_text(std::string("The request's body could not be read: ") + error->message);
    g_error_free(error);
    return;
  }
  dispatch(*done->app, std::move(done->request), done->responder, std::move(done->body));
}

void collect_header(const char* name, const char* value, gpointer data) {
  auto* headers = static_cast<std::map<std::string, std::string, std::less<>>*>(data);
  std::string key = name;
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  (*headers)[key] = value;
}

// Local content is decided by what the web view shows, never by what the page sends.
RequestSource source_of(App& app, WebKitURISchemeRequest* request) {
  RequestSource source;
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (view && view == app.main_view()) {
    source.window_label = "main";
    source.webview_label = "main";
  }
  const char* shown = view ? webkit_web_view_get_uri(view) : nullptr;
  if (shown) {
    auto url = parse_url(shown);
    source.local = url && is_app_origin(*url);
  }
  return source;
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<App*>(data);
  auto responder = std::make_shared<SchemeResponder>(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::string_view(method) != "POST") {
    responder->reject_text("The command channel takes POST requests only.");
    return;
  }
  IpcRequest ipc;
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string encoded = path ? path : "";
  if (!encoded.empty() && encoded.front() == '/') encoded.erase(0, 1);
  if (char* decoded = g_uri_unescape_string(encoded.c_str(), nullptr)) {
    ipc.name = decoded;
    g_free(decoded);
  } else {
    ipc.name = encoded;
  }
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(headers, collect_header, &ipc.headers);
  }
  ipc.source = source_of(*app, request);
  if (GInputStream* stream = webkit_uri_scheme_request_get_http_body(request)) {
    auto* read = new BodyRead{app, std::move(ipc), responder, stream, {}};
    g_input_stream_read_bytes_async(stream, 1 << 20, G_PRIORITY_DEFAULT, nullptr, body_chunk, read);
    return;
  }
  dispatch(*app, std::move(ipc), responder, {});
}

void dispatch(App& app, IpcRequest ipc, const ResponderPtr& responder, std::string body) {
  std::string type = ipc.header("content-type");
  if (type.rfind("application/json", 0) == 0) {
    if (body.empty()) {
      ipc.payload = records::JsonValue(records::JsonObject{});
    } else {
      auto parsed = records::parse_json(body);
      if (!parsed) {
        responder->reject_text("The request's body is not JSON.");
        return;
      }
      ipc.payload = std::move(*parsed);
    }
  } else {
    ipc.payload = RawBody{std::move(body)};
  }
  route_request(app, std::move(ipc), responder);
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
  if (!app.dispatcher().invoke_handler(request, responder, app)) {
    responder->reject_text(command_not_found(request.name));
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
