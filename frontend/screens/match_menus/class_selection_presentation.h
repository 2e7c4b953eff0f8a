#pragma once
// Draws the class and loadout screen from its model: frame and title, the
// selected class's portrait, the class cards with number-key badges, the four
// option rows, the construct grid with its pages, Select and Back, the class
// scrollbar, the labels and at most one hover popup. Stateless.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ui/draw_list.h"

namespace quarrion::frontend {

class ClassSelectionMenuModel;

// What the frontend hands the presentation for one frame. A texture that
// begins with "runtime/cosmetic/" is a cosmetic render, any other an image
// asset path.
struct ClassSelectionAppearance {
    std::map<std::uint8_t, std::string> class_icons;        // the classes of the visible cards
    std::map<std::uint8_t, std::string> portraits;          // the selected class
    std::map<std::uint16_t, std::string> item_icons;        // the tools of the selected class
    std::function<std::string(std::string_view)> localize;  // may be unset
    double block_factor = 1.0;
    // The number of blocks of a prefab, none when unknown; may be unset.
    std::function<std::optional<std::size_t>(std::string_view)> prefab_block_count;

    // The crop of a cosmetic class render to the portrait's shape, in texture
    // pixels.
    static constexpr ui::DrawRect portrait_source{39.2, 0.0, 177.6, 256.0};
};

class ClassSelectionPresentation {
public:
    // `extent` is unused; `now` serves only the model's popup delay.
    ui::DrawList build(const ClassSelectionMenuModel& model, ui::PixelExtent extent, bool in_game,
                       const ClassSelectionAppearance& appearance,
                       std::chrono::steady_clock::time_point now) const;
};

// The icon texture of a loadout item: the catalogue icon of tools 0 to 64,
// the jetpacks and the parachute; empty for anything else.
std::string class_selection_item_icon(std::uint16_t item);

// The picture of a construct: the glow block's icon for "flareblock", else
// "prefabs/prefab_<name>.png" (lower-cased), or empty for a name that cannot
// name a file (anything but 1 to 64 ASCII letters, digits and underscores).
std::string construct_icon(std::string_view name);

}  // namespace quarrion::frontend
