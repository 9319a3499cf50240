/*
 * Feeds JSON text to the two decoders of a page message and checks that each returns the matching
 * payload alternative, or kMalformedMessage for text it has to refuse.
 */
#include <gtest/gtest.h>

#include "shell/bridge_message.hpp"

namespace shell {
namespace {

TEST(BridgeMessage, ArgumentsAreTheJsonTextThePageSent) {
  auto payload = decode_args_text(R"({"args":{"b":1,"a":[true,null]}})");
  ASSERT_TRUE(payload.has_value());
  // Member order is kept: commands answer records in the order their producer chose.
  EXPECT_EQ(std::get<Json>(*payload).dump(), R"({"args":{"b":1,"a":[true,null]}})");
  using namespace std::string_view_literals;
  // The sv suffix keeps the full length of each literal. The last input therefore reaches the
  // decoder with its NUL byte and the text behind it, where a plain char pointer would stop at the
  // NUL and pass as a valid {}.
  for (std::string_view bad :
       {""sv, "{"sv, "{\"a\":1} x"sv, "undefined"sv, "[1,]"sv, "\"\xFF\""sv, "{}\0{\"x\":1}"sv}) {
    auto rejected = decode_args_text(bad);
    ASSERT_FALSE(rejected.has_value()) << bad;
    EXPECT_EQ(rejected.error(), kMalformedMessage) << bad;
  }
}

TEST(BridgeMessage, BytesAreValuesFromZeroTo255) {
  auto payload = decode_byte_values("[0,1,127,128,255]");
  ASSERT_TRUE(payload.has_value());
  EXPECT_EQ(std::get<Bytes>(*payload), (Bytes{0, 1, 127, 128, 255}));
  EXPECT_EQ(std::get<Bytes>(*decode_byte_values("[]")), Bytes{});
}

TEST(BridgeMessage, AnythingButAnArrayOfByteValuesIsMalformed) {
  // 4294967301 and 18446744073709551617 (not JSON's range) would be 5 and 1 cut to 32 bits.
  using namespace std::string_view_literals;
  // [1.0] is refused although its value is whole, because a byte has to be written as an integer.
  for (std::string_view bad :
       {"[256]"sv, "[4294967301]"sv, "[4294967552]"sv, "[18446744073709551617]"sv, "[-1]"sv,
        "[1.0]"sv, "[\"1\"]"sv, "[null]"sv, "[[1]]"sv, "{\"0\":1}"sv, "1"sv, "[1,"sv, ""sv,
        "[1]\0[300]"sv}) {
    auto rejected = decode_byte_values(bad);
    ASSERT_FALSE(rejected.has_value()) << bad;
    EXPECT_EQ(rejected.error(), kMalformedMessage) << bad;
  }
}

}  // namespace
}  // namespace shell
