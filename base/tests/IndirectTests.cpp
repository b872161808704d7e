#include "base/Indirect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies must not share the value: records holding these are copied into
// stores and edited there while the source stays as it was.
TEST(Indirect, CopiesAreDeepAndCompareByValue) {
    base::Indirect<std::vector<std::string>> a(std::vector<std::string>{"x"});
    base::Indirect<std::vector<std::string>> b = a;
    EXPECT_EQ(a, b);
    b->push_back("y");
    EXPECT_EQ(a->size(), 1u);
    EXPECT_FALSE(a == b);
    a = b;
    b->clear();
    EXPECT_EQ(a->size(), 2u);
    const std::vector<std::string>& read = a;  // reads like the value
    EXPECT_EQ(read[1], "y");
}

TEST(OptionalIndirect, BehavesAsAnOptional) {
    base::OptionalIndirect<std::string> none;
    EXPECT_FALSE(none);
    EXPECT_TRUE(none == std::nullopt);
    EXPECT_EQ(none, base::OptionalIndirect<std::string>(std::optional<std::string>()));

    base::OptionalIndirect<std::string> some = std::string("text");
    base::OptionalIndirect<std::string> copy = some;
    ASSERT_TRUE(copy.has_value());
    *copy += "!";
    EXPECT_EQ(*some, "text");
    EXPECT_FALSE(some == copy);
    EXPECT_FALSE(some == none);
    EXPECT_EQ(some.toOptional(), std::optional<std::string>("text"));

    copy = std::nullopt;
    EXPECT_EQ(copy, none);
    copy.emplace("again");
    EXPECT_EQ(copy->size(), 5u);
    copy.reset();
    EXPECT_FALSE(copy.has_value());
}

}  // namespace
