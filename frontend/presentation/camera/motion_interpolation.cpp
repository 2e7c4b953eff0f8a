/*
 * Keeps the draw lists, camera eye and label anchors of two successive ticks and computes poses
 * between them for a factor from 0 to 1. Data enters once per tick through the roll and update
 * methods, which move the current state to the previous one, and leaves through sample and shift,
 * which can run many times per tick without changing that state. Model draws are paired when a
 * tick is rolled in, and the resulting plan is replayed for each sample. Spot shadows, beams and
 * zones are paired by list position while sampling. Where a pair cannot be blended sensibly, the
 * current state is shown.
 */
#include "frontend/presentation/camera/motion_interpolation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

#include "render/world/world_camera_basis.h"

namespace quarrion::frontend {
namespace {

using V3f = std::array<float, 3>;

constexpr float max_eye_jump_squared = 16.0f;  // 4 cells
// Compared with <= in the blended overloads, so a move of exactly 4 units still blends.
constexpr float plain_track_jump_squared = 16.0f;

// Transforms act on row vectors, so the translation sits in the fourth row, elements 12 to 14.
V3f translation_of(const Mat4& m) {
    return {m[12], m[13], m[14]};
}

float dot3(const V3f& a, const V3f& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

V3f sub3(const V3f& a, const V3f& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

V3f lerp3(const V3f& a, const V3f& b, float t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

float squared_distance3(const V3f& a, const V3f& b) {
    const V3f d = sub3(a, b);
    return dot3(d, d);
}

// A factor for the plain tracks and the blends: clamped to 0..1, not finite: 1.
float unit_factor(double factor) {
    // std::clamp would pass a NaN through, so this test has to come first.
    if (!std::isfinite(factor)) return 1.0f;
    return static_cast<float>(std::clamp(factor, 0.0, 1.0));
}

// The object key fills the high half, so sorting puts all parts of one object side by side,
// ordered by slot. Key 0x03000005 with slot 2 gives 0x0300000500000002.
std::uint64_t sort_key_of(const render::WorldModelDraw& draw) {
    return static_cast<std::uint64_t>(draw.key) << 32 | draw.slot;
}

std::uint64_t sort_key_of(const render::ViewModelDraw& draw) {
    return draw.slot;
}

// Going from a positive to a negative z scale would pass through zero and flatten the model
// halfway, so such pairs are not blended by components.
bool mirrored_alike(const DecomposedTransform& a, const DecomposedTransform& b) {
    return a.valid && b.valid && std::signbit(a.scale[2]) == std::signbit(b.scale[2]);
}

}  // namespace

// Each early return leaves valid false and the rotation at identity, with the translation already
// filled in. The scale may then be only partly written.
DecomposedTransform decompose_transform(const Mat4& m) {
    DecomposedTransform out;
    out.translation = translation_of(m);
    // compose_transform writes exactly this last column, so any other value would be lost on the
    // way back.
    if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f) return out;
    std::array<V3f, 3> rows{};
    for (int r = 0; r < 3; ++r) {
        const V3f row{m[r * 4], m[r * 4 + 1], m[r * 4 + 2]};
        const float length = std::sqrt(dot3(row, row));
        if (!std::isfinite(length) || !(length > 1e-6f)) return out;
        out.scale[r] = length;
        rows[r] = {row[0] / length, row[1] / length, row[2] / length};
    }
    // The rows are unit length here, so each dot product is the cosine of the angle between two
    // axes; 0.001 allows about 0.06 degrees off square.
    constexpr float max_shear = 0.001f;
    if (std::abs(dot3(rows[0], rows[1])) > max_shear ||
        std::abs(dot3(rows[0], rows[2])) > max_shear ||
        std::abs(dot3(rows[1], rows[2])) > max_shear)
        return out;
    const V3f cross01{rows[0][1] * rows[1][2] - rows[0][2] * rows[1][1],
                      rows[0][2] * rows[1][0] - rows[0][0] * rows[1][2],
                      rows[0][0] * rows[1][1] - rows[0][1] * rows[1][0]};
    // In a proper rotation row 2 equals row 0 cross row 1; a negative dot means a mirror. Negating
    // both the row and its scale leaves their product unchanged but makes the rows a true
    // rotation, which a quaternion needs. A mirror on x, diag(-1, 1, 1), becomes scale (1, 1, -1)
    // with rotation diag(-1, 1, -1), a half turn about y.
    if (dot3(cross01, rows[2]) < 0.0f) {
        out.scale[2] = -out.scale[2];
        for (float& v : rows[2])
            v = -v;
    }
    const auto r = [&](int i, int j) { return rows[i][j]; };
    const float trace = r(0, 0) + r(1, 1) + r(2, 2);
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    // Each branch takes its square root for a quaternion component that is well away from zero,
    // because the other three are divided by it. Identity has trace 3, so s is 4, w is 1 and x, y,
    // z are 0.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        w = 0.25f * s;
        x = (r(1, 2) - r(2, 1)) / s;
        y = (r(2, 0) - r(0, 2)) / s;
        z = (r(0, 1) - r(1, 0)) / s;
    } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
        const float s = std::sqrt(1.0f + r(0, 0) - r(1, 1) - r(2, 2)) * 2.0f;
        x = 0.25f * s;
        w = (r(1, 2) - r(2, 1)) / s;
        y = (r(0, 1) + r(1, 0)) / s;
        z = (r(0, 2) + r(2, 0)) / s;
    } else if (r(1, 1) > r(2, 2)) {
        // The half turn about y from the mirror example lands here: s is 4, y is 1 and the rest
        // are 0.
        const float s = std::sqrt(1.0f + r(1, 1) - r(0, 0) - r(2, 2)) * 2.0f;
        y = 0.25f * s;
        w = (r(2, 0) - r(0, 2)) / s;
        x = (r(0, 1) + r(1, 0)) / s;
        z = (r(1, 2) + r(2, 1)) / s;
    } else {
        const float s = std::sqrt(1.0f + r(2, 2) - r(0, 0) - r(1, 1)) * 2.0f;
        z = 0.25f * s;
        w = (r(0, 1) - r(1, 0)) / s;
        x = (r(0, 2) + r(2, 0)) / s;
        y = (r(1, 2) + r(2, 1)) / s;
    }
    const float norm = std::sqrt(x * x + y * y + z * z + w * w);
    if (!std::isfinite(norm) || !(norm > 1e-6f)) return out;
    out.rotation = {x / norm, y / norm, z / norm, w / norm};
    out.valid = true;
    return out;
}

// Inverse of decompose_transform, with the same sign convention as the mat_rotate functions: a
// quarter turn about z gives row 0 as (0, 1, 0). It does not look at valid, so callers must check
// that first.
Mat4 compose_transform(const DecomposedTransform& d) {
    const auto [x, y, z, w] = d.rotation;
    const std::array<V3f, 3> rows{
        V3f{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
        V3f{2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
        V3f{2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
    Mat4 m{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m[r * 4 + c] = rows[r][c] * d.scale[r];
        m[r * 4 + 3] = 0.0f;
    }
    m[12] = d.translation[0];
    m[13] = d.translation[1];
    m[14] = d.translation[2];
    m[15] = 1.0f;
    return m;
}

// The result is marked valid whatever the inputs say, so callers test the pair with mirrored_alike
// beforehand.
DecomposedTransform blend_decomposed(const DecomposedTransform& a, const DecomposedTransform& b,
                                     float t) {
    if (!std::isfinite(t)) t = 1.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    DecomposedTransform out;
    out.translation = lerp3(a.translation, b.translation, t);
    out.scale = lerp3(a.scale, b.scale, t);
    std::array<float, 4> q = b.rotation;
    float d = 0.0f;
    for (int i = 0; i < 4; ++i)
        d += a.rotation[i] * q[i];
    // q and -q are the same rotation; flipping the one with the negative dot picks the shorter
    // arc.
    if (d < 0.0f) {
        for (float& v : q)
            v = -v;
        d = -d;
    }
    float wa = 1.0f - t, wb = t;
    // Below this limit the weights follow the arc at constant speed: for rotations 90 degrees
    // apart theta is 45 degrees, and t 0.5 gives both weights 0.541. Above it sin(theta) nears
    // zero and rounding could push d past 1, where acos is NaN, so the linear weights stay.
    if (d < 0.9995f) {
        const float theta = std::acos(d);
        const float sin_theta = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / sin_theta;
        wb = std::sin(t * theta) / sin_theta;
    }
    std::array<float, 4> blended{};
    for (int i = 0; i < 4; ++i)
        blended[i] = wa * a.rotation[i] + wb * q[i];
    // Linear weights shorten the quaternion slightly, and compose_transform expects unit length.
    const float length = std::sqrt(blended[0] * blended[0] + blended[1] * blended[1] +
                                   blended[2] * blended[2] + blended[3] * blended[3]);
    if (length > 1e-6f) {
        for (float& v : blended)
            v /= length;
        out.rotation = blended;
    } else {
        out.rotation = b.rotation;
    }
    out.valid = true;
    return out;
}

// A repeated call within one tick replaces the current eye and keeps the previous one. Any other
// tick index shifts them, even after a gap.
void CameraEyeInterpolator::update(std::uint64_t tick, world::Vec3 eye) {
    if (!primed_) {
        previous_ = current_ = eye;
        last_tick_ = tick;
        primed_ = true;
        return;
    }
    if (tick != last_tick_) {
        previous_ = current_;
        last_tick_ = tick;
    }
    current_ = eye;
    // Measured after the shift and on every call. With the previous eye at x 10, a new eye at x 15
    // gives 25 > 16, so both ends become 15 and sample returns 15 for any factor.
    const double dx = eye.x - previous_.x, dy = eye.y - previous_.y, dz = eye.z - previous_.z;
    if (dx * dx + dy * dy + dz * dz > max_eye_jump_squared) previous_ = eye;
}

world::Vec3 CameraEyeInterpolator::sample(double factor) const {
    const double f = std::isfinite(factor) ? std::clamp(factor, 0.0, 1.0) : 1.0;
    return {previous_.x + (current_.x - previous_.x) * f,
            previous_.y + (current_.y - previous_.y) * f,
            previous_.z + (current_.z - previous_.z) * f};
}

// The first roll fills both lists with the same draws, so there is no motion to blend yet. Rolling
// the same tick again replaces just the current list.
template <class T>
void DrawTrack<T>::roll(std::uint64_t tick, std::span<const T> draws) {
    if (!primed) {
        previous.assign(draws.begin(), draws.end());
        current.assign(draws.begin(), draws.end());
        last_tick = tick;
        primed = true;
        return;
    }
    if (tick != last_tick) {
        // With last_tick 7, tick 8 keeps the old list as previous, while 9 or 3 drops it.
        const bool next_tick = tick == last_tick + 1;
        // Swapping hands the older buffer to current, where the assign below overwrites it without
        // giving up its capacity.
        previous.swap(current);
        if (!next_tick) previous.clear();
        last_tick = tick;
    }
    current.assign(draws.begin(), draws.end());
}

template <class T>
void DrawTrack<T>::reset() {
    primed = false;
    last_tick = 0;
    previous.clear();
    current.clear();
}

// std::sort is not stable, so the index breaks ties and draws with equal keys stay in list order,
// which is the order build_plan pairs them in.
template <class T>
void DrawInterpolator<T>::sort_by_key(std::span<const T> draws, std::vector<Sorted>& sorted) {
    sorted.clear();
    for (std::size_t i = 0; i < draws.size(); ++i)
        sorted.push_back({sort_key_of(draws[i]), static_cast<std::uint32_t>(i)});
    std::sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) {
        return a.key != b.key ? a.key < b.key : a.index < b.index;
    });
}

// The plan stores indices into both of the track's lists, so it has to be rebuilt after each
// change to them.
template <class T>
void DrawInterpolator<T>::roll(std::uint64_t tick, std::span<const T> draws) {
    track_.roll(tick, draws);
    build_plan();
}

template <class T>
void DrawInterpolator<T>::reset() {
    track_.reset();
    plan_.clear();
}

// Decides for each current draw how sample treats it: matched blends with a previous draw, follow
// borrows another part's movement, and keep shows the current pose.
template <class T>
void DrawInterpolator<T>::build_plan() {
    const std::vector<T>& previous = track_.previous;
    const std::vector<T>& current = track_.current;
    plan_.assign(current.size(), PlanEntry{});
    for (std::size_t i = 0; i < current.size(); ++i) {
        plan_[i].previous_decomposition.translation = translation_of(current[i].transform);
        plan_[i].current_decomposition.translation = translation_of(current[i].transform);
    }
    // After a gap the previous list is empty, and every entry stays at keep.
    if (previous.empty() || current.empty()) return;
    sort_by_key(previous, previous_sorted_);
    sort_by_key(current, current_sorted_);

    const float max_squared = max_distance_ * max_distance_;
    const auto pair = [&](std::uint32_t p_index, std::uint32_t c_index) {
        const T& p = previous[p_index];
        const T& c = current[c_index];
        const V3f delta = sub3(translation_of(c.transform), translation_of(p.transform));
        const float distance_squared = dot3(delta, delta);
        // A non-finite move counts as a jump: the draw snaps.
        if (!(distance_squared <= max_squared)) return;
        PlanEntry& entry = plan_[c_index];
        entry.mode = Mode::matched;
        entry.previous_index = p_index;
        entry.delta = delta;
        // An unmoved pair stays matched with blend false, which skips the decomposition while
        // sample can still fade its opacity.
        if (p.transform == c.transform) return;
        entry.previous_decomposition = decompose_transform(p.transform);
        entry.current_decomposition = decompose_transform(c.transform);
        entry.blend = mirrored_alike(entry.previous_decomposition, entry.current_decomposition);
    };

    std::size_t i = 0, j = 0;
    // Merge walk over both sorted lists, one run of equal keys at a time. Previous keys 3, 5, 5
    // against current 5, 5, 9: the 3 is skipped, the 5s pair in order, and 9 stays unpaired.
    while (i < previous_sorted_.size() && j < current_sorted_.size()) {
        const std::uint64_t kp = previous_sorted_[i].key, kc = current_sorted_[j].key;
        std::size_t ie = i, je = j;
        while (ie < previous_sorted_.size() && previous_sorted_[ie].key == kp)
            ++ie;
        while (je < current_sorted_.size() && current_sorted_[je].key == kc)
            ++je;
        if (kp < kc) {
            i = ie;
            continue;
        }
        if (kc < kp) {
            j = je;
            continue;
        }
        // With unequal counts nothing tells which draw was added or removed, so the whole run
        // stays unpaired rather than risk blending strangers.
        if (ie - i == je - j)
            for (std::size_t n = 0; n < ie - i; ++n)
                pair(previous_sorted_[i + n].index, current_sorted_[j + n].index);
        i = ie;
        j = je;
    }

    if constexpr (std::is_same_v<T, render::WorldModelDraw>) {
        // Follow rule: the current sorted list groups each object key together.
        std::size_t run = 0;
        while (run < current_sorted_.size()) {
            const std::uint32_t key = current[current_sorted_[run].index].key;
            std::size_t end = run;
            std::uint32_t leader = UINT32_MAX;
            while (end < current_sorted_.size() && current[current_sorted_[end].index].key == key) {
                const std::uint32_t index = current_sorted_[end].index;
                // The matched part with the lowest list index leads, whatever its slot; UINT32_MAX
                // means none was found.
                if (plan_[index].mode == Mode::matched) leader = std::min(leader, index);
                ++end;
            }
            if (key != 0 && leader != UINT32_MAX)
                for (std::size_t n = run; n < end; ++n) {
                    PlanEntry& entry = plan_[current_sorted_[n].index];
                    // Keep also covers parts whose own pair moved too far, so these follow the
                    // leader as well.
                    if (entry.mode != Mode::keep) continue;
                    entry.mode = Mode::follow;
                    entry.delta = plan_[leader].delta;
                }
            run = end;
        }
    }
}

// A NaN factor fails the comparison and returns the current draws, as does any factor of 1 or
// more; negative factors count as 0.
template <class T>
void DrawInterpolator<T>::sample(double factor, std::vector<T>& out) const {
    out.assign(track_.current.begin(), track_.current.end());
    if (!track_.primed || !(factor < 1.0)) return;
    const float c = static_cast<float>(std::max(factor, 0.0));
    for (std::size_t i = 0; i < out.size() && i < plan_.size(); ++i) {
        const PlanEntry& entry = plan_[i];
        T& draw = out[i];
        if (entry.mode == Mode::follow) {
            // Moves the current pose back along the leader's path: with a delta of 2 on x and
            // factor 0.25, x drops by 1.5. Rotation, scale and opacity stay current.
            for (int a = 0; a < 3; ++a)
                draw.transform[12 + a] -= entry.delta[a] * (1.0f - c);
            continue;
        }
        if (entry.mode != Mode::matched) continue;
        const T& p = track_.previous[entry.previous_index];
        // Uses the parts computed in build_plan, so the decomposition is not repeated for each
        // frame.
        if (entry.blend) {
            draw.transform = compose_transform(
                blend_decomposed(entry.previous_decomposition, entry.current_decomposition, c));
        } else if (draw.transform != p.transform) {
            const DecomposedTransform a = decompose_transform(p.transform);
            const DecomposedTransform b = decompose_transform(draw.transform);
            if (mirrored_alike(a, b)) {
                draw.transform = compose_transform(blend_decomposed(a, b, c));
            } else {
                // Sheared pairs, or pairs with differing handedness, are blended element by
                // element; this still starts at the previous transform and ends at the current
                // one.
                for (int k = 0; k < 16; ++k)
                    draw.transform[k] = lerp(p.transform[k], draw.transform[k], c);
            }
        }
        if constexpr (std::is_same_v<T, render::WorldModelDraw>)
            draw.opacity = lerp(p.opacity, draw.opacity, c);
    }
}

// The template bodies live in this source file, so a new draw type needs its own line here before
// other sources can link against it.
template struct DrawTrack<render::WorldModelDraw>;
template struct DrawTrack<render::ViewModelDraw>;
template struct DrawTrack<render::SpotShadowDraw>;
template struct DrawTrack<render::LaserBeamDraw>;
template struct DrawTrack<render::ZoneVolumeDraw>;
template class DrawInterpolator<render::WorldModelDraw>;
template class DrawInterpolator<render::ViewModelDraw>;

namespace {

// In these overloads ok tells sample_plain whether the pair could be blended; when false it
// ignores the returned value. A NaN distance also fails the comparison.
render::SpotShadowDraw blended(const render::SpotShadowDraw& p, const render::SpotShadowDraw& q,
                               float c, bool& ok) {
    ok = squared_distance3({p.x, p.y, p.z}, {q.x, q.y, q.z}) <= plain_track_jump_squared;
    if (!ok) return q;
    return {lerp(p.x, q.x, c), lerp(p.y, q.y, c), lerp(p.z, q.z, c), lerp(p.size, q.size, c),
            lerp(p.opacity, q.opacity, c)};
}

render::LaserBeamDraw blended(const render::LaserBeamDraw& p, const render::LaserBeamDraw& q,
                              float c, bool& ok) {
    // Identity: the evaluation's valid byte and team code; style: its hit flag.
    ok = p.visible == q.visible && p.color_index == q.color_index && p.show_spot == q.show_spot;
    if (!ok) return q;
    const V3f d = lerp3(p.direction, q.direction, c);
    const float length = std::sqrt(dot3(d, d));
    // Averaging opposing directions cancels them out, so a short result is refused before it is
    // used as a divisor. Halfway between unit directions 90 degrees apart the length is 0.707 and
    // passes; for opposite ones it is 0.
    ok = length > 0.5f && squared_distance3(p.origin, q.origin) <= plain_track_jump_squared;
    if (!ok) return q;
    render::LaserBeamDraw out = q;
    out.origin = lerp3(p.origin, q.origin, c);
    out.direction = {d[0] / length, d[1] / length, d[2] / length};
    out.length = lerp(p.length, q.length, c);
    out.intensity = lerp(p.intensity, q.intensity, c);
    return out;
}

render::ZoneVolumeDraw blended(const render::ZoneVolumeDraw& p, const render::ZoneVolumeDraw& q,
                               float c, bool& ok) {
    // Both corners must be within range; one far corner makes the whole zone snap.
    ok = p.solid == q.solid && p.color == q.color &&
         squared_distance3(p.corner_a, q.corner_a) <= plain_track_jump_squared &&
         squared_distance3(p.corner_b, q.corner_b) <= plain_track_jump_squared;
    if (!ok) return q;
    render::ZoneVolumeDraw out = q;
    out.corner_a = lerp3(p.corner_a, q.corner_a, c);
    out.corner_b = lerp3(p.corner_b, q.corner_b, c);
    out.alpha = lerp(p.alpha, q.alpha, c);
    return out;
}

// Pairs by position, so lists of different length are shown as they are. When an entry is replaced
// and the count stays equal, the checks in blended are what keep unrelated entries apart.
template <class T>
void sample_plain(const DrawTrack<T>& track, double factor, std::vector<T>& out) {
    out.assign(track.current.begin(), track.current.end());
    if (!track.primed || !(factor < 1.0) || track.previous.size() != track.current.size()) return;
    const float c = unit_factor(factor);
    for (std::size_t i = 0; i < out.size(); ++i) {
        bool ok = false;
        const T value = blended(track.previous[i], track.current[i], c, ok);
        if (ok) out[i] = value;
    }
}

}  // namespace

MotionInterpolation::MotionInterpolation()
    : world_(world_model_max_distance), view_(view_model_max_distance) {}

void MotionInterpolation::roll(std::uint64_t tick,
                               std::span<const render::ViewModelDraw> view_models,
                               std::span<const render::WorldModelDraw> world_models,
                               std::span<const render::LaserBeamDraw> lasers,
                               std::span<const render::SpotShadowDraw> spot_shadows,
                               std::span<const render::ZoneVolumeDraw> zones) {
    world_.roll(tick, world_models);
    view_.roll(tick, view_models);
    lasers_.roll(tick, lasers);
    shadows_.roll(tick, spot_shadows);
    zones_.roll(tick, zones);
}

// Overwrites the lists that the accessors return by reference, so their contents hold until the
// next call.
void MotionInterpolation::sample(double factor) {
    world_.sample(factor, world_out_);
    view_.sample(factor, view_out_);
    sample_plain(shadows_, factor, shadow_out_);
    sample_plain(lasers_, factor, laser_out_);
    sample_plain(zones_, factor, zone_out_);
}

// The output lists keep their last contents until the next sample.
void MotionInterpolation::reset() {
    world_.reset();
    view_.reset();
    shadows_.reset();
    lasers_.reset();
    zones_.reset();
}

// Must come before the tick's add calls, since it empties the current list. A repeated tick
// restarts the registrations but keeps the previous anchors.
void WorldAnchorTrack::roll(std::uint64_t tick) {
    if (!primed_) {
        previous_.clear();
        last_tick_ = tick;
        primed_ = true;
    } else if (tick != last_tick_) {
        const bool next_tick = tick == last_tick_ + 1;
        previous_.swap(current_);
        if (!next_tick) previous_.clear();
        last_tick_ = tick;
    }
    current_.clear();
}

std::uint16_t WorldAnchorTrack::add(const Anchor& anchor) {
    if (current_.size() >= max_anchors) return 0;
    current_.push_back(anchor);
    // The size after the push is the 1-based index, which leaves 0 free to mean no anchor.
    return static_cast<std::uint16_t>(current_.size());
}

WorldAnchorTrack::Projection WorldAnchorTrack::project(world::Vec3 point, const View& view,
                                                       world::Vec3 eye_offset) {
    Projection out;
    // The negated comparisons also reject NaN, and the angle limits keep the tangent below
    // positive and finite.
    if (!(view.height > 0.0) || !(view.vertical_fov > 1.0 && view.vertical_fov < 179.0)) return out;
    const std::array<double, 3> d{point.x - view.eye.x - eye_offset.x,
                                  point.y - view.eye.y - eye_offset.y,
                                  point.z - view.eye.z - eye_offset.z};
    const render::WorldCameraBasis basis = render::world_camera_basis(view.yaw, view.pitch);
    const auto dot = [&](const std::array<double, 3>& axis) {
        return d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2];
    };
    const double depth = dot(basis.forward);
    // Points behind the eye or almost at it have no usable projection, as the division by depth
    // would flip or explode.
    if (!std::isfinite(depth) || !(depth > 0.05)) return out;
    // Scale from a sideways distance at depth 1 to UI units. For height 1080 and a 90 degree field
    // of view it is 540, so a point 2 to the right at depth 10 lands 108 units right of centre.
    const double s = 0.5 * view.height / std::tan(view.vertical_fov * std::numbers::pi / 360.0);
    out.x = view.width / 2.0 + dot(basis.right) / depth * s;
    out.y = view.height / 2.0 - dot(basis.up) / depth * s;
    out.valid = std::isfinite(out.x) && std::isfinite(out.y);
    return out;
}

// Returns how far a label laid out for the current tick has to slide; an unusable index, factor or
// projection gives no shift.
WorldAnchorTrack::Shift WorldAnchorTrack::shift(std::uint16_t index, double factor,
                                                world::Vec3 eye_offset) const {
    if (index == 0 || index > current_.size() || !std::isfinite(factor)) return {};
    const Anchor& anchor = current_[index - 1];
    world::Vec3 point = anchor.position;
    if (factor < 1.0) {
        const double f = std::max(factor, 0.0);
        // The first previous anchor with the same key decides. If it is more than 4 units away the
        // search still ends, and the point stays at its current position.
        for (const Anchor& previous : previous_) {
            if (previous.key != anchor.key) continue;
            const world::Vec3& p = previous.position;
            const world::Vec3& q = anchor.position;
            const double dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
            if (dx * dx + dy * dy + dz * dz <= 16.0)
                point = {p.x + f * dx, p.y + f * dy, p.z + f * dz};
            break;
        }
    }
    // Both projections use the anchor's own view, so the difference holds just the movement of the
    // point and of the eye.
    const Projection a = project(anchor.position, anchor.view, {});
    const Projection b = project(point, anchor.view, eye_offset);
    if (!a.valid || !b.valid) return {};
    return {b.x - a.x, b.y - a.y};
}

}  // namespace quarrion::frontend
