#pragma once
// Cosmetic files that the retail data lacks may be replaced by substitutes the
// installer names in "client/cosmetics/retail-substitutes.json".
#include <filesystem>

namespace quarrion::world {

// The path to read for a cosmetic file: `path` itself when a file exists
// there; else, for a path inside a "client/cosmetics" folder, the substitute
// that folder's "retail-substitutes.json" names for it in its "files" map
// (keyed by the path relative to the cosmetics folder or by the full
// "client/cosmetics/..." form; the value must begin with "client/cosmetics/"
// and have no ".." component, and is taken relative to the folder holding
// "client"); else `path` unchanged. Each substitutes file is read once per
// process and kept under a lock. Never fails; safe on any thread.
std::filesystem::path resolve_cosmetic_file(const std::filesystem::path& path);

}  // namespace quarrion::world
