#pragma once
// The one rule for file names that come from data files: skydome layers and
// definitions, retail mesh texture names, map and skydome names probed under
// the asset root.
#include <string_view>

namespace quarrion::world {

// True when `name` is made only of ASCII letters, digits, blank, "-", "." and
// "_", ends with `extension` (for example ".tga", compared without regard to
// ASCII case) and has a stem before it that is not empty and not only dots.
// Such a name cannot hold a folder separator, so joined to a folder it stays
// inside that folder. An empty `extension` asks for the characters and the
// stem rule alone.
bool is_safe_data_file_name(std::string_view name, std::string_view extension);

}  // namespace quarrion::world
