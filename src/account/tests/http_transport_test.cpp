/*
 * Checks HttpTransport against a Standin test service that logs each request it receives and can
 * be told, through fault JSON, to stall, cut, reset, lie about lengths or answer oddly. Most tests
 * build a transport aimed at the Standin's URL, make calls, then compare the results with the
 * service's log. The log shows the method, the path, the headers and how many requests came over
 * the connection. A second group runs over TLS with a certificate authority made in a temporary
 * folder by the openssl tool, which only test builds let the transport trust. The last test sends
 * from eight threads through one transport.
 */
#include "account/http_transport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "records/json_writer.h"
#include "standin_process.h"

namespace qw::account {
namespace {

using qw::testing::ControlJson;
using records::JsonValue;

// Each test makes its transport through transport(), so every request goes to the suite's Standin.
class HttpTransportTest : public testing::StandinSuite {
 protected:
  // EXPECT_TRUE rather than ASSERT_TRUE, because gtest's fatal assertions can only be used in
  // functions returning void.
  std::shared_ptr<HttpTransport> transport(TransportLimits limits = {}) {
    auto made = HttpTransport::create(standin().url(), limits);
    EXPECT_TRUE(made.has_value());
    return *made;
  }
};

// Turns the parsed body back into JSON text so tests compare strings; a body of null reads as
// "null".
std::string body_text(const TransportResponse& response) { return records::to_json(response.body); }

// Paths are given without the "/api/v1" prefix and the log shows it added. A null JsonValue body
// still goes out as the text "null" with a JSON content type, while get and delete_ send no body
// and no content type.
TEST_F(HttpTransportTest, SendsMethodPathKeyAndJsonBodyAsGiven) {
  auto http = transport();
  ASSERT_TRUE(http->post_json("/link/revoke", JsonValue(), std::nullopt));
  ASSERT_TRUE(http->post_json("/link/start", JsonValue(records::JsonObject{{"platform", JsonValue("linux")}}), "k1"));
  ASSERT_TRUE(http->get("/me", "k2"));
  ASSERT_TRUE(http->put_json("/drafts/x/source", JsonValue(records::JsonObject{}), "k3"));
  ASSERT_TRUE(http->delete_("/drafts/x/session", "k4"));

  const ControlJson log = standin().log();
  ASSERT_EQ(log.size(), 5u);
  // One row per call above, in the order the calls were made, which is the order the log holds
  // them.
  const struct {
    const char* method;
    const char* path;
    const char* authorization;  // null: no header
    const char* body;
  } expected[] = {
      {"POST", "/api/v1/link/revoke", nullptr, "null"},
      {"POST", "/api/v1/link/start", "Bearer k1", R"({"platform":"linux"})"},
      {"GET", "/api/v1/me", "Bearer k2", ""},
      {"PUT", "/api/v1/drafts/x/source", "Bearer k3", "{}"},
      {"DELETE", "/api/v1/drafts/x/session", "Bearer k4", ""},
  };
  // The earlier size check of 5 keeps i within the five rows of expected.
  for (std::size_t i = 0; i < log.size(); ++i) {
    const ControlJson entry = log[i];
    SCOPED_TRACE(entry.dump());
    EXPECT_EQ(entry["method"], expected[i].method);
    EXPECT_EQ(entry["path"], expected[i].path);
    EXPECT_EQ(entry["body"], expected[i].body);
    // The user agent goes out on every request, with or without a key.
    EXPECT_EQ(entry["headers"]["user-agent"], "Quorvallen-Writer/0.2.6");
    if (expected[i].authorization) {
      EXPECT_EQ(entry["headers"]["authorization"], expected[i].authorization);
    } else {
      EXPECT_FALSE(entry["headers"].contains("authorization"));
    }
    // An empty expected body stands for a request with no body, which must carry no content-type
    // header.
    if (std::string(expected[i].body).empty()) {
      EXPECT_FALSE(entry["headers"].contains("content-type"));
    } else {
      EXPECT_EQ(entry["headers"]["content-type"], "application/json");
    }
  }
}

// Any HTTP status, success or not, comes back as a value; only failing to get an answer at all is
// an error. The order matters: revoking the issued key is what makes the following /me answer 401.
TEST_F(HttpTransportTest, AnyStatusIsAnAnswerWithItsParsedBody) {
  auto http = transport();
  const std::string key = standin().issue_key();

  auto me = http->get("/me", key);
  ASSERT_TRUE(me);
  EXPECT_EQ(me->http_status, 200);
  EXPECT_EQ(body_text(*me), R"({"user":{"id":"user-1","email":"writer@example.com"}})");
  // min_client comes from the answer's header, not from its body.
  EXPECT_EQ(me->min_client, "0.2.0");

  auto revoked = http->post_json("/link/revoke", JsonValue(), key);  // 204, no body
  ASSERT_TRUE(revoked);
  EXPECT_EQ(revoked->http_status, 204);
  EXPECT_TRUE(revoked->body.is_null());

  auto refused = http->get("/me", key);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->http_status, 401);
  EXPECT_EQ(body_text(*refused), R"({"error":"Unknown key."})");

  // count 1 limits the fault to the next matching request; an HTML page can't be parsed as JSON,
  // so the body is null while the status stays.
  standin().fault(R"({"route":"me","kind":"server","html":true,"count":1})");
  auto html = http->get("/me", key);
  ASSERT_TRUE(html);
  EXPECT_EQ(html->http_status, 500);
  EXPECT_TRUE(html->body.is_null());
}

// Each row sends one throttle or minClient answer. Retry-After is read only as an unsigned decimal
// number of seconds: a leading "+" is taken, the first of repeated headers wins, the largest
// 64-bit value fits and one more overflows to nothing, and a word or an HTTP date gives nothing.
// min_client is trimmed, kept when empty, and dropped when not ASCII.
TEST_F(HttpTransportTest, RetryAfterAndMinClientHeadersAsReceived) {
  auto http = transport();
  const struct {
    const char* fault;  // the fault's own members
    std::optional<std::uint64_t> retry_after;
    std::optional<std::string> min_client;
  } cases[] = {
      {R"("kind":"throttle","retryAfter":"120")", 120, "0.2.0"},
      {R"("kind":"throttle","retryAfter":"+30")", 30, "0.2.0"},
      {R"("kind":"throttle","retryAfter":["7","9"])", 7, "0.2.0"},
      {R"("kind":"throttle","retryAfter":"18446744073709551615")", UINT64_MAX, "0.2.0"},
      {R"("kind":"throttle","retryAfter":"18446744073709551616")", std::nullopt, "0.2.0"},
      {R"("kind":"throttle","retryAfter":"soon")", std::nullopt, "0.2.0"},
      {R"("kind":"throttle","retryAfter":"Wed, 21 Oct 2015 07:28:00 GMT")", std::nullopt, "0.2.0"},
      {R"("kind":"throttle")", std::nullopt, "0.2.0"},
      {R"("kind":"minClient","value":" 0.3.0 ")", std::nullopt, "0.3.0"},
      {R"("kind":"minClient","value":"")", std::nullopt, ""},
      {R"("kind":"minClient","value":"0.3.0\u00e9")", std::nullopt, std::nullopt},
      {R"("kind":"nonJson","minClient":false)", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // Wraps the row's members with the route and a count of 1, so each row's fault hits exactly
    // one /me request.
    standin().fault(std::string("{") + c.fault + R"(,"route":"me","count":1})");
    auto answer = http->get("/me", "k");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->retry_after, c.retry_after);
    EXPECT_EQ(answer->min_client, c.min_client);
  }
}

// The error message is a fixed prefix followed by the HTTP client's own description; the size
// check proves that description isn't empty.
TEST_F(HttpTransportTest, NoAnswerIsOfflineWithTheClientsDescription) {
  standin().fault(R"({"route":"me","kind":"reset"})");
  auto reset = transport()->get("/me", "k");
  ASSERT_FALSE(reset);
  EXPECT_EQ(reset.error().kind, records::AccountError::Kind::offline);
  EXPECT_TRUE(reset.error().message.starts_with("Could not reach Quorvallen: ")) << reset.error().message;
  EXPECT_GT(reset.error().message.size(), std::string("Could not reach Quorvallen: ").size());

  // Nothing is expected to listen on port 1 of the loopback address, so the connection itself is
  // refused and the call is offline.
  auto nobody = HttpTransport::create("http://127.0.0.1:1");
  ASSERT_TRUE(nobody);
  auto refused = (*nobody)->get("/me", "k");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, records::AccountError::Kind::offline);
}

// For each kind of call, a request sent on a reused connection that is reset without an answer
// must fail offline and must not be retried, even a GET. The log holding a single entry is what
// proves it was sent only once.
TEST_F(HttpTransportTest, AReusedConnectionResetUnansweredIsOfflineAndTheRequestIsNeverSentAgain) {
  const struct {
    const char* name;
    std::function<TransportResult(HttpTransport&)> call;
    const char* method;
    const char* path;
  } cases[] = {
      {"link", [](HttpTransport& h) { return h.post_json("/link/start", JsonValue(records::JsonObject{}), std::nullopt); },
       "POST", "/api/v1/link/start"},
      {"poll", [](HttpTransport& h) { return h.post_json("/link/poll", JsonValue(records::JsonObject{}), std::nullopt); },
       "POST", "/api/v1/link/poll"},
      {"revoke", [](HttpTransport& h) { return h.post_json("/link/revoke", JsonValue(), "k"); }, "POST",
       "/api/v1/link/revoke"},
      {"create", [](HttpTransport& h) { return h.post_json("/drafts", JsonValue(records::JsonObject{}), "k"); }, "POST",
       "/api/v1/drafts"},
      {"push", [](HttpTransport& h) { return h.put_json("/drafts/x/source", JsonValue(records::JsonObject{}), "k"); },
       "PUT", "/api/v1/drafts/x/source"},
      {"leave", [](HttpTransport& h) { return h.delete_("/drafts/x/session", "k"); }, "DELETE",
       "/api/v1/drafts/x/session"},
      {"read", [](HttpTransport& h) { return h.get("/me", "k"); }, "GET", "/api/v1/me"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the Standin so the previous case's fault and log do not leak into this one.
    standin().reset();
    auto http = transport();
    ASSERT_TRUE(http->get("/me", "k"));  // leaves a live connection to reuse
    standin().clear_log();
    // The fault names no route, so it strikes whichever request next comes over a reused
    // connection.
    standin().fault(R"({"kind":"resetReused","count":1})");

    auto answer = c.call(*http);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, records::AccountError::Kind::offline);
    EXPECT_TRUE(answer.error().message.starts_with("Could not reach Quorvallen: ")) << answer.error().message;
    const ControlJson log = standin().log();
    ASSERT_EQ(log.size(), 1u) << log.dump();
    EXPECT_EQ(log[0]["method"], c.method);
    EXPECT_EQ(log[0]["path"], c.path);

    // The transport goes on: the next call is sent once and answered.
    EXPECT_TRUE(http->get("/me", "k"));
    // Two entries: the unanswered request and this one, so nothing was sent again on the caller's
    // behalf.
    EXPECT_EQ(standin().log().size(), 2u);
  }
}

// Uses the default TransportLimits; the lower bound of 19 seconds leaves room for timer slack
// under the 20-second limit.
TEST_F(HttpTransportTest, SilenceBeforeTheStatusLineRunsOutAsOfflineAfterTwentySeconds) {
  standin().fault(R"({"route":"me","kind":"stallBeforeStatus"})");
  const auto started = std::chrono::steady_clock::now();
  auto answer = transport()->get("/me", "k");
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, records::AccountError::Kind::offline);
  EXPECT_GE(waited, std::chrono::seconds(19));
}

// The status line and headers arrived before the stall, so they are kept, while the unfinished
// body reads as null.
TEST_F(HttpTransportTest, SilenceHalfwayThroughTheBodyKeepsTheStatusWithNoBody) {
  standin().fault(R"({"route":"me","kind":"stallMidBody"})");
  auto answer = transport()->get("/me", "k");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->http_status, 401);
  EXPECT_EQ(answer->min_client, "0.2.0");
  EXPECT_TRUE(answer->body.is_null());
}

// The second member of TransportLimits is the body limit in bytes: the /me body is longer than 16
// bytes and so reads as null, but it fits in 4096.
TEST_F(HttpTransportTest, ABodyPastTheLimitIsCutAndReadsAsNull) {
  const std::string key = standin().issue_key();
  auto answer = transport(TransportLimits{std::chrono::seconds(20), 16})->get("/me", key);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->http_status, 200);
  EXPECT_TRUE(answer->body.is_null());
  auto roomy = transport(TransportLimits{std::chrono::seconds(20), 4096})->get("/me", key);
  ASSERT_TRUE(roomy);
  EXPECT_FALSE(roomy->body.is_null());
}

// A service that never stops sending: the transfer ends at the body's limit or at the headers' own
// bound, in a moment and with memory to match, never at the 20-second ceiling.
TEST_F(HttpTransportTest, AnAnswerWithoutEndIsCutAtItsBoundNotAtTheDeadline) {
  // answered is whether the transport gets a status at all: an endless body still has its headers,
  // while endless headers never give one.
  struct Case {
    const char* kind;
    bool answered;
  };
  // The 15-second bound below checks that the transfer stops at its size bound, well before the
  // default 20-second deadline.
  for (const Case& endless : {Case{"endlessBody", true}, Case{"endlessHeaders", false}}) {
    SCOPED_TRACE(endless.kind);
    standin().fault(std::string(R"({"route":"me","count":1,"kind":")") + endless.kind + "\"}");
    const auto started = std::chrono::steady_clock::now();
    auto answer = transport()->get("/me", "k");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    ASSERT_EQ(answer.has_value(), endless.answered);
    if (answer) {
      EXPECT_EQ(answer->http_status, 200);
      EXPECT_TRUE(answer->body.is_null());
    } else {
      EXPECT_EQ(answer.error().kind, records::AccountError::Kind::offline);
    }
  }
}

// A service whose answer drips, unfolds or lies about its length: each keeps its status, reads as
// no body, and ends within the request's bound; a lie leaves nothing behind for the next request.
TEST_F(HttpTransportTest, AnswersThatDripUnfoldOrLieAboutTheirLengthReadAsNoBodyWithinTheBound) {
  // drip sends slowly, encodedBomb sends a body that expands when decoded, and lyingLength
  // declares a length off by "by" bytes; hold keeps the connection open afterwards. With a
  // 3-second deadline each case must end within 10 seconds.
  const std::string key = standin().issue_key();
  const char* const faults[] = {
      R"("kind":"drip","bytesPerSecond":2000)",
      R"("kind":"encodedBomb","megabytes":1024,"coding":"transfer")",
      R"("kind":"encodedBomb","megabytes":1024,"coding":"content")",
      R"("kind":"lyingLength","by":-4)",
      R"("kind":"lyingLength","by":-4,"hold":true)",
      R"("kind":"lyingLength","by":-60,"hold":true)",  // declares no body at all
      R"("kind":"lyingLength","by":64)",
      R"("kind":"lyingLength","by":64,"hold":true)",
  };
  // One transport for all cases, so a spoilt connection from one case could be picked up by the
  // next request if the transport kept it.
  auto http = transport(TransportLimits{std::chrono::seconds(3)});
  for (const char* fault : faults) {
    SCOPED_TRACE(fault);
    standin().fault(std::string(R"({"route":"me","count":1,)") + fault + "}");
    const auto started = std::chrono::steady_clock::now();
    auto answer = http->get("/me", key);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->http_status, 200);
    EXPECT_TRUE(answer->body.is_null()) << body_text(*answer);
    // The next request gets its own answer whole, on a connection of its own (what a shorter
    // length left behind on the old one stays there, the connection held open or not).
    standin().clear_log();
    auto next = http->get("/me", key);
    // Called once the next answer is in, so a connection the Standin held open does not outlast
    // the case.
    standin().release();
    ASSERT_TRUE(next) << next.error().message;
    EXPECT_EQ(next->http_status, 200);
    EXPECT_EQ(body_text(*next), R"({"user":{"id":"user-1","email":"writer@example.com"}})");
    const ControlJson log = standin().log();
    ASSERT_EQ(log.size(), 1u);
    // connectionRequests of 1 means the request arrived on a new connection.
    EXPECT_EQ(log[0]["connectionRequests"].dump(), "1") << "the spoilt answer's connection was used again";
  }
}

// Which answers leave their connection for the next request: only one read whole and well-formed,
// from a service not in trouble.
TEST_F(HttpTransportTest, OnlyAConnectionWhoseAnswerWasReadWholeIsUsedAgain) {
  // Each case is followed by a second request; connectionRequests of 2 shows it went over the
  // first request's connection.
  const std::string key = standin().issue_key();
  struct Case {
    const char* name;
    std::string fault;  // empty: the real answer
    std::uint16_t status;
    bool reused;
  };
  const Case cases[] = {
      {"a well-formed answer", "", 200, true},
      {"a refusal with its reason", R"("kind":"unauthorized")", 401, true},
      {"the service in trouble", R"("kind":"server")", 500, false},
      {"an HTML page where JSON was due", R"("kind":"nonJson")", 200, false},
      {"a body past the limit", R"("kind":"status","status":200,"text":"[)" + std::string(200, '1') + R"(]")", 200,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new transport per case starts with no open connection, so the count of 2 can only come
    // from this case's first answer. Its 100-byte body limit is below the 202-byte array of the
    // last case.
    auto http = transport(TransportLimits{std::chrono::seconds(3), 100});
    if (!c.fault.empty()) standin().fault(R"({"route":"me","count":1,)" + c.fault + "}");
    auto answer = http->get("/me", key);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->http_status, c.status);
    standin().clear_log();
    ASSERT_TRUE(http->get("/me", key));
    const ControlJson log = standin().log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["connectionRequests"].dump(), c.reused ? "2" : "1");
  }
}

// The 307 comes back as the answer; the log's single entry shows the Location was not visited, so
// the key went nowhere else.
TEST_F(HttpTransportTest, ARedirectIsAnsweredNotFollowedSoTheKeyStaysHome) {
  const std::string elsewhere = standin().url() + "/api/v1/drafts";
  standin().fault(R"({"route":"me","kind":"redirect","status":307,"location":)" + records::text_to_json(elsewhere) + "}");
  auto answer = transport()->get("/me", "secret-key");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->http_status, 307);
  const ControlJson log = standin().log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["path"], "/api/v1/me");
}

// Standin(true) is made without any trust given to the transport, so its certificate is refused
// and the empty log shows no request, key included, was sent.
TEST(HttpTransportTls, ASelfSignedCertificateIsRefused) {
  testing::Standin tls(true);
  auto http = HttpTransport::create(tls.url());
  ASSERT_TRUE(http);
  auto answer = (*http)->get("/me", "k");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, records::AccountError::Kind::offline);
  EXPECT_TRUE(tls.log().empty());  // nothing reached the service, the key included
}

// TLS from a certificate authority of the test's own, which the transport trusts only in test
// builds. Made once with the openssl tool: a certificate for the stand-in's address, one that has
// expired, one for another name.
class TlsAuthority {
 public:
  // mkdtemp fills in the X's of folder in place. The authority is valid for two days, and a
  // negative day count makes "expired" already past its end.
  TlsAuthority() {
    char folder[] = "/tmp/qw-tls-XXXXXX";
    if (mkdtemp(folder) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = folder;
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + at("ca.key") +
        " -out " + at("ca.pem") + " -days 2 -subj '/CN=Test Authority'");
    issue("good", "IP:127.0.0.1", "2");
    issue("expired", "IP:127.0.0.1", "-1");
    issue("elsewhere", "DNS:service.example", "2");
  }
  // Removes the folder with every key, request and certificate made in it.
  ~TlsAuthority() { std::filesystem::remove_all(dir_); }

  std::string authorities() const { return at("ca.pem"); }
  testing::TlsFiles files(const std::string& name) const { return {at(name + ".pem"), at(name + ".key")}; }

 private:
  // Every file lives in the one temporary folder, addressed by name.
  std::string at(const std::string& name) const { return (dir_ / name).string(); }
  // Output is discarded; any non-zero exit throws, so the suite fails to set up instead of running
  // with missing files.
  static void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
  }
  // Writes the subjectAltName to an extension file, makes a key and request, then signs it with
  // the authority; -CAcreateserial keeps the serial file in the same folder.
  void issue(const std::string& name, const std::string& subject_name, const std::string& days) {
    std::ofstream(at(name + ".ext")) << "subjectAltName=" << subject_name << "\n";
    run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + at(name + ".key") +
        " -out " + at(name + ".csr") + " -subj /CN=" + name);
    run("openssl x509 -req -in " + at(name + ".csr") + " -CA " + at("ca.pem") + " -CAkey " + at("ca.key") +
        " -CAcreateserial -days " + days + " -extfile " + at(name + ".ext") + " -out " + at(name + ".pem"));
  }
  std::filesystem::path dir_;
};

class HttpTransportOverTls : public ::testing::Test {
 protected:
  // One authority and one TLS Standin serve the whole suite, since making them runs openssl
  // several times; the Standin uses the "good" certificate for 127.0.0.1.
  static void SetUpTestSuite() {
    authority_ = std::make_unique<TlsAuthority>();
    standin_ = std::make_unique<testing::Standin>(authority_->files("good"));
  }
  // The Standin goes first, as it was made from files in the authority's folder, which the
  // authority's destructor deletes.
  static void TearDownTestSuite() {
    standin_.reset();
    authority_.reset();
  }
  // Builds without QW_TEST_AUTOMATION skip each test; the shared Standin is reset between tests so
  // faults and log don't carry over.
  void SetUp() override {
#ifndef QW_TEST_AUTOMATION
    GTEST_SKIP() << "only test builds trust an authority other than the system's";
#endif
    standin_->reset();
  }
  // TransportTrust carries the path of the authority's certificate, which the transport trusts in
  // addition to the system's.
  static std::shared_ptr<HttpTransport> transport(const std::string& url,
                                                  TransportLimits limits = {}) {
    auto made = HttpTransport::create(url, limits, TransportTrust{authority_->authorities()});
    EXPECT_TRUE(made.has_value());
    return *made;
  }
  static inline std::unique_ptr<TlsAuthority> authority_;
  static inline std::unique_ptr<testing::Standin> standin_;
};

// A connection that ends before the body does, cleanly or cut under TLS, leaves the status and no
// body: what came is never taken for the whole. A body with no declared end reads as none either:
// the client cannot tell the connection's clean end from a cut (it takes both as the end).
TEST_F(HttpTransportOverTls, ABodyThatEndsEarlyIsNeverTakenAsWhole) {
  // The first, undamaged answer shows the TLS path works, so each later null body comes from the
  // fault alone.
  const std::string key = standin_->issue_key();
  auto whole = transport(standin_->url())->get("/me", key);
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_EQ(body_text(*whole), R"({"user":{"id":"user-1","email":"writer@example.com"}})");

  struct Case {
    const char* framing;
    bool notify;  // TLS's own closing word before the connection ends
    const char* text;
    int keep;
    const char* body;  // what the answer's body reads as
  };
  // keep is how many bytes of text are sent before the connection ends. In the last row all 8
  // bytes are sent, yet with close framing the body still reads as null.
  const Case cases[] = {
      {"length", false, R"({"user":{"id":"user-1"}})", 10, "null"},
      {"length", true, R"({"user":{"id":"user-1"}})", 10, "null"},
      {"length", false, "12345678", 4, "null"},
      {"chunked", false, R"({"user":{"id":"user-1"}})", 10, "null"},
      {"chunked", true, "12345678", 4, "null"},
      {"close", false, "12345678", 4, "null"},
      {"close", true, "12345678", 4, "null"},
      {"close", true, "12345678", 8, "null"},
  };
  // A new transport per case, so no connection from an earlier cut carries over.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.framing) + (c.notify ? ", closed cleanly" : ", cut"));
    standin_->fault(std::string(R"({"route":"me","count":1,"kind":"cutMidBody","framing":")") + c.framing +
                    R"(","notify":)" + (c.notify ? "true" : "false") + R"(,"text":)" + records::text_to_json(c.text) +
                    R"(,"keep":)" + std::to_string(c.keep) + "}");
    auto answer = transport(standin_->url())->get("/me", key);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->http_status, 200);
    EXPECT_EQ(body_text(*answer), c.body);
  }
}

// A certificate the transport must not believe ends the call offline before the request is sent,
// so neither the key nor the body reaches whoever answered.
TEST_F(HttpTransportOverTls, ACertificateThatDoesNotHoldIsOfflineAndHearsNothing) {
  // A new Standin per certificate; its empty log shows the PUT and its key never arrived.
  for (const char* name : {"expired", "elsewhere"}) {
    SCOPED_TRACE(name);
    testing::Standin service(authority_->files(name));
    auto answer = transport(service.url())->put_json("/drafts/d1/source", JsonValue(records::JsonObject{}), "secret-key");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, records::AccountError::Kind::offline);
    EXPECT_TRUE(service.log().empty());
  }
}

// A peer that takes the connection and never finishes the handshake, or answers it with something
// that is not TLS, is offline: at the time limit, or at once.
TEST_F(HttpTransportOverTls, AHandshakeThatNeverEndsOrIsNotTlsIsOffline) {
  // The port is left at zero so the kernel picks a free one, which getsockname then reads back
  // into address.
  const int silent = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(silent, 4), 0);  // connections complete in the kernel; nobody ever answers
  socklen_t length = sizeof address;
  getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string silent_url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  testing::Standin plain;  // speaks HTTP where TLS is expected
  // Keeps the host and port of the plain Standin's URL but asks for TLS, so the transport sends a
  // handshake to a server speaking plain HTTP.
  const std::string plain_url = "https" + plain.url().substr(4);
  for (const std::string& url : {silent_url, plain_url}) {
    SCOPED_TRACE(url);
    const auto started = std::chrono::steady_clock::now();
    // A 2-second limit: the silent peer must time out within 5 seconds, and the plain one fails at
    // once.
    auto answer = transport(url, TransportLimits{std::chrono::seconds(2)})->get("/me", "k");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, records::AccountError::Kind::offline);
  }
  // The plain service logged nothing, so the handshake bytes were never taken as a request.
  EXPECT_TRUE(plain.log().empty());
  close(silent);
}

// The client is set up by the first request: here eight threads' first requests at once.
TEST_F(HttpTransportTest, ManyThreadsShareOneClient) {
  // Eight threads each send ten requests through the same transport and count answers with a 200
  // status and a parsed body, so all 80 must succeed.
  auto http = transport();
  const std::string key = standin().issue_key();
  std::vector<std::thread> threads;
  std::atomic<int> answered{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        auto answer = http->get("/me", key);
        if (answer && answer->http_status == 200 && !answer->body.is_null()) ++answered;
      }
    });
  }
  // Joining every thread before reading the counter makes the final count complete.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(answered.load(), 80);
}

}  // namespace
}  // namespace qw::account
