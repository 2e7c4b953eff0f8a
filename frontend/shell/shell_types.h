#pragma once
// The shell's own types, shared by the frontend's implementation object
// and its rooms.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "network/online/emberline_identity_service.h"
#include "network/online/emberline_workshop_result.h"
#include "world/gameplay/local_entity.h"
#include "world/map/voxel_types.h"

namespace quarrion::frontend {

// Publishes one map project of the maps folder (its sidecar name, the title
// to publish under) to the map archive; the publish screen's task calls it
// on a thread of its own and stops it through the token.
using UgcPublisher = std::function<network::EmberlineWorkshopResult(
    const std::shared_ptr<network::EmberlineIdentityService>& service,
    const std::filesystem::path& maps_folder, const std::string& sidecar_name,
    const std::string& title, std::stop_token stop)>;

struct PlacementContext;

// The shell's limits and fixed values.
namespace shell_limits {
inline constexpr std::uint64_t navigation_depth = 16;
inline constexpr std::uint64_t cleanup_queue_capacity = 2;
inline constexpr std::uint64_t boot_preload_min_frames = 30;
inline constexpr std::uint64_t preload_uploads_per_frame = 2;
inline constexpr std::uint64_t preload_workers = 2;
inline constexpr std::uint16_t default_server_port = 27015;
inline constexpr std::chrono::seconds reload_interval{1};
inline constexpr std::uint32_t palette_columns = 8;          // of the map editor's palette
inline constexpr std::uint8_t zoomed_action_flag = 1u << 6;  // of a replica's action flags
}  // namespace shell_limits

// The menu sounds the input room plays (InputRoom::play_menu_sound).
namespace menu_sound {
inline constexpr std::uint8_t confirm = 0;
inline constexpr std::uint8_t back = 1;
inline constexpr std::uint8_t scroll = 2;
}  // namespace menu_sound

// A world point as the renderer's floats.
inline std::array<float, 3> floats_of(world::Vec3 v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

// What the match world step asks of the rest of the tick.
enum class WorldStepResult : std::uint8_t {
    proceed,            // the tick goes on
    tutorial_finished,  // the tick ends with 0: back in the main menu
    mesh_sync_failed,   // the tick ends with 1, last_error says why
};

// Where a map-editor save was asked for; its answer goes back there.
enum class UgcSaveOrigin : std::uint8_t {
    hotkey = 0,           // the quick-save key
    pause_menu = 1,       // the pause menu's save
    pause_menu_exit = 2,  // the pause menu's save before leaving
};

// What a results-screen screenshot's write left: the file written, or the
// writer's error.
struct RetailScreenshotWrite {
    std::filesystem::path written;
    std::string error;
};

// Which class and colour the first-person arm meshes were built for.
// Arms that failed to load: asked for again in the same class and colour,
// they are answered from here instead of reopening the missing model.
struct TutorialArmFailure {
    std::uint8_t class_id = 0;
    world::VxlColor color;
    std::string sentence;
};

struct TutorialArmCache {
    std::uint8_t class_id = 0;
    bool loaded = false;
    world::VxlColor color;
    bool color_valid = false;
    bool default_arms = false;  // real arms, not the empty set of a class without them
    std::optional<TutorialArmFailure> failure;
};

// The parachute meshes of world-model slots 16 (third person) and 17 (first
// person): each is tried once per world and kept while uploaded.
struct ParachuteMeshState {
    std::array<bool, 2> tried{};
    std::array<bool, 2> uploaded{};
};

// An entity explosion shown a few ticks after the server announced it.
struct PendingEntityBlast {
    world::LocalEntity entity;
    std::int32_t countdown = 0;  // ticks
};

// The copy of the tick context the frontend keeps between ticks.
struct FrontendTickRecord {
    std::uint64_t tick_index = 0;
    bool paced = false;
    std::chrono::steady_clock::time_point scheduled_start{};
    std::int64_t period = 0;  // nanoseconds
};

}  // namespace quarrion::frontend
