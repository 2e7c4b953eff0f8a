// Generated table: the UI skins, in catalogue order.
#include <array>

#include "world/gameplay/ui_skin_catalog.h"

namespace quarrion::world {
namespace {

constexpr std::array<UiSkin, 2> ui_skin_rows = {{
    {"default", ""},
    {"corvella", "skins/corvella/"},
}};

}  // namespace

std::span<const UiSkin> ui_skin_catalog() {
    return ui_skin_rows;
}

std::optional<UiSkin> find_ui_skin(std::string_view name) {
    for (const UiSkin& skin : ui_skin_rows)
        if (skin.name == name) return skin;
    return std::nullopt;
}

}  // namespace quarrion::world
