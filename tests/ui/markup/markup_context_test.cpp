/*
 * Runs whole documents through a markup context and watches what comes out at its edges. A fixture
 * loads a style sheet and a body, which also lays out and draws a first frame; pointer and key
 * calls then go in, and recording listeners, renderer, font engine and log show the result.
 * Pointer input is tested against the boxes of the last frame, so a test that changes content or
 * opens a list calls frame() before it points at the new boxes. Elements belong to the document
 * and are held here as bare pointers.
 */
#include "ui/markup/markup_context.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/markup/markup_test_support.h"

namespace quarrion::ui {
namespace {

// The fixed sizes make pointer positions predictable: two buttons one after the other fill y 0 to
// 40 and 40 to 80, so (10, 10) lands on the first and (10, 50) on the second.
constexpr std::string_view input_sheet =
    "body { font-size: 20px; } div { display: block; } "
    "button { display: block; width: 100px; height: 40px; }";

TEST(MarkupInput, ClicksArePressAndReleaseOnOneElementAndBubble) {
    testing::MarkupFixture f;
    Document* doc = f.load(std::string(input_sheet),
                           "<button id=\"card\" action=\"item:1\"><div id=\"name\">Rifle</div>"
                           "</button><button id=\"other\">B</button>");
    ASSERT_NE(doc, nullptr) << f.context->last_error();
    testing::RecordingListener on_card;
    testing::RecordingListener on_document;
    doc->get_element_by_id("card")->add_event_listener("click", &on_card);
    doc->add_event_listener("click", &on_document);
    Element* name = doc->get_element_by_id("name");

    f.click_at(10, 10);  // on the card's inner text
    // The target is the innermost element that was hit, here the div inside the card, while
    // current is the node whose listener is running. The document hears the same click because it
    // bubbles.
    ASSERT_EQ(on_card.heard.size(), 1U);
    EXPECT_EQ(on_card.heard[0].target, name);
    EXPECT_EQ(on_card.heard[0].current, doc->get_element_by_id("card"));
    ASSERT_EQ(on_document.heard.size(), 1U);
    EXPECT_EQ(on_document.heard[0].current, doc);

    // Pressed on one button and released on the other: no click at all.
    f.move(10, 10);
    f.context->process_mouse_button_down(0, 0);
    f.move(10, 50);
    f.context->process_mouse_button_up(0, 0);
    // The count is still the one from the first click, so neither the button pressed nor the one
    // released on has sent anything up to the document.
    EXPECT_EQ(on_document.heard.size(), 1U);
    // Another button than the primary does nothing.
    f.context->process_mouse_button_down(1, 0);
    f.context->process_mouse_button_up(1, 0);
    EXPECT_EQ(on_document.heard.size(), 1U);
}

TEST(MarkupInput, TabMovesFocusAndReturnClicks) {
    testing::MarkupFixture f;
    Document* doc = f.load(std::string(input_sheet),
                           "<button id=\"a\">A</button><button id=\"off\" disabled>X</button>"
                           "<div><button id=\"b\">B</button></div><select id=\"s\">"
                           "<option value=\"1\">one</option></select>");
    ASSERT_NE(doc, nullptr) << f.context->last_error();
    testing::RecordingListener heard;
    doc->add_event_listener("click", &heard);
    Element* a = doc->get_element_by_id("a");
    Element* b = doc->get_element_by_id("b");
    Element* s = doc->get_element_by_id("s");
    f.click_at(10, 10);
    EXPECT_EQ(f.context->focus_element(), a);
    // The click that gave a its focus was heard as well. Clearing it leaves the count below to the
    // Return key alone, and also shows that the Tab steps send no clicks.
    heard.heard.clear();

    struct Step {
        MarkupKey key;
        int modifiers;
        Element* focus;
    };
    // The steps share one context, so each starts where the one before ended: a, b, s, back to a,
    // then with shift to s and b. Order follows the document, so b takes its turn although it is
    // nested in a div.
    const Step steps[] = {
        {MarkupKey::tab, 0, b},  // the disabled button is skipped
        {MarkupKey::tab, 0, s},
        {MarkupKey::tab, 0, a},  // wraps round
        {MarkupKey::tab, key_modifier_shift, s},
        {MarkupKey::tab, key_modifier_shift, b},
    };
    for (const Step& step : steps) {
        f.context->process_key_down(step.key, step.modifiers);
        f.context->process_key_up(step.key, step.modifiers);
        EXPECT_EQ(f.context->focus_element(), step.focus);
    }
    // The last step left focus on b, so Return must send its click there, wherever the pointer is.
    f.context->process_key_down(MarkupKey::return_key, 0);
    ASSERT_EQ(heard.heard.size(), 1U);
    EXPECT_EQ(heard.heard[0].target, b);
}

TEST(MarkupInput, ASelectOpensOnTopAndAPickSendsOneChange) {
    testing::MarkupFixture f;
    Document* doc = f.load(
        std::string(input_sheet) +
            "select { width: 100px; height: 20px; } option { padding: 0 4px; height: 20px; }",
        "<div id=\"top\"><select id=\"s\" action=\"choose-class\">"
        "<option value=\"0\" selected>Soldier</option><option value=\"1\">Scout</option>"
        "</select></div><button id=\"below\">B</button>");
    ASSERT_NE(doc, nullptr) << f.context->last_error();
    testing::RecordingListener heard;
    doc->add_event_listener("change", &heard);
    Element* s = doc->get_element_by_id("s");
    // The value comes from the option marked selected, and the select itself carries that option's
    // label as its text run.
    EXPECT_EQ(s->value(), "0");
    EXPECT_EQ(s->runs.at(0).text, "Soldier");

    f.click_at(10, 10);  // opens the list over the button below
    f.frame();
    EXPECT_TRUE(s->select_open);
    // Scout is not the chosen option, so its label can only come from the open list. The select
    // and the options are 20px high, which puts the rows at y 20 to 40 and 40 to 60; (10, 50) is
    // therefore Scout.
    EXPECT_EQ(f.render.draws_of("text:Scout").size(), 1U);
    f.move(10, 50);  // the second option covers the button
    EXPECT_EQ(f.context->hover_element(), s->children[1].get());
    f.click_at(10, 50);
    f.frame();
    EXPECT_FALSE(s->select_open);
    // The change event is aimed at the select, not at the option that was clicked, and carries the
    // new value.
    ASSERT_EQ(heard.heard.size(), 1U);
    EXPECT_EQ(heard.heard[0].target, s);
    EXPECT_EQ(heard.heard[0].value, "1");
    EXPECT_EQ(s->value(), "1");
    EXPECT_EQ(s->runs.at(0).text, "Scout");

    // Picking the shown option again sends nothing; keys work the list too.
    f.click_at(10, 10);
    f.frame();  // input meets the layout of the last frame
    f.click_at(10, 50);
    EXPECT_EQ(heard.heard.size(), 1U);
    EXPECT_EQ(f.context->focus_element(), s);
    f.context->process_key_down(MarkupKey::return_key, 0);  // the select has focus
    EXPECT_TRUE(s->select_open);
    // Scout is the current choice when Return opens the list, so Up goes to Soldier and the second
    // Return picks it. That is a real change, hence the second event with value 0.
    f.context->process_key_down(MarkupKey::up, 0);
    f.context->process_key_down(MarkupKey::return_key, 0);
    ASSERT_EQ(heard.heard.size(), 2U);
    EXPECT_EQ(heard.heard[1].value, "0");
}

TEST(MarkupInput, ReplacingContentUnderThePointerIsSafe) {
    testing::MarkupFixture f;
    Document* doc =
        f.load(std::string(input_sheet), "<div id=\"host\"><button id=\"x\">X</button></div>");
    ASSERT_NE(doc, nullptr);
    // Replaces the clicked element while its click is still being delivered. The same object
    // listens on x and on the document, so the second call runs when x has already been swapped
    // out, and swaps the content again. The bare host pointer stays good because only the content
    // of host is replaced, not host itself.
    struct Replacer final : EventListener {
        Element* host = nullptr;
        int calls = 0;
        void process_event(Event&) override {
            ++calls;
            host->set_inner_rml("<button id=\"y\">Y</button>");
        }
    } replacer;
    replacer.host = doc->get_element_by_id("host");
    doc->get_element_by_id("x")->add_event_listener("click", &replacer);
    doc->add_event_listener("click", &replacer);  // hears the bubble after the swap
    f.click_at(10, 10);
    EXPECT_EQ(replacer.calls, 2);
    // The hovered button is gone, so hover must be empty rather than point at a removed element.
    // The new button is found after a frame has given it a box and the pointer has moved again.
    EXPECT_EQ(f.context->hover_element(), nullptr);
    f.frame();
    f.move(10, 10);
    EXPECT_EQ(f.context->hover_element(), doc->get_element_by_id("y"));
}

TEST(MarkupRender, ScissorsBracketClippedBoxes) {
    testing::MarkupFixture f;
    Document* doc = f.load(std::string(input_sheet) +
                               "#outer { width: 200px; height: 100px; overflow: hidden; "
                               "background-color: #222; }"
                               "#inner { margin-left: 50px; width: 100px; height: 50px; "
                               "overflow: hidden; background-color: #444; }",
                           "<div id=\"outer\"><div id=\"inner\">in</div>after</div>");
    ASSERT_NE(doc, nullptr) << f.context->last_error();
    using Kind = testing::RenderCall::Kind;
    std::vector<std::string> seen;
    // Turns the recorded calls into short words so that their order can be compared in one go.
    // Geometry whose texture has no recorded name counts as a plain box, text appears under its
    // texture's name, and transforms are left out.
    for (const testing::RenderCall& c : f.render.calls) {
        switch (c.kind) {
            case Kind::scissor_on:
                seen.emplace_back("on");
                break;
            case Kind::scissor_off:
                seen.emplace_back("off");
                break;
            case Kind::scissor_set:
                seen.push_back("set " + std::to_string(c.scissor.x0) + "," +
                               std::to_string(c.scissor.x1));
                break;
            case Kind::geometry: {
                const auto name = f.render.texture_names.find(c.texture);
                seen.push_back(name == f.render.texture_names.end() ? "box" : name->second);
                break;
            }
            case Kind::transform:
                break;
        }
    }
    // The outer background is drawn before the scissor goes on, since a box clips its content and
    // not itself. The inner box spans 50 to 50 + 100 = 150. After its text the outer region 0 to
    // 200 has to be set again, or the word "after" would be cut to the inner one. The scissor is
    // switched on and off once for the whole nest.
    const std::vector<std::string> expected = {
        "box", "on", "set 0,200", "box", "set 50,150", "text:in", "set 0,200", "text:after", "off"};
    EXPECT_EQ(seen, expected);
}

TEST(MarkupRender, TexturesAreReleasedOnceAndOpacityMultiplies) {
    testing::MarkupFixture f;
    Document* doc = f.load(std::string(input_sheet) +
                               "#half { opacity: 0.5; } #quarter { opacity: 0.5; color: #fff; }"
                               "#quarter div { background-color: #ffffffff; height: 10px; }",
                           "<div id=\"half\"><div id=\"quarter\">q<div></div></div></div>"
                           "<div id=\"host\"><img src=\"icon.png\"/>word</div>"
                           "<img src=\"missing.png\"/>");
    ASSERT_NE(doc, nullptr) << f.context->last_error();
    // Quarter opacity: text and background carry alpha 64, premultiplied.
    const auto text = f.render.draws_of("text:q");
    ASSERT_EQ(text.size(), 1U);
    const MarkupColour c = f.render.geometries.at(text[0].geometry).vertices.at(0).colour;
    // The two opacities multiply to 0.5 * 0.5 = 0.25, and 255 * 0.25 = 63.75 rounds to 64. White
    // premultiplied by that alpha has 64 in its colour channels too.
    EXPECT_EQ(c, (MarkupColour{64, 64, 64, 64}));
    // The image resolves beside the document and draws at its own size.
    ASSERT_EQ(f.render.loads.size(), 2U);
    EXPECT_EQ(f.render.loads[0], (f.dir / "ui/icon.png").string());
    ASSERT_EQ(f.render.draws_of("image:" + f.render.loads[0]).size(), 1U);
    bool logged = false;
    for (const std::string& line : f.system.lines)
        logged = logged || line.starts_with("Could not load texture: ");
    EXPECT_TRUE(logged);

    // Unchanged frames neither reload nor rasterise again.
    const std::size_t rasterised = f.fonts.rasterised.size();
    f.frame();
    f.frame();
    EXPECT_EQ(f.fonts.rasterised.size(), rasterised);
    // The count of two includes the failed load, so a missing image is not tried again on later
    // frames either.
    EXPECT_EQ(f.render.loads.size(), 2U);

    // Removed content gives its textures back once, and the context's end
    // does not give them back again.
    std::vector<TextureHandle> gone;
    for (const auto& [handle, name] : f.render.texture_names)
        if (name == "text:word" || name.starts_with("image:")) gone.push_back(handle);
    ASSERT_EQ(gone.size(), 2U);
    ASSERT_TRUE(doc->get_element_by_id("host")->set_inner_rml(""));
    f.frame();
    // Ending the context releases whatever it still holds. The recorder lives in the fixture and
    // outlasts it, so the counts can be read afterwards: 1 for what host gave back earlier and 1
    // for the rest.
    f.context.reset();
    for (const TextureHandle t : gone)
        EXPECT_EQ(f.render.texture_releases[t], 1) << t;
    for (const auto& [handle, count] : f.render.texture_releases)
        EXPECT_EQ(count, 1) << handle;
    for (const auto& [handle, count] : f.render.geometry_releases)
        EXPECT_EQ(count, 1) << handle;
    // Names stay recorded after a release, so equal sizes mean that no texture was left
    // unreleased.
    EXPECT_EQ(f.render.texture_releases.size(), f.render.texture_names.size());
    EXPECT_TRUE(f.render.geometries.empty());
}

TEST(MarkupRender, InvalidUtf8DrawsTheReplacementCharacter) {
    testing::MarkupFixture f;
    ASSERT_NE(f.load(std::string(input_sheet), "<p>a\xFF</p>"), nullptr) << f.context->last_error();
    ASSERT_EQ(f.fonts.rasterised.size(), 1U);
    // The byte FF cannot occur in UTF-8, so it alone becomes U+FFFD, written EF BF BD, and the
    // letter before it is kept.
    EXPECT_EQ(f.fonts.rasterised[0], "a\xEF\xBF\xBD");
}

TEST(MarkupContext, TwoContextsLiveSideBySide) {
    testing::MarkupFixture one;
    testing::MarkupFixture two;
    Document* a = one.load(std::string(input_sheet), "<button id=\"x\">1</button>");
    // The later button rule has the same specificity as the one in the shared sheet and so wins:
    // 50px here against 100px in the other context. Both documents use the id x on purpose.
    Document* b = two.load(std::string(input_sheet) + "button { width: 50px; }",
                           "<button id=\"x\">2</button>");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(a->get_element_by_id("x")->box.border.width, 100.0F);
    EXPECT_FLOAT_EQ(b->get_element_by_id("x")->box.border.width, 50.0F);
    // The same point is inside a 100px button and past a 50px one, so a hover state or sheet
    // shared between the contexts would show up here.
    one.move(70, 10);
    two.move(70, 10);
    EXPECT_EQ(one.context->hover_element(), a->get_element_by_id("x"));
    EXPECT_EQ(two.context->hover_element(), b);  // past the narrower button
    EXPECT_EQ(one.fonts.rasterised, std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace quarrion::ui

namespace quarrion::ui {
namespace {

TEST(MarkupRender, ContentSetInPlaceIsLaidOutAndDrawn) {
    testing::MarkupFixture f;
    // No sheet rules: the new text's style equals a fresh node's.
    Document* doc = f.load("", "<button id=\"rotate\">ROTATE</button>");
    ASSERT_NE(doc, nullptr) << f.context->last_error();
    Element* rotate = doc->get_element_by_id("rotate");
    ASSERT_TRUE(rotate->set_inner_rml("PAUSE"));
    EXPECT_EQ(rotate->get_inner_rml(), "PAUSE");
    f.frame();
    EXPECT_EQ(f.render.draws_of("text:PAUSE").size(), 1U);
    // Loading had already drawn ROTATE once. The recorder's draws are those of the latest frame,
    // so none may be left after the text was replaced.
    EXPECT_TRUE(f.render.draws_of("text:ROTATE").empty());
    // Setting an attribute must not bring back the old content or drop the new one.
    rotate->set_attribute("disabled", "");
    EXPECT_EQ(rotate->get_inner_rml(), "PAUSE");
    EXPECT_TRUE(rotate->has_attribute("disabled"));
}

}  // namespace
}  // namespace quarrion::ui

namespace quarrion::ui {
namespace {

TEST(MarkupRender, ZIndexOrdersDrawingAndHitting) {
    struct Case {
        std::string sheet;
        std::string top;  // drawn last and hit at (10, 10)
    };
    // Both boxes are 50px squares at the origin, so both cover (10, 10) and stacking alone
    // decides. A static box stays at the origin too, because the other one is out of the flow.
    const Case cases[] = {
        {"", "b"},  // document order
        {"#a { z-index: 2; } #b { z-index: 1; }", "a"},
        {"#a { z-index: 1; } #b { z-index: -1; }", "a"},
        {"#b { display: none; }", "a"},
        {"#a { position: static; }", "b"},  // positioned boxes draw over flow boxes
        {"#b { position: static; }", "a"},
    };
    for (const Case& c : cases) {
        testing::MarkupFixture f;
        Document* doc = f.load(
            "div { display: block; position: absolute; left: 0; top: 0; width: 50px; "
            "height: 50px; } #a { background-color: #f00; } #b { background-color: #0f0; }" +
                c.sheet,
            "<div id=\"a\"></div><div id=\"b\"></div>");
        ASSERT_NE(doc, nullptr) << f.context->last_error();
        f.move(10, 10);
        EXPECT_EQ(f.context->hover_element()->id(), c.top) << c.sheet;
        const auto draws = f.render.draws();
        ASSERT_FALSE(draws.empty());
        // The box on top is the one painted last, so the colour of the final draw must agree with
        // the element found under the pointer.
        const MarkupColour last = f.render.geometries.at(draws.back().geometry).vertices[0].colour;
        EXPECT_EQ(last,
                  c.top == "a" ? (MarkupColour{255, 0, 0, 255}) : (MarkupColour{0, 255, 0, 255}))
            << c.sheet;
    }
}

}  // namespace
}  // namespace quarrion::ui
