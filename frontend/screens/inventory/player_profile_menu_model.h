#pragma once
// The player profile screen's tabs as the frontend's inventory pump reads
// them; the screen itself arrives with the profile menus.
#include <cstdint>

namespace quarrion::frontend {

class PlayerProfileMenuModel {
public:
    static constexpr std::uint8_t inventory_tab = 4;

    std::uint8_t selected_tab() const { return tab; }
    void select_tab(std::uint8_t index) { tab = index; }

private:
    std::uint8_t tab = 0;
};

}  // namespace quarrion::frontend
