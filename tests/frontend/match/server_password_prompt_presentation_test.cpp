/*
 * Checks what the password prompt draws by reading the commands back from the draw list, without a
 * window. A prompt model is opened and typed into, the append function turns it into text and
 * sprite commands, and the tests compare their order, rectangles, fonts and colours. Whether the
 * entry has been typed in and whether the caret is lit are passed in beside the model, and the
 * caret blink is tested as a function of time alone.
 */
#include "frontend/match/server_password_prompt_presentation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frontend/match/server_password_prompt.h"
#include "tests/frontend/match/draw_list_probe.h"

namespace quarrion::frontend {
namespace {

using testing::all;

TEST(ServerPasswordPromptPresentation, DrawsTheRefusalTheMaskOrTheHintAndTheCaret) {
    struct Case {
        const char* name;
        bool open;
        bool wrong;
        std::string typed;  // what the player typed, when anything
        bool caret_lit;
        std::vector<std::string> texts;
        std::vector<ui::DrawRect> text_rects;
        std::optional<ui::DrawRect> caret;
    };
    const std::string long_entry(40, 'x');
    // The field spans x 70 to 420; the hint starts 2 further right and is 2 narrower, so it ends
    // at the same edge. The three characters of "ab\xC3\xA9" take four bytes but give three stars,
    // which put the caret 33 along, 11 per star. Forty stars would need 440, so the caret is held
    // at 348, where its width of 2 ends exactly at 420.
    const Case cases[] = {
        {"closed", false, false, "", true, {}, {}, {}},
        {"fresh", true, false, "", true, {"SERVER_PASSWORD_PROMPT"}, {{72, 400, 348, 20}}, {}},
        {"after a refusal",
         true,
         true,
         "",
         true,
         {"SERVER_PASSWORD_WRONG", "SERVER_PASSWORD_PROMPT"},
         {{70, 374, 350, 20}, {72, 400, 348, 20}},
         {}},
        {"typed, caret lit",
         true,
         false,
         "ab\xC3\xA9",
         true,
         {"LITERAL|***"},
         {{70, 400, 350, 20}},
         ui::DrawRect{70 + 33, 402, 2, 16}},
        {"typed, caret dark", true, false, "ab", false, {"LITERAL|**"}, {{70, 400, 350, 20}}, {}},
        // The caret stops at the field's right end.
        {"long",
         true,
         true,
         long_entry,
         true,
         {"SERVER_PASSWORD_WRONG", "LITERAL|" + std::string(40, '*')},
         {{70, 374, 350, 20}, {70, 400, 350, 20}},
         ui::DrawRect{70 + 348, 402, 2, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerPasswordPromptModel prompt;
        // The closed case skips this and has no typed text, because a closed prompt refuses input.
        if (c.open) prompt.open(c.wrong);
        const bool typed = !c.typed.empty();
        if (typed) {
            ASSERT_TRUE(prompt.append_text(c.typed));
        }
        ui::DrawList list;
        append_server_password_prompt(list, prompt, {typed, c.caret_lit});
        const auto texts = all<ui::TextDrawCommand>(list);
        // Stops here on a wrong count, since the loop indexes the expected lists by the drawn
        // texts.
        ASSERT_EQ(texts.size(), c.texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i]->text, c.texts[i]);
            EXPECT_EQ(texts[i]->rect, c.text_rects[i]);
            EXPECT_EQ(texts[i]->font, "fonts/Harrow.ttf");
            EXPECT_EQ(texts[i]->size, 24.0);
        }
        const auto sprites = all<ui::SpriteDrawCommand>(list);
        // The caret is the one sprite the prompt draws, so the sprite count alone tells whether it
        // is shown.
        ASSERT_EQ(sprites.size(), c.caret ? 1U : 0U);
        if (c.caret) {
            EXPECT_EQ(sprites[0]->asset, "png/high/white.png");
            EXPECT_EQ(sprites[0]->rect, *c.caret);
        }
    }
}

TEST(ServerPasswordPromptPresentation, TheRefusalIsRedAndTheEntryPale) {
    ServerPasswordPromptModel prompt;
    prompt.open(true);
    ui::DrawList list;
    // Default options mean nothing has been typed, so the second text is the hint, drawn after the
    // refusal.
    append_server_password_prompt(list, prompt, {});
    const auto texts = all<ui::TextDrawCommand>(list);
    ASSERT_EQ(texts.size(), 2U);
    EXPECT_EQ(texts[0]->color, (ui::ColorRgba8{220, 112, 81, 255}));
    EXPECT_EQ(texts[1]->color, (ui::ColorRgba8{244, 236, 187, 255}));
}

TEST(ServerPasswordPromptPresentation, AnEntryTypedAndErasedLeavesOnlyTheCaret) {
    ServerPasswordPromptModel prompt;
    prompt.open(false);
    ASSERT_TRUE(prompt.append_text("a"));
    ASSERT_TRUE(prompt.erase_character());
    ui::DrawList list;
    // The typed flag stays true after the erase: this keeps the hint away and puts the caret at
    // the left edge of the field.
    append_server_password_prompt(list, prompt, {true, true});
    EXPECT_TRUE(all<ui::TextDrawCommand>(list).empty());
    const auto sprites = all<ui::SpriteDrawCommand>(list);
    ASSERT_EQ(sprites.size(), 1U);
    EXPECT_EQ(sprites[0]->rect, (ui::DrawRect{70, 402, 2, 16}));
}

TEST(ServerPasswordPromptPresentation, TheCaretIsLitInTheFirstHalfOfEachSecond) {
    struct Case {
        std::int64_t ms;
        bool lit;
    };
    // The phase is the remainder within a second: 12,345,250 leaves 250 and is lit, 12,345,750
    // leaves 750 and is dark.
    const Case cases[] = {{0, true},    {499, true},        {500, false},       {999, false},
                          {1000, true}, {12'345'250, true}, {12'345'750, false}};
    for (const Case& c : cases)
        EXPECT_EQ(server_password_caret_lit(c.ms), c.lit) << c.ms;
}

}  // namespace
}  // namespace quarrion::frontend
