#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "text/json_reader.hpp"

namespace quorvel {
namespace {

TEST(JsonNumbers, TooSmallForADoubleReadsAsZeroWithItsSign) {
  struct Case {
    std::string_view text;
    double value;
  } cases[] = {
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"2.4e-324", 0.0},
      {"100000e-330", 0.0},
      {"0.0000000000000000000001e-310", 0.0},
      {"1e-99999999999999999999999", 0.0},
      {"4.9e-324", std::numeric_limits<double>::denorm_min()},
      {"1.5E+2", 150.0},
  };
  for (const auto& c : cases) {
    auto value = read_one_json_value(c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    ASSERT_TRUE(value->is_number_float()) << c.text;
    EXPECT_EQ(value->get<double>(), c.value) << c.text;
    EXPECT_EQ(std::signbit(value->get<double>()), std::signbit(c.value)) << c.text;
  }
  auto in_record = read_one_json_value(R"({"ok":true,"data":{"x":1e-400}})");
  ASSERT_TRUE(in_record.has_value());
  EXPECT_EQ((*in_record)["data"]["x"], 0.0);
}

TEST(JsonNumbers, TooLargeForADoubleIsAnError) {
  for (std::string_view text : {"1e400", "-1.8e308", "0.01e311", "1000e99999999999999999999"}) {
    JsonReader reader(text);
    auto value = reader.read_value();
    ASSERT_FALSE(value.has_value()) << text;
    EXPECT_EQ(value.error(), "number out of range at line 1 column " + std::to_string(text.size()))
        << text;
  }
}

// Service answers and the session file are read with the same nesting bound as the page's
// messages: what passes can be written out and copied without a deep recursion.
TEST(JsonDepth, NestingPastTheSharedBoundIsAnError) {
  const auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += i % 2 == 0 ? "[" : "{\"a\":";
    text += "1";
    for (int i = depth - 1; i >= 0; --i) text += i % 2 == 0 ? "]" : "}";
    return text;
  };
  struct Case {
    int depth;
    bool read;
  } cases[] = {{64, true}, {65, false}, {30'000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    auto text = nested(c.depth);
    EXPECT_EQ(read_one_json_value(text).has_value(), c.read);
    JsonReader reader(text);
    auto value = reader.read_value();
    if (!c.read) {
      ASSERT_FALSE(value);
      EXPECT_TRUE(value.error().starts_with("recursion limit exceeded at line 1")) << value.error();
    }
  }
}

}  // namespace
}  // namespace quorvel
