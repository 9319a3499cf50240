// The page's messages as the bridge decodes them, made by a real JavaScript engine.
#include "bridge.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "gobject_ptr.hpp"

namespace quorvel {
namespace {

using shell::gtk::GObjectPtr;

TEST(BridgeMessage, BytePayloadsHoldOnlyValuesFrom0To255) {
  auto context = GObjectPtr<JSCContext>::adopt(jsc_context_new());
  struct Case {
    const char* bytes;  // JavaScript source of the "bytes" member
    std::optional<shell::Bytes> decoded;
  };
  const Case cases[] = {
      {"[]", shell::Bytes{}},
      {"[0, 5, 255]", shell::Bytes{0, 5, 255}},
      {"[256]", std::nullopt},
      // 2^32 + 5 and 2^33: the low bits alone would pass for 5 and 0.
      {"[4294967301]", std::nullopt},
      {"[8589934592]", std::nullopt},
      {"[-1]", std::nullopt},
      {"[1.5]", std::nullopt},
      {"['7']", std::nullopt},
      {"[null]", std::nullopt},
      {"7", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string source = std::string("({cmd: 'save', bytes: ") + c.bytes + "})";
    auto message = GObjectPtr<JSCValue>::adopt(
        jsc_context_evaluate(context.get(), source.c_str(), static_cast<gssize>(source.size())));
    auto call = shell::gtk::decode_message(message.get());
    if (!c.decoded) {
      ASSERT_FALSE(call.has_value());
      EXPECT_EQ(call.error(), "malformed bridge message");
      continue;
    }
    ASSERT_TRUE(call.has_value()) << call.error();
    EXPECT_EQ(call->command, "save");
    EXPECT_EQ(std::get<shell::Bytes>(call->payload), *c.decoded);
  }
}

}  // namespace
}  // namespace quorvel
