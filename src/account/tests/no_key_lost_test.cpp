// No key is ever lost: seeded random sequences of linking, polling, signing out, restarting and
// revoking against the stand-in service and a fake vault, with faults of the keychain and of the service
// switched on at random, each for one step. After each sequence (and a clean restart that revokes what waits), every key the
// service ever issued is the stored key, waits in the stored revoke list, or is revoked on the
// service; and no key ever reaches the log.

#include <random>
#include <set>
#include <sstream>

#include "account_fixture.h"
#include "log/log.h"

namespace qw::account::testing {
namespace {

constexpr std::uint64_t kSeed = 20'240'611;
constexpr int kSequences = 1'000;

enum class Step { start, approve, deny, poll, confirm, sign_out, restart, revoke };
enum class Fault { none, vault_unreadable, vault_failing, vault_hanging, offline, throttled, server, stalled };

const char* step_name(Step step) {
  switch (step) {
    case Step::start: return "start";
    case Step::approve: return "approve";
    case Step::deny: return "deny";
    case Step::poll: return "poll";
    case Step::confirm: return "confirm";
    case Step::sign_out: return "sign out";
    case Step::restart: return "restart";
    case Step::revoke: return "revoke";
  }
  return "?";
}

const char* fault_name(Fault fault) {
  switch (fault) {
    case Fault::none: return "";
    case Fault::vault_unreadable: return " [vault unreadable]";
    case Fault::vault_failing: return " [vault failing]";
    case Fault::vault_hanging: return " [vault hanging]";
    case Fault::offline: return " [offline]";
    case Fault::throttled: return " [429]";
    case Fault::server: return " [500]";
    case Fault::stalled: return " [stalled]";
  }
  return "?";
}

class NoKeyLost : public AccountTest {
 protected:
  // A service fault lets `after` requests through first, so a step can fail halfway.
  void switch_on(Fault fault, int after = 0) {
    const auto spec = [after](const std::string& members) {
      return "{" + members + R"(,"after":)" + std::to_string(after) + "}";
    };
    switch (fault) {
      case Fault::none: break;
      case Fault::vault_unreadable: vault->set_read_fails(true); break;
      case Fault::vault_failing: vault->set_write_fails(true); break;
      case Fault::vault_hanging: vault->set_hang(true); break;
      case Fault::offline: standin().fault(spec(R"("kind":"reset")")); break;
      case Fault::throttled: standin().fault(spec(R"("kind":"throttle","retryAfter":"5")")); break;
      case Fault::server: standin().fault(spec(R"("kind":"server")")); break;
      case Fault::stalled: standin().fault(spec(R"("kind":"stallBeforeStatus","ms":50)")); break;
    }
  }

  void switch_off() {
    vault->set_read_fails(false);
    vault->set_write_fails(false);
    vault->set_hang(false);
    standin().clear_faults();
  }

  std::unique_ptr<Account> start_program() { return make_account(std::chrono::milliseconds(100)); }

  // Ends the program cleanly (the faults of a run end with it) and starts it again.
  void restart(std::unique_ptr<Account>& account) {
    switch_off();
    account.reset();
    account = start_program();
  }

  void run(Account& account, Step step) {
    switch (step) {
      case Step::start: (void)account.connect_start({}, {}); break;
      // As a person in the browser: on the latest link, if there is one.
      case Step::approve: standin().control("POST", "/link", R"({"action":"approve"})", false); break;
      case Step::deny: standin().control("POST", "/link", R"({"action":"deny"})", false); break;
      case Step::poll: (void)account.connect_poll(); break;
      case Step::confirm: account.confirm_key(); break;
      case Step::sign_out: (void)account.sign_out({}); break;
      case Step::restart: break;  // handled by the caller
      case Step::revoke: account.revoke_pending(); break;
    }
  }

  // Keys the service issued that are neither stored, waiting in the stored list, nor revoked.
  std::vector<std::string> lost_keys() {
    std::vector<std::string> lost;
    const auto waiting = stored_revokes();
    std::optional<std::string> stored;
    if (auto text = vault->entry(kKeyEntry)) {
      if (auto key = stored_key_from_text(*text)) stored = key->api_key;
    }
    for (const auto& entry : standin().keys()) {
      const std::string key = entry["key"].text();
      if (entry["revoked"].flag() || stored == key) continue;
      if (std::find(waiting.begin(), waiting.end(), key) != waiting.end()) continue;
      lost.push_back(key);
    }
    return lost;
  }
};

TEST_F(NoKeyLost, SeededSequencesOfLinkPollSignOutRestartAndRevoke) {
  transport = *HttpTransport::create(standin().url(), TransportLimits{std::chrono::seconds(5)});
  qw::log::Capture capture;
  qw::log::QuietStderr quiet;
  std::mt19937_64 random(kSeed);
  // Weighted so that most sequences link at least once.
  const std::vector<Step> steps = {Step::start,   Step::start,   Step::approve,  Step::approve, Step::approve,
                                   Step::deny,    Step::poll,    Step::poll,     Step::poll,    Step::poll,
                                   Step::confirm, Step::sign_out, Step::sign_out, Step::restart, Step::revoke};
  const std::vector<Fault> vault_faults = {Fault::vault_unreadable, Fault::vault_failing, Fault::vault_hanging};
  const std::vector<Fault> service_faults = {Fault::offline, Fault::throttled, Fault::server, Fault::stalled};
  std::set<std::string> issued;
  int linked = 0;
  for (int sequence = 0; sequence < kSequences; ++sequence) {
    standin().reset();
    vault = std::make_shared<FakeVault>();
    // What earlier runs left: sometimes a stored key, sometimes keys waiting to be revoked.
    if (random() % 2 == 0) {
      vault->put(kKeyEntry, records::stored_key_to_json(records::StoredKey{
                                standin().issue_key(), records::AccountUser{"user-1", std::nullopt}, random() % 2 == 0}));
    }
    std::vector<std::string> waiting;
    for (int i = static_cast<int>(random() % 3); i > 0; --i) waiting.push_back(standin().issue_key());
    if (!waiting.empty()) vault->put(kPendingRevokeEntry, pending_revokes_to_text(waiting));
    auto account = start_program();
    std::ostringstream story;
    const int length = 4 + static_cast<int>(random() % 9);
    for (int i = 0; i < length; ++i) {
      const Step step = i == 0 ? Step::start : steps[random() % steps.size()];
      // The keychain and the service fail independently, so both may fail in one step.
      const Fault vault_fault = random() % 4 == 0 ? vault_faults[random() % vault_faults.size()] : Fault::none;
      const Fault service_fault = random() % 4 == 0 ? service_faults[random() % service_faults.size()] : Fault::none;
      const int after = static_cast<int>(random() % 3);
      story << step_name(step) << fault_name(vault_fault) << fault_name(service_fault)
            << (service_fault != Fault::none ? " after " + std::to_string(after) : std::string()) << "; ";
      if (step == Step::restart) {
        restart(account);
        continue;
      }
      switch_on(vault_fault);
      switch_on(service_fault, after);
      run(*account, step);
      switch_off();
    }
    restart(account);
    account->revoke_pending();

    const auto lost = lost_keys();
    ASSERT_TRUE(lost.empty()) << "sequence " << sequence << " (seed " << kSeed << "): " << story.str() << "lost "
                              << lost.front();
    for (const auto& entry : standin().keys()) issued.insert(entry["key"].text());
    if (!standin().keys().empty()) ++linked;
  }
  // The sequences did link: the property was tested on real keys.
  EXPECT_GT(linked, kSequences / 10);
  for (const auto& line : capture.lines()) {
    for (const auto& key : issued) ASSERT_EQ(line.find(key), std::string::npos) << "a key reached the log: " << line;
  }
}

}  // namespace
}  // namespace qw::account::testing
