/*
 * Turns the release manifest into at most one pending offer and installs that offer. check fetches
 * the manifest at an address carrying version, os and cpu, then stores offer_for's result under
 * the mutex. download_and_install accepts only the stored version, marks an install under way and
 * runs install outside the lock. install refuses anything not newer, checks the signature against
 * the key and version before transferring, streams the body into a staged file beside the
 * executable, then verifies that file and puts it in place.
 */
#include "updater/updater_service.h"

#include "records/json_writer.h"
#include "updater/minisign.h"
#include "updater/staged_file.h"

namespace qw::updater {
namespace {

// Version texts hold only [0-9A-Za-z.+-]; '+' must not read as a space in a query.
std::string query_value(const std::string& text) {
  // Any other character is copied as is. For example, 1.0.0-rc.1+b.2 becomes 1.0.0-rc.1%2Bb.2.
  std::string out;
  for (char c : text) {
    if (c == '+') out += "%2B";
    else out += c;
  }
  return out;
}

}  // namespace

std::string manifest_address(const std::string& endpoint, const Version& running, const std::string& cpu) {
  std::string address = endpoint;
  // The fragment is removed first, since anything after '#' is not sent as part of the request.
  // Then '?' starts a query, or '&' extends the one already there.
  auto fragment = address.find('#');
  if (fragment != std::string::npos) address.erase(fragment);
  address += address.find('?') == std::string::npos ? '?' : '&';
  address += "version=" + query_value(running.to_string()) + "&os=linux&arch=" + query_value(cpu);
  return address;
}

std::string offer_to_json(const Offer& offer) {
  records::JsonWriter w;
  w.begin_object();
  w.key("version");
  w.string(offer.version.to_string());
  w.key("date");
  records::write_json(w, offer.date);
  w.key("body");
  w.string(offer.notes);
  w.end_object();
  return w.take();
}

UpdaterService::UpdaterService(UpdaterSettings settings, std::unique_ptr<Transport> transport)
    : settings_(std::move(settings)), transport_(std::move(transport)) {}

qw::Expected<std::optional<Offer>, std::string> UpdaterService::check() {
  auto text = transport_->get_text(manifest_address(settings_.endpoint, settings_.running, settings_.cpu),
                                   settings_.manifest_limits);
  if (!text) return qw::unexpected(text.error());
  auto manifest = parse_manifest(*text);
  if (!manifest) return qw::unexpected(manifest.error());
  auto offer = offer_for(*manifest, "linux-" + settings_.cpu, settings_.running);
  // Each successful check replaces offered_, an empty result included, so an earlier offer is
  // withdrawn. A failed fetch or parse returns before this and leaves offered_ as it was.
  std::lock_guard lock(mutex_);
  offered_ = offer;
  return offer;
}

qw::Expected<qw::Ok, std::string> UpdaterService::download_and_install(const std::string& version,
                                                                       const DownloadEvents& events,
                                                                       std::chrono::milliseconds progress_every) {
  Offer offer;
  {
    std::lock_guard lock(mutex_);
    // One install per service at a time: a second call during an install fails at once instead of
    // waiting.
    if (installing_) return qw::unexpected(std::string("An update is already being installed."));
    // The comparison is of the full version text, build part included.
    if (!offered_ || offered_->version.to_string() != version) {
      return qw::unexpected("Version " + version + " is not on offer. Check for updates again.");
    }
    // A copy, so install runs without the lock and a check made meanwhile cannot change the offer
    // being installed.
    offer = *offered_;
    installing_ = true;
  }
  auto outcome = install(offer, events, progress_every);
  std::lock_guard lock(mutex_);
  installing_ = false;
  // installing_ is cleared on every outcome. The offer is kept after a failure, so the same
  // version can be tried again, and dropped after a success.
  if (outcome) offered_.reset();
  return outcome;
}

qw::Expected<qw::Ok, std::string> UpdaterService::install(const Offer& offer, const DownloadEvents& events,
                                                          std::chrono::milliseconds progress_every) {
  // Never a downgrade or the same version again, whatever a host replays.
  if (!is_newer(offer.version, settings_.running)) {
    return qw::unexpected("Version " + offer.version.to_string() + " is not newer than this one.");
  }
  const std::string version = offer.version.to_string();
  // What can be checked before the download is: a signature that cannot verify saves the transfer.
  auto key = parse_public_key(settings_.public_key);
  if (!key) return qw::unexpected(key.error());
  auto signature = parse_signature(offer.file.signature);
  if (!signature) return qw::unexpected(signature.error());
  // A key, signature or trusted comment that cannot match this version fails here, before any byte
  // is fetched or any file is made.
  if (auto envelope = check_signature_envelope(*signature, *key, version); !envelope) return envelope;

  // Runs before this install's own staged file exists. The number of files removed is not used.
  remove_abandoned_updates(settings_.executable);
  auto staged = StagedFile::create_beside(settings_.executable);
  // This is where an unwritable program folder fails, before any transfer.
  if (!staged) return qw::unexpected(staged.error());

  using Clock = std::chrono::steady_clock;
  // Bytes written since the last report. With progress_every at 100 ms, every chunk arriving
  // within the same 100 ms is reported as one sum.
  std::uint64_t pending = 0;
  auto last_report = Clock::now();
  DownloadSink sink;
  sink.started = [&](std::optional<std::uint64_t> length) {
    // Restarting the clock here keeps the time spent connecting from counting toward the first
    // interval.
    last_report = Clock::now();
    if (events.started) events.started(length);
  };
  sink.chunk = [&](std::span<const std::uint8_t> chunk) -> qw::Expected<qw::Ok, std::string> {
    // A failed write ends the transfer with that error.
    if (auto written = staged->write(chunk); !written) return written;
    pending += chunk.size();
    auto now = Clock::now();
    if (now - last_report >= progress_every) {
      if (events.progress) events.progress(pending);
      pending = 0;
      last_report = now;
    }
    return qw::Ok{};
  };
  auto downloaded = transport_->download(offer.file.url, settings_.release_limits, sink);
  if (!downloaded) return downloaded;
  // Reports whatever the last interval left, so the reported total always equals the bytes
  // written.
  if (pending > 0 && events.progress) events.progress(pending);
  if (events.finished) events.finished();

  if (auto finished = staged->finish(); !finished) return finished;
  // The finished file is checked through its open descriptor rather than reopened by name. The
  // swap tests expect any change under that name after the last byte to end in a refusal.
  auto verified = verify_release_file(staged->fd(), offer.file.signature, settings_.public_key, version);
  if (!verified) return verified;
  return staged->install_over(settings_.executable);
}

}  // namespace qw::updater
