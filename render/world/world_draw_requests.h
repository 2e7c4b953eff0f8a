#pragma once
// The plain records a world frame is drawn from. The caller fills them each
// frame; the renderer only reads them during WorldRenderer::submit.
#include <array>
#include <cstdint>

namespace quarrion::render {

struct WorldCamera {
    std::array<double, 3> position{};  // map cells, z downwards
    double yaw_degrees = 0.0;          // at pitch 0 the camera looks along (-cos, -sin, 0)
    double pitch_degrees = 0.0;        // positive looks down
    double fov_degrees = 90.0;         // vertical
    double near_plane = 0.1;
    double draw_distance = 128.0;  // far plane, fog, culling and shadow extent follow it
    std::array<double, 3> sky_anchor{};
    bool has_sky_anchor = false;
};

struct ViewModelDraw {
    std::uint32_t slot = 0;  // view-model slot 0..63
    // Column-major, translation in 12..14; places the mesh in view space.
    std::array<float, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool unlit = false;  // the local muzzle flash
};

struct WorldModelDraw {
    std::uint32_t slot = 0;  // world-model slot 0..2239
    std::array<float, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float opacity = 1.0f;      // 0.999 and above is opaque
    float brightness = 1.0f;   // used clamped to 0..2
    float light_scale = 1.0f;  // used clamped to 0.25..2
    std::uint32_t key = 0;     // the producers'; not read here
};

struct LaserBeamDraw {
    std::uint8_t visible = 0;
    std::uint8_t color_index = 0;  // 0..2: beam and spot textures
    std::array<float, 3> origin{};
    std::array<float, 3> direction{};  // unit
    float length = 0.0f;
    float intensity = 0.0f;  // the beam's alpha
    std::uint8_t show_spot = 0;
};

struct SpotShadowDraw {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float size = 0.0f;  // edge of the square
    float opacity = 0.0f;
};

struct ZoneVolumeDraw {
    std::array<float, 3> corner_a{};
    std::array<float, 3> corner_b{};
    std::array<float, 3> color{};  // 0..1
    float alpha = 0.0f;
    std::uint8_t solid = 0;
};

// One particle as the particle program reads it: a 48-byte instance record.
// The particle system's draw list converts to these one to one.
struct ParticleInstanceDraw {
    float x = 0.0f, y = 0.0f, z = 0.0f, size = 0.0f;
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    float rotation = 0.0f, age = 0.0f, frame = 0.0f, columns = 1.0f;
};
static_assert(sizeof(ParticleInstanceDraw) == 48, "particle instances are 48-byte records");

// A run of instances drawn with one atlas and blend: first..first+count-1.
struct ParticleBatchDraw {
    std::uint8_t atlas = 0;  // 0..5
    std::uint8_t blend = 0;  // 1 additive, 2 premultiplied, else alpha
    std::uint8_t layer = 0;  // 2 selects the particle lookup, else the tumbling-cube lookup
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

struct WorldFrameStats {
    std::uint64_t resident_chunks = 0;
    std::uint64_t drawn_chunks = 0;
    std::uint64_t shadow_chunks_drawn = 0;
    std::uint64_t shadow_chunks_culled = 0;
    friend bool operator==(const WorldFrameStats&, const WorldFrameStats&) = default;
};

}  // namespace quarrion::render
