// Planted: each of these builds on Linux and not against macOS's SDK, so the POSIX gate must
// report every one of them.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

int planted_pipe(int ends[2]) {
  return ::pipe2(ends, O_CLOEXEC);
}

long planted_send(int fd) {
  return ::send(fd, "x", 1, MSG_NOSIGNAL);
}

int planted_socket() {
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
