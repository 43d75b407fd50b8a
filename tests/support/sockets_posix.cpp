/*
 * Gives the test server its TCP sockets on Linux and a waker built on an eventfd. A stopping
 * thread calls Wake, which makes the eventfd readable, and a WaitReadable that polls it beside the
 * socket returns before its time limit. Nothing here reads the eventfd back, so a woken waker
 * stays woken.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "sockets.h"

namespace testsock {

Waker::Waker() : native_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Waker::~Waker() {
  if (native_ >= 0) ::close(static_cast<int>(native_));
}

void Waker::Wake() {
  // An eventfd takes writes of exactly 8 bytes, hence the 64-bit value.
  const std::uint64_t one = 1;
  if (::write(static_cast<int>(native_), &one, sizeof one) < 0) {
    // The eventfd cannot be full here; waits still end at their time limit.
  }
}

Socket ListenLoopback(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kNone;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // No port is set, so bind picks a free one and getsockname must follow to learn it.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return kNone;
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

Socket Accept(Socket listening) {
  const int fd = ::accept4(static_cast<int>(listening), nullptr, nullptr, SOCK_CLOEXEC);
  return fd < 0 ? kNone : fd;
}

bool WaitReadable(Socket s, const Waker& waker, int ms) {
  pollfd fds[2] = {{static_cast<int>(s), POLLIN, 0}, {static_cast<int>(waker.native()), POLLIN, 0}};
  // A wake alone makes poll return 1 but leaves fds[0].revents at 0, which gives false.
  return ::poll(fds, 2, ms) > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR));
}

std::ptrdiff_t Receive(Socket s, char* to, std::size_t length) {
  for (;;) {
    const ssize_t n = ::recv(static_cast<int>(s), to, length, 0);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

std::ptrdiff_t Send(Socket s, const char* data, std::size_t length) {
  for (;;) {
    // Without MSG_NOSIGNAL a peer that has gone would end the whole process with SIGPIPE instead
    // of giving -1.
    const ssize_t n = ::send(static_cast<int>(s), data, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

void SetSendTimeout(Socket s, int seconds) {
  const timeval timeout{seconds, 0};
  ::setsockopt(static_cast<int>(s), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

void Close(Socket s) { ::close(static_cast<int>(s)); }

}  // namespace testsock
