/*
 * Lets markup tests drive a ui::Context without a window, a graphics device or real fonts, and
 * look at what it did. MarkupFixture owns the parts and passes them to the context; load() goes
 * through files on disk, and frame() empties the call list before updating and rendering, so the
 * calls belong to the latest frame. Geometries, texture names and release counts instead build up
 * over the life of the fixture. FixedFont and RecordingRender work together: the font leaves the
 * name for the next generated texture in the renderer, which is how a test finds drawn text by its
 * content.
 */
#pragma once
// A recording render interface, a fixed-advance font engine and a small
// fixture that writes a document and its sheet into a temporary folder.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"
#include "ui/markup/markup_context.h"
#include "ui/markup/markup_interfaces.h"

namespace quarrion::testing {

// One record serves all kinds of call. Geometry draws fill geometry, texture and translation,
// scissor_set fills scissor, and the other kinds leave those fields at their defaults.
struct RenderCall {
    enum class Kind : std::uint8_t { geometry, scissor_on, scissor_off, scissor_set, transform };
    Kind kind = Kind::geometry;
    ui::GeometryHandle geometry = 0;
    ui::TextureHandle texture = 0;
    ui::Vector2f translation;
    ui::ScissorRect scissor;
};

// Handles are counted up from 1 and not reused, so 0 stays free to mean no texture, and a release
// count belongs to one object only.
class RecordingRender final : public ui::RenderInterface {
public:
    // Own copies of the data, because the spans passed in do not keep their contents alive.
    struct Compiled {
        std::vector<ui::MarkupVertex> vertices;
        std::vector<int> indexes;
    };

    ui::GeometryHandle compile_geometry(std::span<const ui::MarkupVertex> vertices,
                                        std::span<const int> indexes) override {
        const ui::GeometryHandle handle = ++last_geometry;
        geometries[handle] = {{vertices.begin(), vertices.end()}, {indexes.begin(), indexes.end()}};
        return handle;
    }
    void render_geometry(ui::GeometryHandle geometry, ui::Vector2f translation,
                         ui::TextureHandle texture) override {
        RenderCall call;
        call.geometry = geometry;
        call.texture = texture;
        call.translation = translation;
        calls.push_back(call);
    }
    // The count outlives the erased geometry, so a second release of the same handle shows up as
    // 2.
    void release_geometry(ui::GeometryHandle geometry) override {
        ++geometry_releases[geometry];
        geometries.erase(geometry);
    }
    // A source with "missing" in its name plays the failing image: it returns 0 and leaves the
    // dimensions alone. The attempt is recorded before that, so loads holds failed ones too. A.png
    // would be named image:A.png.
    ui::TextureHandle load_texture(ui::Vector2i& dimensions, const std::string& source) override {
        loads.push_back(source);
        if (source.find("missing") != std::string::npos) return 0;
        dimensions = {image_width, image_height};
        return new_texture("image:" + source);
    }
    // The pixels are not looked at; the texture is known only by the name that
    // FixedFont::rasterise has just left in next_generated.
    ui::TextureHandle generate_texture(std::span<const std::uint8_t> pixels,
                                       ui::Vector2i dimensions) override {
        (void)pixels;
        (void)dimensions;
        return new_texture(next_generated);
    }
    // The name is kept after the release, so a draw recorded earlier can still be traced to its
    // texture.
    void release_texture(ui::TextureHandle texture) override { ++texture_releases[texture]; }
    void enable_scissor_region(bool enable) override {
        RenderCall call;
        call.kind = enable ? RenderCall::Kind::scissor_on : RenderCall::Kind::scissor_off;
        calls.push_back(call);
    }
    void set_scissor_region(ui::ScissorRect region) override {
        RenderCall call;
        call.kind = RenderCall::Kind::scissor_set;
        call.scissor = region;
        calls.push_back(call);
    }
    // Notes that a transform was set, but not which one.
    void set_transform(const ui::Matrix4*) override {
        RenderCall call;
        call.kind = RenderCall::Kind::transform;
        calls.push_back(call);
    }

    ui::TextureHandle new_texture(std::string name) {
        const ui::TextureHandle handle = ++last_texture;
        texture_names[handle] = std::move(name);
        return handle;
    }
    // The geometry draws of the last frame, with their compiled data.
    std::vector<RenderCall> draws() const {
        std::vector<RenderCall> out;
        for (const RenderCall& c : calls)
            if (c.kind == RenderCall::Kind::geometry) out.push_back(c);
        return out;
    }
    // The draws of textures named `name`.
    std::vector<RenderCall> draws_of(std::string_view name) const {
        std::vector<RenderCall> out;
        for (const RenderCall& c : draws()) {
            // Looked up with find because a draw without a texture has handle 0 and no name; such
            // draws are left out.
            const auto it = texture_names.find(c.texture);
            if (it != texture_names.end() && it->second == name) out.push_back(c);
        }
        return out;
    }
    // Smallest x and y of a compiled geometry's vertices.
    ui::Vector2f origin(ui::GeometryHandle handle) const {
        // Throws for a handle that is unknown or already released. The result is in the geometry's
        // own coordinates, so the translation of the draw has to be added to get a place on the
        // screen. A geometry without vertices gives the starting value of 1e9.
        const Compiled& c = geometries.at(handle);
        ui::Vector2f o{1e9F, 1e9F};
        for (const ui::MarkupVertex& v : c.vertices) {
            o.x = std::min(o.x, v.position.x);
            o.y = std::min(o.y, v.position.y);
        }
        return o;
    }

    // Reported for each image that loads; a test can change the size before loading.
    int image_width = 32;
    int image_height = 16;
    std::string next_generated;
    std::vector<RenderCall> calls;
    std::vector<std::string> loads;
    std::map<ui::GeometryHandle, Compiled> geometries;
    std::map<ui::GeometryHandle, int> geometry_releases;
    std::map<ui::TextureHandle, int> texture_releases;
    std::map<ui::TextureHandle, std::string> texture_names;
    ui::GeometryHandle last_geometry = 0;
    ui::TextureHandle last_texture = 0;
};

// Time stands still at 0, so results do not depend on how fast the test runs. Messages are kept
// without their type.
class RecordingSystem final : public ui::SystemInterface {
public:
    double elapsed_time() override { return 0; }
    bool log_message(ui::LogType, std::string_view message) override {
        lines.emplace_back(message);
        return true;
    }
    std::vector<std::string> lines;
};

// Every code point advances half the font size; ascent 0.8 and descent 0.2
// of it, line height the size itself. Faces: 1 for any family.
class FixedFont final : public ui::FontEngine {
public:
    explicit FixedFont(RecordingRender& render) : render(render) {}
    ui::FontFaceHandle find_face(std::string_view family, ui::FontStyle, int weight) override {
        last_family = std::string(family);
        last_weight = weight;
        return 1;
    }
    ui::FontMetrics metrics(ui::FontFaceHandle, float size) override {
        return {size * 0.8F, size * 0.2F, size};
    }
    // Four letters at size 20 measure 4 * 20 * 0.5 = 40.
    float measure(ui::FontFaceHandle, float size, std::string_view text) override {
        return static_cast<float>(code_points(text)) * size * 0.5F;
    }
    ui::TextTexture rasterise(ui::FontFaceHandle face, float size, std::string_view text,
                              ui::RenderInterface& target) override {
        rasterised.emplace_back(text);
        // Must be set before generate_texture, which reads it. The name is put on `render` while
        // the texture is made by `target`, so the two have to be the same object, as they are in
        // MarkupFixture.
        render.next_generated = "text:" + std::string(text);
        // The width is rounded up so that the text fits: three letters at size 15 measure 22.5 and
        // get 23 pixels.
        const ui::Vector2i dims{static_cast<int>(std::ceil(measure(face, size, text))),
                                static_cast<int>(size)};
        const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(dims.x * dims.y * 4));
        return {target.generate_texture(pixels, dims), dims, size * 0.8F};
    }
    // Counts the bytes that do not continue a UTF-8 sequence, those not of the form 10xxxxxx. An
    // a, U+FFFD and a b are five bytes but three code points.
    static std::size_t code_points(std::string_view text) {
        return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    }
    RecordingRender& render;
    std::vector<std::string> rasterised;
    std::string last_family;
    int last_weight = 0;
};

// The order of the members matters. The font engine binds to render, and the context uses render,
// system and fonts; being declared last, it is destroyed first, while they still exist.
struct MarkupFixture {
    TempDir dir;
    RecordingRender render;
    RecordingSystem system;
    FixedFont fonts{render};
    std::unique_ptr<ui::Context> context =
        std::make_unique<ui::Context>("test", ui::Vector2i{800, 600}, render, system, fonts);

    // Writes `body` into a document with `sheet` linked beside it, loads and
    // shows it, and runs one frame.
    ui::Document* load(std::string_view sheet, std::string_view body) {
        // The file names are fixed, so a second load in the same fixture overwrites the first
        // pair.
        dir.write("ui/test.rcss", sheet);
        const auto path = dir.write(
            "ui/test.rml", "<rml><head><link type=\"text/rcss\" href=\"test.rcss\"/></head><body>" +
                               std::string(body) + "</body></rml>");
        ui::Document* doc = context->load_document(path);
        // A refused document gives null, and the frame still runs, so a test can check that
        // nothing was drawn.
        if (doc != nullptr) doc->show();
        frame();
        return doc;
    }
    void frame() {
        render.calls.clear();
        context->update();
        context->render();
    }
    void move(int x, int y) { context->process_mouse_move(x, y, 0); }
    // Moves first so that the press lands on what lies under the point. No frame is run here; the
    // caller does that before reading styles.
    void click_at(int x, int y) {
        move(x, y);
        context->process_mouse_button_down(0, 0);
        context->process_mouse_button_up(0, 0);
    }
};

class RecordingListener final : public ui::EventListener {
public:
    // The strings are copies, but the element pointers are not owned and are good only while those
    // elements exist.
    struct Heard {
        std::string type;
        ui::Element* target;
        ui::Element* current;
        std::string value;
    };
    void process_event(ui::Event& event) override {
        heard.push_back(
            {event.type(), event.target_element(), event.current_element(), event.value()});
    }
    std::vector<Heard> heard;
};

}  // namespace quarrion::testing
