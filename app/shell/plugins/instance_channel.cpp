/*
 * Turns a start message into bytes and back, and asks the system which user is at the other end of
 * a socket. The encoding is the magic, an argument count, each argument, then the working
 * directory, with every text preceded by its length. Decoding reads the same order through Reader,
 * which checks the remaining size before each read, and the first failure ends it with an error
 * text.
 */
#include "plugins/instance_channel.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "posix/os_error.hpp"

namespace shell {

using posix::os_error;

namespace {

constexpr std::string_view kMagic = "QVS1";
constexpr std::uint32_t kMaxArguments = 65536;

void put_u32(std::string& out, std::uint32_t value) {
  // Lowest byte first whatever the machine's byte order: 258 becomes 02 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
}

void put_text(std::string& out, std::string_view text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

// Reads from the front of a view it does not own, so the bytes must outlive it; text() returns
// copies.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}
  std::expected<std::uint32_t, std::string> u32() {
    if (rest_.size() < 4) return std::unexpected("truncated start message");
    std::uint32_t value = 0;
    // Going through unsigned char stops a byte such as 0x80 from being sign-extended and setting
    // all the higher bits.
    for (int i = 0; i < 4; ++i)
      value |= static_cast<std::uint32_t>(static_cast<unsigned char>(rest_[i])) << (8 * i);
    rest_.remove_prefix(4);
    return value;
  }
  std::expected<std::string, std::string> text() {
    auto size = u32();
    if (!size) return std::unexpected(size.error());
    if (rest_.size() < *size) return std::unexpected("truncated start message");
    std::string value(rest_.substr(0, *size));
    rest_.remove_prefix(*size);
    return value;
  }
  bool consume(std::string_view prefix) {
    if (!rest_.starts_with(prefix)) return false;
    rest_.remove_prefix(prefix.size());
    return true;
  }
  bool done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

}  // namespace

std::string encode_start(const StartMessage& message) {
  // One argument "a" with directory "/" takes 18 bytes: 4 of magic, 4 of count, and 5 for each
  // text.
  std::string out(kMagic);
  put_u32(out, static_cast<std::uint32_t>(message.arguments.size()));
  for (const auto& argument : message.arguments) put_text(out, argument);
  put_text(out, message.working_directory);
  return out;
}

std::expected<StartMessage, std::string> decode_start(std::string_view bytes) {
  if (bytes.size() > kMaxStartMessage) return std::unexpected("start message too large");
  Reader reader(bytes);
  if (!reader.consume(kMagic)) return std::unexpected("not a start message");
  auto count = reader.u32();
  if (!count) return std::unexpected(count.error());
  // The count comes from the sender, so it is bounded before the loop; a count larger than the
  // texts present ends in the truncation error.
  if (*count > kMaxArguments) return std::unexpected("too many arguments");
  StartMessage message;
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto argument = reader.text();
    if (!argument) return std::unexpected(argument.error());
    message.arguments.push_back(std::move(*argument));
  }
  auto cwd = reader.text();
  if (!cwd) return std::unexpected(cwd.error());
  message.working_directory = std::move(*cwd);
  // Leftover bytes mean the two sides disagree on the layout, so the whole message is refused.
  if (!reader.done()) return std::unexpected("trailing bytes after start message");
  return message;
}

std::expected<uid_t, std::string> peer_uid(int socket_fd) {
#if defined(__linux__)
  // Linux reports the peer's credentials through a socket option; the other branch uses getpeereid
  // for the same answer.
  struct ucred credentials {};
  socklen_t size = sizeof credentials;
  if (::getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
    return std::unexpected(os_error("peer credentials", errno));
  return credentials.uid;
#else
  uid_t uid = 0;
  gid_t gid = 0;
  if (::getpeereid(socket_fd, &uid, &gid) != 0)
    return std::unexpected(os_error("peer credentials", errno));
  return uid;
#endif
}

}  // namespace shell
