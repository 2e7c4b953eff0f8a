/*
 * Holds a compile-time table that ties each numeric sound id to a folder and a file name. The rows
 * run from id 1 to 53 in order without a gap, so the row for id n sits at index n - 1. Ids 3 and 7
 * are music, 8 is ambience and the others lie in the sounds folder.
 */
#pragma once
// The sounds the audio module decodes at start, by id: the menus' cues, the
// menu and tutorial music, the tutorial's ambience and the tools, impacts and
// footsteps of the local world. Files lie under the asset root, in `folder`.
#include <array>
#include <cstdint>

namespace quarrion::audio {

// In the table below both pointers refer to string literals, which live as long as the program, so
// a row can be copied freely and owns nothing.
struct BuiltinSound {
    std::uint32_t id;
    const char* folder;  // "sounds", "music" or "ambients"
    const char* file;
};

// The size is written out and must follow the rows: an extra row fails to compile, while a missing
// one leaves a last entry with id 0 and null pointers. Id 8, for example, is at index 7 and names
// ambients/amb_rural.ogg under the asset root.
inline constexpr std::array<BuiltinSound, 53> builtin_sounds = {{
    {1, "sounds", "menu_confirmA.ogg"},
    {2, "sounds", "menu_backA.ogg"},
    {3, "music", "mainmenu.ogg"},
    {4, "sounds", "menu_scrollA.ogg"},
    {5, "sounds", "tutorial_app.ogg"},
    {6, "sounds", "tutorial_disapp.ogg"},
    {7, "music", "tutorial_music_001.ogg"},
    {8, "ambients", "amb_rural.ogg"},
    {9, "sounds", "pistolshoot.ogg"},
    {10, "sounds", "pistolreload.ogg"},
    {11, "sounds", "hitground.ogg"},
    {12, "sounds", "build.ogg"},
    {13, "sounds", "switch.ogg"},
    {14, "sounds", "woosh.ogg"},
    {15, "sounds", "bullet_hit_001.ogg"},
    {16, "sounds", "bullet_hit_002.ogg"},
    {17, "sounds", "bullet_hit_003.ogg"},
    {18, "sounds", "bullet_hit_004.ogg"},
    {19, "sounds", "block_debris.ogg"},
    {20, "sounds", "hitground_pickaxe.ogg"},
    {21, "sounds", "hitground_super.ogg"},
    {22, "sounds", "hitground_zombie.ogg"},
    {23, "sounds", "hitground_crowbar_damage.ogg"},
    {24, "sounds", "hitground_crowbar_break.ogg"},
    {25, "sounds", "hitground_knife_damage.ogg"},
    {26, "sounds", "hitground_knife_break.ogg"},
    {27, "sounds", "hitground_machete_damage.ogg"},
    {28, "sounds", "hitground_machete_break.ogg"},
    {29, "sounds", "hitground_riotstick_damage.ogg"},
    {30, "sounds", "hitground_riotstick_break.ogg"},
    {31, "sounds", "hitground_riotshield_damage.ogg"},
    {32, "sounds", "hitground_riotshield_break.ogg"},
    {33, "sounds", "explode.ogg"},
    {34, "sounds", "pin.ogg"},
    {35, "sounds", "molotov_throw.ogg"},
    {36, "sounds", "molotov_land_explode.ogg"},
    {37, "sounds", "footstep_001.ogg"},
    {38, "sounds", "footstep_002.ogg"},
    {39, "sounds", "footstep_003.ogg"},
    {40, "sounds", "footstep_004.ogg"},
    {41, "sounds", "wade_001.ogg"},
    {42, "sounds", "wade_002.ogg"},
    {43, "sounds", "wade_003.ogg"},
    {44, "sounds", "wade_004.ogg"},
    {45, "sounds", "jump.ogg"},
    {46, "sounds", "waterjump.ogg"},
    {47, "sounds", "land.ogg"},
    {48, "sounds", "waterland.ogg"},
    {49, "sounds", "fallhurt.ogg"},
    {50, "sounds", "zoom_in.ogg"},
    {51, "sounds", "zoom_out.ogg"},
    {52, "sounds", "beep1.ogg"},
    {53, "sounds", "beep2.ogg"},
}};

}  // namespace quarrion::audio
