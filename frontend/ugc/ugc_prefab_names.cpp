#include "frontend/ugc/ugc_prefab_names.h"

namespace quarrion::frontend {

std::optional<std::string_view> ugc_prefab_display_name(std::string_view) {
    return std::nullopt;
}

}  // namespace quarrion::frontend
