#pragma once
// The tutorial's course for the frontend tests: a floor at the spawn's
// standing height, the five target boxes and the tower, written over the
// shell's fixture tree as its training map, with the tutorial's tool and arm
// models as small generated cubes; the aim at a board's red cell; and a
// newcomer's moves along the fixture tree's own course.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "world/map/voxel_ray.h"
#include "world/map/vxl_map.h"
#include "world/models/kv6_model.h"
#include "world/session/tutorial_lessons.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend::shell_fixture::course {

inline constexpr std::uint32_t course_ground = 233;  // standing height 230.75
// The five target boxes (centre, half size 5) and the tower's top.
inline constexpr std::int32_t course_targets[5][3] = {
    {39, 62, 221}, {39, 91, 221}, {43, 60, 229}, {43, 93, 229}, {53, 78, 229}};
inline constexpr std::uint32_t tower_top = 196;

inline void write_file(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A floor at the spawn's standing height, the five target boxes in red and
// white, and the tower the last lesson is climbed on.
inline std::vector<std::uint8_t> course_map_bytes() {
    world::VxlMap map;
    for (std::uint32_t y = 0; y < 512; ++y)
        for (std::uint32_t x = 0; x < 512; ++x)
            for (std::uint32_t z = course_ground; z < 239; ++z)
                map.set_voxel(x, y, z, world::VxlColor{70, 130, 60, 255});
    for (const auto& t : course_targets)
        for (std::int32_t x = t[0] - 5; x <= t[0] + 5; ++x)
            for (std::int32_t y = t[1] - 5; y <= t[1] + 5; ++y)
                for (std::int32_t z = t[2] - 5; z < std::min(t[2] + 6, 233); ++z)
                    map.set_voxel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                  static_cast<std::uint32_t>(z),
                                  (x + y + z) % 2 ? world::VxlColor{228, 51, 52, 255}
                                                  : world::VxlColor{232, 233, 233, 255});
    for (std::uint32_t x = 112; x <= 125; ++x)
        for (std::uint32_t y = 45; y <= 58; ++y)
            for (std::uint32_t z = tower_top; z < course_ground; ++z)
                map.set_voxel(x, y, z, world::VxlColor{150, 150, 160, 255});
    return map.save();
}

// A hollow cube of side n in one colour.
inline std::vector<std::uint8_t> cube_model_bytes(std::uint16_t n, std::uint8_t shade) {
    world::Kv6Model model;
    model.size_x = model.size_y = model.size_z = n;
    model.pivot = {n / 2.0f, n / 2.0f, n / 2.0f};
    for (std::uint16_t x = 0; x < n; ++x)
        for (std::uint16_t y = 0; y < n; ++y)
            for (std::uint16_t z = 0; z < n; ++z) {
                const std::array<bool, 6> open = {x == 0,     x == n - 1, y == 0,
                                                  y == n - 1, z == 0,     z == n - 1};
                world::Kv6Voxel v;
                v.x = x;
                v.y = y;
                v.z = z;
                v.r = v.g = v.b = shade;
                v.a = 128;
                for (int face = 0; face < 6; ++face)
                    if (open[face]) v.visibility |= static_cast<std::uint8_t>(1u << face);
                if (v.visibility) model.voxels.push_back(v);
            }
    return model.save();
}

// The shell's fixture tree with the course in place of its training map and
// the tutorial's tool and arm models; written once per test process.
inline const FixtureProgram& course_program() {
    static const FixtureProgram& program = []() -> const FixtureProgram& {
        const FixtureProgram& shared = fixture_program();
        write_file(shared.root() / "maps" / "Training.vxl", course_map_bytes());
        for (const char* name : {"block.kv6", "spade.kv6", "pistol.kv6"})
            write_file(shared.root() / "kv6" / name, cube_model_bytes(3, 120));
        for (const char* name : {"arms/soldier_upper.kv6", "arms/soldier_lower.kv6"})
            write_file(shared.root() / "kv6" / name, cube_model_bytes(2, 90));
        return shared;
    }();
    return program;
}

// A red cell of a standing target that the aim from where the player
// stands reaches first, as a point to aim at; the cells nearest a board's
// middle first. A board one cell thick seen at a slant is entered through
// its white ring, so only cells the ray meets before anything else count.
inline std::optional<world::Vec3> reachable_red_cell(const world::TutorialWorldSession& session) {
    const world::VxlMap& map = *session.map();
    const world::Vec3 from = session.player().position;
    for (const auto& t : course_targets)
        for (std::int32_t r = 0; r <= 5; ++r)
            for (std::int32_t y = t[1] - r; y <= t[1] + r; ++y)
                for (std::int32_t z = t[2] - r; z <= t[2] + r; ++z)
                    for (std::int32_t x = t[0] + 5; x >= t[0] - 5; --x) {
                        if (std::max(std::abs(y - t[1]), std::abs(z - t[2])) != r) continue;
                        const std::array<std::uint32_t, 3> cell{static_cast<std::uint32_t>(x),
                                                                static_cast<std::uint32_t>(y),
                                                                static_cast<std::uint32_t>(z)};
                        const std::optional<world::VxlColor> c =
                            map.color(cell[0], cell[1], cell[2]);
                        if (!c || c->r != 228 || c->g != 51 ||
                            !map.solid(cell[0], cell[1], cell[2]))
                            continue;
                        const world::Vec3 to{x + 0.5, y + 0.5, z + 0.5};
                        const world::Vec3 d{to.x - from.x, to.y - from.y, to.z - from.z};
                        const std::optional<world::VoxelRayHit> hit =
                            world::raycast_voxels(map, from, d, 200.0);
                        if (hit && hit->cell == cell) return to;
                    }
    return std::nullopt;
}

// The yaw and pitch that look from `from` at `to`, in the session's terms.
inline std::pair<double, double> look_angles(world::Vec3 from, world::Vec3 to) {
    const world::Vec3 d{to.x - from.x, to.y - from.y, to.z - from.z};
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    constexpr double degrees = 180.0 / 3.14159265358979323846;
    return {std::atan2(-d.y, -d.x) * degrees, std::asin(d.z / length) * degrees};
}

// Whether the ground `distance` cells ahead of the walking player lies lower
// than the ground under them: the edge of a trench.
inline bool ground_drops_ahead(const world::TutorialWorldSession& session, double distance) {
    const world::PlayerMovementState& player = session.player();
    const double speed = std::hypot(player.velocity.x, player.velocity.y);
    if (speed < 0.1) return false;
    const auto ground = [&](double x, double y) {
        return session.map()->surface_z(static_cast<std::uint32_t>(std::max(x, 0.0)),
                                        static_cast<std::uint32_t>(std::max(y, 0.0)));
    };
    const world::Vec3 p = player.position;
    return ground(p.x + player.velocity.x / speed * distance,
                  p.y + player.velocity.y / speed * distance) > ground(p.x, p.y);
}

// A newcomer's moves along the fixture tree's own course while W is held: a
// jump at the trench's edge (the lessons count it even when they ask for it
// only later, which a quick walker's pace can make them do), and crouched
// from the crouching lesson on through the bunker's tunnel, up again once
// the pistol's lesson has begun and there is room to stand. Asked once a
// tick, `next` says which keys to send then.
class NewcomerMoves {
public:
    struct Keys {
        bool jump = false;         // tap jump
        bool crouch_down = false;  // hold crouch from now on
        bool crouch_up = false;    // let crouch go
    };

    Keys next(const world::TutorialWorldSession& session) {
        Keys keys;
        const world::TutorialLessonStage stage = session.lessons().stage();
        if (!jumped && stage < world::TutorialLessonStage::crouch &&
            ground_drops_ahead(session, 0.6)) {
            keys.jump = jumped = true;
        }
        if (!crouching && stage == world::TutorialLessonStage::crouch) {
            keys.crouch_down = crouching = true;
        } else if (crouching && stage >= world::TutorialLessonStage::shooting) {
            keys.crouch_up = true;
            crouching = false;
        }
        return keys;
    }

    // The pistol's lesson has begun and the player stands again, out of the
    // tunnel.
    static bool done(const world::TutorialWorldSession& session) {
        return session.lessons().stage() >= world::TutorialLessonStage::shooting &&
               session.player().crouched == 0;
    }

private:
    bool jumped = false;
    bool crouching = false;
};

}  // namespace quarrion::frontend::shell_fixture::course
