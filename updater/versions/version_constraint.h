#pragma once
#include <cstdint>
#include <string_view>

namespace quarrion::updater {

// A constraint is comparators (">=1.0.0", "<2", "=1.2", a bare version)
// separated by commas or spaces, all of which must hold. The empty text is
// valid and holds for every version.
bool valid_constraint(std::string_view constraint);
// False when either the version or the constraint does not parse.
bool satisfies_constraint(std::string_view version, std::string_view constraint);

}  // namespace quarrion::updater
