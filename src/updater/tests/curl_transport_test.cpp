// The libcurl transport against a small server on the loopback address: a host that stalls, sends
// too much or answers an error must end the transfer with an error, within the configured bounds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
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

// `bytes` zeros in gzip, as a host sends a body that unfolds far beyond its size.
std::string gzip_of_zeros(std::size_t bytes) {
  const std::string command = "head -c " + std::to_string(bytes) + " /dev/zero | gzip -9";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  char buffer[4096];
  for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
  return out;
}

std::string hex(std::size_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "%zx", n);
  return text;
}

// Sends a 200 announcing `total` bytes, then `per_tick` bytes every 100 ms until the client goes.
std::function<void(int)> dripping(std::size_t total, std::size_t per_tick) {
  return [total, per_tick](int fd) {
    read_request(fd);
    send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(total) + "\r\n\r\n");
    for (std::size_t sent = 0; sent < total; sent += per_tick) {
      if (::send(fd, std::string(per_tick, 'x').data(), per_tick, MSG_NOSIGNAL) <= 0) return;
      std::this_thread::sleep_for(100ms);
    }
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
      // Above the low-speed floor all along: only the bound on the whole transfer ends it.
      {"a body dripping just above the low-speed floor",
       dripping(100'000, 30),
       [](TransferLimits& l) {
         l.total = 2500ms;
         l.low_speed_bytes = 200;
         l.low_speed_time = 1s;
         l.max_bytes = 1'000'000;
       },
       "timed out"},
      // 10 MB of zeros in under 10 KB: refused before it unfolds, not cut at the cap after.
      {"a body in a transfer coding it did not ask for",
       answering("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\nConnection: close\r\n\r\n" +
                 hex(gzip_of_zeros(10'000'000).size()) + "\r\n" + gzip_of_zeros(10'000'000) + "\r\n0\r\n\r\n"),
       [](TransferLimits& l) { l.max_bytes = 100'000; }, "compressed form"},
      {"a transfer coding named in another letter case",
       answering("HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: Deflate\r\nContent-Length: 4\r\nConnection: close\r\n\r\nabcd"),
       nullptr, "compressed form"},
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

// What a host may send that is not refused: a chunked body, a content coding (its bytes pass as
// sent, to be judged by the signature) and a length shorter than the body (only that much is read).
TEST(CurlTransport, TakesBodiesAsSentAndNeverUnfoldsThem) {
  const std::string packed = gzip_of_zeros(1'000'000);
  struct Case {
    const char* name;
    std::string response;
    std::string body;
  };
  const Case cases[] = {
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "hello"},
      {"a content coding, kept packed",
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(packed.size()) +
           "\r\nConnection: close\r\n\r\n" + packed,
       packed},
      {"a length shorter than the body", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nhello", "hel"},
  };
  auto transport = make_curl_transport(true);
  for (const auto& c : cases) {
    LoopbackHost host(answering(c.response));
    TransferLimits limits = small_limits();
    limits.max_bytes = 100'000;
    auto body = transport->get_text(host.url(), limits);
    ASSERT_TRUE(body) << c.name << ": " << body.error();
    EXPECT_EQ(*body, c.body) << c.name;
  }
}

// A redirect whose length is shorter than its body leaves bytes on its connection shaped as the
// next answer: the redirected request goes out on a connection of its own and gets the real file.
TEST(CurlTransport, ARedirectThatLiesAboutItsLengthLeavesNothingForTheNextRequest) {
  std::atomic<int> connections{0};
  LoopbackHost host([&connections](int fd) {
    read_request(fd);
    if (connections++ == 0) {
      send_all(fd, "HTTP/1.1 302 Found\r\nLocation: /release.bin\r\nContent-Length: 0\r\n\r\n"
                   "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nforged");
      stall(fd);
    } else {
      send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nreal");
    }
  });
  auto transport = make_curl_transport(true);
  auto body = transport->get_text(host.url(), small_limits());
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(*body, "real");
  EXPECT_EQ(connections.load(), 2);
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
