/*
 * Binds a loopback socket, listens if the mode asks for it, and publishes the port only when each
 * step succeeded.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/loopback_socket.h"

namespace kivelo::test {

LoopbackSocket::LoopbackSocket(Mode mode)
    : socket_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int fd = static_cast<int>(socket_);
  // The address still holds port 0, which lets the system choose; getsockname then writes the
  // chosen port into it.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      (mode == Mode::kRefuse || listen(fd, 8) == 0) &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port_ = ntohs(address.sin_port);
  }
}

LoopbackSocket::~LoopbackSocket() {
  if (socket_ >= 0) close(static_cast<int>(socket_));
}

}  // namespace kivelo::test
