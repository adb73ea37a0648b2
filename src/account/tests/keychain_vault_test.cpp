// The vault on a real Secret Service. Run through tests/keyring/with-keyring.sh, which gives each
// run a private session bus with the service running (QW_KEYRING=running) or absent
// (QW_KEYRING=absent).

#include "account/keychain_vault.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "account/account.h"
#include "account/http_transport.h"

namespace qw::account {
namespace {

// Empty when QW_KEYRING is unset, which skips both keyring fixtures and lets only the no-bus test
// run.
std::string keyring_mode() {
  const char* mode = std::getenv("QW_KEYRING");
  return mode ? mode : "";
}

// What `secret-tool` (another program) finds for an entry: its label and attributes.
std::string secret_tool_search(const std::string& entry) {
  // Merging stderr into the pipe puts secret-tool's own complaints into the text the assertions
  // print on failure.
  const std::string command = "secret-tool search --all account " + entry + " 2>&1";
  std::string out;
  // Output longer than one buffer arrives over several fgets reads, each appended in turn, so long
  // lines stay whole.
  std::array<char, 512> buffer{};
  FILE* pipe = popen(command.c_str(), "r");
  // A command that cannot start gives empty text, which then fails the label checks instead of
  // crashing the test.
  if (pipe == nullptr) return out;
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
  pclose(pipe);
  return out;
}

// An unconfirmed key with an email; its exact JSON text is checked in the first test.
const records::StoredKey kKey{"qwk_one", records::AccountUser{"user-1", std::string("a@example.com")}, false};

class RunningKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    if (keyring_mode() != "running") GTEST_SKIP() << "needs a Secret Service (tests/keyring/with-keyring.sh running)";
    // Removes the key and, through the empty list, the revoke entry, so each test starts with
    // neither.
    ASSERT_TRUE(vault.delete_key());
    ASSERT_TRUE(vault.save_pending_revokes({}));
  }
  KeychainVault vault;
};

TEST_F(RunningKeyring, KeyWrittenReadReplacedAndDeleted) {
  // Dereferencing asserts that the call succeeded; the inner nullopt means there is no entry.
  EXPECT_EQ(*vault.load_key(), std::nullopt);
  ASSERT_TRUE(vault.save_key(kKey));
  EXPECT_EQ(*vault.load_key(), kKey);
  // The stored text, with members in the order api_key, user, confirmed.
  EXPECT_EQ(**vault.load_key_text(), R"({"api_key":"qwk_one","user":{"id":"user-1","email":"a@example.com"},"confirmed":false})");

  records::StoredKey replaced = kKey;
  replaced.confirmed = true;
  ASSERT_TRUE(vault.save_key(replaced));
  EXPECT_EQ(*vault.load_key(), replaced);

  const std::string found = secret_tool_search(kKeyEntry);
  EXPECT_NE(found.find("label = quorvallen-computer-key.com.quorvallen.writer"), std::string::npos) << found;
  EXPECT_NE(found.find("attribute.service = com.quorvallen.writer"), std::string::npos) << found;
  EXPECT_NE(found.find("schema = com.quorvallen.writer"), std::string::npos) << found;
  // Searching past the first label finds no second one, so saving again overwrote the item rather
  // than adding one.
  EXPECT_EQ(found.find("label = ", found.find("label = ") + 1), std::string::npos) << "one item, replaced in place";

  ASSERT_TRUE(vault.delete_key());
  EXPECT_EQ(*vault.load_key(), std::nullopt);
  EXPECT_TRUE(vault.delete_key());  // an absent entry counts as deleted
}

TEST_F(RunningKeyring, EntriesThatDoNotReadAreLeftAlone) {
  // Text that is not a stored key loads as no key and is left as written.
  ASSERT_TRUE(write_entry(kKeyEntry, "not json"));
  EXPECT_EQ(*vault.load_key(), std::nullopt);
  EXPECT_EQ(**read_entry(kKeyEntry), "not json");

  // A list holding a number keeps only its text items, and the entry itself is not rewritten.
  ASSERT_TRUE(write_entry(kPendingRevokeEntry, "[\"a\",1]"));
  EXPECT_EQ(*vault.load_pending_revokes(), std::vector<std::string>{"a"});  // its keys, the rest passed over
  EXPECT_EQ(**read_entry(kPendingRevokeEntry), "[\"a\",1]");
  // An object is not a list, so it loads as empty.
  ASSERT_TRUE(write_entry(kPendingRevokeEntry, "{}"));
  EXPECT_TRUE(vault.load_pending_revokes()->empty());
  EXPECT_EQ(**read_entry(kPendingRevokeEntry), "{}");
}

TEST_F(RunningKeyring, PendingRevokesKeepTheirOrderAndAnEmptyListRemovesTheEntry) {
  EXPECT_TRUE(vault.load_pending_revokes()->empty());
  ASSERT_TRUE(vault.save_pending_revokes({"qwk_b", "qwk_a"}));
  // Kept as a compact JSON array in the order given.
  EXPECT_EQ(**read_entry(kPendingRevokeEntry), R"(["qwk_b","qwk_a"])");
  EXPECT_EQ(*vault.load_pending_revokes(), (std::vector<std::string>{"qwk_b", "qwk_a"}));
  ASSERT_TRUE(vault.save_pending_revokes({}));
  // The read succeeds but finds no entry, because saving the empty list removed it.
  EXPECT_EQ(*read_entry(kPendingRevokeEntry), std::nullopt);
}

TEST_F(RunningKeyring, TheProbeLeavesNothingBehind) {
  // The probe entry is written and then removed, so none remains afterwards.
  ASSERT_TRUE(vault.check_keychain());
  EXPECT_EQ(*read_entry(kCheckEntry), std::nullopt);
}

TEST(AbsentKeyring, EveryOperationFailsWithTheStoresWordsAndTheAccountAnswersKeychain) {
  if (keyring_mode() != "absent") GTEST_SKIP() << "needs a bus without a Secret Service (with-keyring.sh absent)";
  KeychainVault vault;
  // A failing call is made a second time to fetch its error. A pair holding nullopt marks a call
  // that succeeded, and the loop then reports it by name.
  const std::vector<std::pair<const char*, std::optional<std::string>>> failures = {
      {"load_key", vault.load_key() ? std::nullopt : std::optional(vault.load_key().error())},
      {"save_key", vault.save_key(kKey) ? std::nullopt : std::optional(vault.save_key(kKey).error())},
      {"delete_key", vault.delete_key() ? std::nullopt : std::optional(vault.delete_key().error())},
      {"check_keychain", vault.check_keychain() ? std::nullopt : std::optional(vault.check_keychain().error())},
      {"load_pending_revokes",
       vault.load_pending_revokes() ? std::nullopt : std::optional(vault.load_pending_revokes().error())},
      {"save_pending_revokes",
       vault.save_pending_revokes({"k"}) ? std::nullopt : std::optional(vault.save_pending_revokes({"k"}).error())},
  };
  for (const auto& [name, failure] : failures) {
    ASSERT_TRUE(failure.has_value()) << name;
    EXPECT_FALSE(failure->empty()) << name;
  }

  // Nothing is expected to answer on port 1. The account must still fail with the keychain kind,
  // carrying load_key's words.
  auto transport = HttpTransport::create("http://127.0.0.1:1");
  ASSERT_TRUE(transport);
  Account account(*transport, std::make_shared<KeychainVault>(), "http://127.0.0.1:1");
  auto status = account.status();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().kind, records::AccountError::Kind::keychain);
  EXPECT_EQ(status.error().message, *failures[0].second);
  // Connecting also fails as keychain, since the vault cannot be reached.
  auto started = account.connect_start({}, {});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().kind, records::AccountError::Kind::keychain);
}

TEST(NoSessionBus, NothingIsStartedAndEveryOperationFails) {
  if (!keyring_mode().empty()) GTEST_SKIP() << "runs only without the keyring wrapper";
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus != nullptr && *bus != '\0') GTEST_SKIP() << "a session bus is present";
  ::setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
  KeychainVault vault;
  auto loaded = vault.load_key();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "No session bus is running, so the system keychain cannot be reached.");
  EXPECT_FALSE(vault.save_key(kKey));
}

}  // namespace
}  // namespace qw::account
