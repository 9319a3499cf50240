// Read before every source the POSIX gate checks: a Linux compile made to look, for the
// system calls the program makes, like one against macOS's SDK. The system's headers are read
// first, as Linux has them; then what macOS lacks is taken away (MSG_NOSIGNAL, SOCK_CLOEXEC
// and SOCK_NONBLOCK become undeclared, Linux-only calls are poisoned), what only macOS has is
// declared, and the code that follows sees __APPLE__ and no __linux__.
//
// glibc declares MSG_NOSIGNAL, SOCK_CLOEXEC and SOCK_NONBLOCK as enumerators with macros of
// the same name: named here before its headers are read, the enumerators take other names,
// and once the macros go, the names are declared nowhere, as on macOS.
#define MSG_NOSIGNAL quorvel_gate_linux_only_MSG_NOSIGNAL
#define SOCK_CLOEXEC quorvel_gate_linux_only_SOCK_CLOEXEC
#define SOCK_NONBLOCK quorvel_gate_linux_only_SOCK_NONBLOCK
#include <sys/socket.h>
#undef MSG_NOSIGNAL
#undef SOCK_CLOEXEC
#undef SOCK_NONBLOCK

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>
// Libraries whose headers look at the platform themselves: read as on Linux.
#if __has_include(<gtest/gtest.h>)
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#endif
#if __has_include(<curl/curl.h>)
#include <curl/curl.h>
#endif
#if __has_include(<openssl/ssl.h>)
#include <openssl/ssl.h>
#endif

#undef __linux__
#undef __linux
#undef linux
#define __APPLE__ 1

// What macOS's SDK has and glibc does not.
#define SO_NOSIGPIPE 0x1022
#define RENAME_EXCL 0x00000004
extern "C" int renamex_np(const char* from, const char* to, unsigned int flags);
extern "C" int renameatx_np(int fromfd, const char* from, int tofd, const char* to,
                            unsigned int flags);
extern "C" int getpeereid(int socket, uid_t* uid, gid_t* gid);

// Linux's own calls, which macOS's SDK does not declare.
#undef CPU_SET
#undef CPU_ZERO
#pragma GCC poison pipe2 accept4 dup3 renameat2 sched_getaffinity sched_setaffinity sched_getcpu
#pragma GCC poison CPU_SET CPU_ZERO epoll_create epoll_create1 epoll_ctl epoll_wait prctl unshare
#pragma GCC poison eventfd signalfd timerfd_create memfd_create inotify_init inotify_init1
#pragma GCC poison posix_fadvise fallocate get_nprocs
