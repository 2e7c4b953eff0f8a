/*
 * Checks how style sheets are read and how their rules are matched to elements. Most tests load a
 * sheet and a body through MarkupFixture, which also runs a frame, and then read the computed
 * style of an element found by its id. The sheet tests call StyleSheet::parse directly where only
 * the error text and the rule count matter. Two tests also measure time, because a matcher that
 * gives right answers too slowly would otherwise pass. Changes made after loading, such as pointer
 * moves or set_property, are read back after another frame().
 */
#include "ui/markup/markup_style.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/ui/markup/markup_test_support.h"
#include "ui/markup/markup_limits.h"

namespace quarrion::ui {
namespace {

// A missing element gives 1, 2, 3, 4, a colour that no sheet here sets, so the comparison fails
// with a visible value instead of a null access.
MarkupColour colour_of(Document* doc, std::string_view id) {
    Element* e = doc->get_element_by_id(id);
    return e != nullptr ? e->style.paint.colour : MarkupColour{1, 2, 3, 4};
}

TEST(MarkupCascade, SpecificityThenOrderDecides) {
    struct Case {
        std::string sheet;
        MarkupColour expected;  // of the element #a.b.c
    };
    const MarkupColour red{255, 0, 0, 255};
    const MarkupColour green{0, 255, 0, 255};
    // Specificity is compared as ids, then classes, then element names, and order in the sheet
    // only breaks ties. So #a at 1,0,0 beats .b.c at 0,2,0 wherever it stands, and body > div at
    // 0,0,2 beats a later div at 0,0,1. A selector that does not match, like p div here, takes no
    // part however specific it is. In rgba the alpha runs from 0 to 1, so 1 becomes 255.
    const Case cases[] = {
        {"#a { color: #f00; } .b.c { color: #0f0; } div { color: #00f; }", red},
        {".b.c { color: #0f0; } #a { color: #f00; }", red},
        {"div { color: #f00; } .b.c { color: #0f0; }", green},
        {".b.c { color: #0f0; } div { color: #f00; }", green},
        {".b { color: #f00; } .c { color: #0f0; }", green},  // equal: the later wins
        {".c { color: #0f0; } .b { color: #f00; }", red},
        {"body > div { color: #f00; } div { color: #0f0; }", red},
        {"p div { color: #f00; } div { color: #0f0; }", green},        // no p above
        {"body div.b { color: #f00; } .b.c { color: #0f0; }", green},  // 0,1,2 < 0,2,0
        {"body div.b.c { color: #f00; } .b.c { color: #0f0; }", red},
        {"#a { color: rgba(255, 0, 0, 1); }", red},
    };
    for (const Case& c : cases) {
        // A fresh context for each row keeps one row's sheet from reaching the next.
        testing::MarkupFixture f;
        Document* doc = f.load(c.sheet, "<div id=\"a\" class=\"b c\">x</div>");
        ASSERT_NE(doc, nullptr) << f.context->last_error();
        EXPECT_EQ(colour_of(doc, "a"), c.expected) << c.sheet;
    }
}

TEST(MarkupCascade, StatesFollowThePointerAndAttributes) {
    testing::MarkupFixture f;
    Document* doc = f.load(
        "button { display: block; width: 100px; height: 20px; color: #fff; }"
        "button:hover { color: #f00; } button[disabled] { color: #888; }"
        "button:focus { background-color: #00f; }",
        "<button id=\"one\">1</button><button id=\"two\" disabled>2</button>");
    ASSERT_NE(doc, nullptr) << f.context->last_error();
    const MarkupColour white{255, 255, 255, 255};
    const MarkupColour red{255, 0, 0, 255};
    EXPECT_EQ(colour_of(doc, "one"), white);
    // A short hex colour doubles each digit: #888 is 0x88 three times, which is 136.
    EXPECT_EQ(colour_of(doc, "two"), (MarkupColour{136, 136, 136, 255}));
    // The buttons are 20px high blocks, so this point lies in the first one. The frame comes
    // before the colour is read so that the new hover state has been styled.
    f.move(10, 10);
    f.frame();
    EXPECT_EQ(colour_of(doc, "one"), red);
    EXPECT_EQ(f.context->hover_element(), doc->get_element_by_id("one"));
    f.move(10, 100);  // below both
    f.frame();
    EXPECT_EQ(colour_of(doc, "one"), white);
    // The click leaves the pointer on the button, so hover applies again as well. Focus is
    // therefore checked through the background, which the hover rule does not set.
    f.click_at(10, 10);
    f.frame();
    EXPECT_EQ(doc->get_element_by_id("one")->style.paint.background,
              (MarkupColour{0, 0, 255, 255}));
}

// 50 nested divs, the innermost holding #z.
std::string nested_divs(std::size_t depth) {
    std::string body;
    // Opens depth - 1 divs, since #z is itself the last level. Writing i + 1 < depth instead of i
    // < depth - 1 keeps a depth of 0 from wrapping round. The fourth div below body gets class k,
    // a landmark that the selectors can hit or miss by one level.
    for (std::size_t i = 0; i + 1 < depth; ++i)
        body += i == 3 ? "<div class=\"k\">" : "<div>";
    body += "<div id=\"z\">x</div>";
    for (std::size_t i = 0; i + 1 < depth; ++i)
        body += "</div>";
    return body;
}

// The separator goes only between copies, so a combinator such as " > " never starts or ends the
// selector.
std::string repeated(std::string_view part, std::size_t count, std::string_view between) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += between;
        out += part;
    }
    return out;
}

TEST(MarkupCascade, DescendantPartsMatchOnceAnAncestor) {
    // The background, which is not inherited: only a match on #z sets it.
    const MarkupColour red{255, 0, 0, 255};
    const MarkupColour none{};
    struct Case {
        std::string selector;
        MarkupColour expected;  // #z's background
    };
    // For the first row #z takes the last div, which leaves 12 more to place among its 49 div
    // ancestors: about 92 billion ways to try before concluding that there is no p. The child
    // chains need the opposite care: 32 divs joined by > fit levels 19 to 50, while 31 of them end
    // at level 20, whose parent is a div and not body.
    const Case cases[] = {
        // 14 parts that fail only at the last one tried: retrying every
        // ancestor for every part would take longer than the age of the sheet.
        {"p " + repeated("div", 13, " "), none},
        {"span " + repeated("div", 13, " "), none},
        {repeated("div", 14, " "), red},
        {"body " + repeated("div", 13, " ") + " #z", red},
        {repeated("div", 32, " > "), red},               // every level a child
        {"body > " + repeated("div", 31, " > "), none},  // body is 19 levels further up
        {"body > div > div > div > .k " + repeated("div", 12, " "), red},
        {"body > div > div > .k " + repeated("div", 12, " "), none},  // .k is the fourth
        {"body div > .k > div div", red},
        {".k > .k div", none},
    };
    for (const Case& c : cases) {
        testing::MarkupFixture f;
        const auto started = std::chrono::steady_clock::now();
        Document* doc = f.load(c.selector + " { background-color: #f00; }", nested_divs(50));
        ASSERT_NE(doc, nullptr) << f.context->last_error();
        EXPECT_EQ(doc->get_element_by_id("z")->style.paint.background, c.expected) << c.selector;
        // The bound is loose on purpose; it only has to tell a matcher with limited retries from
        // one whose work explodes.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5))
            << c.selector;
    }
}

TEST(MarkupCascade, ACascadePastItsWorkBoundRefusesTheDocument) {
    // About 62,000 rules in a sheet of 1 MB against 19,990 divs: each div
    // has every rule as a candidate.
    std::string sheet;
    // A rule is 15 bytes, so asking for 16 spare bytes keeps the sheet under the file limit. It
    // must be refused for its matching work and not for its size.
    while (sheet.size() + 16 < markup_limits::max_file_bytes)
        sheet += "div{opacity:1}\n";
    // With rml, head, link and body this makes 19,994 elements, just under the limit of 20,000, so
    // the document gets as far as the cascade.
    const std::string divs = repeated("<div/>", 19'990, "");
    testing::MarkupFixture f;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(f.load(sheet, divs), nullptr);
    // Reading the sheet takes most of this; matching it in full, a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_NE(f.context->last_error().find("test.rml: its style sheets take too long to match"),
              std::string::npos)
        << f.context->last_error();
    EXPECT_TRUE(f.render.draws().empty());

    // A sheet that styles a small document: content that makes the cascade
    // too slow later hides the document for good.
    Document* doc = f.load(sheet.substr(0, 4'000 * 15), "<div id=\"content\"/>");
    ASSERT_NE(doc, nullptr) << f.context->last_error();
    EXPECT_FALSE(doc->cascade_refused);
    // The fragment is within the parser's limits and is accepted; the refusal comes with the next
    // frame, when the new elements are styled.
    ASSERT_TRUE(doc->get_element_by_id("content")->set_inner_rml(divs));
    f.frame();
    EXPECT_TRUE(doc->cascade_refused);
    EXPECT_FALSE(doc->shown());
    EXPECT_NE(f.context->last_error().find("cannot style markup document"), std::string::npos)
        << f.context->last_error();
    // Asking to show the document again must not undo the refusal.
    doc->show();
    f.frame();
    EXPECT_FALSE(doc->shown());
    EXPECT_TRUE(f.render.draws().empty());
}

TEST(MarkupSheet, RefusesUnknownPartsNamingFileAndLine) {
    struct Case {
        std::string sheet;
        std::string expected;
    };
    const Case cases[] = {
        {"div {\n  colour: red;\n}", "line 2: unknown property colour"},
        {"\n\ntable { color: red; }", "line 3: unknown element table"},
        {"div:first-child { color: red; }", "unknown pseudo-class"},
        {"div[title] { color: red; }", "unsupported attribute selector"},
        {"div { width: 10vw; }", "cannot take the value 10vw"},
        {"div { padding: -1px; }", "cannot take the value"},
        {"div { color: red; }", "cannot take the value red"},
        {"div { color: #fff", "not closed"},
        {"@media screen { }", "line 1"},
        {"div { width 4px; }", "no colon"},
        {"div { width: 2000000px; }", "cannot take the value"},  // past the number bound
        {"div { z-index: 2000000000; }", "cannot take the value"},
    };
    for (const Case& c : cases) {
        StyleSheet sheet;
        std::string error;
        EXPECT_FALSE(sheet.parse(c.sheet, "/ui/a.rcss", 1, error)) << c.sheet;
        EXPECT_NE(error.find("/ui/a.rcss"), std::string::npos) << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.sheet << ": " << error;
        // One bad part refuses the whole sheet, so no rule may be left behind.
        EXPECT_EQ(sheet.rule_count(), 0U);
    }
    StyleSheet sheet;
    std::string error;
    // A comma list counts one rule for each selector, hence two rules from this single block.
    EXPECT_TRUE(
        sheet.parse("/* c */ h1, .a > span#b.c:hover { margin: 1dp 2px; border: 1px #fff; }",
                    "a.rcss", 1, error))
        << error;
    EXPECT_EQ(sheet.rule_count(), 2U);
}

TEST(MarkupSheet, ALoadNamesTheSheetAndLeavesNothing) {
    testing::MarkupFixture f;
    // The line is counted within the sheet, not within the document that links it.
    EXPECT_EQ(f.load("div { color: #fff; }\nspan { bogus: 1; }", "<div/>"), nullptr);
    EXPECT_NE(f.context->last_error().find("test.rcss: line 2"), std::string::npos)
        << f.context->last_error();
    EXPECT_TRUE(f.render.draws().empty());
    EXPECT_FALSE(f.system.lines.empty());
    // A sheet must lie beside its document.
    const auto path = f.dir.write(
        "ui/other.rml", "<rml><head>\n<link href=\"../secret.rcss\"/></head><body/></rml>");
    // Here the error carries the line of the link in the document, and the href as it was written.
    EXPECT_EQ(f.context->load_document(path), nullptr);
    EXPECT_NE(f.context->last_error().find("line 2: style sheet ../secret.rcss"), std::string::npos)
        << f.context->last_error();
}

TEST(MarkupSheet, UnknownPropertiesSetFromCodeAreIgnoredWithOneLine) {
    testing::MarkupFixture f;
    Document* doc = f.load("", "<div id=\"a\"/>");
    ASSERT_NE(doc, nullptr);
    Element* a = doc->get_element_by_id("a");
    f.system.lines.clear();
    EXPECT_FALSE(a->set_property("colour", "#fff"));
    EXPECT_FALSE(a->set_property("width", "wide"));
    EXPECT_TRUE(a->set_property("width", "12.5px"));
    // One line for the unknown name and one for the bad value; the accepted width adds none.
    EXPECT_EQ(f.system.lines.size(), 2U);
    // Layout runs in the frame, so the box shows the new width only after it.
    f.frame();
    EXPECT_FLOAT_EQ(a->box.content.width, 12.5F);
}

}  // namespace
}  // namespace quarrion::ui
