/*
 * Drives UpdaterService end to end against bytes held in memory and signatures made by the real
 * signing tool. Each test publishes a manifest and a signed release into the template
 * FakeTransport, builds a fresh service over a copy of it, calls check and then
 * download_and_install, and inspects the program file, its mode and the folder's names. Request
 * records and download counts are read through live_, the copy the service owns, never through
 * transport_. StallingTransport with a forked child covers a download killed midway, and
 * after_body covers a staged file swapped between its last byte and its install.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <latch>
#include <thread>
#include <map>

#include "records/json_writer.h"
#include "updater/page_updater.h"
#include "updater/staged_file.h"
#include "updater/tests/signing_tool.h"
#include "updater/updater_service.h"

namespace qw::updater {
namespace {

using namespace qw::updater::testing;

// Serves fixed bodies by address, in 4 KiB chunks, and remembers what was asked for.
class FakeTransport final : public Transport {
 public:
  // Keyed by address. get_text ignores the query when looking up and download does not, so the
  // release must be stored under exactly the address the manifest gives.
  std::map<std::string, std::string> bodies;
  // Full addresses as requested, query included, so a test can check the parameters the service
  // added.
  std::vector<std::string> asked;
  // Counted on every call, including calls for an unknown address that fail.
  int downloads = 0;
  std::function<void()> after_body;  // runs once the whole body is handed over

  qw::Expected<std::string, std::string> get_text(const std::string& url, const TransferLimits&) override {
    asked.push_back(url);
    // Everything from the first '?' is cut off, so the address carrying version, os and arch still
    // finds the body stored under the bare endpoint.
    auto found = bodies.find(url.substr(0, url.find('?')));
    if (found == bodies.end()) return qw::unexpected(std::string("Failed to connect to the host"));
    return found->second;
  }

  qw::Expected<qw::Ok, std::string> download(const std::string& url, const TransferLimits&,
                                             const DownloadSink& sink) override {
    ++downloads;
    auto found = bodies.find(url);
    if (found == bodies.end()) return qw::unexpected(std::string("Failed to connect to the host"));
    const std::string& body = found->second;
    sink.started(body.size());
    // A 100000-byte body arrives as 24 chunks of 4096 and one of 1696. The first error from the
    // sink stops the loop and becomes the download's error.
    for (std::size_t at = 0; at < body.size(); at += 4096) {
      auto chunk = std::string_view(body).substr(at, 4096);
      auto written = sink.chunk({reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()});
      if (!written) return written;
    }
    // Runs only when every chunk was accepted, after the last byte and before download returns.
    // The swap tests work in exactly that window.
    if (after_body) after_body();
    return qw::Ok{};
  }
};

// Serves the manifest, then half the release: then tells the test through `halfway` and waits
// there to be killed.
class StallingTransport final : public Transport {
 public:
  StallingTransport(std::string manifest, std::string release, int halfway)
      : manifest_(std::move(manifest)), release_(std::move(release)), halfway_(halfway) {}

  qw::Expected<std::string, std::string> get_text(const std::string&, const TransferLimits&) override {
    return manifest_;
  }

  qw::Expected<qw::Ok, std::string> download(const std::string&, const TransferLimits&,
                                             const DownloadSink& sink) override {
    sink.started(release_.size());
    // For the 100000-byte release this is 50000 bytes in one chunk, so a partly written staged
    // file is left behind.
    const std::string_view half = std::string_view(release_).substr(0, release_.size() / 2);
    if (!sink.chunk({reinterpret_cast<const std::uint8_t*>(half.data()), half.size()})) return qw::Ok{};
    // One byte on the pipe wakes the parent. pause then never returns on its own, so the child
    // leaves only through the parent's signal. A refused chunk or a failed write returns early,
    // and the parent then reads nothing.
    if (::write(halfway_, "h", 1) != 1) return qw::Ok{};
    for (;;) ::pause();
  }

 private:
  std::string manifest_;
  std::string release_;
  int halfway_;
};

constexpr const char* kEndpoint = "https://releases.example/writer/latest.json";
constexpr const char* kReleaseUrl = "https://releases.example/writer/quorvallen-writer-0.3.0";

class Updater : public ::testing::Test {
 protected:
  // Each test gets a new key pair and a program file with mode 0751, which the install must
  // replace while keeping that mode. It also gets a 100000-byte new program kept under keys_,
  // outside the program folder.
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    key_ = make_key(keys_, "release");
    executable_ = program_folder_ / "quorvallen-writer";
    write_bytes(executable_, "the running program");
    ::chmod(executable_.c_str(), 0751);
    new_program_ = std::string(100'000, 'n');
    write_bytes(keys_ / "new", new_program_);
  }

  // Publishes the new program under version 0.3.0, signed with `comment`.
  void publish(const std::string& served_bytes, const std::string& comment = "version:0.3.0",
               const char* version = "0.3.0") {
    // The signature is always made over the file under keys_, whatever served_bytes holds, so
    // serving other bytes makes the download disagree with its signature.
    const std::string signature = sign(key_, keys_ / "new", comment);
    using records::JsonMember;
    using records::JsonObject;
    using records::JsonValue;
    const JsonValue file(JsonObject{{"url", JsonValue(kReleaseUrl)}, {"signature", JsonValue(signature)}});
    const JsonValue manifest(JsonObject{{"version", JsonValue(version)},
                                        {"notes", JsonValue("Faster pages.")},
                                        {"pub_date", JsonValue("2025-05-01T12:00:00Z")},
                                        {"platforms", JsonValue(JsonObject{{"linux-x86_64", file}})}});
    records::JsonWriter w;
    w.value(manifest);
    // Overwrites what an earlier publish stored, so later service() calls see only the newest
    // manifest and release.
    transport_->bodies[kEndpoint] = w.take();
    transport_->bodies[kReleaseUrl] = served_bytes;
  }

  UpdaterService service() {
    // The running version 0.2.6 and cpu x86_64 become the query parameters and the platform key
    // linux-x86_64.
    UpdaterSettings settings{kEndpoint, key_.configured, *parse_version("0.2.6"), executable_, "x86_64"};
    // The service gets a copy of transport_, so bodies or hooks changed afterwards reach only
    // services made later. live_ stays valid while the returned service holds the copy.
    auto transport = std::make_unique<FakeTransport>(*transport_);
    live_ = transport.get();
    return UpdaterService(std::move(settings), std::move(transport));
  }

  TempFolder keys_;
  TempFolder program_folder_;
  SigningKey key_;
  std::filesystem::path executable_;
  std::string new_program_;
  std::unique_ptr<FakeTransport> transport_ = std::make_unique<FakeTransport>();
  FakeTransport* live_ = nullptr;
};

TEST_F(Updater, OffersANewerReleaseAndInstallsItInPlaceWithProgress) {
  publish(new_program_);
  auto updater = service();
  auto offer = updater.check();
  ASSERT_TRUE(offer) << offer.error();
  ASSERT_TRUE(*offer);
  EXPECT_EQ(offer_to_json(**offer), R"({"version":"0.3.0","date":"2025-05-01T12:00:00Z","body":"Faster pages."})");
  // Exactly one request, with the running version and the cpu from the settings appended to the
  // endpoint.
  EXPECT_EQ(live_->asked, std::vector<std::string>{std::string(kEndpoint) + "?version=0.2.6&os=linux&arch=x86_64"});

  std::vector<std::string> events;
  std::uint64_t progressed = 0;
  // The length is dereferenced without a check, because FakeTransport always announces the body
  // size.
  DownloadEvents sink{[&](std::optional<std::uint64_t> length) { events.push_back("Started " + std::to_string(*length)); },
                      [&](std::uint64_t chunk) { progressed += chunk; },
                      [&] { events.push_back("Finished"); }};
  // A zero interval makes every chunk report progress, so the summed reports must equal the 100000
  // bytes written.
  auto installed = updater.download_and_install("0.3.0", sink, std::chrono::milliseconds(0));
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(events, (std::vector<std::string>{"Started 100000", "Finished"}));
  EXPECT_EQ(progressed, new_program_.size());
  EXPECT_EQ(read_bytes(executable_), new_program_);
  struct stat info {};
  ::stat(executable_.c_str(), &info);
  // The replaced file keeps the old program's permission bits.
  EXPECT_EQ(info.st_mode & 07777, 0751u);
  EXPECT_EQ(program_folder_.names(), std::vector<std::string>{"quorvallen-writer"});

  // The offer is used up: the same release is not installed twice.
  EXPECT_FALSE(updater.download_and_install("0.3.0", sink));
}

// What the page hears: the offer, then the download's events, as JSON text.
TEST_F(Updater, ThePagesCheckAndInstallSpeakJsonText) {
  publish(new_program_);
  auto updater = service();
  auto offer = check_for_page(updater);
  ASSERT_TRUE(offer) << offer.error();
  EXPECT_EQ(*offer, R"({"version":"0.3.0","date":"2025-05-01T12:00:00Z","body":"Faster pages."})");
  std::vector<std::string> events;
  ASSERT_TRUE(install_for_page(updater, "0.3.0", [&](const std::string& event) { events.push_back(event); }));
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front(), R"({"event":"Started","data":{"contentLength":100000}})");
  EXPECT_EQ(events.back(), R"({"event":"Finished"})");
  std::uint64_t progressed = 0;
  // Every event between Started and Finished must be a Progress, and its chunkLength values add up
  // to the release size.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    auto event = records::parse_json(events[i]);
    ASSERT_TRUE(event) << events[i];
    EXPECT_EQ(*event->find("event"), records::JsonValue("Progress"));
    progressed += *event->find("data")->find("chunkLength")->as_unsigned();
  }
  EXPECT_EQ(progressed, new_program_.size());

  // With the manifest republished at 0.2.6, a new service finds nothing newer, and the page
  // receives the text null.
  publish(new_program_, "version:0.2.6", "0.2.6");
  auto not_newer = service();
  auto none = check_for_page(not_newer);
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, "null");
}

TEST_F(Updater, OffersNothingNotNewerAndFailsOnAnUnreadableManifest) {
  publish(new_program_, "version:0.2.6", "0.2.6");
  auto updater = service();
  auto offer = updater.check();
  ASSERT_TRUE(offer) << offer.error();
  EXPECT_FALSE(*offer);
  // A replayed older release cannot be installed: it was never on offer.
  auto replay = updater.download_and_install("0.2.6", {});
  ASSERT_FALSE(replay);
  EXPECT_EQ(live_->downloads, 0);

  // Only services made after this line see the broken body.
  transport_->bodies[kEndpoint] = "<html>";
  auto broken = service().check();
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("not valid JSON"), std::string::npos);
}

TEST_F(Updater, RefusesAnUnverifiedReleaseAndLeavesTheProgramFileAlone) {
  struct Case {
    const char* name;
    std::string served;
    std::string comment;
    bool downloads;  // whether the refusal can only come after the download
  };
  std::string tampered = new_program_;
  // Flips one bit at byte 5000, so the served bytes no longer match the signature made over
  // new_program_.
  tampered[5000] ^= 0x01;
  // The second case signs the right bytes, but its trusted comment names 0.4.0. That is refused
  // before any download, since install checks the signature against the offered version first.
  const Case cases[] = {
      {"a tampered download", tampered, "version:0.3.0", true},
      {"a signature naming another version", new_program_, "version:0.4.0", false},
  };
  for (const auto& c : cases) {
    publish(c.served, c.comment);
    auto updater = service();
    ASSERT_TRUE(updater.check());
    auto outcome = updater.download_and_install("0.3.0", {});
    ASSERT_FALSE(outcome) << c.name;
    EXPECT_NE(outcome.error().find("signature"), std::string::npos) << c.name << ": " << outcome.error();
    EXPECT_EQ(live_->downloads, c.downloads ? 1 : 0) << c.name;
    EXPECT_EQ(read_bytes(executable_), "the running program") << c.name;
    EXPECT_EQ(program_folder_.names(), std::vector<std::string>{"quorvallen-writer"}) << c.name;
  }
}

// Someone with the folder swaps the downloaded file on disk between its last byte and its install:
// what goes in must be the bytes that were written and checked, and nothing but a file.
TEST_F(Updater, AStagedFileSwappedOnDiskBeforeItsInstallIsRefused) {
  const auto signed_elsewhere = keys_ / "new";  // the release's own bytes, in a file the program does not hold
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& staged)> swap;
  };
  const Case cases[] = {
      {"made a link to a signed copy elsewhere",
       [&](const std::filesystem::path& staged) {
         std::filesystem::remove(staged);
         std::filesystem::create_symlink(signed_elsewhere, staged);
       }},
      {"replaced by another name of a signed copy",
       [&](const std::filesystem::path& staged) {
         std::filesystem::remove(staged);
         std::filesystem::create_hard_link(signed_elsewhere, staged);
       }},
      {"replaced by unsigned bytes",
       [&](const std::filesystem::path& staged) {
         std::filesystem::remove(staged);
         write_bytes(staged, "unsigned program");
       }},
      {"given a second name",
       [&](const std::filesystem::path& staged) {
         std::filesystem::create_hard_link(staged, keys_ / "second-name");
       }},
  };
  for (const auto& c : cases) {
    // Clears the extra name left by the last case, so the next pass starts with a plain keys_
    // folder. remove reports false when the name is absent.
    std::filesystem::remove(keys_ / "second-name");
    publish(new_program_);
    // Finds staged files by their prefix in the program folder and swaps each one once the last
    // byte has been handed over.
    transport_->after_body = [&] {
      for (const auto& name : program_folder_.names()) {
        if (name.starts_with(".quorvallen-writer.update-")) c.swap(program_folder_ / name);
      }
    };
    auto updater = service();
    ASSERT_TRUE(updater.check());
    auto outcome = updater.download_and_install("0.3.0", {});
    ASSERT_FALSE(outcome) << c.name;
    EXPECT_NE(outcome.error().find("signature"), std::string::npos) << c.name << ": " << outcome.error();
    EXPECT_FALSE(std::filesystem::is_symlink(executable_)) << c.name;
    EXPECT_EQ(read_bytes(executable_), "the running program") << c.name;
    EXPECT_EQ(program_folder_.names(), std::vector<std::string>{"quorvallen-writer"}) << c.name;
    // The file the swapped name pointed to must be neither replaced nor moved by the refused
    // install.
    EXPECT_EQ(read_bytes(signed_elsewhere), new_program_) << c.name;
  }
}

// Two copies of the program installing the same release at once, each through its own staged
// file: each install is a checked file renamed whole, so the program file is the release either way.
TEST_F(Updater, TwoInstallsRacingEachPutTheCheckedReleaseInPlace) {
  publish(new_program_);
  // Holds each thread at its first progress report until the other has one too, so both downloads
  // are under way together, each in its own staged file.
  std::latch both_halfway(2);
  transport_->after_body = nullptr;
  auto first = service();
  auto second = service();
  // Starting as Ok avoids needing a default error value. Each thread writes only its own slot.
  std::vector<qw::Expected<qw::Ok, std::string>> outcomes(2, qw::Ok{});
  auto install = [&](UpdaterService& updater, std::size_t slot) {
    bool waited = false;
    DownloadEvents events;
    // waited limits the latch to the first report. The count of 2 takes one arrival from each
    // thread.
    events.progress = [&](std::uint64_t) {
      if (!waited) both_halfway.arrive_and_wait();
      waited = true;
    };
    // A zero interval makes the very first chunk report progress, so the wait happens early in
    // each download.
    outcomes[slot] = updater.download_and_install("0.3.0", events, std::chrono::milliseconds(0));
  };
  ASSERT_TRUE(first.check());
  ASSERT_TRUE(second.check());
  std::thread racing([&] { install(second, 1); });
  install(first, 0);
  racing.join();
  // Both installs succeed, the program file holds the release, and neither staged file is left
  // behind.
  for (const auto& outcome : outcomes) EXPECT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(read_bytes(executable_), new_program_);
  EXPECT_EQ(program_folder_.names(), std::vector<std::string>{"quorvallen-writer"});
}

TEST_F(Updater, AProgramFolderItCannotWriteFailsBeforeAnyDownload) {
  publish(new_program_);
  auto updater = service();
  ASSERT_TRUE(updater.check());
  // The program folder is root's, or made read-only; the user running the program cannot add to it.
  std::filesystem::permissions(program_folder_.path(),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  files::testing::AsOrdinaryUser ordinary;
  // The rest of the test means nothing unless the switch to an ordinary user took effect.
  ASSERT_TRUE(ordinary.active());
  auto outcome = updater.download_and_install("0.3.0", {});
  ASSERT_FALSE(outcome);
  // Creating the staged file comes before the transfer in install, so an unwritable folder fails
  // with this message and no download is made.
  EXPECT_EQ(outcome.error(), kManagedBySystem);
  EXPECT_EQ(live_->downloads, 0);
}

TEST_F(Updater, ADownloadKilledMidwayLeavesTheProgramWholeAndItsFileIsClearedAfterwards) {
  publish(new_program_);
  int halfway[2];
  ASSERT_EQ(::pipe(halfway), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(halfway[0]);
    UpdaterSettings settings{kEndpoint, key_.configured, *parse_version("0.2.6"), executable_, "x86_64"};
    UpdaterService updater(std::move(settings), std::make_unique<StallingTransport>(
                                                    transport_->bodies[kEndpoint], new_program_, halfway[1]));
    // The child reaches _exit(1) only if check fails or download_and_install returns. With
    // StallingTransport it normally blocks until killed.
    if (updater.check()) (void)updater.download_and_install("0.3.0", {});
    ::_exit(1);
  }
  ::close(halfway[1]);
  char byte = 0;
  // The parent has closed its own write end, so read returns 0 if the child exits without writing.
  // reached is then false.
  const bool reached = ::read(halfway[0], &byte, 1) == 1;
  ::close(halfway[0]);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(reached) << "the download never got halfway";

  EXPECT_EQ(read_bytes(executable_), "the running program");
  // No cleanup ran in the killed child, so its half-written staged file remains next to the
  // program.
  EXPECT_EQ(program_folder_.names().size(), 2u);  // the program and the half download
  // The return value counts the files removed: just the one abandoned download.
  EXPECT_EQ(remove_abandoned_updates(executable_), 1u);
  EXPECT_EQ(program_folder_.names(), std::vector<std::string>{"quorvallen-writer"});
}

TEST_F(Updater, ADownloadClearsOnlyStagedFilesThatNoRunningProgramHolds) {
  // Held open by this process, as another running copy's download would be, so it must survive
  // cleanup.
  auto held = StagedFile::create_beside(executable_);  // another copy's download, under way
  ASSERT_TRUE(held) << held.error();
  write_bytes(program_folder_ / ".quorvallen-writer.update-Ab12Yz", "half a program");  // a killed one's
  // Beyond the program and the held file, the list covers suffixes one character short or long, a
  // '-' in the suffix, a missing leading dot, another program's name, a folder and a link. The
  // test expects every one of them kept.
  std::vector<std::string> kept = {
      "quorvallen-writer",
      held->path().filename(),
      ".quorvallen-writer.update-Ab12Y",
      ".quorvallen-writer.update-Ab12Yz9",
      ".quorvallen-writer.update-Ab-2Yz",
      "quorvallen-writer.update-Ab12Yz",
      ".other.update-Ab12Yz",
      ".quorvallen-writer.update-Folder",
      ".quorvallen-writer.update-Linked",
  };
  // Regular files for the entries at indices 2 to 6. Indices 7 and 8 become a folder and a link.
  for (std::size_t i = 2; i < 7; ++i) write_bytes(program_folder_ / kept[i], "not ours to clear");
  std::filesystem::create_directory(program_folder_ / kept[7]);
  std::filesystem::create_symlink(keys_ / "new", program_folder_ / kept[8]);

  publish(new_program_);
  auto updater = service();
  ASSERT_TRUE(updater.check());
  auto installed = updater.download_and_install("0.3.0", {});
  ASSERT_TRUE(installed) << installed.error();

  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(program_folder_.names(), kept);
  EXPECT_EQ(read_bytes(executable_), new_program_);
  // Cleanup must not follow the link to its target.
  EXPECT_EQ(read_bytes(keys_ / "new"), new_program_);  // the link's target untouched
}

}  // namespace
}  // namespace qw::updater
