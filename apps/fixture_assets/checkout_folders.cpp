#include "apps/fixture_assets/fixture_tree.h"

namespace quarrion::fixture_assets {

// The checkout's folder reaches only this source: a definition on the whole
// library would enter every object's command, and a build in another folder
// would then miss the compiler cache for all of them.
std::filesystem::path checkout_cosmetics_root() {
    return std::filesystem::path(QUARRION_SOURCE_DIR) / "client" / "cosmetics";
}

std::filesystem::path checkout_ui_root() {
    return std::filesystem::path(QUARRION_SOURCE_DIR) / "client" / "ui";
}

}  // namespace quarrion::fixture_assets
