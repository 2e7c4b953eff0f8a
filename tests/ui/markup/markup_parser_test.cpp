/*
 * Feeds small rml texts to the markup parser and checks either the tree that comes back or the
 * wording of the refusal. Whole documents go through parse_markup_document, where an error must
 * come with an empty node list. Fragments go through set_inner_rml on an element of a loaded
 * document, which drops unknown elements but turns down the whole fragment when it breaks a limit
 * or is left unclosed. The helpers at the top build bodies of an exact depth or element count, so
 * that each limit is tried at its last accepted value and one past it.
 */
#include "ui/markup/markup_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/markup/markup_test_support.h"
#include "ui/markup/markup_limits.h"

namespace quarrion::ui {
namespace {

// The fixed title is read back by the last check of the first test.
std::string document(std::string_view body) {
    return "<rml>\n<head><title>T</title></head>\n<body>" + std::string(body) + "</body></rml>";
}

// Gives a chain of divs with an empty innermost one, so the depth grows by exactly `levels` and so
// does the element count.
std::string nested(std::size_t levels) {
    std::string body;
    for (std::size_t i = 0; i < levels; ++i)
        body += "<div>";
    for (std::size_t i = 0; i < levels; ++i)
        body += "</div>";
    return body;
}

// Self-closed spans add one element each but only a single level, which lets the element limit be
// reached without touching the depth limit.
std::string siblings(std::size_t count) {
    std::string body;
    for (std::size_t i = 0; i < count; ++i)
        body += "<span/>";
    return body;
}

TEST(MarkupParser, ReadsAttributesEntitiesAndText) {
    struct Case {
        std::string body;
        std::string attribute;  // checked on the first element
        std::string text;       // the first text found, decoded
    };
    // The literals with \xFF and \xBD are split before the b, because a hex escape would otherwise
    // take the b as a further digit. Character references that name no valid character, zero or a
    // number far too large, become U+FFFD instead of an error.
    const Case cases[] = {
        {"<button disabled>x</button>", "disabled", "x"},
        {"<select><option value=\"1\" selected>a</option></select>", "", "a"},
        {"<p>&#60;&amp;</p>", "", "<&"},
        {"<p>&lt;&gt;&quot;</p>", "", "<>\""},
        {"<p>a\xFF"
         "b</p>",
         "",
         "a\xEF\xBF\xBD"
         "b"},                                                // an invalid byte becomes U+FFFD
        {"<p>\xC0\xAF</p>", "", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // an overlong form too
        {"<p>&#0;&#99999999999;</p>", "", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"<!-- <div> --><p title='q &amp; a'>c</p>", "title", "c"},
        {"<img src=\"a.png\"/><p>d</p>", "src", "d"},
    };
    for (const Case& c : cases) {
        const ParsedMarkup parsed = parse_markup_document(document(c.body), "doc.rml");
        ASSERT_TRUE(parsed.error.empty()) << c.body << ": " << parsed.error;
        ASSERT_FALSE(parsed.nodes.empty()) << c.body;
        const Element& first = *parsed.nodes.front();
        // An empty name means the row makes no claim about attributes.
        if (!c.attribute.empty()) {
            EXPECT_TRUE(first.has_attribute(c.attribute)) << c.body;
        }
        // Depth-first to the first text node.
        const Element* e = &first;
        // Goes down through first children until it meets a text node or an element with no
        // children.
        while (!e->is_text() && !e->children.empty())
            e = e->children.front().get();
        // The img row ends on a childless img, so its text is taken from the last top-level node:
        // <p>d</p> gives d.
        if (!e->is_text()) e = parsed.nodes.back()->children.front().get();
        EXPECT_EQ(e->text, c.text) << c.body;
    }
    const ParsedMarkup option = parse_markup_document(
        document("<select><option value=\"1\">a</option><option value=\"2\" selected>b</option>"
                 "</select>"),
        "doc.rml");
    ASSERT_TRUE(option.error.empty());
    // The selected option is deliberately the second one, so a select that simply reported its
    // first option would give 1 and fail.
    EXPECT_TRUE(option.nodes.front()->children[1]->has_attribute("selected"));
    EXPECT_EQ(option.nodes.front()->value(), "2");
    EXPECT_EQ(option.title, "T");
}

TEST(MarkupParser, RefusesNamingFileAndLine) {
    using markup_limits::max_depth;
    using markup_limits::max_elements;
    struct Case {
        std::string text;
        std::string expected;  // in the error; empty: accepted
    };
    const Case cases[] = {
        {"<rml>\n<body>\n<div>\n</body></rml>", "line 3"},  // unclosed div
        {"<rml><body>\n<table></table></body></rml>", "line 2: unknown element table"},
        {"<rml><body><p>&nbsp;</p></body></rml>", "unknown entity"},
        {"<rml><body><p a=b></p></body></rml>", "no quoted value"},
        {"<rml><body><p hidden></p></body></rml>", "attribute hidden has no value"},
        {"<rml><body><p></div></body></rml>", "closes p"},
        {"<rml><body><option/></body></rml>", "out of place"},
        {"<rml><body></body></rml><div/>", "outside the rml"},
        {"<rml><head><link/></head><body/></rml>", "no href"},
        // rml and body are the first two levels.
        {"<rml><body>" + nested(max_depth - 2) + "</body></rml>", ""},
        {"<rml><body>" + nested(max_depth - 1) + "</body></rml>", "deeper than 64"},
        {"<rml><body>" + siblings(max_elements - 2) + "</body></rml>", ""},
        {"<rml><body>" + siblings(max_elements - 1) + "</body></rml>", "more than 20000"},
        {"<rml><body>" + std::string(markup_limits::max_file_bytes, ' ') + "</body></rml>",
         "larger than"},
    };
    for (const Case& c : cases) {
        const ParsedMarkup parsed = parse_markup_document(c.text, "/ui/doc.rml");
        // Some rows are as long as the file limit, so a failure message shows only the start of
        // the text.
        const std::string shown = c.text.substr(0, 60);
        if (c.expected.empty()) {
            EXPECT_TRUE(parsed.error.empty()) << shown << ": " << parsed.error;
            continue;
        }
        EXPECT_NE(parsed.error.find("/ui/doc.rml"), std::string::npos) << parsed.error;
        EXPECT_NE(parsed.error.find(c.expected), std::string::npos)
            << shown << ": " << parsed.error;
        // A refused document must not hand back the part that was read before the error.
        EXPECT_TRUE(parsed.nodes.empty()) << shown;
    }
}

TEST(MarkupParser, FragmentsLeaveOutUnknownPartsAndRefuseWholeOnLimits) {
    testing::MarkupFixture f;
    Document* doc = f.load("", "<div id=\"host\"><p>old</p></div>");
    ASSERT_NE(doc, nullptr) << f.context->last_error();
    Element* host = doc->get_element_by_id("host");
    ASSERT_NE(host, nullptr);

    // Loading may have logged lines of its own; the count below is only about the fragment.
    f.system.lines.clear();
    EXPECT_TRUE(host->set_inner_rml("<p>a</p><marquee><p>x</p></marquee><span>b</span>"));
    // The unknown marquee goes together with the p inside it, and costs one log line, not one for
    // each element lost.
    EXPECT_EQ(host->get_inner_rml(), "<p>a</p><span>b</span>");
    EXPECT_EQ(f.system.lines.size(), 1U);

    // The builders' own markup comes back as written.
    const std::string markup =
        "<button action=\"next\" class=\"\" disabled>NEXT</button><img src=\"inventory:hero\"/>"
        "<select action=\"x\"><option value=\"0\" selected>A &amp; B</option></select>";
    EXPECT_TRUE(host->set_inner_rml(markup));
    EXPECT_EQ(host->get_inner_rml(), markup);

    // Past the limits nothing of the fragment is kept: depth counts from the
    // host (rml, body, host), the element budget from the whole document.
    ASSERT_TRUE(host->set_inner_rml(""));
    // Taken after the host has been emptied, so the old paragraph does not count against the room
    // that is left.
    const std::size_t room = markup_limits::max_elements - doc->element_count;
    // The host sits on level 3, so 61 nested divs reach level 64 and 62 go past it. Accepted and
    // refused rows alternate at first, which means a refused fragment meets a host that still has
    // children.
    const struct {
        std::string fragment;
        bool accepted;
    } limits[] = {
        {nested(markup_limits::max_depth - 3), true},
        {nested(markup_limits::max_depth - 2), false},
        {siblings(room), true},
        {siblings(room + 1), false},
        {"<p>unclosed", false},
    };
    for (const auto& c : limits) {
        EXPECT_EQ(host->set_inner_rml(c.fragment), c.accepted) << c.fragment.substr(0, 40);
        // A refusal empties the host as well: the children from the row before are gone, not kept.
        EXPECT_EQ(host->children.empty(), !c.accepted);
        f.frame();
    }
}

}  // namespace
}  // namespace quarrion::ui
