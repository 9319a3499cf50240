#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "shell/json_limits.hpp"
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
    // Needed beside the equality check, because -0.0 == 0.0 holds: "-1e-400" read as plain zero
    // would pass without it.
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
    // The column is 1-based and falls on the number's last character, so "1e400" reports column 5.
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

// Values cost memory whatever their text: an empty array is two bytes of text and about a
// hundred bytes built. The count is taken over the text in one pass before anything is
// built, and the refusal names where the value past the bound begins.
namespace values_bound {

std::string empty_arrays(std::size_t count) {  // count values in all, the outer array too
  std::string text = "[";
  for (std::size_t i = 1; i < count; ++i) text += i == 1 ? "[]" : ",[]";
  return text + "]";
}

TEST(JsonValues, MoreThanTheSharedBoundIsRefusedWhereTheValuePastItBegins) {
  constexpr std::size_t kMax = shell::kMaxJsonValues;
  const std::string members = [] {  // each member is a key and a value: two
    std::string text = "{";
    for (std::size_t i = 0; i < kMax / 2; ++i)
      text += (i == 0 ? "\"" : ",\"") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
  }();
  const std::string scalars = [] {  // numbers, literals and strings, one line each
    std::string text = "[\n";
    for (std::size_t i = 1; i < kMax; ++i)
      text += std::string(i == 1 ? "" : ",\n") + (i % 3 == 0   ? "-1.5e+3"
                                                  : i % 3 == 1 ? "null"
                                                               : "\"s\"");
    return text + "\n]";
  }();
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> error;
  };
  const std::string one_more = empty_arrays(kMax + 1);
  const Case cases[] = {
      {"empty arrays at the bound", empty_arrays(kMax), std::nullopt},
      {"one empty array more", one_more,
       "value limit exceeded at line 1 column " + std::to_string(one_more.rfind('['))},
      {"members at the bound (the object itself is one over)", members,
       "value limit exceeded at line 1 column " + std::to_string(members.rfind(':') + 1)},
      {"scalars of every kind at the bound", scalars, std::nullopt},
      {"one scalar more, on the next line", scalars.substr(0, scalars.size() - 2) + ",\ntrue\n]",
       "value limit exceeded at line " + std::to_string(kMax + 1) + " column 0"},
      {"brackets and commas inside a string are no values",
       "[\"" + std::string(3 * kMax, '[') + std::string(3 * kMax, ',') + "\"]", std::nullopt},
      {"escaped quotes keep the string open", "[\"\\\"" + empty_arrays(kMax + 1) + "\"]",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    JsonReader reader(c.text);
    auto value = reader.read_value();
    if (!c.error) {
      EXPECT_TRUE(value.has_value()) << value.error();
      EXPECT_TRUE(read_one_json_value(c.text).has_value());
    } else {
      ASSERT_FALSE(value.has_value());
      EXPECT_EQ(value.error(), *c.error);
      EXPECT_FALSE(read_one_json_value(c.text).has_value());
    }
  }
}

// The answer that took the program's peak memory to 908 MB: 16 MB of empty arrays in the
// service's envelope. Refused at the 100,001st value, wherever the text goes on.
TEST(JsonValues, ASixteenMegabyteAnswerOfEmptyArraysIsRefused) {
  std::string text = R"({"ok":true,"data":)" + empty_arrays(16'000'000 / 3) + "}";
  JsonReader reader(text);
  auto value = reader.read_value();
  ASSERT_FALSE(value.has_value());
  EXPECT_TRUE(value.error().starts_with("value limit exceeded at line 1 column ")) << value.error();
}

// A reader that reads an object member by member (the session file) checks the rest of the
// text at its first value, and only then.
TEST(JsonValues, AReaderOfMembersChecksAtItsFirstValue) {
  std::string text = R"({"token":"t","email":)" + empty_arrays(shell::kMaxJsonValues + 1) + "}";
  JsonReader reader(text);
  std::vector<std::string> read;
  auto members = reader.read_members([](const std::string&) -> JsonReader::Step { return {}; },
                                     [&](const std::string& key) -> JsonReader::Step {
                                       auto value = reader.read_value();
                                       if (!value) return std::unexpected(value.error());
                                       read.push_back(key);
                                       return {};
                                     });
  ASSERT_FALSE(members.has_value());
  EXPECT_TRUE(members.error().starts_with("value limit exceeded")) << members.error();
  EXPECT_TRUE(read.empty());
}

}  // namespace values_bound

}  // namespace
}  // namespace quorvel
