/*
 * Pins down how {n} tokens in a message template take the argument at index n, and that text
 * coming from an argument is left unread.
 */
#include "frontend/hud/retail_template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarrion::frontend {
namespace {

TEST(RetailTemplate, FillsTokensInOnePassOverTheTemplate) {
    struct Case {
        std::string text;
        std::vector<std::string> arguments;
        std::string filled;
    };
    // A token whose index has no argument stays as written: {10} with two arguments survives while
    // {1} beside it becomes b. The twenty nines exceed 64 bits and must neither wrap to a valid
    // index nor fail.
    const std::vector<Case> cases = {
        {"Target destroyed. {0} left.", {"3"}, "Target destroyed. 3 left."},
        {"{0} and {0}", {"x"}, "x and x"},
        {"{0}", {"{0}"}, "{0}"},
        {"{1}", {"a"}, "{1}"},
        {"{00}", {"a"}, "{00}"},
        {"{10}{1}", {"a", "b"}, "{10}b"},
        {"{0} {1} {", {"a", "b"}, "a b {"},
        {"{{0}}", {"a"}, "{a}"},
        {"plain", {}, "plain"},
        {"{0}", {}, "{0}"},
        {"{99999999999999999999}", {"a"}, "{99999999999999999999}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_retail_template(c.text, c.arguments), c.filled) << c.text;
}

TEST(RetailTemplate, InsertedArgumentsAreNeverFilledAgain) {
    // A player named like a token must not pull in another argument.
    const std::vector<std::string> arguments = {"{1}", "y"};
    // Replacing {0} and then {1} over the whole string would give yy here.
    EXPECT_EQ(format_retail_template("{0}{1}", arguments), "{1}y");
    EXPECT_EQ(fill_retail_template_once("{0}{1}", arguments), "{1}y");
    const std::vector<std::string> swapped = {"{1}", "{0}"};
    EXPECT_EQ(format_retail_template("{1} beat {0}", swapped), "{0} beat {1}");
}

}  // namespace
}  // namespace quarrion::frontend
