#include "http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace testhttp {
namespace {

// No connection is held longer than this, whatever the client does.
constexpr auto kMaxHold = std::chrono::seconds(60);
constexpr std::size_t kMaxRequest = 64 * 1024;

// Sends everything unless the peer goes away or the server stops.
bool SendAll(int fd, const char* data, std::size_t size, const std::atomic<bool>& stopping) {
  std::size_t done = 0;
  while (done < size && !stopping) {
    const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return done == size;
}

bool SendText(int fd, const std::string& text, const std::atomic<bool>& stopping) {
  return SendAll(fd, text.data(), text.size(), stopping);
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

HttpServer::HttpServer() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (listen_fd_ < 0 || wake_fd_ < 0) std::abort();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    std::abort();
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

HttpServer::~HttpServer() {
  stopping_ = true;
  const std::uint64_t one = 1;
  if (::write(wake_fd_, &one, sizeof one) < 0) {
    // The eventfd cannot be full here; the flag alone still ends every wait
    // within one poll interval.
  }
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_fd_);
}

void HttpServer::Set(const std::string& path, Route route) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(route);
}

std::string HttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> HttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void HttpServer::Serve() {
  while (!stopping_) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (::poll(fds, 2, 200) <= 0 || !(fds[0].revents & POLLIN)) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A client that stops reading cannot hold a send for long.
    const timeval send_timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
    Answer(fd);
    ::close(fd);
  }
}

void HttpServer::HoldOpen(int fd) {
  const auto until = std::chrono::steady_clock::now() + kMaxHold;
  while (!stopping_ && std::chrono::steady_clock::now() < until) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (::poll(fds, 2, 200) <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;  // the client left
  }
}

void HttpServer::Answer(int fd) {
  // Read the request head; the body of a GET is empty.
  std::string request;
  const auto until = std::chrono::steady_clock::now() + kMaxHold;
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequest) {
    if (stopping_ || std::chrono::steady_clock::now() >= until) return;
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (::poll(fds, 2, 200) <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    request.append(buf, static_cast<std::size_t>(n));
  }
  const std::size_t sp1 = request.find(' ');
  const std::size_t sp2 = sp1 == std::string::npos ? sp1 : request.find(' ', sp1 + 1);
  const std::string path = sp2 == std::string::npos ? "" : request.substr(sp1 + 1, sp2 - sp1 - 1);

  Route route;
  route.status = 404;
  route.body = "not found";
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(path);
    if (const auto it = routes_.find(path); it != routes_.end()) route = it->second;
  }

  const std::string close = "Connection: close\r\n";
  switch (route.kind) {
    case Route::Kind::Body:
      SendText(fd,
               "HTTP/1.1 " + std::to_string(route.status) + " " + Reason(route.status) + "\r\n" +
                   "Content-Type: text/html\r\nContent-Length: " + std::to_string(route.body.size()) +
                   "\r\n" + close + "\r\n" + route.body,
               stopping_);
      break;
    case Route::Kind::Redirect:
      SendText(fd, "HTTP/1.1 302 Found\r\nLocation: " + route.location + "\r\nContent-Length: 0\r\n" + close + "\r\n",
               stopping_);
      break;
    case Route::Kind::StallSilent:
      HoldOpen(fd);
      break;
    case Route::Kind::StallAfterHeaders:
      if (SendText(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1000\r\n" + close + "\r\n",
                   stopping_))
        HoldOpen(fd);
      break;
    case Route::Kind::Stream: {
      if (!SendText(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" + close + "\r\n", stopping_)) break;
      const std::string chunk(16 * 1024, 'x');
      std::size_t left = route.stream_bytes;
      while (left > 0 && !stopping_) {
        const std::size_t n = left < chunk.size() ? left : chunk.size();
        if (!SendAll(fd, chunk.data(), n, stopping_)) break;
        left -= n;
      }
      break;
    }
  }
}

}  // namespace testhttp
