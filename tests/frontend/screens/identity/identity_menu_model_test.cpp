// The sign-in screen's model: its fields' limits, the mask, strict hit tests,
// press and release, busy and the Steam control.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "frontend/screens/identity/identity_presentation.h"

namespace quarrion::frontend {
namespace {

// The centre of a control, in subpixels.
ui::Point centre(const IdentityMenuModel& model, std::size_t index) {
    // Halfway in keeps the point off the edges, which count as outside. The index is not checked,
    // so it must be one that controls() holds.
    const ui::Rect r = model.controls()[index].bounds;
    return {r.x + r.width / 2, r.y + r.height / 2};
}

// A text is taken whole or not at all: after a refusal the field must still hold exactly what it
// held before. The limits count bytes, so 20 and 4 fill a name to 24 while 20 and 5 are refused
// without keeping the first four.
TEST(IdentityMenuModel, TheFieldsKeepTheirLimitsAndRefuseATextWhole) {
    struct Case {
        const char* name;
        IdentityField field;
        std::string before;
        std::string text;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"name letters, digits, underscore", IdentityField::username, "", "Ab_9", true},
        {"hyphen in a name", IdentityField::username, "", "ab-c", false},
        {"25th name byte", IdentityField::username, std::string(20, 'a'), "bbbbb", false},
        {"24th name byte", IdentityField::username, std::string(20, 'a'), "bbbb", true},
        {"password with spaces and UTF-8", IdentityField::password, "", "p w \xC3\xA9", true},
        {"zero byte", IdentityField::password, "", std::string("a\0b", 3), false},
        {"257th password byte", IdentityField::password, std::string(250, 'x'), "1234567", false},
        {"empty text", IdentityField::password, "", "", false},
    };
    for (const Case& c : cases) {
        IdentityMenuModel model;
        model.focus(c.field);
        // An empty text is itself refused, as the last case shows, so appending an empty start
        // would fail the assertion.
        if (!c.before.empty()) {
            ASSERT_TRUE(model.append_text(c.before)) << c.name;
        }
        EXPECT_EQ(model.append_text(c.text), c.accepted) << c.name;
        const std::string_view value =
            c.field == IdentityField::username ? model.username() : model.password();
        // This catches a field that returns false but has already stored part of the text.
        EXPECT_EQ(value, c.accepted ? c.before + c.text : c.before) << c.name;
    }
}

TEST(IdentityMenuModel, ErasingTakesAWholeCodePointAndTheMaskCountsThem) {
    IdentityMenuModel model;
    model.focus_next();
    ASSERT_EQ(model.focused_field(), IdentityField::password);
    // These are 9 bytes but 8 characters, since \xC3\xA9 is a single one, and so the mask below
    // has 8 stars. The letter after the escape must not be a hex digit: an "a" to "f" there would
    // be read as part of \xA9.
    ASSERT_TRUE(model.append_text("abcdef\xC3\xA9g"));
    EXPECT_EQ(model.masked_password(), "********");
    // The first call takes the "g" and the second the whole two-byte character. Removing one byte
    // would leave broken UTF-8 in the password.
    EXPECT_TRUE(model.erase_code_point());
    EXPECT_TRUE(model.erase_code_point());
    EXPECT_EQ(model.password(), "abcdef") << "both bytes of the two-byte character";
    model.clear_password();
    EXPECT_EQ(model.masked_password(), "");
    EXPECT_FALSE(model.erase_code_point());
}

// The steps build on one model: a press released on another control, a full click, a release with
// no press before it, then a click while busy.
TEST(IdentityMenuModel, OnlyAPressAndReleaseOnOneEnabledControlAct) {
    IdentityMenuModel model;
    const ui::Rect sign_in = model.controls()[0].bounds;
    // Only x lies on the boundary and y is well inside, so the left edge alone decides the result.
    EXPECT_FALSE(model.hit_test({sign_in.x, sign_in.y + 8})) << "the left edge is outside";
    model.pointer_press(centre(model, 0));
    EXPECT_EQ(model.pointer_release(centre(model, 1)), std::nullopt) << "released elsewhere";
    model.pointer_press(centre(model, 0));
    EXPECT_EQ(model.pointer_release(centre(model, 0)), IdentityAction::sign_in);
    EXPECT_EQ(model.pointer_release(centre(model, 0)), std::nullopt) << "acts once";

    // Busy has to stop clicks and typing alike, or a second request could be started or the name
    // changed while the first one runs.
    model.set_busy(true, "Signing in...");
    model.pointer_press(centre(model, 0));
    EXPECT_EQ(model.pointer_release(centre(model, 0)), std::nullopt) << "busy";
    EXPECT_FALSE(model.append_text("x"));
    EXPECT_EQ(model.visual_state(1), WidgetVisualState::disabled);
    // Setting an error also ends the busy state and empties the status, so a caller reporting a
    // failure needs no separate call for either.
    model.set_error("No.");
    EXPECT_FALSE(model.busy());
    EXPECT_EQ(model.status(), "");
    EXPECT_EQ(model.error(), "No.");
}

TEST(IdentityMenuModel, APressInAFieldMovesTheFocus) {
    IdentityMenuModel model;
    const ui::Rect password = IdentityMenuModel::password_bounds();
    model.pointer_press(ui::Point{password.x + 8, password.y + 8});
    EXPECT_EQ(model.focused_field(), IdentityField::password);
    // The focus is already on the password, so this shows that a press on the edge leaves it alone
    // and does not send it back to the name.
    model.pointer_press(ui::Point{password.x, password.y + 8});
    EXPECT_EQ(model.focused_field(), IdentityField::password) << "the edge is outside";
}

// Showing the code drops the password at once and hides the four form controls, leaving the one at
// index 4. Going back to the form keeps the name, and moves the focus from the password to the
// name field.
TEST(IdentityMenuModel, TheRecoveryCodeLeavesOnlyContinueAndResetKeepsTheName) {
    IdentityMenuModel model;
    ASSERT_TRUE(model.append_text("alice"));
    model.focus(IdentityField::password);
    ASSERT_TRUE(model.append_text("secret"));
    model.show_recovery_code("ABCD-EFGH");
    EXPECT_EQ(model.phase(), IdentityPhase::recovery_code);
    EXPECT_EQ(model.password(), "");
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_FALSE(model.controls()[i].visible) << i;
    EXPECT_TRUE(model.controls()[4].visible);
    EXPECT_FALSE(model.append_text("x"));
    model.pointer_press(centre(model, 4));
    EXPECT_EQ(model.pointer_release(centre(model, 4)), IdentityAction::continue_to_menu);

    model.reset_form();
    EXPECT_EQ(model.phase(), IdentityPhase::form);
    EXPECT_EQ(model.username(), "alice");
    EXPECT_EQ(model.focused_field(), IdentityField::username);
    EXPECT_FALSE(model.controls()[4].visible);
}

TEST(IdentityMenuModel, ContinueWipesTheRecoveryCodesOneBuffer) {
    IdentityMenuModel model;
    // At 24 characters the code is too long for the space that common libraries keep inside a
    // string object, so it lives on the heap and a move hands over the same address. A short code
    // would change address when moved and fail the check below.
    std::string code = "RCV1-ABCD-EFGH-IJKL-MNOP";
    const char* const buffer = code.data();
    model.show_recovery_code(std::move(code));
    ASSERT_EQ(model.recovery_code().data(), buffer) << "the code moves in, not copied";
    // Taken before the reset, because afterwards the string is empty and no longer tells how many
    // bytes to look at.
    const std::size_t length = model.recovery_code().size();
    model.reset_form();
    EXPECT_EQ(model.recovery_code(), "");
    // The string keeps its buffer when emptied: the bytes that held the code
    // are read back through it.
    EXPECT_EQ(model.recovery_code().data(), buffer);
    // An empty string alone would not prove a wipe, since clearing may change only the length. All
    // 24 bytes have to be zero.
    EXPECT_EQ(std::string_view(buffer, length), std::string(length, '\0'));
}

TEST(IdentityMenuModel, ConnectingToSteamDropsTheHoverAndCannotBeActivated) {
    IdentityMenuModel model;
    EXPECT_FALSE(model.controls()[2].visible) << "unavailable";
    model.set_steam_available(true);
    ASSERT_TRUE(model.controls()[2].visible);
    // The press begins while the control can still be used, and the state changes before the
    // release. The release must then do nothing, though it lands on the same control.
    model.pointer_press(centre(model, 2));
    // visual_state is given 3 for the control at index 2 of controls(): its numbers run one ahead
    // of the indices.
    EXPECT_EQ(model.visual_state(3), WidgetVisualState::pressed);
    model.set_steam_state(IdentitySteamState::connecting);
    EXPECT_EQ(model.controls()[2].label, "CONNECTING TO STEAM...");
    EXPECT_EQ(model.visual_state(3), WidgetVisualState::disabled);
    EXPECT_EQ(model.pointer_release(centre(model, 2)), std::nullopt);
}

// Texts keep their drawing order and are returned as stored, with any "LITERAL|" mark still in
// front.
std::vector<std::string> texts_of(const ui::DrawList& list) {
    std::vector<std::string> texts;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
            texts.push_back(text->text);
    return texts;
}

// The whole text has to match, mark included. "alice" is found only as "LITERAL|alice", so a text
// drawn without the mark, or inside a longer one, counts as not shown.
bool shows(const std::vector<std::string>& texts, std::string_view text) {
    return std::ranges::find(texts, "LITERAL|" + std::string(text)) != texts.end();
}

TEST(IdentityPresentation, DrawsTheFormOrTheCodeAndOnlyTheErrorOverAStatus) {
    IdentityMenuModel model;
    // The name is typed before the model turns busy, because a busy model refuses text.
    ASSERT_TRUE(model.append_text("alice"));
    model.set_busy(true, "Signing in...");
    model.set_error("No such account.");
    std::vector<std::string> texts =
        texts_of(IdentityPresentation::build(model, {{800, 600}, 1000}));
    EXPECT_TRUE(shows(texts, "alice"));
    EXPECT_TRUE(shows(texts, "Password")) << "the placeholder of an empty password";
    EXPECT_TRUE(shows(texts, "No such account."));
    EXPECT_FALSE(shows(texts, "Signing in..."));
    EXPECT_TRUE(shows(texts, "SIGN IN"));

    // The same model goes on with its name and error still set, so the checks below show that none
    // of the form is left on the screen beside the code.
    model.show_recovery_code("ABCD-EFGH");
    texts = texts_of(IdentityPresentation::build(model, {{800, 600}, 1000}));
    EXPECT_TRUE(shows(texts, "ABCD-EFGH"));
    EXPECT_TRUE(shows(texts, "CONTINUE"));
    EXPECT_FALSE(shows(texts, "alice"));
    EXPECT_FALSE(shows(texts, "SIGN IN"));
    EXPECT_FALSE(shows(texts, "No such account.")) << "the code clears the form's error";
    // A code whose session could not be saved is drawn with that failure.
    IdentityMenuModel unsaved;
    unsaved.show_recovery_code("WXYZ-1234", "The session could not be saved.");
    texts = texts_of(IdentityPresentation::build(unsaved, {{800, 600}, 1000}));
    EXPECT_TRUE(shows(texts, "WXYZ-1234"));
    EXPECT_TRUE(shows(texts, "The session could not be saved."));
    EXPECT_TRUE(shows(texts, "CONTINUE"));

    // The note under the code and a long error take their lines, broken at
    // words, at their full size.
    const ui::DrawList recovery = IdentityPresentation::build(model, {{800, 600}, 1000});
    IdentityMenuModel refused;
    refused.set_error("The identity service did not answer; check the connection and try again.");
    const ui::DrawList failed = IdentityPresentation::build(refused, {{800, 600}, 1000});
    // The tuples hold addresses so that the draw lists are not copied. Both lists are locals that
    // outlive the loop.
    for (const auto& [list, words, lines] :
         {std::tuple{&recovery, std::string_view("only password-reset method"), 3},
          std::tuple{&failed, std::string_view("did not answer"), 2}}) {
        const ui::TextDrawCommand* text = nullptr;
        for (const ui::DrawCommand& command : list->commands())
            if (const auto* t = std::get_if<ui::TextDrawCommand>(&command);
                t && t->text.find(words) != std::string::npos)
                text = t;
        // The lines below read through the pointer, so a missing text must stop the test here.
        ASSERT_NE(text, nullptr) << words;
        EXPECT_EQ(text->size, 14);
        EXPECT_EQ(text->max_lines, lines);
        EXPECT_EQ(text->wrap, ui::TextWrap::Wrap) << words;
    }

    // Each context has one bad value: a width of zero, then a last value one past the 1000 used
    // above.
    EXPECT_THROW(IdentityPresentation::build(model, {{0, 600}, 1000}), std::invalid_argument);
    EXPECT_THROW(IdentityPresentation::build(model, {{800, 600}, 1001}), std::invalid_argument);
}

}  // namespace
}  // namespace quarrion::frontend
