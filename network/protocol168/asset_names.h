#pragma once
#include <string_view>

namespace quarrion::network {

// Names the server sends that later become parts of file lookups (ambient
// sounds, music, prefabs): only ASCII letters, digits, space, '-', '.' and
// '_' (so no path separators), never "..", and never "." alone (joined to a
// folder it names the folder itself). The empty name passes: it names no
// file. Skybox names have their own, stricter rule (safe_skybox_name).
bool safe_server_asset_name(std::string_view name);

// A map's prefab names each name a prefab file, so the empty name is refused
// there too.
bool safe_server_prefab_name(std::string_view name);

}  // namespace quarrion::network
