#include "frontend/match/create_match_menu_model.h"

#include <utility>

namespace quarrion::frontend {

void CreateMatchMenuModel::open_page(CreateMatchPage page) {
    if (page == current_page) return;
    const CreateMatchPage left = current_page;
    current_page = page;
    effects.emplace_back(CreateMatchSoundEffect{0});
    effects.emplace_back(CreateMatchPageChangedEffect{left, page, page == CreateMatchPage::setup});
}

void CreateMatchMenuModel::set_match_join_available(bool available, bool in_progress) {
    join_available = available;
    join_in_progress = available && in_progress;
}

std::vector<CreateMatchEffect> CreateMatchMenuModel::take_effects() {
    return std::exchange(effects, {});
}

}  // namespace quarrion::frontend
