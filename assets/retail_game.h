#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Facts about the retail game whose files the client needs, kept in one
// place for every part of the program that looks for it.
namespace quarrion::assets::retail_game {

// The retail game's Steam app id. It names the game's app manifest in a Steam
// library, "appmanifest_<id>.acf".
inline constexpr std::uint32_t steam_app_id = 1'457'320;

// Folder names under steamapps/common (or a chosen folder) under which the
// retail game is installed, in the order they are tried.
inline constexpr std::array<std::string_view, 3> conventional_install_names = {
    "harrowdeep", "Harrowdeep", "Harrowdeep Forgewright"};

// A chosen folder's own entries are scanned by name for at most this many
// entries, so a huge folder costs a bounded amount of work.
inline constexpr std::size_t max_scanned_entries = 64;

// Room reserved up front for the candidate list of one chosen folder.
inline constexpr std::size_t reserved_candidates = 64;

}  // namespace quarrion::assets::retail_game
