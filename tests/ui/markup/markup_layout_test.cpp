/*
 * Compares the boxes and text runs that layout computes with numbers worked out by hand. Most
 * tests load a small document, which lays it out at once, and read the results from its elements;
 * after a style or scroll change a new frame is drawn before boxes or draws are read. Fixed
 * character and line sizes turn text into plain arithmetic. The scrolling tests also read the
 * recorded draw calls, since scrolling shows up as a translation when drawing.
 */
#include "ui/markup/markup_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/markup/markup_test_support.h"

namespace quarrion::ui {
namespace {

// 20px text: every character is 10px wide, every line 20px high.
constexpr std::string_view layout_sheet = "body { font-size: 20px; } div { display: block; } ";

// Gives the first child, which is the text node holding the runs. The id must exist and its
// element must have content, as neither is checked here.
const Element& text_of(Document* doc, std::string_view id) {
    return *doc->get_element_by_id(id)->children.front();
}

TEST(MarkupLayout, WordsWrapAtTheBoxWidth) {
    struct Case {
        std::string style;
        std::string text;
        std::vector<std::string> lines;
        float first_x;
    };
    // At 100px the first line holds "aaaa bbbb", 9 characters or 90px; adding " cccc" would make
    // 140. Runs of white space collapse to one space, so "aa bb" is 50px and starts at 100 - 50 =
    // 50 when aligned right. Centred, "aaaa" starts at (100 - 40) / 2 = 30. With pre, both spaces
    // and the line break are kept.
    const Case cases[] = {
        {"width: 100px;", "aaaa bbbb cccc", {"aaaa bbbb", "cccc"}, 0},
        {"width: 90px;", "aaaa bbbb", {"aaaa bbbb"}, 0},     // exactly fits
        {"width: 50px;", "aaaaaaa b", {"aaaaaaa", "b"}, 0},  // a long word overflows
        {"width: 100px; white-space: nowrap;", "aaaa bbbb cccc", {"aaaa bbbb cccc"}, 0},
        {"width: 100px; text-align: right;", "aa  \n bb", {"aa bb"}, 50},
        {"width: 100px; text-align: center;", "aaaa", {"aaaa"}, 30},
        {"width: 100px; white-space: pre;", "a  b\nc", {"a  b", "c"}, 0},
    };
    for (const Case& c : cases) {
        testing::MarkupFixture f;
        Document* doc = f.load(std::string(layout_sheet) + "#t { " + c.style + " }",
                               "<div id=\"t\">" + c.text + "</div>");
        ASSERT_NE(doc, nullptr) << f.context->last_error();
        const Element& text = text_of(doc, "t");
        ASSERT_EQ(text.runs.size(), c.lines.size()) << c.style;
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            EXPECT_EQ(text.runs[k].text, c.lines[k]) << c.style;
            EXPECT_FLOAT_EQ(text.runs[k].y, 20.0F * static_cast<float>(k)) << c.style;
        }
        EXPECT_FLOAT_EQ(text.runs.front().x, c.first_x) << c.style;
        // With no height given, the box grows to 20px for each line.
        EXPECT_FLOAT_EQ(doc->get_element_by_id("t")->box.content.height,
                        20.0F * static_cast<float>(c.lines.size()));
    }
}

TEST(MarkupLayout, InlineBlockRowsWrapOrStayOneLine) {
    testing::MarkupFixture f;
    std::string cards;
    std::string grid_cards;
    for (int i = 0; i < 38; ++i) {
        // The tags are joined without white space, so no space character widens the row: one card
        // follows another at 100 + 4 = 104px, and the reel's children are the 38 cards and nothing
        // else.
        cards += "<button class=\"card\">" + std::to_string(i) + "</button>";
        if (i < 5) grid_cards += "<button class=\"card\">" + std::to_string(i) + "</button>";
    }
    Document* doc = f.load(std::string(layout_sheet) +
                               "#window { width: 300px; height: 60px; overflow: hidden; }"
                               "#reel { position: relative; white-space: nowrap; left: 264px; }"
                               "#grid { width: 300px; }"
                               ".card { width: 100px; height: 50px; margin: 0 4px 0 0; }",
                           "<div id=\"window\"><div id=\"reel\">" + cards +
                               "</div></div><div id=\"grid\">" + grid_cards + "</div>");
    ASSERT_NE(doc, nullptr) << f.context->last_error();
    Element* reel = doc->get_element_by_id("reel");
    ASSERT_EQ(reel->children.size(), 38U);
    for (std::size_t k = 0; k < 38; ++k) {
        EXPECT_FLOAT_EQ(reel->children[k]->box.border.y, 0.0F) << k;
        EXPECT_FLOAT_EQ(reel->children[k]->box.border.x, 264.0F + (104.0F * static_cast<float>(k)));
    }
    // The new left replaces the 264px instead of adding to it, and at the default ratio 1dp comes
    // out as 1px. The boxes move with the next frame, and the row must still be a single line.
    ASSERT_TRUE(reel->set_property("left", "-4344dp"));
    f.frame();
    EXPECT_FLOAT_EQ(reel->children[0]->box.border.x, -4344.0F);
    EXPECT_FLOAT_EQ(reel->children[37]->box.border.y, 0.0F);
    // Without nowrap, two 104px cards fit a 300px line; the third wraps.
    Element* grid = doc->get_element_by_id("grid");
    EXPECT_FLOAT_EQ(grid->children[1]->box.border.y, grid->children[0]->box.border.y);
    EXPECT_FLOAT_EQ(grid->children[2]->box.border.y, grid->children[0]->box.border.y + 50.0F);
    EXPECT_FLOAT_EQ(grid->children[2]->box.border.x, 0.0F);
    // The window clips the reel.
    bool clipped = false;
    for (const testing::RenderCall& c : f.render.calls)
        if (c.kind == testing::RenderCall::Kind::scissor_set)
            clipped = clipped || (c.scissor.x1 == 300 && c.scissor.y1 == 60);
    EXPECT_TRUE(clipped);
}

TEST(MarkupLayout, UnitsResolveAgainstTheirBase) {
    struct Case {
        std::string child;
        float ratio;
        float width;
        float padding_left;
    };
    // Percentages take the parent's 400px, so 50% is 200 and 10% of padding is 40. An em uses the
    // element's own font size: 2em at 10px is 20, while 3em at the inherited 20px is 60. At ratio
    // 2, 10dp is 20px. max-width cuts 500 to 200, and min-width raises 5 to 8 * 2 = 16.
    const Case cases[] = {
        {"width: 50%; padding-left: 10%;", 1, 200, 40},  // of the parent's 400px
        {"font-size: 10px; width: 2em; padding-left: 1em;", 1, 20, 10},
        {"width: 3em;", 1, 60, 0},                        // inherits 20px
        {"width: 10dp; padding-left: 10px;", 2, 20, 10},  // dp doubles, px does not
        {"width: 10dp; padding-left: 1.5dp;", 1, 10, 1.5F},
        {"width: 500px; max-width: 50%;", 1, 200, 0},
        {"width: 5px; min-width: 8dp;", 2, 16, 0},
    };
    for (const Case& c : cases) {
        testing::MarkupFixture f;
        // Set before loading, so that the first layout already uses the ratio.
        f.context->set_density_independent_pixel_ratio(c.ratio);
        Document* doc =
            f.load(std::string(layout_sheet) + "#p { width: 400px; } #c { " + c.child + " }",
                   "<div id=\"p\"><div id=\"c\"></div></div>");
        ASSERT_NE(doc, nullptr) << f.context->last_error();
        const Element* child = doc->get_element_by_id("c");
        EXPECT_FLOAT_EQ(child->box.content.width, c.width) << c.child;
        // There is no border, so the distance from border box to content box is the left padding
        // alone.
        EXPECT_FLOAT_EQ(child->box.content.x - child->box.border.x, c.padding_left) << c.child;
    }
}

TEST(MarkupLayout, AbsoluteBoxesSitInTheirPositionedAncestor) {
    testing::MarkupFixture f;
    Document* doc = f.load(std::string(layout_sheet) +
                               "#p { position: relative; margin-left: 50px; width: 200px; "
                               "height: 100px; padding: 10px; }"
                               "#a { position: absolute; right: 0; bottom: 5px; width: 20px; "
                               "height: 10px; }"
                               "#b { position: absolute; left: 0; right: 0; top: 0; bottom: 0; }",
                           "<div id=\"p\"><div id=\"a\"></div><div id=\"b\"></div></div>");
    ASSERT_NE(doc, nullptr) << f.context->last_error();
    // Offsets count from the ancestor's padding box, which is 200 + 2 * 10 = 220 wide and 100 + 2
    // * 10 = 120 high and starts at the 50px margin. So a lands at x 250 and y 105.
    const BoxRect& a = doc->get_element_by_id("a")->box.border;
    EXPECT_FLOAT_EQ(a.x, 50.0F + 220.0F - 20.0F);
    EXPECT_FLOAT_EQ(a.y, 120.0F - 5.0F - 10.0F);
    // With opposite edges pinned to 0 and no size given, the box stretches over the whole padding
    // box, not just the content area.
    const BoxRect& b = doc->get_element_by_id("b")->box.border;
    EXPECT_FLOAT_EQ(b.x, 50.0F);
    EXPECT_FLOAT_EQ(b.width, 220.0F);
    EXPECT_FLOAT_EQ(b.height, 120.0F);
}

TEST(MarkupLayout, WheelScrollsAnAutoBoxWithinItsContent) {
    testing::MarkupFixture f;
    Document* doc = f.load(std::string(layout_sheet) +
                               "#s { width: 100px; height: 100px; overflow: auto; }"
                               "#s div { height: 100px; }",
                           "<div id=\"s\"><div>1</div><div>2</div><div>3</div></div>");
    ASSERT_NE(doc, nullptr) << f.context->last_error();
    Element* s = doc->get_element_by_id("s");
    // The wheel goes to the box under the pointer, so the pointer has to be placed first.
    f.move(50, 50);
    struct Step {
        float delta;
        float scroll_top;
    };
    // One wheel unit scrolls 40px, and 300px of content in a 100px box allows 200 at most. From
    // 120, three units would reach 240 and stop at 200; from 160, ten units back stop at 0.
    const Step steps[] = {{1, 40}, {2, 120}, {3, 200}, {-1, 160}, {-10, 0}, {-1, 0}};
    for (const Step& step : steps) {
        f.context->process_mouse_wheel(step.delta, 0);
        EXPECT_FLOAT_EQ(s->scroll_top(), step.scroll_top) << step.delta;
    }
    s->set_scroll_top(1000);
    EXPECT_FLOAT_EQ(s->scroll_top(), 200.0F);
    s->set_scroll_top(60);
    f.frame();
    // The children draw shifted up by the scroll, inside a scissor.
    const auto draws = f.render.draws_of("text:3");
    ASSERT_EQ(draws.size(), 1U);
    // The third child is laid out at y 200, yet the translation is just the scroll of -60: the
    // layout position is already in the geometry.
    EXPECT_FLOAT_EQ(draws[0].translation.y, -60.0F);
    EXPECT_EQ(f.render.calls[1].kind, testing::RenderCall::Kind::scissor_on);
    EXPECT_EQ(f.render.calls.back().kind, testing::RenderCall::Kind::scissor_off);
}

// A box with more content than room shows a bar at its right edge, drawn over
// the children, whose thumb is the visible share and follows the scroll; a
// box whose content fits shows none.
TEST(MarkupLayout, AScrolledBoxShowsWhereItStands) {
    testing::MarkupFixture f;
    Document* doc = f.load(std::string(layout_sheet) +
                               "#s { width: 100px; height: 100px; overflow: auto; }"
                               "#s div { height: 100px; background-color: #102030; }"
                               "#fits { width: 100px; height: 300px; overflow: auto; }",
                           "<div id=\"s\"><div>1</div><div>2</div><div>3</div><div>4</div></div>"
                           "<div id=\"fits\"><div>5</div></div>");
    ASSERT_NE(doc, nullptr) << f.context->last_error();
    Element* s = doc->get_element_by_id("s");
    // The bar's pieces: drawn after the last child's, the two quads 4 px wide
    // at the box's right edge, the thumb a quarter of the track.
    auto bar = [&] {
        // Holds copies of the calls and geometry, since the pieces are compared again after
        // further frames have been recorded.
        std::vector<std::pair<testing::RenderCall, testing::RecordingRender::Compiled>> found;
        for (const testing::RenderCall& c : f.render.draws()) {
            const auto& g = f.render.geometries.at(c.geometry);
            float left = 1e9F, right = -1e9F;
            for (const auto& v : g.vertices) {
                left = std::min(left, v.position.x);
                right = std::max(right, v.position.x);
            }
            // The bar is known by its horizontal extent alone, 100 - 4 = 96 to 100. The children's
            // backgrounds also reach 100 but begin at 0, so they are not taken for it.
            if (left == 96.0F && right == 100.0F) found.emplace_back(c, g);
        }
        return found;
    };
    f.frame();
    auto pieces = bar();
    ASSERT_EQ(pieces.size(), 2U) << "one track and one thumb, and nothing for the box that fits";
    auto height = [](const testing::RecordingRender::Compiled& g) {
        return g.vertices[2].position.y - g.vertices[0].position.y;
    };
    EXPECT_FLOAT_EQ(height(pieces[0].second), 100.0F);
    // The four children make 400px of content in a 100px box, so the thumb is 100 * 100 / 400 =
    // 25px high.
    EXPECT_FLOAT_EQ(height(pieces[1].second), 25.0F);
    EXPECT_FLOAT_EQ(pieces[1].first.translation.y, 0.0F);
    const auto last_child = f.render.draws_of("text:4");
    ASSERT_EQ(last_child.size(), 1U);
    const auto& calls = f.render.calls;
    // Gives the index of the first call that uses a geometry, so a larger index means drawn later
    // and therefore on top.
    auto position = [&](ui::GeometryHandle g) {
        return std::find_if(calls.begin(), calls.end(),
                            [&](const testing::RenderCall& c) { return c.geometry == g; }) -
               calls.begin();
    };
    EXPECT_GT(position(pieces[0].first.geometry), position(last_child[0].geometry));

    s->set_scroll_top(300);  // the end: the thumb at the track's bottom
    f.frame();
    pieces = bar();
    ASSERT_EQ(pieces.size(), 2U);
    EXPECT_FLOAT_EQ(pieces[0].first.translation.y, 0.0F);
    // Scroll runs from 0 to 400 - 100 = 300 and the thumb has 100 - 25 = 75px to travel. At 300 it
    // stands at 75, and at 100 it stands at 75 / 3 = 25. The track does not move with the content.
    EXPECT_FLOAT_EQ(pieces[1].first.translation.y, 75.0F);
    s->set_scroll_top(100);
    f.frame();
    EXPECT_FLOAT_EQ(bar().at(1).first.translation.y, 25.0F);
}

}  // namespace
}  // namespace quarrion::ui

namespace quarrion::ui {
namespace {

TEST(MarkupLayout, InlineElementsTakeTheirHorizontalEdges) {
    testing::MarkupFixture f;
    Document* doc = f.load(
        "body { font-size: 20px; } div { display: block; width: 300px; }"
        "span { margin-left: 3px; padding: 0 4px 0 5px; background-color: #fff; }",
        "<div id=\"d\">a <span id=\"s\">b</span> c</div>");
    ASSERT_NE(doc, nullptr) << f.context->last_error();
    const Element* span = doc->get_element_by_id("s");
    ASSERT_EQ(span->fragments.size(), 1U);
    // The text "a " takes 20px and the margin 3, so the span starts at 23. Its width is 5 + 10 + 4
    // = 19, margin not counted, and its letter starts behind the left padding at 23 + 5 = 28.
    EXPECT_FLOAT_EQ(span->fragments[0].x, 23.0F);      // after "a ", past the margin
    EXPECT_FLOAT_EQ(span->fragments[0].width, 19.0F);  // padding, "b", padding
    EXPECT_FLOAT_EQ(span->children[0]->runs.at(0).x, 28.0F);
    // The last child is the text after the span. It goes on at 23 + 19 = 42 and keeps its leading
    // space, which belongs to this run and not to the span.
    const auto& after = doc->get_element_by_id("d")->children.back()->runs;
    ASSERT_EQ(after.size(), 1U);
    EXPECT_FLOAT_EQ(after[0].x, 42.0F);  // the space after the span, then "c"
    EXPECT_EQ(after[0].text, " c");
}

}  // namespace
}  // namespace quarrion::ui
