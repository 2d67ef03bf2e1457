/*
 * Runs a loopback HTTP server on its own thread that takes one connection at a time. It reads the
 * request head, looks the path up in the reply table under the mutex, and writes a head and body
 * shaped by the TestReply. Serve accepts, calls Answer and closes the socket. Answer calls
 * ReadRequest, then SendHead and SendBody, and both of those send through SendAll. Each wait lasts
 * at most a tick or a 1 ms sleep before it rechecks stop_, so setting stop_ and joining always
 * ends. Release sets released_, which SendBody's hold waits on, and nothing shown ever clears it.
 */
#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "support/HangBound.h"

namespace imaging_test {
namespace {

// Every blocking call waits at most this long before it looks at the stop flag.
constexpr int kTickMilliseconds = 20;
// ReadRequest gives up once more than this many bytes have arrived without the blank line that
// ends a head.
constexpr std::size_t kMaxRequestBytes = 16 * 1024;
constexpr auto kRequestDeadline = testsupport::kHangBound;

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Reports the port the kernel chose for a socket bound to port 0, or 0 if getsockname fails.
int BoundPort(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  return ntohs(address.sin_port);
}

// Binding to port 0 lets the kernel pick a free ephemeral port on 127.0.0.1.
int BindLoopback() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("test server: no socket");
  const sockaddr_in address = Loopback(0);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    throw std::runtime_error("test server: cannot bind 127.0.0.1");
  }
  return fd;
}

// Returns false on timeout or poll error alike, so callers just loop and look at stop_ again.
bool Ready(int fd, short events) {
  pollfd entry{fd, events, 0};
  return poll(&entry, 1, kTickMilliseconds) > 0;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
  }
}

// kExact announces the true size, kDeclared announces declaredLength whatever the body is, and
// kMissing sends no length. Closing the connection then marks the body's end. For example,
// patternSize 5000 with kExact gives "Content-Length: 5000".
std::string Head(const TestReply& reply, std::uint64_t size) {
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
  if (reply.length == TestReply::Length::kExact) head += "Content-Length: " + std::to_string(size) + "\r\n";
  if (reply.length == TestReply::Length::kDeclared)
    head += "Content-Length: " + std::to_string(reply.declaredLength) + "\r\n";
  if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
  return head + "Connection: close\r\n\r\n";
}

}  // namespace

// Keeps the top byte of a 64-bit product, so a body of any length can be generated and checked
// byte by byte without being stored.
char PatternByte(std::uint64_t i) {
  return static_cast<char>((i * 0x9E3779B97F4A7C15ull) >> 56);
}

TestHttpServer::TestHttpServer() {
  listenFd_ = BindLoopback();
  if (listen(listenFd_, 8) != 0) {
    close(listenFd_);
    throw std::runtime_error("test server: cannot listen");
  }
  port_ = BoundPort(listenFd_);
  // The thread starts only after listen succeeded and port_ is known, so Url is valid as soon as
  // construction returns.
  thread_ = std::thread([this] { Serve(); });
}

TestHttpServer::~TestHttpServer() {
  // Each loop on the server thread sees this flag within one tick, so join cannot hang on a
  // stalled client.
  stop_.store(true);
  thread_.join();
  close(listenFd_);
}

// The port is free when the socket closes, but nothing keeps it reserved afterwards.
int TestHttpServer::ClosedPort() {
  const int fd = BindLoopback();
  const int port = BoundPort(fd);
  close(fd);
  return port;
}

void TestHttpServer::Set(const std::string& path, TestReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_[path] = std::move(reply);
}

std::string TestHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void TestHttpServer::Serve() {
  while (!stop_.load()) {
    if (!Ready(listenFd_, POLLIN)) continue;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Answer(fd);
    close(fd);
  }
}

void TestHttpServer::Answer(int fd) {
  std::string path;
  if (!ReadRequest(fd, path)) return;
  // Counts every complete request head, 404s and silent replies included, but not requests that
  // were abandoned or malformed.
  requests_.fetch_add(1);
  TestReply reply;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = replies_.find(path);
    if (found != replies_.end()) {
      reply = found->second;
    } else {
      reply.status = 404;
      reply.body = "no such file";
    }
  }
  if (reply.silent) {
    WaitForClose(fd, nullptr);
    return;
  }
  // A nonzero patternSize wins over body.
  const std::uint64_t size = reply.patternSize ? reply.patternSize : reply.body.size();
  const std::string head = Head(reply, size);
  // The body follows only if the whole head went out.
  if (SendHead(fd, reply, head)) SendBody(fd, reply, size);
}

bool TestHttpServer::SendHead(int fd, const TestReply& reply, const std::string& head) {
  if (!reply.trickleHead) return SendAll(fd, head.data(), head.size());
  for (const char c : head) {
    if (!SendAll(fd, &c, 1)) return false;
    Pause(reply.pieceDelay);
  }
  return true;
}

void TestHttpServer::Pause(std::chrono::milliseconds delay) {
  const auto resume = std::chrono::steady_clock::now() + delay;
  while (!stop_.load() && std::chrono::steady_clock::now() < resume)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool TestHttpServer::ReadRequest(int fd, std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + kRequestDeadline;
  std::string request;
  char buffer[1024];
  // For "GET /a.txt HTTP/1.1", start is 3 and end is 10, so path becomes "/a.txt".
  while (request.find("\r\n\r\n") == std::string::npos) {
    if (stop_.load() || request.size() > kMaxRequestBytes || std::chrono::steady_clock::now() > deadline)
      return false;
    if (!Ready(fd, POLLIN)) continue;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  // "GET /path HTTP/1.1"
  const std::size_t start = request.find(' ');
  const std::size_t end = request.find(' ', start + 1);
  if (start == std::string::npos || end == std::string::npos) return false;
  path = request.substr(start + 1, end - start - 1);
  return true;
}

bool TestHttpServer::SendBody(int fd, const TestReply& reply, std::uint64_t size) {
  std::vector<char> piece;
  for (std::uint64_t offset = 0; offset < size;) {
    // Pieces are clipped at cutAfter and holdAfter, so offset lands on them exactly. With
    // pieceSize 65536 and cutAfter 1000, the first piece is 1000 bytes, then this returns and
    // Serve closes the socket.
    if (offset == reply.cutAfter) return false;
    // A client close ends the answer here, while Release lets it go on. A stop also returns true
    // and ends it.
    if (offset == reply.holdAfter && WaitForClose(fd, &released_)) return false;
    std::uint64_t end = std::min<std::uint64_t>(size, offset + reply.pieceSize);
    if (offset < reply.cutAfter) end = std::min(end, reply.cutAfter);
    if (offset < reply.holdAfter) end = std::min(end, reply.holdAfter);
    piece.resize(static_cast<std::size_t>(end - offset));
    for (std::size_t i = 0; i < piece.size(); ++i)
      piece[i] = reply.patternSize ? PatternByte(offset + i) : reply.body[static_cast<std::size_t>(offset) + i];
    if (!SendAll(fd, piece.data(), piece.size())) return false;
    offset = end;
    Pause(reply.pieceDelay);
  }
  return true;
}

bool TestHttpServer::SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    if (stop_.load()) return false;
    if (!Ready(fd, POLLOUT)) continue;
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE.
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Discards anything the client sends. Either a recv of 0 or an error counts as closed.
bool TestHttpServer::WaitForClose(int fd, const std::atomic<bool>* until) {
  char buffer[256];
  while (!stop_.load()) {
    if (until && until->load()) return false;
    if (!Ready(fd, POLLIN)) continue;
    if (recv(fd, buffer, sizeof buffer, 0) <= 0) return true;
  }
  return true;
}

}  // namespace imaging_test
