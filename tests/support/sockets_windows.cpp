// Winsock. The waker is a loopback datagram socket that a wait watches beside
// the connection.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

#include "sockets.h"

namespace testsock {
namespace {

void Startup() {
  // Winsock calls fail before WSAStartup, and either a Waker or a listening socket may come first,
  // so both call this and call_once lets the first one do the work.
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

SOCKET S(Socket s) { return static_cast<SOCKET>(s); }

}  // namespace

Waker::Waker() {
  Startup();
  const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The socket is kept only once bound, because Wake needs its address to send to. On failure
  // native_ stays -1 and waits run without a waker.
  if (s != INVALID_SOCKET && ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
    native_ = static_cast<std::intptr_t>(s);
  else if (s != INVALID_SOCKET)
    ::closesocket(s);
}

Waker::~Waker() {
  if (native_ != -1) ::closesocket(S(native_));
}

void Waker::Wake() {
  if (native_ == -1) return;
  // The socket sends one byte to its own address, which makes it readable. Nothing here receives
  // the datagram, so later waits with this waker end at once too.
  sockaddr_in addr{};
  int len = sizeof addr;
  if (::getsockname(S(native_), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
  const char one = 1;
  ::sendto(S(native_), &one, 1, 0, reinterpret_cast<sockaddr*>(&addr), len);
}

Socket ListenLoopback(int* port) {
  Startup();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kNone;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 16) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::closesocket(s);
    return kNone;
  }
  *port = ntohs(addr.sin_port);
  return static_cast<Socket>(s);
}

Socket Accept(Socket listening) {
  const SOCKET s = ::accept(S(listening), nullptr, nullptr);
  return s == INVALID_SOCKET ? kNone : static_cast<Socket>(s);
}

bool WaitReadable(Socket s, const Waker& waker, int ms) {
  WSAPOLLFD fds[2] = {{S(s), POLLRDNORM, 0}, {S(waker.native()), POLLRDNORM, 0}};
  // Without a waker the second entry holds no valid socket, so it is left out of the count and the
  // wait ends by data or time.
  const ULONG count = waker.native() == -1 ? 1 : 2;
  // Only the connection's own entry decides the result: a wake raises WSAPoll's count but still
  // gives false.
  return WSAPoll(fds, count, ms) > 0 && (fds[0].revents & (POLLRDNORM | POLLHUP | POLLERR));
}

std::ptrdiff_t Receive(Socket s, char* to, std::size_t length) {
  const int n = ::recv(S(s), to, static_cast<int>(length), 0);
  return n == SOCKET_ERROR ? -1 : n;
}

std::ptrdiff_t Send(Socket s, const char* data, std::size_t length) {
  const int n = ::send(S(s), data, static_cast<int>(length), 0);
  return n == SOCKET_ERROR ? -1 : n;
}

void SetSendTimeout(Socket s, int seconds) {
  // Winsock takes this option as a DWORD of milliseconds, not a timeval: 5 seconds become 5000.
  const DWORD ms = static_cast<DWORD>(seconds) * 1000;
  ::setsockopt(S(s), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}

void Close(Socket s) { ::closesocket(S(s)); }

}  // namespace testsock
