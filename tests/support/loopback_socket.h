// A TCP socket bound to a free loopback port and held for the object's lifetime, so that no
// other process (a dev server of a parallel test) can take the port meanwhile.
#pragma once

#include <cstdint>

namespace kivelo::test {

class LoopbackSocket {
 public:
  // Not listening: connections are refused. Listening: they are accepted into the backlog and
  // never answered, until the object goes (which resets them).
  enum class Mode { kRefuse, kListenSilently };
  explicit LoopbackSocket(Mode mode);
  ~LoopbackSocket();
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  int port() const { return port_; }  // 0 when no port could be bound

 private:
  intptr_t socket_ = -1;
  int port_ = 0;
};

}  // namespace kivelo::test
