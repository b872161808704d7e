/*
 * Throws errors and catches them through a base class, to check that description() reaches the
 * derived override while what() keeps the text built at construction.
 */
#include "base/LocalizedError.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An error whose text for the user is looked up when it is shown.
class LookedUpError : public base::LocalizedError {
public:
    explicit LookedUpError(const std::string* language)
        : base::LocalizedError("made in " + *language), language_(language) {}
    std::string description() const override { return "shown in " + *language_; }

private:
    // Not owned: the string must outlive the error, since description() reads it again on each
    // call.
    const std::string* language_;
};

TEST(LocalizedError, DescriptionReachesTheCatcherOfTheBase) {
    std::string language = "ja";
    try {
        throw LookedUpError(&language);
    } catch (const base::LocalizedError& e) {
        // Changed after the throw, so a description stored at construction would still give "shown
        // in ja".
        language = "en";
        EXPECT_EQ(e.description(), "shown in en");
        EXPECT_STREQ(e.what(), "made in ja");
    }
    try {
        throw base::LocalizedError("plain text");
    } catch (const std::exception& e) {
        const auto* localized = dynamic_cast<const base::LocalizedError*>(&e);
        ASSERT_NE(localized, nullptr);
        EXPECT_EQ(localized->description(), "plain text");
    }
}

}  // namespace
