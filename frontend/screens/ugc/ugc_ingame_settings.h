#pragma once
// The map editor's settings panel over the world view: the skydome, the
// water colour, the game mode and the title of the map being edited, and the
// action that takes a new preview picture. The model keeps the values last
// opened or applied and a draft being edited; the presentation draws the
// panel on the design canvas.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/draw_list.h"

namespace quarrion::frontend {

struct UgcIngameSettingsDraft {
    std::string skydome;  // a file name ending ".txt"
    ui::ColorRgba8 water_color{};
    std::uint8_t mode = 6;
    std::string title;  // 1-19 printable ASCII characters

    friend bool operator==(const UgcIngameSettingsDraft&, const UgcIngameSettingsDraft&) = default;
};

inline constexpr std::size_t ugc_map_title_limit = 19;

// The packets an applied draft goes out as, in the order the server takes
// them: the skydome, `ground` (the ground colours, the draft's water already
// their last entry), the mode, and the title as a chat line of player
// `local`. None when any of them cannot be encoded, so an update goes whole
// or not at all.
using UgcSettingsUpdate = std::array<std::vector<std::uint8_t>, 4>;
std::optional<UgcSettingsUpdate> encode_ugc_settings_update(
    const UgcIngameSettingsDraft& draft, std::span<const std::array<std::uint8_t, 4>> ground,
    std::uint8_t local);

// "dem", "zom", ... for modes 1-9; "tdm" for any other value.
std::string_view ugc_ingame_mode_name(std::uint8_t mode);
// The order the panel cycles through the modes in, wrapping at both ends.
inline constexpr std::array<std::uint8_t, 9> ugc_target_modes{2, 6, 5, 4, 1, 3, 7, 8, 9};

enum class UgcIngameSettingField : std::uint8_t {
    Skydome = 0,
    Red = 1,
    Green = 2,
    Blue = 3,
    GameMode = 4,
    Title = 5,
    PreviewImage = 6,  // an action, not a value
};

enum class UgcSettingsRowKind : std::uint8_t {
    Header = 0,
    Choice = 1,
    Slider = 2,
    ColorPreview = 3,
    TextField = 4,
    Action = 5,
};

struct UgcSettingsRow {
    UgcSettingsRowKind kind = UgcSettingsRowKind::Header;
    std::string_view label;  // a localisation key
    std::optional<UgcIngameSettingField> field;
};

std::span<const UgcSettingsRow> ugc_settings_rows();

class UgcIngameSettingsModel {
public:
    // False, changing nothing, for a caller that is not the host, for no
    // skydome left after filtering, and for an empty or too long title.
    bool open(bool host, UgcIngameSettingsDraft draft, std::vector<std::string> skydomes);
    void cancel();
    bool set_focused_field(UgcIngameSettingField field);
    void move_focus(int delta);
    // True when the focused value took the step (also at a channel's limit).
    bool adjust_focused(int delta);
    bool begin_title_edit();
    // The whole text is refused when a byte lies outside 32-126 or the title
    // would grow past its limit.
    bool append_title_text(std::string_view text);
    bool erase_title_character();
    void finish_title_edit();
    // The draft, committed; the panel closes whether or not it is sent.
    std::optional<UgcIngameSettingsDraft> apply();

    bool visible() const { return visible_; }
    bool title_editing() const { return title_editing_; }
    UgcIngameSettingField focused_field() const { return focused_; }
    const UgcIngameSettingsDraft& draft() const { return draft_; }
    const UgcIngameSettingsDraft& committed() const { return committed_; }
    std::span<const std::string> valid_skydomes() const { return valid_skydomes_; }

private:
    UgcIngameSettingsDraft committed_;
    UgcIngameSettingsDraft draft_;
    std::vector<std::string> valid_skydomes_;
    UgcIngameSettingField focused_ = UgcIngameSettingField::Skydome;
    bool visible_ = false;
    bool title_editing_ = false;
};

struct UgcIngameSettingsClassicLayout {
    ui::DrawRect frame{133, 28, 534, 524};
    ui::DrawRect content_frame{112, 10, 552, 579};
    ui::DrawRect heading{250, 26, 300, 80};
    ui::DrawRect rows{152, 105, 494, 351};
    ui::DrawRect scroll_bar{614, 115, 22, 331};
    ui::DrawRect cancel_button{160, 439, 232, 41};
    ui::DrawRect apply_button{403, 439, 232, 41};
};

constexpr UgcIngameSettingsClassicLayout ugc_ingame_settings_classic_layout() {
    return {};
}

struct VisibleUgcSettingsRow {
    const UgcSettingsRow* row = nullptr;
    ui::DrawRect bounds;
};

// The rows that fit the panel: from the first row, or from the second while
// the preview-image action is focused so that it comes into view.
std::vector<VisibleUgcSettingsRow> visible_ugc_settings_rows(const UgcIngameSettingsModel& model);

struct UgcIngameSettingsPresentation {
    // Empty while the panel is hidden.
    static ui::DrawList build_layer(const UgcIngameSettingsModel& model);
    // The placed row that edits `field`; none while hidden or scrolled out.
    static std::optional<ui::DrawRect> field_bounds(const UgcIngameSettingsModel& model,
                                                    UgcIngameSettingField field);
};

}  // namespace quarrion::frontend
