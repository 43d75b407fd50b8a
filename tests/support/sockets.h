// The few socket calls the test HTTP server makes, for each system
// (sockets_posix.cpp, sockets_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace testsock {

using Socket = std::intptr_t;
inline constexpr Socket kNone = -1;

// Lets a wait below end early when the server stops. Without one a wait ends
// at its time limit.
class Waker {
 public:
  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
  void Wake();
  std::intptr_t native() const { return native_; }

 private:
  std::intptr_t native_ = -1;
};

// A socket listening on 127.0.0.1 at a port the system picks; kNone on failure.
Socket ListenLoopback(int* port);
Socket Accept(Socket listening);
// True when the socket has something to read (or the peer has gone) within
// `ms` milliseconds; false when the time passed or the waker was woken.
bool WaitReadable(Socket s, const Waker& waker, int ms);
// Bytes received, 0 when the peer closed, -1 on an error.
std::ptrdiff_t Receive(Socket s, char* to, std::size_t length);
// Bytes sent, -1 on an error.
std::ptrdiff_t Send(Socket s, const char* data, std::size_t length);
void SetSendTimeout(Socket s, int seconds);
void Close(Socket s);

}  // namespace testsock
