// A small HTTP/1.1 server on 127.0.0.1 for tests, listening on a port the
// system picks and serving on a thread of its own. Each connection gets one
// response and is then closed.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sockets.h"

namespace testhttp {

struct Route {
  enum class Kind {
    Body,               // `status` with `body` and its Content-Length
    Redirect,           // 302 to `location`
    StallSilent,        // accepts, reads the request, sends nothing
    StallAfterHeaders,  // sends the status line and headers, then nothing
    Stream,             // 200 without a length, `stream_bytes` of 'x', then closes
  };
  Kind kind = Kind::Body;
  int status = 200;
  std::string body;
  std::string location;
  std::size_t stream_bytes = 0;

  static Route Page(std::string body, int status = 200) {
    Route r;
    r.body = std::move(body);
    r.status = status;
    return r;
  }
  static Route RedirectTo(std::string location) {
    Route r;
    r.kind = Kind::Redirect;
    r.location = std::move(location);
    return r;
  }
  static Route Stall(Kind kind) {
    Route r;
    r.kind = kind;
    return r;
  }
  static Route Endless(std::size_t bytes) {
    Route r;
    r.kind = Kind::Stream;
    r.stream_bytes = bytes;
    return r;
  }
};

class HttpServer {
 public:
  // Binds and starts serving; aborts the test program when it cannot.
  HttpServer();
  // Stops serving, also in the middle of a stalled or streaming response.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Serves `route` for requests of `path`; a path without a route gets 404.
  void Set(const std::string& path, Route route);

  // "http://127.0.0.1:<port>" + path.
  std::string Url(const std::string& path) const;

  // The paths requested so far, in order.
  std::vector<std::string> Requests() const;

 private:
  void Serve();
  void Answer(testsock::Socket fd);
  // Waits until the client closes the connection or the server stops.
  void HoldOpen(testsock::Socket fd);

  testsock::Socket listen_fd_ = testsock::kNone;
  testsock::Waker waker_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace testhttp
