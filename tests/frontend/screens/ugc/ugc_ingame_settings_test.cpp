// The map editor's settings panel: what it opens with, how each field steps,
// the title's editing rules, and the rows and scroll thumb it draws.
#include "frontend/screens/ugc/ugc_ingame_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace quarrion::frontend {
namespace {

using Field = UgcIngameSettingField;

UgcIngameSettingsDraft draft_of(std::string skydome, std::uint8_t mode, std::string title) {
    UgcIngameSettingsDraft draft;
    draft.skydome = std::move(skydome);
    draft.water_color = {18, 67, 94, 0};
    draft.mode = mode;
    draft.title = std::move(title);
    return draft;
}

UgcIngameSettingsModel opened(std::uint8_t mode = 6) {
    UgcIngameSettingsModel model;
    EXPECT_TRUE(model.open(true, draft_of("b.txt", mode, "Harbour"), {"a.txt", "b.txt"}));
    return model;
}

TEST(UgcIngameSettings, OpeningKeepsOnlyPlainSkydomeNamesAndNormalisesTheDraft) {
    UgcIngameSettingsModel model;
    const std::string long_name = std::string(60, 'x') + ".txt";  // 64 bytes
    ASSERT_TRUE(model.open(
        true, draft_of("gone.txt", 12, "Harbour"),
        {"b.txt", "a.txt", "a.txt", "x/y.txt", "x\\y.txt", "ab.TXT", ".txt", long_name}));
    EXPECT_EQ(
        std::vector<std::string>(model.valid_skydomes().begin(), model.valid_skydomes().end()),
        (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(model.draft().skydome, "a.txt") << "a missing skydome opens as the first";
    EXPECT_EQ(model.draft().mode, 6);
    EXPECT_EQ(model.draft().water_color.a, 255);
    EXPECT_EQ(model.committed(), model.draft());
    EXPECT_TRUE(model.visible());

    struct Refusal {
        bool host;
        std::vector<std::string> skydomes;
        std::string title;
    };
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
    EXPECT_TRUE(model.adjust_focused(5));
    EXPECT_EQ(model.draft().skydome, "a.txt") << "wraps past the last name";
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
    for (int i = 0; i < 200; ++i)
        model.adjust_focused(1);
    EXPECT_EQ(model.draft().water_color.b, 255);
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
    while (model.erase_title_character()) {
    }
    EXPECT_EQ(model.draft().title, "");
    model.finish_title_edit();
    EXPECT_TRUE(model.title_editing()) << "an empty title keeps the editing on";
    EXPECT_FALSE(model.apply());
    EXPECT_FALSE(model.append_title_text("\xC3\xA9")) << "not ASCII";
    EXPECT_FALSE(model.append_title_text(std::string(20, 'a')));
    EXPECT_EQ(model.draft().title, "");
    EXPECT_TRUE(model.append_title_text(std::string(19, 'a')));
    EXPECT_FALSE(model.append_title_text("b"));
    EXPECT_FALSE(model.set_focused_field(Field::Skydome)) << "no moves while typing";
    const std::optional<UgcIngameSettingsDraft> applied = model.apply();
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->title, std::string(19, 'a'));
    EXPECT_FALSE(model.visible());
    EXPECT_EQ(model.committed(), *applied);
}

TEST(UgcIngameSettings, ThePreviewActionScrollsTheRowsAndTheThumb) {
    UgcIngameSettingsModel model = opened();
    const auto thumb_top = [&] {
        const ui::DrawList list = UgcIngameSettingsPresentation::build_layer(model);
        for (const ui::DrawCommand& command : list.commands())
            if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command))
                if (sprite->asset.ends_with("scroll_bar_top.png")) return sprite->rect.y;
        return -1.0;
    };
    std::vector<VisibleUgcSettingsRow> rows = visible_ugc_settings_rows(model);
    ASSERT_EQ(rows.size(), 10U);
    EXPECT_EQ(rows.front().row->label, "SKY");
    EXPECT_EQ(rows.back().bounds, (ui::DrawRect{162, 403, 442, 32}));
    EXPECT_FALSE(UgcIngameSettingsPresentation::field_bounds(model, Field::PreviewImage));
    EXPECT_EQ(thumb_top(), 140);

    ASSERT_TRUE(model.set_focused_field(Field::PreviewImage));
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

}  // namespace
}  // namespace quarrion::frontend
