#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>

namespace quorvel::testing {

// send() that reports a peer gone as an error instead of raising SIGPIPE, which would end the
// test program: MSG_NOSIGNAL where the system has it (Linux), the socket's own SO_NOSIGPIPE
// elsewhere (macOS). Only calls that are safe in a child between fork() and _exit().
inline ssize_t send_quietly(int fd, const void* data, std::size_t size) {
#if defined(MSG_NOSIGNAL)
  return ::send(fd, data, size, MSG_NOSIGNAL);
#else
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
  return ::send(fd, data, size, 0);
#endif
}

}  // namespace quorvel::testing
