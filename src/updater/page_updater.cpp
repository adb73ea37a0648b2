#include "updater/page_updater.h"

#include <cstdlib>

namespace qw::updater {
namespace {

struct Source {
  std::string endpoint;
  std::string public_key;
  bool plain_http = false;
};

#ifdef QW_TEST_AUTOMATION
std::optional<Source> test_release_host() {
  const char* endpoint = std::getenv("QW_TEST_RELEASE_ENDPOINT");
  const char* key = std::getenv("QW_TEST_RELEASE_PUBKEY");
  if (endpoint && key && std::string_view(endpoint).starts_with("http://127.0.0.1:")) {
    return Source{endpoint, key, true};
  }
  return std::nullopt;
}
#endif

}  // namespace

std::filesystem::path running_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

qw::Expected<std::unique_ptr<UpdaterService>, std::string> make_updater(const std::vector<std::string>& endpoints,
                                                                       const std::string& public_key,
                                                                       const std::string& version,
                                                                       const std::filesystem::path& executable) {
  auto running = parse_version(version);
  if (!running) return qw::unexpected("the version " + version + " is not a semantic version");
  Source source{endpoints.empty() ? std::string() : endpoints.front(), public_key};
#ifdef QW_TEST_AUTOMATION
  // Test runs reach only the loopback address: without a stand-in host there is none.
  auto test = test_release_host();
  if (!test) return qw::unexpected(std::string("this test build has no release host"));
  source = *test;
#endif
  if (source.endpoint.empty()) return qw::unexpected(std::string("no release manifest address is configured"));
  UpdaterSettings settings{source.endpoint, source.public_key, *running, executable};
  return std::make_unique<UpdaterService>(std::move(settings), make_curl_transport(source.plain_http));
}

qw::Expected<nlohmann::json, std::string> check_for_page(UpdaterService& updater) {
  auto offer = updater.check();
  if (!offer) return qw::unexpected(offer.error());
  if (!*offer) return nlohmann::json(nullptr);
  return offer_to_json(**offer);
}

qw::Expected<qw::Ok, std::string> install_for_page(UpdaterService& updater, const std::string& version,
                                                   const std::function<void(nlohmann::json)>& send) {
  DownloadEvents events;
  events.started = [&](std::optional<std::uint64_t> length) {
    send({{"event", "Started"},
          {"data", {{"contentLength", length ? nlohmann::json(*length) : nlohmann::json(nullptr)}}}});
  };
  events.progress = [&](std::uint64_t chunk) { send({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}}); };
  events.finished = [&] { send({{"event", "Finished"}}); };
  return updater.download_and_install(version, events);
}

}  // namespace qw::updater
