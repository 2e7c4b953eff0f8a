#pragma once
// The UI skins: sets of replacement images for the frontend's screens.
#include <optional>
#include <span>
#include <string_view>

namespace quarrion::world {

struct UiSkin {
    std::string_view name;
    std::string_view folder;  // relative to the asset root; empty: the stock images
};

std::span<const UiSkin> ui_skin_catalog();
// Exact, case-sensitive match of a skin name.
std::optional<UiSkin> find_ui_skin(std::string_view name);

}  // namespace quarrion::world
