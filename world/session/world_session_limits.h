#pragma once
#include <cstddef>
#include <cstdint>

// Bounds of the world session and its bootstrap: every list that server
// input or a slow consumer could grow stops here.
namespace quarrion::world::world_session_limits {

inline constexpr std::size_t prediction_samples = 256;  // prediction history
inline constexpr std::uint32_t entity_parts = 256;      // entity part budget
inline constexpr std::uint64_t collapse_visits = 10'000'000;
inline constexpr std::size_t ready_meshes = 64;         // bootstrap meshes not yet taken
inline constexpr std::uint32_t bootstrap_workers = 16;  // meshing threads at most
inline constexpr std::size_t live_projectiles = 1024;   // server-made projectiles
inline constexpr std::size_t server_flares = 4096;      // server flare records

}  // namespace quarrion::world::world_session_limits
