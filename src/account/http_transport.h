#pragma once
// The Transport over libcurl: one client for the program's life (a pool of reusable handles that
// share connections, DNS answers and TLS sessions), HTTP/1.1 only, a total time limit per
// request, the program's User-Agent, no redirect followed, TLS peers verified against the system
// store. An answer body past the size limit is cut and reads as null. Each call sends its request
// at most once: a reused connection that dies unanswered ends the call offline, never in a resend.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "account/transport.h"
#include "common/expected.h"

namespace qw::account {

struct TransportLimits {
  std::chrono::milliseconds total{20'000};    // from sending to the last byte of the body
  std::size_t max_body_bytes = 16 * 1024 * 1024;
};

// Whom the transport trusts to vouch for the service's certificate: the system's store. Only in
// builds with test automation is `test_authorities` read (a PEM file that then stands in for the
// store, so checks can serve TLS from a certificate of their own); a build without it has no way
// to trust anyone else, and the program itself never sets it.
struct TransportTrust {
  std::string test_authorities;
};

class HttpTransport final : public Transport {
 public:
  // `base`: scheme and host (and port), no path, no trailing slash. The client itself is built by
  // the first request; a request whose client cannot be built ends offline, with the reason.
  static qw::Expected<std::shared_ptr<HttpTransport>, std::string> create(std::string base,
                                                                         TransportLimits limits = {},
                                                                         TransportTrust trust = {});
  ~HttpTransport() override;

  const std::string& base() const { return base_; }

  TransportResult get(const std::string& path, const std::string& key) override;
  TransportResult post_json(const std::string& path, const records::JsonValue& body,
                            const std::optional<std::string>& key) override;
  TransportResult put_json(const std::string& path, const records::JsonValue& body, const std::string& key) override;
  TransportResult delete_(const std::string& path, const std::string& key) override;

  struct Client;  // the shared curl state

 private:
  HttpTransport(std::string base, TransportLimits limits, TransportTrust trust, std::unique_ptr<Client> client);
  struct Request;
  TransportResult send(const Request& request);

  std::string base_;
  TransportLimits limits_;
  TransportTrust trust_;
  std::unique_ptr<Client> client_;
};

}  // namespace qw::account
