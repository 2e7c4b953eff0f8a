// The map editor's settings panel: what it opens with, how each field steps,
// the title's editing rules, and the rows and scroll thumb it draws.
#include "frontend/screens/ugc/ugc_ingame_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include <string>
#include <variant>
#include <vector>

#include "network/protocol168/packet_ids.h"

namespace quarrion::frontend {
namespace {

using Field = UgcIngameSettingField;

// Builds a draft with a fixed water colour, so callers choose only the skydome, mode and title.
// The colour's alpha is 0; the check for 255 after opening therefore passes only if the model
// itself sets it.
UgcIngameSettingsDraft draft_of(std::string skydome, std::uint8_t mode, std::string title) {
    UgcIngameSettingsDraft draft;
    draft.skydome = std::move(skydome);
    draft.water_color = {18, 67, 94, 0};
    draft.mode = mode;
    draft.title = std::move(title);
    return draft;
}

// Opens as host with two skydomes and the second one, b.txt, chosen, so a single step forward
// already has to wrap. It uses EXPECT_TRUE because gtest's ASSERT macros return without a value
// and cannot stand in a function that returns a model.
UgcIngameSettingsModel opened(std::uint8_t mode = 6) {
    UgcIngameSettingsModel model;
    EXPECT_TRUE(model.open(true, draft_of("b.txt", mode, "Harbour"), {"a.txt", "b.txt"}));
    return model;
}

TEST(UgcIngameSettings, OpeningKeepsOnlyPlainSkydomeNamesAndNormalisesTheDraft) {
    UgcIngameSettingsModel model;
    // 60 letters plus the four of ".txt" make 64 bytes, a length the model must refuse.
    const std::string long_name = std::string(60, 'x') + ".txt";  // 64 bytes
    // Of the eight names only a.txt and b.txt may survive, sorted and without the repeat. The
    // others each fail for one reason: a slash, a backslash, an upper-case extension, nothing
    // before the extension, and the length. The draft is off too, with a skydome that is not in
    // the list and mode 12.
    ASSERT_TRUE(model.open(
        true, draft_of("gone.txt", 12, "Harbour"),
        {"b.txt", "a.txt", "a.txt", "x/y.txt", "x\\y.txt", "ab.TXT", ".txt", long_name}));
    EXPECT_EQ(
        std::vector<std::string>(model.valid_skydomes().begin(), model.valid_skydomes().end()),
        (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(model.draft().skydome, "a.txt") << "a missing skydome opens as the first";
    // Mode 12 is not accepted, so the panel opens with 6 in its place.
    EXPECT_EQ(model.draft().mode, 6);
    EXPECT_EQ(model.draft().water_color.a, 255);
    // The committed copy is taken after the corrections. Cancelling therefore returns to a.txt and
    // mode 6, not to the raw values passed in.
    EXPECT_EQ(model.committed(), model.draft());
    EXPECT_TRUE(model.visible());

    struct Refusal {
        bool host;
        std::vector<std::string> skydomes;
        std::string title;
    };
    // Each case breaks one condition and leaves the rest valid: not the host, no skydomes, no
    // skydome left after filtering, an empty title, and a title of 20 bytes, one over the limit. A
    // refused open must also leave the panel hidden.
    for (const Refusal& c :
         {Refusal{false, {"a.txt"}, "Harbour"}, Refusal{true, {}, "Harbour"},
          Refusal{true, {".txt", "a.png"}, "Harbour"}, Refusal{true, {"a.txt"}, ""},
          Refusal{true, {"a.txt"}, std::string(20, 'a')}}) {
        UgcIngameSettingsModel refused;
        EXPECT_FALSE(refused.open(c.host, draft_of("a.txt", 6, c.title), c.skydomes));
        EXPECT_FALSE(refused.visible());
    }
}

TEST(UgcIngameSettings, FieldsStepWrapAndHoldAtTheirLimits) {
    UgcIngameSettingsModel model = opened(2);
    // Focus starts on the skydome. With two names, one step and five steps from index 1 both land
    // on index 0, so this shows the wrap but not whether the size of the delta matters.
    EXPECT_TRUE(model.adjust_focused(5));
    EXPECT_EQ(model.draft().skydome, "a.txt") << "wraps past the last name";
    // One step back from the first field wraps to the last, the preview image. That field holds no
    // value to step, so adjusting it returns false.
    model.move_focus(-1);
    EXPECT_EQ(model.focused_field(), Field::PreviewImage);
    EXPECT_FALSE(model.adjust_focused(1));
    ASSERT_TRUE(model.set_focused_field(Field::GameMode));
    EXPECT_TRUE(model.adjust_focused(-1));
    EXPECT_EQ(model.draft().mode, 9) << "zom back to tc";
    EXPECT_TRUE(model.adjust_focused(1));
    EXPECT_EQ(model.draft().mode, 2) << "tc on to zom";
    EXPECT_EQ(ugc_ingame_mode_name(model.draft().mode), "zom");
    ASSERT_TRUE(model.set_focused_field(Field::Blue));
    // Blue starts at 94 and reaches 255 after 161 steps. The remaining steps must hold there and
    // not run over to 0, as a plain byte would.
    for (int i = 0; i < 200; ++i)
        model.adjust_focused(1);
    EXPECT_EQ(model.draft().water_color.b, 255);
    // The return value tells whether the focused field takes steps at all, not whether its value
    // changed, so a caller cannot use it to detect a change.
    EXPECT_TRUE(model.adjust_focused(1)) << "at the limit the step still counts";
    EXPECT_EQ(model.draft().water_color.b, 255);

    // Cancel brings the opened values back.
    model.cancel();
    EXPECT_FALSE(model.visible());
    EXPECT_EQ(model.draft(), model.committed());
    EXPECT_FALSE(model.adjust_focused(1)) << "hidden";
}

TEST(UgcIngameSettings, TheTitleTakesPrintableAsciiUpToNineteenBytesAndNeverEndsEmpty) {
    UgcIngameSettingsModel model = opened();
    EXPECT_FALSE(model.begin_title_edit()) << "only on the title";
    ASSERT_TRUE(model.set_focused_field(Field::Title));
    ASSERT_TRUE(model.begin_title_edit());
    // Erasing returns false once the title is empty, which ends the loop after the seven letters
    // of "Harbour".
    while (model.erase_title_character()) {
    }
    EXPECT_EQ(model.draft().title, "");
    model.finish_title_edit();
    EXPECT_TRUE(model.title_editing()) << "an empty title keeps the editing on";
    EXPECT_FALSE(model.apply());
    EXPECT_FALSE(model.append_title_text("\xC3\xA9")) << "not ASCII";
    // Text that does not fit is refused whole. The title stays empty and is not filled with the
    // first 19 letters.
    EXPECT_FALSE(model.append_title_text(std::string(20, 'a')));
    EXPECT_EQ(model.draft().title, "");
    EXPECT_TRUE(model.append_title_text(std::string(19, 'a')));
    EXPECT_FALSE(model.append_title_text("b"));
    EXPECT_FALSE(model.set_focused_field(Field::Skydome)) << "no moves while typing";
    // Applying works while the title is still being typed, as long as it is valid. It hides the
    // panel and makes the draft the committed copy, which is also what it returns.
    const std::optional<UgcIngameSettingsDraft> applied = model.apply();
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->title, std::string(19, 'a'));
    EXPECT_FALSE(model.visible());
    EXPECT_EQ(model.committed(), *applied);
}

TEST(UgcIngameSettings, ThePreviewActionScrollsTheRowsAndTheThumb) {
    UgcIngameSettingsModel model = opened();
    // Finds the top of the scroll thumb in a freshly built layer, so each call sees the model's
    // current scroll position. The fallback is written -1.0 because both returns of a lambda with
    // a deduced type must have the same type.
    const auto thumb_top = [&] {
        const ui::DrawList list = UgcIngameSettingsPresentation::build_layer(model);
        for (const ui::DrawCommand& command : list.commands())
            if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command))
                if (sprite->asset.ends_with("scroll_bar_top.png")) return sprite->rect.y;
        return -1.0;
    };
    std::vector<VisibleUgcSettingsRow> rows = visible_ugc_settings_rows(model);
    // Ten rows are shown at a time. A field whose row is scrolled out has no bounds, which is how
    // the preview image is known to be below the window here.
    ASSERT_EQ(rows.size(), 10U);
    EXPECT_EQ(rows.front().row->label, "SKY");
    EXPECT_EQ(rows.back().bounds, (ui::DrawRect{162, 403, 442, 32}));
    EXPECT_FALSE(UgcIngameSettingsPresentation::field_bounds(model, Field::PreviewImage));
    EXPECT_EQ(thumb_top(), 140);

    // Focusing a row outside the window scrolls it into view: the list moves down by one row, from
    // SKY to SKYDOME at the top, and the thumb drops from 140 to 166.
    ASSERT_TRUE(model.set_focused_field(Field::PreviewImage));
    // The rows were returned by value for the earlier position, so they have to be fetched again
    // after the scroll.
    rows = visible_ugc_settings_rows(model);
    ASSERT_EQ(rows.size(), 10U);
    EXPECT_EQ(rows.front().row->label, "SKYDOME");
    EXPECT_EQ(UgcIngameSettingsPresentation::field_bounds(model, Field::PreviewImage),
              (ui::DrawRect{162, 409, 442, 32}));
    EXPECT_EQ(thumb_top(), 166);

    // The skydome and the title are the player's own text.
    bool literal_title = false;
    const ui::DrawList list = UgcIngameSettingsPresentation::build_layer(model);
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
            literal_title |= text->text == "LITERAL|Harbour";
    EXPECT_TRUE(literal_title);
    model.cancel();
    EXPECT_TRUE(UgcIngameSettingsPresentation::build_layer(model).commands().empty());
}

// An applied draft goes out as its four packets in the server's order, or as
// none: a ground table past what the packet's one-byte count holds cannot be
// sent, and neither can the skydome, the mode or the title beside it. No
// input reaches such a table (the server's own packet carries the same
// count), so the guard is held here.
TEST(UgcIngameSettingsUpdate, GoesOutWholeOrNotAtAll) {
    namespace id = network::protocol168_packet_id;
    // 255 is the largest value a one-byte count can hold and 256 the first it cannot, so the
    // middle two cases pin the limit from both sides.
    const struct {
        std::size_t ground_entries;
        bool encoded;
    } cases[] = {{9, true}, {255, true}, {256, false}, {300, false}};
    const UgcIngameSettingsDraft draft = draft_of("b.txt", 6, "Harbour");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ground_entries);
        const std::vector<std::array<std::uint8_t, 4>> ground(c.ground_entries, {1, 2, 3, 4});
        const std::optional<UgcSettingsUpdate> update =
            encode_ugc_settings_update(draft, ground, 7);
        ASSERT_EQ(update.has_value(), c.encoded);
        if (!update) continue;
        // The index of each packet in the update is its place in the sending order, and its first
        // byte is its id.
        const std::array<std::uint8_t, 4> ids{id::skybox_data, id::set_ground_colors,
                                              id::set_ugc_edit_mode, id::chat_message};
        for (std::size_t i = 0; i < ids.size(); ++i) {
            ASSERT_FALSE((*update)[i].empty()) << i;
            EXPECT_EQ((*update)[i][0], ids[i]) << i;
        }
        // Two bytes come before the entries, the id and the count, and each entry takes four. Nine
        // entries make 38 bytes, and 255 make 1022.
        EXPECT_EQ((*update)[1].size(), 2 + 4 * c.ground_entries) << "every entry goes";
        // The whole packet is read as text, header included, so the search does not depend on
        // where the title begins.
        const std::string title((*update)[3].begin(), (*update)[3].end());
        EXPECT_NE(title.find("Harbour"), std::string::npos) << "the title rides the chat line";
        // 7 is the player number passed to the encoder above.
        EXPECT_EQ((*update)[3][1], 7) << "as the local player's";
    }
}

}  // namespace
}  // namespace quarrion::frontend
