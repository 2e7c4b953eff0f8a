#include "frontend/hud/retail_template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarrion::frontend {
namespace {

struct TemplateCase {
    std::string text;
    std::vector<std::string> arguments;
    std::string indexed;   // format_retail_template
    std::string one_pass;  // fill_retail_template_once
};

TEST(RetailTemplate, FillsTokensInIndexOrderOrInOnePass) {
    const std::vector<TemplateCase> cases = {
        {"Target destroyed. {0} left.",
         {"3"},
         "Target destroyed. 3 left.",
         "Target destroyed. 3 left."},
        {"{0} and {0}", {"x"}, "x and x", "x and x"},
        {"{0}{1}", {"{1}", "y"}, "yy", "{1}y"},
        {"{0}", {"{0}"}, "{0}", "{0}"},
        {"{1}", {"a"}, "{1}", "{1}"},
        {"{00}", {"a"}, "{00}", "{00}"},
        {"{10}{1}", {"a", "b"}, "{10}b", "{10}b"},
        {"{0} {1} {", {"a", "b"}, "a b {", "a b {"},
        {"plain", {}, "plain", "plain"},
        {"{99999999999999999999}", {"a"}, "{99999999999999999999}", "{99999999999999999999}"},
    };
    for (const TemplateCase& c : cases) {
        EXPECT_EQ(format_retail_template(c.text, c.arguments), c.indexed) << c.text;
        EXPECT_EQ(fill_retail_template_once(c.text, c.arguments), c.one_pass) << c.text;
    }
}

}  // namespace
}  // namespace quarrion::frontend
