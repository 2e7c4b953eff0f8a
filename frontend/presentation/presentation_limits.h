#pragma once
// Bounds of the presentation's caches and per-tick budgets. Caches keyed by
// colours or cosmetics that the server chooses are bounded, least recently
// used first out, so a stream of new colours cannot grow them without end.
#include <cstddef>
#include <cstdint>

namespace quarrion::frontend::presentation_limits {

inline constexpr std::size_t class_model_sets = 96;
inline constexpr std::size_t disguise_model_sets = 96;
inline constexpr std::size_t attachment_meshes = 96;
inline constexpr std::size_t remote_weapon_model_sets = 96;
inline constexpr std::size_t entity_meshes = 256;

inline constexpr std::uint64_t rig_builds_per_tick = 1;
inline constexpr std::uint32_t entity_uploads_per_tick = 3;
inline constexpr std::uint32_t accessory_uploads_per_pass = 4;

inline constexpr std::size_t remote_muzzle_flashes = 32;
inline constexpr std::size_t presented_hitscan_contacts = 128;
inline constexpr std::size_t tracers = 96;

}  // namespace quarrion::frontend::presentation_limits
