#include "silent_name_server.hpp"

// A network of a process's own takes Linux's namespaces; elsewhere (macOS) the child cannot
// be had, and the tests that need it are skipped, saying so.
#if defined(__linux__)
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#endif

namespace quorvel::testing {

#if defined(__linux__)

namespace {

// A short write counts as failure: the id map files must get their whole content in a single
// write.
bool write_file(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

std::string failed(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// In the child, before body: user, mount and network namespaces of its own, the loopback
// interface up, a resolv.conf naming only 127.0.0.1, and a socket there on port 53. Returns
// the socket, or why it could not be set up; "unavailable" when namespaces are refused.
std::expected<int, ChildFailure> prepare(const std::filesystem::path& resolv_conf) {
  // Both ids are read before unshare, since in a new user namespace without a map they would come
  // back as the overflow id.
  uid_t uid = ::geteuid();
  gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) != 0)
    return std::unexpected(ChildFailure{true, failed("unshare")});
  // The order matters: an unprivileged process may write gid_map only after setgroups is denied.
  // Each map has one entry, so user 1000 gives `0 1000 1` and is root inside.
  if (!write_file("/proc/self/setgroups", "deny") ||
      !write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
    return std::unexpected(ChildFailure{false, failed("id maps")});

  int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq loopback{};
  std::strcpy(loopback.ifr_name, "lo");
  // A new network namespace starts with lo down. The present flags are fetched first so that
  // IFF_UP is added to them and does not replace them.
  bool up = control >= 0 && ::ioctl(control, SIOCGIFFLAGS, &loopback) == 0;
  loopback.ifr_flags |= IFF_UP;
  up = up && ::ioctl(control, SIOCSIFFLAGS, &loopback) == 0;
  if (control >= 0) ::close(control);
  if (!up) return std::unexpected(ChildFailure{false, failed("loopback up")});

  // The temporary stream closes at the end of this statement, so the file is complete before it
  // becomes the source of the bind mount.
  std::ofstream(resolv_conf) << "nameserver 127.0.0.1\noptions timeout:20 attempts:1\n";
  // Private propagation comes first, so that the bind mount stays within this mount namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount(resolv_conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
    return std::unexpected(ChildFailure{false, failed("resolv.conf")});

  int server = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return std::unexpected(ChildFailure{false, failed("name server socket")});
  return server;
}

}  // namespace

std::expected<std::string, ChildFailure> with_silent_name_server(
    const std::function<std::string(int server)>& body) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-resolv-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return std::unexpected(ChildFailure{false, failed("mkdtemp")});
  const std::filesystem::path dir = pattern;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(ChildFailure{false, failed("pipe")});

  // The namespaces need a process with one thread: a fresh child of this one.
  pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    auto server = prepare(dir / "resolv.conf");
    // Built by appending: GCC 12 at -O3 takes a literal + string&& for an overlapping copy.
    std::string message = server ? "+" : (server.error().unavailable ? "?" : "!");
    message += server ? body(*server) : server.error().text;
    (void)!::write(report[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string message;
  char chunk[4096];
  for (ssize_t got; (got = ::read(report[0], chunk, sizeof chunk)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    message.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(report[0]);
  int status = 0;
  while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  if (child < 0) return std::unexpected(ChildFailure{false, failed("fork")});
  if (message.empty())
    return std::unexpected(
        ChildFailure{false, "the child ended without a word, status " + std::to_string(status)});
  if (message[0] == '+') return message.substr(1);
  return std::unexpected(ChildFailure{message[0] == '?', message.substr(1)});
}

#else

std::expected<std::string, ChildFailure> with_silent_name_server(
    const std::function<std::string(int server)>&) {
  return std::unexpected(ChildFailure{true, "a network of a process's own needs Linux namespaces"});
}

#endif

}  // namespace quorvel::testing
