#pragma once
// Plain records of the UI renderer, light enough for every screen to include.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::render {

enum class GraphicsBackend : std::uint8_t {
    automatic = 0,
    direct3d11 = 1,
    direct3d12 = 2,
    vulkan = 3,
    opengl = 4,
    metal = 5,
};

std::string_view graphics_backend_name(GraphicsBackend backend);
// automatic first, then every backend this build can run.
std::vector<GraphicsBackend> supported_graphics_backends();

// A pixel size.
struct UiExtent {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const UiExtent&, const UiExtent&) = default;
};

enum class TextureFilter : std::uint8_t { nearest = 0, linear = 1 };
enum class TextureQualityTier : std::uint8_t { low = 0, medium = 1, high = 2 };

// A row of the renderer's texture table and the generation it must carry.
struct UiTexture {
    std::uint32_t index = 0xFFFFFFFF;  // 0xFFFFFFFF: no texture
    std::uint32_t generation = 0;
    friend bool operator==(const UiTexture&, const UiTexture&) = default;
};

struct UiTextureInfo {
    UiTexture texture;
    UiExtent extent;
};

// Red, green, blue, alpha in memory order (the little-endian word 0xAABBGGRR).
struct UiColor {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    std::uint8_t a = 255;
    friend bool operator==(const UiColor&, const UiColor&) = default;
};

struct UiRect {
    float x = 0.0F;
    float y = 0.0F;
    float width = 0.0F;
    float height = 0.0F;
};

struct UiOptionalRect {
    float x = 0.0F;
    float y = 0.0F;
    float width = 0.0F;
    float height = 0.0F;
    bool present = false;
};

struct UiSprite {
    UiTexture texture;
    UiRect destination;
    UiOptionalRect source;  // texels; absent: the whole texture
    UiOptionalRect clip;    // in the sprite's own space
    UiColor color;
    bool classic = false;   // design-canvas units, drawn in the classic view
    float rotation = 0.0F;  // degrees about the destination's centre
    bool additive = false;
};

struct UiThreeSlice {
    UiTexture left;
    UiTexture middle;
    UiTexture right;
    float x = 0.0F;
    float y = 0.0F;
    float width = 0.0F;
    float height = 0.0F;
    float left_width = 0.0F;
    float right_width = 0.0F;
    UiOptionalRect clip;
    UiColor color;
    bool classic = false;
};

// One vertex of the UI vertex layout (24 bytes).
struct UiVertex {
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;
    float u = 0.0F;
    float v = 0.0F;
    UiColor color;
};
static_assert(sizeof(UiVertex) == 24, "the UI vertex layout is 24 bytes");

struct UiGeometryData {
    std::vector<UiVertex> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle
};

// Markup geometry in design-canvas units, premultiplied alpha.
struct UiGeometry {
    std::shared_ptr<const UiGeometryData> data;
    UiTexture texture;
    std::array<float, 2> translation{0.0F, 0.0F};
    std::array<float, 16> transform{1, 0, 0, 0, 0, 1, 0, 0,
                                    0, 0, 1, 0, 0, 0, 0, 1};  // column-major
    UiOptionalRect clip;
};

// A camera-space billboard over the first-person view model.
struct ViewModelSprite {
    UiTexture texture;
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;
    float half_size = 0.0F;
    float angle = 0.0F;  // radians
    UiColor color;
    bool additive = false;
};

// A screenshot of the presented backbuffer: rows top to bottom, RGBA bytes.
struct BackbufferCapture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

}  // namespace quarrion::render
