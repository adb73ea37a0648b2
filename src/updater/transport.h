#pragma once
// How the updater reaches the release host: a small interface, so the service can be tested with
// bytes from memory, and its libcurl implementation with native bounds on every transfer.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/expected.h"

namespace qw::updater {

struct TransferLimits {
  std::chrono::milliseconds connect{15'000};
  std::chrono::milliseconds total{0};  // 0: no limit on the whole transfer
  // A transfer slower than `low_speed_bytes` a second for `low_speed_time` is given up.
  std::uint32_t low_speed_bytes = 0;  // 0: no low-speed limit
  std::chrono::seconds low_speed_time{30};
  std::uint64_t max_bytes = 0;  // the largest body taken
};

// The manifest is small and must come quickly: its whole transfer is bounded.
inline constexpr TransferLimits kManifestLimits{std::chrono::milliseconds(15'000), std::chrono::milliseconds(30'000),
                                                0, std::chrono::seconds(30), 1u << 20};
// The release file may come slowly, but neither stall nor drip. A host keeping just above any
// low-speed floor could hold the download as long as the cap takes at that speed (512 MiB at
// 1 KiB/s: six days, with the writer unable to check again meanwhile), so the whole transfer is
// bounded too. A connection at the floor (8 KiB/s, 64 kbit/s, averaged over a minute) brings a
// release of up to 56 MiB within the two hours, more than four times today's.
inline constexpr TransferLimits kReleaseLimits{std::chrono::milliseconds(15'000), std::chrono::milliseconds(2 * 3600'000),
                                               8 * 1024, std::chrono::seconds(60), 512ull << 20};

struct DownloadSink {
  // Once, before the first chunk: the announced size, when the host gives one.
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  // Each chunk in order; an error ends the transfer with that error.
  std::function<qw::Expected<qw::Ok, std::string>(std::span<const std::uint8_t> chunk)> chunk;
};

class Transport {
 public:
  virtual ~Transport() = default;
  virtual qw::Expected<std::string, std::string> get_text(const std::string& url, const TransferLimits& limits) = 0;
  virtual qw::Expected<qw::Ok, std::string> download(const std::string& url, const TransferLimits& limits,
                                                     const DownloadSink& sink) = 0;
};

// libcurl over TLS with full certificate and host name checks. `allow_plain_http` is for test
// builds talking to a stand-in host on the loopback address.
std::unique_ptr<Transport> make_curl_transport(bool allow_plain_http = false);

}  // namespace qw::updater
