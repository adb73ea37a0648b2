#pragma once
// The updater service behind the page's check and download-and-install: asks the release host for
// its manifest, offers a newer release for this platform, and installs an offered release by
// downloading it beside the executable, verifying its signature and renaming it over the executable.
// Nothing here ends or restarts the program. Safe to call from worker threads.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/expected.h"
#include "updater/manifest.h"
#include "updater/transport.h"
#include "updater/version.h"

namespace qw::updater {

struct UpdaterSettings {
  std::string endpoint;    // the release manifest's address
  std::string public_key;  // base64 of the minisign public key file
  Version running;
  std::filesystem::path executable;  // the file an install replaces
  std::string cpu = this_cpu();
  TransferLimits manifest_limits = kManifestLimits;
  TransferLimits release_limits = kReleaseLimits;
};

// What the page hears while a release downloads, in this order.
struct DownloadEvents {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::uint64_t chunk_length)> progress;
  std::function<void()> finished;
};

class UpdaterService {
 public:
  UpdaterService(UpdaterSettings settings, std::unique_ptr<Transport> transport);

  // The newer release for this platform, or nothing. Remembers it as the one on offer.
  qw::Expected<std::optional<Offer>, std::string> check();

  // Installs the release on offer, which must be `version`. Progress is reported in chunks at most
  // every `progress_every`, their lengths adding up to the bytes received.
  qw::Expected<qw::Ok, std::string> download_and_install(
      const std::string& version, const DownloadEvents& events,
      std::chrono::milliseconds progress_every = std::chrono::milliseconds(50));

  const UpdaterSettings& settings() const { return settings_; }

 private:
  qw::Expected<qw::Ok, std::string> install(const Offer& offer, const DownloadEvents& events,
                                            std::chrono::milliseconds progress_every);

  UpdaterSettings settings_;
  std::unique_ptr<Transport> transport_;
  std::mutex mutex_;
  std::optional<Offer> offered_;
  bool installing_ = false;
};

// The manifest address with the running version, the system and the CPU type as its query.
std::string manifest_address(const std::string& endpoint, const Version& running, const std::string& cpu);

// The page's form of an offer, as JSON text: {version, date, body}.
std::string offer_to_json(const Offer& offer);

}  // namespace qw::updater
