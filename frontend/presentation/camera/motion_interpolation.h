#pragma once
// Smooth motion between two world ticks for the intermediate frames: the
// camera eye, the world-model and view-model draws (paired by key and slot and
// blended through their decomposed transforms), the spot shadows, laser beams
// and zone volumes (blended index by index), and the world anchors that carry
// UI labels. A factor of 0 shows the previous tick, 1 the current one. A tick
// counts as the next one only when its index is exactly one above the last;
// after a gap the previous state is dropped and everything shows its current
// pose. Main thread only; the list storage is reused from tick to tick.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "frontend/presentation/camera/presentation_matrix.h"
#include "render/world/world_draw_requests.h"
#include "world/map/voxel_types.h"

namespace quarrion::frontend {

// Interpolation key of a world-model draw: a tag in the top 8 bits over the
// object's id in the low 24 bits. All parts of one object share the key.
namespace interpolation_tag {
inline constexpr std::uint8_t player = 0x01;
inline constexpr std::uint8_t local_projectile = 0x02;
inline constexpr std::uint8_t entity = 0x03;
inline constexpr std::uint8_t terrain_effect = 0x04;
inline constexpr std::uint8_t tracer = 0x05;
inline constexpr std::uint8_t local_parachute = 0x06;  // the whole key is 0x06000000
inline constexpr std::uint8_t crate_parachute = 0x07;
inline constexpr std::uint8_t per_tick = 0x08;  // previews and remote muzzle flashes
}  // namespace interpolation_tag

constexpr std::uint32_t interpolation_key(std::uint8_t tag, std::uint64_t id) {
    return static_cast<std::uint32_t>(tag) << 24 | static_cast<std::uint32_t>(id & 0xFFFFFF);
}

struct DecomposedTransform {
    std::array<float, 3> translation{};
    std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
    std::array<float, 4> rotation{0.0f, 0.0f, 0.0f, 1.0f};  // unit quaternion x, y, z, w
    bool valid = false;
};

// Translation, per-row scales and rotation of a row-vector transform. Not
// valid when the last column is not exactly (0, 0, 0, 1), an axis is shorter
// than 1e-6 or not finite, or the axes are sheared by more than 0.001; a
// mirrored transform has its z scale negated.
DecomposedTransform decompose_transform(const Mat4& m);
Mat4 compose_transform(const DecomposedTransform& d);
// Linear translation and scale, the short way round for the rotation; t is
// clamped to 0..1 and a non-finite t counts as 1.
DecomposedTransform blend_decomposed(const DecomposedTransform& a, const DecomposedTransform& b,
                                     float t);

class CameraEyeInterpolator {
public:
    // The eye of a tick. A new tick moves the current eye to the previous one;
    // an eye more than 4 cells from the previous one shows at once.
    void update(std::uint64_t tick, world::Vec3 eye);
    // Non-finite factors count as 1; clamped to 0..1.
    world::Vec3 sample(double factor) const;
    const world::Vec3& current() const { return current_; }
    bool primed() const { return primed_; }

private:
    world::Vec3 previous_;
    world::Vec3 current_;
    std::uint64_t last_tick_ = 0;
    bool primed_ = false;
};

// The previous and current lists of one tick-to-tick track.
template <class T>
struct DrawTrack {
    bool primed = false;
    std::uint64_t last_tick = 0;
    std::vector<T> previous;
    std::vector<T> current;

    void roll(std::uint64_t tick, std::span<const T> draws);
    void reset();
};

// Pairs each draw of the current tick with its counterpart of the previous
// tick (same sort key, runs of equal length) and blends the pairs. Draws that
// moved further than the maximum distance snap; world-model parts left
// unpaired follow a paired part of the same non-zero key.
template <class T>
class DrawInterpolator {
public:
    struct Sorted {
        std::uint64_t key = 0;
        std::uint32_t index = 0;
    };
    enum class Mode : std::uint8_t { keep = 0, matched = 1, follow = 2 };
    struct PlanEntry {
        Mode mode = Mode::keep;
        bool blend = false;
        std::uint32_t previous_index = 0;
        std::array<float, 3> delta{};
        DecomposedTransform previous_decomposition;
        DecomposedTransform current_decomposition;
    };

    explicit DrawInterpolator(float max_distance) : max_distance_(max_distance) {}

    // Rolls the track to the tick with its draws and rebuilds the plan.
    void roll(std::uint64_t tick, std::span<const T> draws);
    void build_plan();
    void sample(double factor, std::vector<T>& out) const;
    void reset();

    // One entry per draw, by sort key, then list index.
    static void sort_by_key(std::span<const T> draws, std::vector<Sorted>& sorted);

    const std::vector<PlanEntry>& plan() const { return plan_; }
    const DrawTrack<T>& track() const { return track_; }

private:
    float max_distance_;
    DrawTrack<T> track_;
    std::vector<PlanEntry> plan_;
    std::vector<Sorted> previous_sorted_;
    std::vector<Sorted> current_sorted_;
};

extern template class DrawInterpolator<render::WorldModelDraw>;
extern template class DrawInterpolator<render::ViewModelDraw>;

// Every draw list of a world frame between two ticks.
class MotionInterpolation {
public:
    static constexpr float world_model_max_distance = 4.0f;
    static constexpr float view_model_max_distance = 0.75f;

    MotionInterpolation();

    // Feeds the tick's lists (rolled in the order world models, view models,
    // laser beams, spot shadows, zone volumes).
    void roll(std::uint64_t tick, std::span<const render::ViewModelDraw> view_models,
              std::span<const render::WorldModelDraw> world_models,
              std::span<const render::LaserBeamDraw> lasers,
              std::span<const render::SpotShadowDraw> spot_shadows,
              std::span<const render::ZoneVolumeDraw> zones);
    // Fills the five output lists for the factor.
    void sample(double factor);
    void reset();

    const std::vector<render::WorldModelDraw>& world_models() const { return world_out_; }
    const std::vector<render::ViewModelDraw>& view_models() const { return view_out_; }
    const std::vector<render::SpotShadowDraw>& spot_shadows() const { return shadow_out_; }
    const std::vector<render::LaserBeamDraw>& lasers() const { return laser_out_; }
    const std::vector<render::ZoneVolumeDraw>& zones() const { return zone_out_; }

private:
    DrawInterpolator<render::WorldModelDraw> world_;
    DrawInterpolator<render::ViewModelDraw> view_;
    DrawTrack<render::SpotShadowDraw> shadows_;
    DrawTrack<render::LaserBeamDraw> lasers_;
    DrawTrack<render::ZoneVolumeDraw> zones_;
    std::vector<render::WorldModelDraw> world_out_;
    std::vector<render::ViewModelDraw> view_out_;
    std::vector<render::SpotShadowDraw> shadow_out_;
    std::vector<render::LaserBeamDraw> laser_out_;
    std::vector<render::ZoneVolumeDraw> zone_out_;
};

// World points that UI labels are anchored to, per tick, so that a label laid
// out for the current tick slides with the camera and its object in between.
// A command refers to an anchor by its 1-based index in the current list; 0
// means not anchored.
class WorldAnchorTrack {
public:
    static constexpr std::size_t max_anchors = 1024;

    struct View {
        world::Vec3 eye;
        double yaw = 0.0;    // degrees
        double pitch = 0.0;  // degrees
        double vertical_fov = 0.0;
        double width = 0.0;  // in the units of the UI command positions
        double height = 0.0;
    };
    struct Anchor {
        world::Vec3 position;
        std::uint32_t key = 0;  // the anchored object, from tick to tick
        View view;              // the camera the label was laid out with
    };
    struct Projection {
        double x = 0.0;
        double y = 0.0;
        bool valid = false;
    };
    struct Shift {
        double dx = 0.0;
        double dy = 0.0;
    };

    // Starts the tick's registrations (the current list is emptied).
    void roll(std::uint64_t tick);
    // The anchor's 1-based index, or 0 when the tick already holds the maximum.
    std::uint16_t add(const Anchor& anchor);

    static Projection project(world::Vec3 point, const View& view, world::Vec3 eye_offset);
    Shift shift(std::uint16_t index, double factor, world::Vec3 eye_offset) const;

    const std::vector<Anchor>& current() const { return current_; }

private:
    bool primed_ = false;
    std::uint64_t last_tick_ = 0;
    std::vector<Anchor> previous_;
    std::vector<Anchor> current_;
};

}  // namespace quarrion::frontend
