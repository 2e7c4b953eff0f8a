#pragma once
// The map editor's lobby: the session settings (privacy, player count, the
// map to edit, prefab set, game mode and title), the member list, and the
// leave, invite and start controls. The map is one of nine baseplate
// templates (a new project, whose title and stem clash with nothing saved)
// or one of the player's saved projects. The model never touches files or
// the network; the frontend feeds it and acts on its intents.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/screens/menus/main_menu_model.h"
#include "ui/draw_list.h"
#include "ui/focus_navigator.h"
#include "ui/input_event.h"

namespace quarrion::frontend {

struct UgcEditorConfiguration {
    std::uint8_t privacy = 2;  // 0 invite only, 1 friends, 2 open
    std::uint8_t max_players = 12;
    std::string map_name = "DesertBaseplate";  // a template's map name
    std::string mode = "tdm";
    std::uint8_t prefab_set = 1;
    std::string map_title = "Desert";
    std::string project_stem = "Custommap_1";
    bool saved_project = false;  // edits the saved project `project_stem`

    bool operator==(const UgcEditorConfiguration&) const = default;
};

struct UgcEditorSavedProject {
    std::string stem;
    std::string title;
    std::string baseplate;  // as the project declares it
    std::string author;     // carried, never shown
    std::optional<std::uint8_t> prefab_set;
};

enum class UgcEditorSettingId : std::uint8_t {
    Privacy = 0,
    MaxPlayers = 1,
    Map = 2,
    PrefabSet = 3,
    Mode = 4,
    Title = 5
};

struct UgcEditorSettingRow {
    UgcEditorSettingId id = UgcEditorSettingId::Privacy;
    std::string_view label;
    bool text_field = false;
};

enum class UgcEditorLobbyControlKind : std::uint8_t {
    Leave = 0,
    Invite = 1,
    Start = 2,
    Setting = 3
};

struct UgcEditorLobbyControl {
    ui::Widget widget;  // bounds in eighths of a canvas unit
    UgcEditorLobbyControlKind kind = UgcEditorLobbyControlKind::Leave;
    std::optional<UgcEditorSettingId> setting;
    std::string_view label;
};

enum class UgcEditorLobbyIntentKind : std::uint8_t { Leave = 0, Invite = 1, Start = 2 };

struct UgcEditorLobbyIntent {
    UgcEditorLobbyIntentKind kind = UgcEditorLobbyIntentKind::Leave;
    UgcEditorConfiguration configuration;
};

// The nine templates' map names and title keys, the nine mode tokens and
// their labels, the six prefab set labels, the twelve player counts.
std::span<const std::string_view> ugc_editor_maps();
std::span<const std::string_view> ugc_editor_template_title_keys();
std::span<const std::string_view> ugc_editor_modes();
std::span<const std::string_view> ugc_editor_mode_labels();
std::span<const std::string_view> ugc_editor_prefab_labels();
std::span<const std::uint8_t> ugc_editor_player_counts();

// The canonical map name of a template's map name or title key, ignoring
// ASCII case; empty when none matches.
std::string_view ugc_editor_map_for_baseplate(std::string_view name);

// The left (direction < 0) or right arrow of a settings row.
ui::Rect ugc_editor_setting_arrow(ui::Rect row, int direction);

// The look of an editor menu's control: disabled, pressed while the
// pointer that pressed it stays over it, hovered, focused, else normal.
struct UgcEditorPointerState {
    std::optional<ui::WidgetId> hovered;
    std::optional<ui::WidgetId> pressed;
    bool down = false;
};
WidgetVisualState ugc_editor_visual_state(ui::WidgetId id, bool enabled,
                                          const UgcEditorPointerState& pointer,
                                          std::optional<ui::WidgetId> focused);

// True for 1..64 bytes of ASCII letters, digits, '_' and '-'.
bool valid_ugc_editor_stem(std::string_view stem);

class UgcEditorLobbyModel {
public:
    static constexpr std::size_t max_saved_projects = 4'096;
    static constexpr std::size_t max_members = 24;
    static constexpr std::size_t title_limit = 19;

    UgcEditorLobbyModel();

    const UgcEditorConfiguration& configuration() const { return config; }
    std::span<const UgcEditorSavedProject> saved_projects() const { return projects; }
    const std::vector<std::pair<std::string, bool>>& members() const { return member_list; }
    std::span<const UgcEditorLobbyControl> controls() const { return control_set; }
    std::span<const UgcEditorSettingRow> settings() const { return setting_rows; }
    bool title_editing() const { return editing; }
    bool host_authority() const { return host; }
    std::string value_text(UgcEditorSettingId id) const;
    WidgetVisualState visual_state(ui::WidgetId id) const;
    std::optional<std::size_t> control_index(ui::WidgetId id) const;
    std::optional<ui::WidgetId> hit_control(ui::Point point) const;
    std::optional<UgcEditorSettingId> focused_setting() const;
    std::optional<ui::WidgetId> focused() const { return focus.focused(); }

    void set_template_titles(std::span<const std::string> titles);
    void set_saved_projects(std::vector<UgcEditorSavedProject> saved,
                            std::vector<std::string> existing_stems);
    bool apply_configuration(const UgcEditorConfiguration& configuration);
    void set_members(std::vector<std::pair<std::string, bool>> list);
    void set_host_authority(bool authority);

    void select_template(std::size_t index);
    void select_saved_project(std::size_t index);
    bool cycle(UgcEditorSettingId id, int direction);

    bool begin_title_edit();
    bool append_title_text(std::string_view text);
    bool erase_title_character();
    bool commit_title_edit();
    void cancel_title_edit();

    void pointer_move(std::optional<ui::Point> point);
    void pointer_press(std::optional<ui::Point> point);
    std::optional<UgcEditorLobbyIntent> pointer_release(std::optional<ui::Point> point);
    std::optional<UgcEditorLobbyIntent> handle(ui::InputEvent event);
    std::optional<UgcEditorLobbyIntent> activate(const UgcEditorLobbyControl& control);
    void rebuild_focus();

private:
    std::size_t template_index() const;

    UgcEditorConfiguration config;
    std::vector<UgcEditorSavedProject> projects;
    std::vector<std::string> existing_map_stems;
    std::array<std::string, 9> template_titles;
    bool title_customized = false;
    bool host = true;
    std::vector<std::pair<std::string, bool>> member_list;
    std::array<UgcEditorSettingRow, 6> setting_rows;
    std::array<UgcEditorLobbyControl, 9> control_set;
    ui::FocusNavigator focus;
    std::optional<ui::WidgetId> hovered_control;
    std::optional<ui::WidgetId> pressed_control;
    int press_direction = 0;
    bool pointer_down = false;
    bool editing = false;
    std::string title_backup;
};

}  // namespace quarrion::frontend
