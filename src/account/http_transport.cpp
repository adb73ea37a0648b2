#include "account/http_transport.h"

#include <curl/curl.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "account/answer_headers.h"
#include "curl_library/curl_library.h"
#include "records/json_writer.h"

namespace qw::account {

records::AccountError offline_error(std::string_view description) {
  records::AccountError error;
  error.kind = records::AccountError::Kind::offline;
  error.message = "Could not reach Quorvallen: " + std::string(description);
  return error;
}

namespace {

constexpr const char* kUserAgent = "Quorvallen-Writer/" QW_VERSION;
constexpr std::size_t kPooledHandles = 8;

using curl::EasyHandle;

struct ShareDeleter {
  const curl::Library* library = nullptr;
  void operator()(CURLSH* share) const { library->share_cleanup(share); }
};
using ShareHandle = std::unique_ptr<CURLSH, ShareDeleter>;

struct ListDeleter {
  const curl::Library* library = nullptr;
  void operator()(curl_slist* list) const { library->slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

bool header_named(std::string_view line, std::string_view name, std::string_view& value) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  value = line.substr(name.size() + 1);
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.remove_suffix(1);
  return true;
}

// "HTTP/1.1 200 OK" -> 200; 0 when there is no number.
long status_code(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  long code = 0;
  for (std::size_t i = space + 1; i < line.size() && i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    code = code * 10 + (line[i] - '0');
  }
  return code;
}

std::optional<std::uint64_t> length_value(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty() || value.size() > 18) return std::nullopt;
  std::uint64_t length = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    length = length * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return length;
}

// What one transfer collects as it runs.
struct Exchange {
  std::size_t max_body = 0;
  bool got_status = false;
  bool headers_ended = false;  // the final answer's blank line came: its headers are whole
  std::optional<std::string> retry_after_raw;
  std::optional<std::string> min_client_raw;
  // The answer said where its body ends (a length, or chunks with a last one). A body that ends
  // only where the connection does cannot be told from one cut short (this client takes a TLS
  // connection's end without its closing word as an end), so it is never taken as whole.
  bool body_end_declared = false;
  std::optional<std::uint64_t> declared_length;  // Content-Length, when the body is not in chunks
  bool chunked = false;
  long status = 0;
  std::string body;
  bool body_cut = false;
  // The answer was read to its declared end; `parsed` is its body if that read as JSON.
  bool body_whole = false;
  std::optional<records::JsonValue> parsed;
  int attempts = 0;

  // Judges the answer once its declared length has come. False: the transfer is to end there, so
  // that its connection is closed (the client closes the connection of a transfer that ends in an
  // error, and keeps it otherwise). An answer that fails to read may have lied about its length,
  // and what it left on a kept connection would be read as the next request's answer.
  bool keep_connection_after_whole_body() {
    body_whole = true;
    if (auto read = records::parse_json(body)) parsed = std::move(*read);
    // A service answering 5xx is in trouble: nothing of its connection is trusted for the next request.
    return parsed && status < 500;
  }

  // Called before each time the request goes out. A reused connection that dies before any answer
  // makes the client send the request again on a new one; the service may already have acted on
  // the first, so a second sending is refused and the call ends without an answer.
  static int before_sending(void* self, char*, char*, int, int) {
    auto* exchange = static_cast<Exchange*>(self);
    return ++exchange->attempts > 1 ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto* exchange = static_cast<Exchange*>(self);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      // A new status line (after an interim answer): only the final answer's headers count.
      exchange->got_status = true;
      exchange->headers_ended = false;
      exchange->retry_after_raw.reset();
      exchange->min_client_raw.reset();
      exchange->body_end_declared = false;
      exchange->declared_length.reset();
      exchange->chunked = false;
      exchange->status = status_code(line);
      return size * count;
    }
    if (line == "\r\n" || line == "\n") {
      exchange->headers_ended = true;
      // A declared empty body gets no body call: judge it here (an interim answer has none to judge).
      if (exchange->status >= 200 && exchange->status != 204 && exchange->status != 304 && !exchange->chunked &&
          exchange->declared_length == 0u && !exchange->keep_connection_after_whole_body()) {
        return 0;
      }
      return size * count;
    }
    std::string_view value;
    if (header_named(line, "content-length", value)) {
      exchange->body_end_declared = true;
      exchange->declared_length = length_value(value);
    } else if (header_named(line, "transfer-encoding", value) && value.find("chunked") != std::string_view::npos) {
      exchange->body_end_declared = true;
      exchange->chunked = true;
    }
    if (!exchange->retry_after_raw && header_named(line, "retry-after", value)) {
      exchange->retry_after_raw = std::string(value);
    } else if (!exchange->min_client_raw && header_named(line, "x-quorvallen-min-client", value)) {
      exchange->min_client_raw = std::string(value);
    }
    return size * count;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto* exchange = static_cast<Exchange*>(self);
    const std::size_t bytes = size * count;
    if (exchange->body.size() + bytes > exchange->max_body) {
      exchange->body_cut = true;
      return 0;  // ends the transfer; the status and headers already read stay
    }
    exchange->body.append(data, bytes);
    if (!exchange->chunked && exchange->declared_length == exchange->body.size() &&
        !exchange->keep_connection_after_whole_body()) {
      return 0;
    }
    return bytes;
  }
};

}  // namespace

struct HttpTransport::Client {
  const curl::Library* curl = nullptr;  // set by the first request
  ShareHandle share;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;
  std::mutex pool_mutex;
  std::vector<EasyHandle> idle;
  // The network and TLS libraries are loaded and set up by the first request, not at start: most
  // sessions never make one, and set up they hold memory for the program's life.
  std::once_flag prepared;
  std::optional<std::string> unprepared;  // why the client could not be set up

  qw::Expected<qw::Ok, std::string> prepare() {
    std::call_once(prepared, [this] {
      if (auto failure = set_up(); !failure.empty()) unprepared = std::move(failure);
    });
    if (unprepared) return qw::unexpected(*unprepared);
    return qw::Ok{};
  }

  // Answers what went wrong, or nothing.
  std::string set_up() {
    auto loaded = curl::library();
    if (!loaded) return std::move(loaded).error();
    curl = *loaded;
    share = ShareHandle(curl->share_init(), ShareDeleter{curl});
    if (!share) return "could not create the HTTP client's shared state";
    curl->share_setopt(share.get(), CURLSHOPT_LOCKFUNC, &Client::lock);
    curl->share_setopt(share.get(), CURLSHOPT_UNLOCKFUNC, &Client::unlock);
    curl->share_setopt(share.get(), CURLSHOPT_USERDATA, this);
    for (curl_lock_data data : {CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_CONNECT}) {
      if (CURLSHcode code = curl->share_setopt(share.get(), CURLSHOPT_SHARE, data); code != CURLSHE_OK) {
        return curl->share_strerror(code);
      }
    }
    return {};
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Client*>(self)->share_locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) { static_cast<Client*>(self)->share_locks[data].unlock(); }

  EasyHandle acquire() {
    {
      std::lock_guard guard(pool_mutex);
      if (!idle.empty()) {
        EasyHandle handle = std::move(idle.back());
        idle.pop_back();
        return handle;
      }
    }
    return EasyHandle(curl->easy_init(), curl::EasyDeleter{curl});
  }

  void release(EasyHandle handle) {
    curl->easy_reset(handle.get());  // keeps the handle's live connections
    std::lock_guard guard(pool_mutex);
    if (idle.size() < kPooledHandles) idle.push_back(std::move(handle));
  }
};

struct HttpTransport::Request {
  const char* method;
  const std::string& path;
  const std::optional<std::string>& key;
  const records::JsonValue* body;  // null: no body
};

qw::Expected<std::shared_ptr<HttpTransport>, std::string> HttpTransport::create(std::string base,
                                                                               TransportLimits limits,
                                                                               TransportTrust trust) {
  return std::shared_ptr<HttpTransport>(
      new HttpTransport(std::move(base), limits, std::move(trust), std::make_unique<Client>()));
}

HttpTransport::HttpTransport(std::string base, TransportLimits limits, TransportTrust trust,
                             std::unique_ptr<Client> client)
    : base_(std::move(base)), limits_(limits), trust_(std::move(trust)), client_(std::move(client)) {}

HttpTransport::~HttpTransport() {
  // Handles first: they use the share.
  client_->idle.clear();
}

TransportResult HttpTransport::get(const std::string& path, const std::string& key) {
  return send({"GET", path, std::optional<std::string>(key), nullptr});
}

TransportResult HttpTransport::post_json(const std::string& path, const records::JsonValue& body,
                                         const std::optional<std::string>& key) {
  return send({"POST", path, key, &body});
}

TransportResult HttpTransport::put_json(const std::string& path, const records::JsonValue& body,
                                        const std::string& key) {
  return send({"PUT", path, std::optional<std::string>(key), &body});
}

TransportResult HttpTransport::delete_(const std::string& path, const std::string& key) {
  return send({"DELETE", path, std::optional<std::string>(key), nullptr});
}

TransportResult HttpTransport::send(const Request& request) {
  if (auto prepared = client_->prepare(); !prepared) return qw::unexpected(offline_error(prepared.error()));
  EasyHandle handle = client_->acquire();
  if (!handle) return qw::unexpected(offline_error("could not start a request"));
  const curl::Library& lib = *client_->curl;
  CURL* curl = handle.get();

  const std::string url = base_ + "/api/v1" + request.path;
  std::string payload;
  curl_slist* raw_headers = nullptr;
  // An empty "Expect:" keeps curl from waiting for an interim answer before larger bodies.
  raw_headers = lib.slist_append(raw_headers, "Expect:");
  if (request.key) raw_headers = lib.slist_append(raw_headers, ("Authorization: Bearer " + *request.key).c_str());
  if (request.body != nullptr) {
    raw_headers = lib.slist_append(raw_headers, "Content-Type: application/json");
    records::JsonWriter writer;
    writer.value(*request.body);
    payload = writer.take();
  }
  HeaderList headers(raw_headers, ListDeleter{&lib});

  Exchange exchange;
  exchange.max_body = limits_.max_body_bytes;
  char error_text[CURL_ERROR_SIZE] = {0};

  lib.easy_setopt(curl, CURLOPT_SHARE, client_->share.get());
  lib.easy_setopt(curl, CURLOPT_URL, url.c_str());
  lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  lib.easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  lib.easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  lib.easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.total.count()));
  lib.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // a redirect must never carry the key elsewhere
  lib.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  lib.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef QW_TEST_AUTOMATION
  if (!trust_.test_authorities.empty()) {
    lib.easy_setopt(curl, CURLOPT_CAINFO, trust_.test_authorities.c_str());
    lib.easy_setopt(curl, CURLOPT_CAPATH, static_cast<char*>(nullptr));
  }
#endif
  lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib.easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  lib.easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  lib.easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Exchange::on_header);
  lib.easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
  lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Exchange::on_body);
  lib.easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
  lib.easy_setopt(curl, CURLOPT_PREREQFUNCTION, &Exchange::before_sending);
  lib.easy_setopt(curl, CURLOPT_PREREQDATA, &exchange);
  if (request.body != nullptr) {
    lib.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method);
    lib.easy_setopt(curl, CURLOPT_POSTFIELDS, payload.data());
    lib.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
  } else if (std::string_view(request.method) == "GET") {
    lib.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    lib.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method);
  }

  const CURLcode code = lib.easy_perform(curl);
  long status = 0;
  lib.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  client_->release(std::move(handle));

  // Headers cut off (a closed connection, or more than the client keeps) are no answer: the status
  // alone cannot be judged without them.
  if (!exchange.got_status || !exchange.headers_ended || status <= 0) {
    if (exchange.attempts > 1) return qw::unexpected(offline_error("the connection closed before an answer came"));
    const std::string description = error_text[0] != '\0' ? error_text : lib.easy_strerror(code);
    return qw::unexpected(offline_error(description));
  }

  TransportResponse response;
  response.http_status = static_cast<std::uint16_t>(status);
  if (exchange.retry_after_raw) response.retry_after = parse_retry_after(*exchange.retry_after_raw);
  if (exchange.min_client_raw) response.min_client = parse_min_client(*exchange.min_client_raw);
  if (exchange.body_whole) {
    // Read to its declared end (the transfer may have been ended there on purpose).
    if (exchange.parsed) response.body = std::move(*exchange.parsed);
  } else if (code == CURLE_OK && !exchange.body_cut && exchange.body_end_declared) {
    if (auto parsed = records::parse_json(exchange.body)) response.body = std::move(*parsed);
  }
  return response;
}

}  // namespace qw::account
