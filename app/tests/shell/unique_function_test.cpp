/*
 * Exercises UniqueFunction as an owner and as a caller. A Tracked capture changes a counter in the
 * test when it is created and destroyed, which shows the moment a function releases what it holds.
 * Other checks compare addresses, pass and return move-only values, and tell empty functions from
 * callable ones.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shell/unique_function.hpp"

namespace shell {
namespace {

// Counts how many of its kind are alive, to see when a function lets go of its capture.
struct Tracked {
  explicit Tracked(int& alive) : alive(&alive) { ++alive; }
  // Takes over the count and leaves the source null, so a capture moved several times on its way
  // into the function still counts as one.
  Tracked(Tracked&& other) noexcept : alive(std::exchange(other.alive, nullptr)) {}
  Tracked(const Tracked&) = delete;
  ~Tracked() {
    if (alive) --*alive;
  }
  int* alive;
};

TEST(UniqueFunction, OwnsAMoveOnlyCaptureUntilDestroyedOrCleared) {
  int alive = 0;
  {
    UniqueFunction<int(int)> f = [t = Tracked(alive), n = std::make_unique<int>(40)](int add) {
      return *n + add;
    };
    EXPECT_EQ(alive, 1);
    ASSERT_TRUE(f);
    EXPECT_EQ(f(2), 42);

    UniqueFunction<int(int)> moved = std::move(f);
    EXPECT_FALSE(f);  // NOLINT(bugprone-use-after-move): a moved-from function is empty
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(moved(1), 41);

    // Assigning nullptr must destroy the capture at once, not when the variable goes out of scope.
    moved = nullptr;
    EXPECT_FALSE(moved);
    EXPECT_EQ(alive, 0);

    UniqueFunction<int(int)> again = [t = Tracked(alive)](int x) { return x; };
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);  // the last one let go when it went out of scope
}

TEST(UniqueFunction, PassesArgumentsThroughWithoutCopies) {
  std::string seen;
  const std::string* address = nullptr;
  UniqueFunction<void(const std::string&)> by_reference = [&](const std::string& text) {
    seen = text;
    address = &text;
  };
  const std::string text = "answer";
  by_reference(text);
  EXPECT_EQ(seen, "answer");
  // Equal text could come from a copy; the same address proves that the reference itself was
  // passed on.
  EXPECT_EQ(address, &text);

  UniqueFunction<int(std::unique_ptr<int>)> by_value = [](std::unique_ptr<int> p) {
    return p ? *p : -1;
  };
  EXPECT_EQ(by_value(std::make_unique<int>(7)), 7);

  UniqueFunction<std::unique_ptr<int>()> returning = [] { return std::make_unique<int>(3); };
  EXPECT_EQ(*returning(), 3);
}

int twice(int x) {
  return 2 * x;
}

TEST(UniqueFunction, IsEmptyOnlyWhenGivenNothingToCall) {
  // A null function pointer is still a typed value, so it has to be recognised as empty separately
  // from nullptr.
  int (*none)(int) = nullptr;
  EXPECT_FALSE(UniqueFunction<int(int)>());
  EXPECT_FALSE(UniqueFunction<int(int)>(nullptr));
  EXPECT_FALSE(UniqueFunction<int(int)>(none));
  UniqueFunction<int(int)> pointer = &twice;
  ASSERT_TRUE(pointer);
  EXPECT_EQ(pointer(4), 8);
}

}  // namespace
}  // namespace shell
