#include <memory>

#include "curl_library/codings.h"
#include "curl_library/curl_library.h"
#include "updater/transport.h"

namespace qw::updater {
namespace {

// One transfer's running state, shared with libcurl's write callback.
struct Transfer {
  const curl::Library* curl = nullptr;
  CURL* easy = nullptr;
  const TransferLimits* limits = nullptr;
  const DownloadSink* sink = nullptr;
  std::uint64_t received = 0;
  bool started = false;
  std::optional<std::string> failure;  // why the callback stopped the transfer

  void start() {
    if (started) return;
    started = true;
    curl_off_t length = -1;
    curl->easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (sink->started) sink->started(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
  }
};

// Each header line of each answer (a redirect's too). A transfer coding the client would unfold ends
// the transfer before any body is read.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  constexpr std::string_view kName = "transfer-encoding:";
  if (line.size() > kName.size()) {
    bool named = true;
    for (std::size_t i = 0; i < kName.size() && named; ++i) {
      char c = line[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      named = c == kName[i];
    }
    if (named && !curl::only_chunked(line.substr(kName.size()))) {
      transfer->failure = std::string("The release host sent the file in a compressed form this program does not ask for.");
      return 0;
    }
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  transfer->start();
  transfer->received += bytes;
  if (transfer->limits->max_bytes && transfer->received > transfer->limits->max_bytes) {
    transfer->failure = "The release host sent more than " + std::to_string(transfer->limits->max_bytes) +
                        " bytes, more than a release may have.";
    return CURL_WRITEFUNC_ERROR;
  }
  auto written = transfer->sink->chunk({reinterpret_cast<const std::uint8_t*>(data), bytes});
  if (!written) {
    transfer->failure = written.error();
    return CURL_WRITEFUNC_ERROR;
  }
  return bytes;
}

class CurlTransport final : public Transport {
 public:
  explicit CurlTransport(bool allow_plain_http) : protocols_(allow_plain_http ? "http,https" : "https") {}

  qw::Expected<std::string, std::string> get_text(const std::string& url, const TransferLimits& limits) override {
    std::string body;
    DownloadSink sink{nullptr, [&body](std::span<const std::uint8_t> chunk) -> qw::Expected<qw::Ok, std::string> {
                        body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
                        return qw::Ok{};
                      }};
    auto done = download(url, limits, sink);
    if (!done) return qw::unexpected(done.error());
    return body;
  }

  qw::Expected<qw::Ok, std::string> download(const std::string& url, const TransferLimits& limits,
                                             const DownloadSink& sink) override {
    // Loaded and set up by the first transfer, not at start: the network and TLS libraries hold
    // memory for the program's life, and most sessions never look for an update.
    auto loaded = curl::library();
    if (!loaded) return qw::unexpected("Could not start a transfer: " + loaded.error() + ".");
    const curl::Library& lib = **loaded;
    curl::EasyHandle easy(lib.easy_init(), curl::EasyDeleter{&lib});
    if (!easy) return qw::unexpected(std::string("Could not start a transfer."));
    Transfer transfer;
    transfer.curl = &lib;
    transfer.easy = easy.get();
    transfer.limits = &limits;
    transfer.sink = &sink;
    char error_text[CURL_ERROR_SIZE] = {};
    CURL* e = easy.get();
    lib.easy_setopt(e, CURLOPT_URL, url.c_str());
    lib.easy_setopt(e, CURLOPT_PROTOCOLS_STR, protocols_.c_str());
    lib.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, protocols_.c_str());
    lib.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    lib.easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    // Every hop on a connection of its own: a redirect that lied about its length would leave the
    // rest of its body on a kept connection, read as the redirected request's answer. Transfers
    // are few and the handle goes with each one, so nothing is lost by it.
    lib.easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    lib.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    lib.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    lib.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    lib.easy_setopt(e, CURLOPT_ERRORBUFFER, error_text);
    lib.easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    lib.easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    if (limits.low_speed_bytes) {
      lib.easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.low_speed_bytes));
      lib.easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count()));
    }
    if (limits.max_bytes) lib.easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
    lib.easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    lib.easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    lib.easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    lib.easy_setopt(e, CURLOPT_WRITEDATA, &transfer);

    CURLcode code = lib.easy_perform(e);
    if (transfer.failure) return qw::unexpected(*transfer.failure);
    if (code == CURLE_FILESIZE_EXCEEDED) {
      return qw::unexpected("The release host announced more than " + std::to_string(limits.max_bytes) +
                            " bytes, more than a release may have.");
    }
    if (code == CURLE_HTTP_RETURNED_ERROR) {
      long status = 0;
      lib.easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
      return qw::unexpected("The release host answered with status " + std::to_string(status) + ".");
    }
    if (code != CURLE_OK) {
      std::string detail = error_text[0] ? error_text : lib.easy_strerror(code);
      // A stalled host ends the low-speed limit with "too slow": to the writer it is out of reach all the same.
      if (code == CURLE_OPERATION_TIMEDOUT) return qw::unexpected("The transfer from the release host timed out: " + detail);
      return qw::unexpected("The transfer from the release host failed: " + detail);
    }
    transfer.start();  // an empty body has had no chunk
    return qw::Ok{};
  }

 private:
  std::string protocols_;
};

}  // namespace

std::unique_ptr<Transport> make_curl_transport(bool allow_plain_http) {
  return std::make_unique<CurlTransport>(allow_plain_http);
}

}  // namespace qw::updater
