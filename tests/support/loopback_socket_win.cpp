/*
 * Does the same through Winsock, which must be started before the first socket is made.
 */
#include <winsock2.h>

#include "tests/support/loopback_socket.h"

namespace kivelo::test {

LoopbackSocket::LoopbackSocket(Mode mode) {
  // A static initializer runs once per process, even with several threads; after a failure each
  // object keeps port 0.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) return;
  // A child process that inherited the handle would keep the port taken after this object is gone.
  SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return;
  socket_ = static_cast<intptr_t>(s);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof(address);
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      (mode == Mode::kRefuse || listen(s, 8) == 0) &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port_ = ntohs(address.sin_port);
  }
}

LoopbackSocket::~LoopbackSocket() {
  if (socket_ >= 0) closesocket(static_cast<SOCKET>(socket_));
}

}  // namespace kivelo::test
