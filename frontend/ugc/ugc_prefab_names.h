#pragma once
#include <optional>
#include <string_view>

namespace quarrion::frontend {

// The display name of a map-editor prefab by its key, or nothing. The prefab
// table is not filled yet, so every key answers nothing.
std::optional<std::string_view> ugc_prefab_display_name(std::string_view key);

}  // namespace quarrion::frontend
