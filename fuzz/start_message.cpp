// What a later start sends the running instance over its socket, which any process of the
// user can write to: decoding is bounded and exact (a decoded message encodes to the same
// bytes), and every message a start can send decodes to itself.
#include "fuzz_check.hpp"
#include "plugins/instance_channel.hpp"

namespace {

// Arguments and working directory from the input's NUL-separated pieces, the way a start
// with any argument bytes would send them.
shell::StartMessage message_from_pieces(std::string_view input) {
  shell::StartMessage message;
  for (;;) {
    auto [piece, rest] = fuzz::split_at_nul(input);
    message.arguments.emplace_back(piece);
    if (piece.size() == input.size()) break;
    input = rest;
  }
  message.working_directory = std::move(message.arguments.back());
  message.arguments.pop_back();
  return message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::text_of(data, size);
  if (auto decoded = shell::decode_start(bytes))
    fuzz::check(shell::encode_start(*decoded) == bytes, "a decoded message encodes to its bytes");
  const auto message = message_from_pieces(bytes);
  auto again = shell::decode_start(shell::encode_start(message));
  if (!again) fuzz::fail("a sent message decodes", again.error());
  fuzz::check(*again == message, "a sent message decodes to itself");
  return 0;
}
