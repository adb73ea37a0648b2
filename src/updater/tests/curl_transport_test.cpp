// The libcurl transport against a small server on the loopback address: a host that stalls, sends
// too much or answers an error must end the transfer with an error, within the configured bounds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "updater/transport.h"

namespace qw::updater {
namespace {

using namespace std::chrono_literals;

// Serves each connection with `answer(fd)` on its own thread, then ends the connection. The host
// outlives its connections: going, it cuts the ones still open and waits for their threads.
class LoopbackHost {
 public:
  explicit LoopbackHost(std::function<void(int)> answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 8);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0 || stopping_) {
          if (fd >= 0) ::close(fd);
          return;
        }
        std::lock_guard lock(mutex_);
        // The socket stays open until the host goes, so its number is never reused meanwhile.
        connections_.push_back({fd, std::thread([this, fd] {
                                  answer_(fd);
                                  ::shutdown(fd, SHUT_RDWR);
                                })});
      }
    });
  }
  ~LoopbackHost() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
    for (auto& connection : connections_) {
      ::shutdown(connection.fd, SHUT_RDWR);
      connection.thread.join();
      ::close(connection.fd);
    }
  }
  std::string url(const std::string& path = "/latest.json") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  struct Connection {
    int fd;
    std::thread thread;
  };

  std::function<void(int)> answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<Connection> connections_;
  std::thread thread_;
};

void send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

void read_request(int fd) {
  std::string request;
  char buffer[1024];
  while (request.find("\r\n\r\n") == std::string::npos) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
}

// Holds the connection open without a byte until the client goes away.
void stall(int fd) {
  char c;
  while (::recv(fd, &c, 1, 0) > 0) {
  }
}

std::function<void(int)> answering(std::string response, bool then_stall = false) {
  return [response = std::move(response), then_stall](int fd) {
    read_request(fd);
    send_all(fd, response);
    if (then_stall) stall(fd);
  };
}

TransferLimits small_limits() {
  TransferLimits limits;
  limits.connect = 2000ms;
  limits.total = 1000ms;
  limits.max_bytes = 1000;
  return limits;
}

TEST(CurlTransport, ReadsABodyAndAnnouncesItsLength) {
  LoopbackHost host(answering("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello"));
  auto transport = make_curl_transport(true);
  auto text = transport->get_text(host.url(), small_limits());
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "hello");

  std::optional<std::uint64_t> announced;
  std::string body;
  DownloadSink sink{[&](std::optional<std::uint64_t> length) { announced = length; },
                    [&](std::span<const std::uint8_t> chunk) -> qw::Expected<qw::Ok, std::string> {
                      body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
                      return qw::Ok{};
                    }};
  ASSERT_TRUE(transport->download(host.url(), small_limits(), sink));
  EXPECT_EQ(announced, 5u);
  EXPECT_EQ(body, "hello");
}

TEST(CurlTransport, EndsEveryBadTransferWithAnError) {
  const std::string too_long(1500, 'x');
  struct Case {
    const char* name;
    std::function<void(int)> answer;
    std::function<void(TransferLimits&)> adjust;
    const char* error;
  };
  const Case cases[] = {
      {"a host that never answers", stall, nullptr, "timed out"},
      {"a body that stalls half-way",
       answering("HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\npartial", true),
       [](TransferLimits& l) {
         l.total = 0ms;
         l.low_speed_bytes = 100;
         l.low_speed_time = 1s;
       },
       "timed out"},
      {"an announced body over the cap",
       answering("HTTP/1.1 200 OK\r\nContent-Length: 1500\r\nConnection: close\r\n\r\n" + too_long), nullptr,
       "more than 1000 bytes"},
      {"an unannounced body over the cap", answering("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + too_long),
       nullptr, "more than 1000 bytes"},
      {"a body cut before its announced length", answering("HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\npartial"),
       nullptr, "failed"},
      {"a redirect to a file on this computer",
       answering("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n"), nullptr,
       "failed"},
      {"an error status", answering("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"),
       nullptr, "status 404"},
  };
  auto transport = make_curl_transport(true);
  for (const auto& c : cases) {
    LoopbackHost host(c.answer);
    TransferLimits limits = small_limits();
    if (c.adjust) c.adjust(limits);
    auto body = transport->get_text(host.url(), limits);
    ASSERT_FALSE(body) << c.name;
    EXPECT_NE(body.error().find(c.error), std::string::npos) << c.name << ": " << body.error();
  }
}

TEST(CurlTransport, TakesOnlyEncryptedAddressesOutsideTests) {
  LoopbackHost host(answering("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"));
  auto body = make_curl_transport(false)->get_text(host.url(), small_limits());
  ASSERT_FALSE(body);
  EXPECT_NE(body.error().find("http"), std::string::npos) << body.error();
  // Not even a test build's transport reads a file on this computer for a release.
  for (bool test_build : {false, true}) {
    auto local = make_curl_transport(test_build)->get_text("file:///etc/passwd", small_limits());
    ASSERT_FALSE(local) << test_build;
  }
}

}  // namespace
}  // namespace qw::updater
