/*
 * Answers HTTP clients one after another on a background thread. Serve accepts a connection and
 * hands it to Answer, which reads the request head, records the path, copies the matching route
 * and then sends, stalls or streams as that route says. The test's thread reaches routes_ and
 * requests_ under mutex_, while stopping_ and waker_ tell the server's thread to end. As clients
 * are not served in parallel, a stalled one keeps the next waiting until it leaves, kMaxHold has
 * passed or the server stops.
 */
#include "http_server.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace testhttp {
namespace {

// No connection is held longer than this, whatever the client does.
constexpr auto kMaxHold = std::chrono::seconds(60);
// Checked before each read, so a request can pass this by a little less than one 4096-byte buffer.
// A head cut off here is still answered from what has arrived.
constexpr std::size_t kMaxRequest = 64 * 1024;

// Sends everything unless the peer goes away or the server stops.
bool SendAll(testsock::Socket fd, const char* data, std::size_t size, const std::atomic<bool>& stopping) {
  std::size_t done = 0;
  // A send may take only part of the data: if 600 of 1000 bytes go, the next turn sends 400 from
  // offset 600.
  while (done < size && !stopping) {
    const std::ptrdiff_t n = testsock::Send(fd, data + done, size - done);
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return done == size;
}

bool SendText(testsock::Socket fd, const std::string& text, const std::atomic<bool>& stopping) {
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
  listen_fd_ = testsock::ListenLoopback(&port_);
  if (listen_fd_ == testsock::kNone) std::abort();
  // Started last, because Serve uses listen_fd_ at once. Nothing writes port_ after this, so Url
  // reads it without the lock.
  thread_ = std::thread([this] { Serve(); });
}

HttpServer::~HttpServer() {
  // The flag is set before the wake-up, so that the woken thread sees it, and the socket is closed
  // only after the join, when Serve can no longer be using it.
  stopping_ = true;
  waker_.Wake();
  thread_.join();
  testsock::Close(listen_fd_);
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
    if (!testsock::WaitReadable(listen_fd_, waker_, 200)) continue;
    const testsock::Socket fd = testsock::Accept(listen_fd_);
    if (fd == testsock::kNone) continue;
    // A client that stops reading cannot hold a send for long.
    testsock::SetSendTimeout(fd, 5);
    Answer(fd);
    testsock::Close(fd);
  }
}

void HttpServer::HoldOpen(testsock::Socket fd) {
  const auto until = std::chrono::steady_clock::now() + kMaxHold;
  while (!stopping_ && std::chrono::steady_clock::now() < until) {
    if (!testsock::WaitReadable(fd, waker_, 200)) continue;
    char buf[4096];
    // Bytes the client still sends are read and dropped.
    if (testsock::Receive(fd, buf, sizeof buf) <= 0) return;  // the client left
  }
}

void HttpServer::Answer(testsock::Socket fd) {
  // Read the request head; the body of a GET is empty.
  std::string request;
  const auto until = std::chrono::steady_clock::now() + kMaxHold;
  // The whole text is searched each time, because the blank line may be split between two reads.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequest) {
    if (stopping_ || std::chrono::steady_clock::now() >= until) return;
    if (!testsock::WaitReadable(fd, waker_, 200)) continue;
    char buf[4096];
    const std::ptrdiff_t n = testsock::Receive(fd, buf, sizeof buf);
    if (n <= 0) return;
    request.append(buf, static_cast<std::size_t>(n));
  }
  const std::size_t sp1 = request.find(' ');
  const std::size_t sp2 = sp1 == std::string::npos ? sp1 : request.find(' ', sp1 + 1);
  // "GET /a HTTP/1.1" has its blanks at 3 and 6, which gives "/a". Without a second blank the path
  // is empty, and is recorded and looked up like any other.
  const std::string path = sp2 == std::string::npos ? "" : request.substr(sp1 + 1, sp2 - sp1 - 1);

  Route route;
  route.status = 404;
  route.body = "not found";
  {
    // The route is copied so that the lock is free before anything is sent; a stalled answer would
    // otherwise block Set and Requests.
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
        // 40000 bytes go out as 16384, 16384 and 7232.
        const std::size_t n = left < chunk.size() ? left : chunk.size();
        if (!SendAll(fd, chunk.data(), n, stopping_)) break;
        left -= n;
      }
      break;
    }
  }
}

}  // namespace testhttp
