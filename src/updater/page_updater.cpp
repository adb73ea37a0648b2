/*
 * Builds the updater service from the program's settings and turns its check and install results
 * into JSON text for the page. make_updater parses the running version and takes the first
 * manifest address. In test-automation builds it replaces the whole source with a loopback host
 * read from the environment. check_for_page gives the offer as JSON, or the text null when there
 * is none. install_for_page turns the service's download callbacks into JSON event objects built
 * by download_event and passes each to `send`.
 */
#include "updater/page_updater.h"

#include <cstdlib>

#include "records/json_writer.h"

namespace qw::updater {
namespace {

// Where releases come from. plain_http is set true only by test_release_host, and release_limits
// start as kReleaseLimits unless the environment shortens them.
struct Source {
  std::string endpoint;
  std::string public_key;
  bool plain_http = false;
  TransferLimits release_limits = kReleaseLimits;
};

#ifdef QW_TEST_AUTOMATION
std::optional<Source> test_release_host() {
  const char* endpoint = std::getenv("QW_TEST_RELEASE_ENDPOINT");
  const char* key = std::getenv("QW_TEST_RELEASE_PUBKEY");
  if (!endpoint || !key || !std::string_view(endpoint).starts_with("http://127.0.0.1:")) return std::nullopt;
  Source source{endpoint, key, true};
  // A window check sees a download's whole-transfer bound run out in seconds, not hours.
  if (const char* total = std::getenv("QW_TEST_RELEASE_TOTAL_MS")) {
    // Parsed with strtoll without checking, so "1500" gives a 1.5 s bound and text that is not a
    // number gives 0 ms.
    source.release_limits.total = std::chrono::milliseconds(std::strtoll(total, nullptr, 10));
  }
  return source;
}
#endif

}  // namespace

std::filesystem::path running_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  // A failed link read yields an empty path rather than an error.
  return ec ? std::filesystem::path() : path;
}

qw::Expected<std::unique_ptr<UpdaterService>, std::string> make_updater(const std::vector<std::string>& endpoints,
                                                                       const std::string& public_key,
                                                                       const std::string& version,
                                                                       const std::filesystem::path& executable) {
  auto running = parse_version(version);
  if (!running) return qw::unexpected("the version " + version + " is not a semantic version");
  // With no endpoints the address is empty and is refused below, unless a test build replaces it
  // first. Only the first address is used.
  Source source{endpoints.empty() ? std::string() : endpoints.front(), public_key};
#ifdef QW_TEST_AUTOMATION
  // Test runs reach only the loopback address: without a stand-in host there is none.
  auto test = test_release_host();
  if (!test) return qw::unexpected(std::string("this test build has no release host"));
  // Key, address, plain_http and limits all come from the environment here, not from the
  // arguments.
  source = *test;
#endif
  if (source.endpoint.empty()) return qw::unexpected(std::string("no release manifest address is configured"));
  UpdaterSettings settings{source.endpoint, source.public_key, *running, executable};
  settings.release_limits = source.release_limits;
  // Outside test builds plain_http stays false, so the transport is made for encrypted addresses
  // only.
  return std::make_unique<UpdaterService>(std::move(settings), make_curl_transport(source.plain_http));
}

qw::Expected<std::string, std::string> check_for_page(UpdaterService& updater) {
  auto offer = updater.check();
  if (!offer) return qw::unexpected(offer.error());
  // No offer is not an error: the page receives the JSON literal null.
  if (!*offer) return std::string("null");
  return offer_to_json(**offer);
}

namespace {

// {"event": name} with, when `data_key` is given, "data": {data_key: value}.
std::string download_event(const char* name, const char* data_key = nullptr,
                           std::optional<std::uint64_t> value = std::nullopt) {
  records::JsonWriter w;
  w.begin_object();
  w.key("event");
  w.string(name);
  if (data_key != nullptr) {
    w.key("data");
    w.begin_object();
    w.key(data_key);
    records::write_json(w, value);
    w.end_object();
  }
  w.end_object();
  return w.take();
}

}  // namespace

qw::Expected<qw::Ok, std::string> install_for_page(UpdaterService& updater, const std::string& version,
                                                   const std::function<void(const std::string&)>& send) {
  DownloadEvents events;
  // The lambdas capture `send` by reference, so they are usable only while this call runs.
  events.started = [&](std::optional<std::uint64_t> length) { send(download_event("Started", "contentLength", length)); };
  events.progress = [&](std::uint64_t chunk) { send(download_event("Progress", "chunkLength", chunk)); };
  // Finished passes no data key, so its object has no "data" member.
  events.finished = [&] { send(download_event("Finished")); };
  return updater.download_and_install(version, events);
}

}  // namespace qw::updater
