#pragma once
// The map editor's loadout screen: the construct library (the map's prefabs in
// up to six category tabs) and the game-data library (the entities the mode's
// objectives need, in up to three tabs), the five-slot inventory chosen from
// them, and the mode's objective rows. The model hit-tests whole design-canvas
// units, holds at most one pending sound, and draws nothing. Main thread only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/ugc/ugc_objectives.h"
#include "ui/draw_list.h"
#include "world/gameplay/class_selection.h"

namespace quarrion::frontend {

// 0 is the construct library; the model reads any other value as game data.
enum class UgcLoadoutLibrary : std::uint8_t { construct = 0, game_data = 1 };

enum class UgcLoadoutAudioCue : std::uint8_t { scroll = 0, confirm = 1, back = 2 };

enum class UgcLoadoutAction : std::uint8_t { select = 0, back = 1 };

struct UgcLoadoutChoice {
    UgcLoadoutLibrary library = UgcLoadoutLibrary::construct;
    std::string name;     // prefab name of a construct entry; empty for game data
    std::uint8_t id = 0;  // item id of a game-data entry; 0 for constructs

    friend bool operator==(const UgcLoadoutChoice&, const UgcLoadoutChoice&) = default;
};

struct UgcLoadoutItem : UgcLoadoutChoice {
    std::string label;       // caption key
    std::string icon;        // texture asset path
    std::string size_label;  // size key; empty for game data
};

struct UgcLoadoutTab {
    std::string label;
    std::vector<UgcLoadoutItem> items;  // never empty
    std::size_t first_visible = 0;      // a multiple of the column count
};

// The natural order of two construct captions: runs of digits by value (the
// shorter run without its leading zeros first), other bytes without ASCII
// case. When one text ends first it sorts first; two texts that walk alike
// order by length, then by their bytes, so the order is strict and total.
bool ugc_natural_less(std::string_view a, std::string_view b);

class UgcLoadoutMenuModel {
public:
    void configure(UgcLoadoutLibrary library, std::span<const std::string> prefab_names,
                   std::span<const std::uint8_t> game_data_ids,
                   std::span<const std::string> inventory_prefabs,
                   std::span<const std::uint8_t> inventory_ids, std::uint8_t team, bool in_game,
                   std::span<const UgcLoadoutObjective> objectives);
    // Names that are unsafe as file names (see world::valid_prefab_name) or
    // have no category get no tile.
    void build_construct_tabs(std::span<const std::string> prefab_names);
    void build_game_data_tabs(std::span<const std::uint8_t> game_data_ids);
    void rebuild_inventory(std::span<const std::string> inventory_prefabs,
                           std::span<const std::uint8_t> inventory_ids);
    // The first row of a key wins; rows are ordered by group, stably.
    void set_objectives(std::span<const UgcLoadoutObjective> objectives);
    void open_library(UgcLoadoutLibrary library);

    UgcLoadoutLibrary library() const { return shown_library; }
    std::uint8_t team() const { return team_byte; }
    bool in_game() const { return over_match; }
    std::span<const UgcLoadoutObjective> objectives() const { return objective_rows; }
    std::optional<ui::Point> pointer() const { return pointer_point; }
    std::vector<UgcLoadoutTab>& active_tabs();
    const std::vector<UgcLoadoutTab>& active_tabs() const;
    std::span<const UgcLoadoutTab> tabs() const { return active_tabs(); }
    std::size_t current_tab_index() const;
    const UgcLoadoutTab* current_tab() const;
    std::span<const UgcLoadoutItem> visible_items() const;
    std::size_t columns() const;
    std::size_t items_per_page() const;
    std::span<const UgcLoadoutChoice> inventory() const { return chosen; }
    bool available(const UgcLoadoutChoice& choice) const;
    const UgcLoadoutItem* item(const UgcLoadoutChoice& choice) const;
    bool selected(const UgcLoadoutChoice& choice) const;

    std::optional<UgcLoadoutAction> click(ui::Point point);
    void select_item(const UgcLoadoutChoice& choice);
    void remove_inventory(std::size_t index);
    // One row; only the sign of delta counts.
    void scroll_rows(std::int32_t delta);
    void select_tab(std::size_t index);
    void pointer_move(std::optional<ui::Point> point);
    std::optional<UgcLoadoutAudioCue> take_audio_cue();
    // The UGC builder class with its fixed tool rows and the inventory's
    // prefab names and item ids, each once, in slot order.
    world::ClassSelection selection() const;

    static ui::Rect select_bounds();
    static ui::Rect back_bounds(bool in_game);
    static ui::Rect inventory_bounds(std::size_t index);
    ui::Rect tab_bounds(std::size_t index) const;
    ui::Rect visible_item_bounds(std::size_t index) const;

private:
    bool shows_game_data() const { return shown_library != UgcLoadoutLibrary::construct; }
    std::size_t& current_index_slot();
    const std::vector<UgcLoadoutTab>& library_tabs(UgcLoadoutLibrary library) const;

    UgcLoadoutLibrary shown_library = UgcLoadoutLibrary::construct;
    std::uint8_t team_byte = 0;
    bool over_match = false;
    std::vector<UgcLoadoutTab> construct_tabs;
    std::vector<UgcLoadoutTab> game_data_tabs;
    std::size_t construct_tab = 0;
    std::size_t game_data_tab = 0;
    std::vector<UgcLoadoutChoice> chosen;
    std::vector<UgcLoadoutObjective> objective_rows;
    std::optional<ui::Point> pointer_point;
    std::optional<UgcLoadoutAudioCue> audio_cue;
};

}  // namespace quarrion::frontend
