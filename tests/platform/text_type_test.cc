#include <gtest/gtest.h>

#include <string_view>

#include "platform/text.h"

namespace platform {
namespace {

TEST(TextTypeTest, EmptyViewsWithoutStorage) {
  // A default string_view has no storage at all; copying from it must not
  // touch its pointer (the sanitizer build reports such a copy).
  Text255 text{std::string_view()};
  EXPECT_TRUE(text.empty());
  text += "AB";
  text += std::string_view();
  EXPECT_EQ(text.str(), "AB");
}

TEST(TextTypeTest, CutsAtItsMaximum) {
  Text<3> text("ABCDE");
  EXPECT_EQ(text.str(), "ABC");
  text += "X";
  EXPECT_EQ(text.str(), "ABC");
}

}  // namespace
}  // namespace platform
