#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The seams of the markup document layer: the caller implements these and
// hands them to a `Context`, which holds references only. Nothing here is
// global, so several contexts can live side by side.
namespace quarrion::ui {

class Event;

struct Vector2f {
    float x = 0;
    float y = 0;
};

struct Vector2i {
    int x = 0;
    int y = 0;
};

// Corners in context pixels; right and bottom are exclusive.
struct ScissorRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

struct MarkupColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;
    friend bool operator==(const MarkupColour&, const MarkupColour&) = default;
};

// One vertex in context pixels with a premultiplied colour.
struct MarkupVertex {
    Vector2f position;
    MarkupColour colour;
    Vector2f tex_coord;
};

using Matrix4 = std::array<float, 16>;  // column-major
using TextureHandle = std::uintptr_t;   // 0: no texture
using GeometryHandle = std::uintptr_t;  // 0: nothing to draw

class RenderInterface {
public:
    virtual ~RenderInterface() = default;
    // Indexes come three per triangle; a handle of 0 means the geometry was
    // refused and is not drawn.
    virtual GeometryHandle compile_geometry(std::span<const MarkupVertex> vertices,
                                            std::span<const int> indexes) = 0;
    virtual void render_geometry(GeometryHandle geometry, Vector2f translation,
                                 TextureHandle texture) = 0;
    virtual void release_geometry(GeometryHandle geometry) = 0;
    // Sets `dimensions` to the texture's size in pixels on success.
    virtual TextureHandle load_texture(Vector2i& dimensions, const std::string& source) = 0;
    // RGBA8 pixels, premultiplied, rows top to bottom.
    virtual TextureHandle generate_texture(std::span<const std::uint8_t> pixels,
                                           Vector2i dimensions) = 0;
    virtual void release_texture(TextureHandle texture) = 0;
    virtual void enable_scissor_region(bool enable) = 0;
    virtual void set_scissor_region(ScissorRect region) = 0;
    // Null: the identity.
    virtual void set_transform(const Matrix4* transform) = 0;
};

enum class LogType : std::uint8_t { always, error, assert_failure, warning, info, debug };

class SystemInterface {
public:
    virtual ~SystemInterface() = default;
    virtual double elapsed_time() = 0;  // seconds
    // Returns whether the layer should go on; it always does.
    virtual bool log_message(LogType type, std::string_view message) = 0;
};

class EventListener {
public:
    virtual ~EventListener() = default;
    virtual void process_event(Event& event) = 0;
};

enum class FontStyle : std::uint8_t { normal, italic };

using FontFaceHandle = std::uintptr_t;  // 0: no face

struct FontMetrics {
    float ascent = 0;       // pixels above the baseline
    float descent = 0;      // pixels below it
    float line_height = 0;  // the face's normal line height
};

// A run of text rasterised into a texture: white glyphs with premultiplied
// coverage, tinted by the vertex colour; `baseline` is from the top row.
struct TextTexture {
    TextureHandle texture = 0;
    Vector2i dimensions;
    float baseline = 0;
};

class FontEngine {
public:
    virtual ~FontEngine() = default;
    // The face of the family, style and weight, or the fallback face when
    // the family has none; 0 when no face is loaded at all.
    virtual FontFaceHandle find_face(std::string_view family, FontStyle style, int weight) = 0;
    virtual FontMetrics metrics(FontFaceHandle face, float size_px) = 0;
    // The advance of a run of UTF-8 text in pixels.
    virtual float measure(FontFaceHandle face, float size_px, std::string_view text) = 0;
    // Creates the texture through `render.generate_texture`; the layer
    // releases it through `render.release_texture`.
    virtual TextTexture rasterise(FontFaceHandle face, float size_px, std::string_view text,
                                  RenderInterface& render) = 0;
};

}  // namespace quarrion::ui
