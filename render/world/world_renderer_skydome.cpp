// Skydome loading: the definition, every layer's meshes and textures into new
// sky slots, installed only when all of them loaded; then the atmosphere.
#include <cmath>
#include <fstream>

#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/asset_reads.h"
#include "core/json_nesting.h"
#include "render/decoded_ui_texture.h"
#include "render/gpu/image_decode.h"
#include "render/world/world_renderer_impl.h"
#include "render/world/world_renderer_messages.h"
#include "render/world/zhq_meshes.h"
#include "world/lighting/skydome_files.h"

namespace quarrion::render {
namespace {

namespace m = world_renderer_messages;
namespace lim = world_renderer_limits;

// Upper limit on the entries of a render list; a longer list is refused as a whole.
constexpr std::size_t max_layers = 64;
constexpr float degrees_to_radians = 0.017453292f;

// Copies the leading numbers of an array of exactly N elements.
template <std::size_t N>
std::array<float, N> layer_values(const nlohmann::json& definition, const char* member,
                                  const std::string& layer, std::array<float, N> values) {
    const auto object = definition.find(member);
    if (object == definition.end() || !object->is_object()) return values;
    const auto entry = object->find(layer);
    // A wrong length is refused outright, and the defaults that were passed in are returned
    // unchanged.
    if (entry == object->end() || !entry->is_array() || entry->size() != N) return values;
    for (std::size_t i = 0; i < N; ++i) {
        // Stops at the first element that is not a number and keeps the defaults from there on:
        // [10, "x", 30] over zeros gives 10, 0, 0.
        if (!(*entry)[i].is_number()) break;
        values[i] = (*entry)[i].get<float>();
    }
    return values;
}

float layer_scale(const nlohmann::json& definition, const std::string& layer) {
    const auto object = definition.find("scale");
    if (object == definition.end() || !object->is_object()) return 1.0f;
    const auto entry = object->find(layer);
    if (entry == object->end() || !entry->is_number()) return 1.0f;
    return entry->get<float>();
}

// Holds either a valid handle with an empty error or an invalid handle with a message. The caller
// owns the handle.
struct SkyTexture {
    gpu::TextureHandle handle;
    std::string error;
};

// Finds, reads and decodes one picture and uploads it as an RGBA texture. Each failure returns
// before a texture exists, so there is nothing to free on those paths.
SkyTexture load_sky_texture(gpu::Device& device, const std::filesystem::path& folder,
                            const std::string& name) {
    std::filesystem::path path = folder / name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        // Retail skies name their pictures in any case; file systems that
        // match case exactly would otherwise lose the picture.
        if (auto found = world::resolve_case_insensitive(folder, name); !found.empty())
            path = std::move(found);
    }
    const auto bytes = read_binary(path);
    // Recorded before the test below, so that failed reads are noted as well.
    core::record_asset_read(path, bytes.has_value());
    if (!bytes) return {{}, std::string(m::unreadable_sky_texture) + path.string()};
    // The smaller of the device's limit and the renderer's own goes to the decoder. The width and
    // height are later narrowed to 16 bits.
    const std::uint32_t side = std::min(device.caps().max_texture_size, lim::max_texture_side);
    const gpu::DecodedImage image = gpu::decode_image_rgba8(*bytes, side);
    if (!image.ok || image.width == 0 || image.height == 0 || image.width > lim::max_texture_side ||
        image.height > lim::max_texture_side)
        return {{}, std::string(m::unsupported_sky_texture) + path.string()};
    const gpu::TextureHandle texture = device.create_texture_2d(
        static_cast<std::uint16_t>(image.width), static_cast<std::uint16_t>(image.height), false, 1,
        gpu::TextureFormat::rgba8, 0, image.rgba);
    if (!gpu::is_valid(texture)) return {{}, std::string(m::rejected_sky_texture) + path.string()};
    return {texture, {}};
}

}  // namespace

// Serves both the installed sky and a half-loaded one. The list is emptied at the end, so a second
// call does not destroy the same handles again.
void WorldRenderer::Impl::release_skydome(std::vector<SkydomeSlot>& slots) {
    for (SkydomeSlot& slot : slots) {
        if (gpu::is_valid(slot.vertices)) device->destroy(slot.vertices);
        if (gpu::is_valid(slot.texture)) device->destroy(slot.texture);
    }
    slots.clear();
}

// Loads a sky completely into local slots and swaps it in at the end. On any failure the sky shown
// so far stays in place with its name, clock and atmosphere.
bool WorldRenderer::set_skydome(std::string_view name) {
    Impl& s = *impl;
    if (!s.initialized) return s.fail(m::skydome_uninitialized);
    if (!world::is_safe_skydome_file_name(name, ".txt", max_skydome_name_bytes))
        return s.fail(m::unsafe_skydome_name);
    // Asking again for the sky already shown succeeds without a reload, and its scrolling does not
    // restart. An old error is still cleared.
    if (name == s.skydome_name && !s.skydome.empty()) {
        s.error.clear();
        return true;
    }
    // Relies on the check above for the four-character ending: sky.txt gives sky, which is also
    // the name of the mesh folder.
    const std::string stem(name.substr(0, name.size() - 4));
    const std::filesystem::path mesh_folder = s.asset_root / "mesh" / stem;
    const std::filesystem::path definition_path = mesh_folder / std::string(name);
    std::ifstream in(definition_path, std::ios::binary);
    core::record_asset_read(definition_path, static_cast<bool>(in));
    if (!in) return s.fail_with(m::missing_definition, definition_path);
    nlohmann::json definition;
    try {
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        // The nesting depth is checked before the parser sees the text. Throwing here sends the
        // fault through the same handler as a parse error.
        if (const auto fault = core::json_nesting_fault(text)) throw std::runtime_error(*fault);
        std::istringstream(text) >> definition;  // one value; text after it is ignored
    } catch (const std::exception& e) {
        return s.fail(std::string(m::skydome_exception) + e.what());
    }
    // If the JSON is not an object there is no member to look up, so end() stands for not found
    // and the next test refuses it.
    const auto list = definition.is_object() ? definition.find("render_list") : definition.end();
    if (list == definition.end() || !list->is_array() || list->empty() || list->size() > max_layers)
        return s.fail_with(m::bad_render_list, definition_path);

    std::vector<SkydomeSlot> slots;
    // Frees the GPU objects of the layers finished so far, which nothing else refers to yet. Once
    // slots can hold anything, a failure has to leave through here.
    const auto abandon = [&](std::string message) {
        s.release_skydome(slots);
        return s.fail(message);
    };
    const std::filesystem::path texture_folder = s.asset_root / "tga";
    for (const nlohmann::json& entry : *list) {
        if (!entry.is_string()) return abandon(std::string(m::non_string_layer));
        const std::string layer = entry.get<std::string>();
        const std::string file = layer + ".zhq";
        // The layer name comes from the definition and becomes part of a path, so it is checked
        // before any path is built from it.
        if (!world::is_safe_skydome_file_name(file, ".zhq", max_skydome_name_bytes))
            return abandon(std::string(m::unsafe_layer));
        std::error_code ec;
        std::filesystem::path container = mesh_folder / file;
        // The sky's own folder comes first; a mesh that is not there is looked for in the common
        // mesh folder.
        if (!std::filesystem::is_regular_file(container, ec))
            container = s.asset_root / "mesh" / file;
        std::string read_error;
        const auto meshes = read_zhq_meshes(container, read_error);
        if (!meshes) return abandon(read_error);

        const auto rotation = layer_values<3>(definition, "rotation", layer, {0, 0, 0});
        const auto translation = layer_values<3>(definition, "translation", layer, {0, 0, 0});
        const float scale = layer_scale(definition, layer);
        const auto speeds = layer_values<2>(definition, "uv_speeds", layer, {0, 0});
        // Checked before the vertices are touched, as a single NaN or infinity would spread
        // through the whole layer.
        for (const float v : {rotation[0], rotation[1], rotation[2], translation[0], translation[1],
                              translation[2], scale, speeds[0], speeds[1]})
            if (!std::isfinite(v)) return abandon(std::string(m::non_finite_transform));
        const float a = rotation[0] * degrees_to_radians, b = rotation[1] * degrees_to_radians,
                    c = rotation[2] * degrees_to_radians;
        for (const ParsedSkydomeMesh& mesh : *meshes) {
            std::vector<std::array<float, 9>> vertices = mesh.vertices;
            // Scales, rotates about z, then y, then x, translates, and finally swaps axes so that
            // the result is x, z, -y. With scale 1, rotation (0, 0, 90) and translation (0, 0, 5),
            // the point (1, 0, 0) turns to (0, 1, 0) and ends as (0, 5, -1). The steps cannot
            // change places without moving the mesh. The other six floats of a vertex stay as they
            // were read.
            for (auto& v : vertices) {
                const float x = v[0] * scale, y = v[1] * scale, z = v[2] * scale;
                const float x1 = x * std::cos(c) - y * std::sin(c);
                const float y1 = x * std::sin(c) + y * std::cos(c);
                const float x2 = x1 * std::cos(b) + z * std::sin(b);
                const float z2 = z * std::cos(b) - x1 * std::sin(b);
                const float y3 = y1 * std::cos(a) - z2 * std::sin(a);
                const float z3 = y1 * std::sin(a) + z2 * std::cos(a);
                v[0] = x2 + translation[0];
                v[1] = z3 + translation[2];
                v[2] = -(y3 + translation[1]);
            }
            const gpu::VertexBufferHandle buffer = s.device->create_vertex_buffer(
                std::span(reinterpret_cast<const std::uint8_t*>(vertices.data()),
                          vertices.size() * sizeof(vertices[0])),
                s.skydome_layout);
            SkyTexture texture = load_sky_texture(*s.device, texture_folder, mesh.texture_name);
            // The buffer and the texture are both attempted before this test, so either may exist
            // without the other. Neither is in slots yet, so abandon would miss them and they are
            // freed here.
            if (!gpu::is_valid(buffer) || !gpu::is_valid(texture.handle)) {
                if (gpu::is_valid(buffer)) s.device->destroy(buffer);
                if (gpu::is_valid(texture.handle)) s.device->destroy(texture.handle);
                // An empty texture error means that the vertex buffer was what failed.
                return abandon(texture.error.empty() ? std::string(m::rejected_sky_mesh)
                                                     : texture.error);
            }
            // The v speed changes sign on its way into the slot; the u speed does not.
            slots.push_back({buffer, texture.handle, speeds[0], -speeds[1]});
        }
    }
    // All layers are loaded, so the old sky can go. It must be released before the assignment,
    // because replacing the vector does not destroy the GPU handles in it.
    s.release_skydome(s.skydome);
    s.skydome = std::move(slots);
    s.skydome_name = std::string(name);
    // Restarts the clock that drives the scrolling of the sky and of the laser beams.
    s.skydome_loaded_at = std::chrono::steady_clock::now();
    world::MapAtmosphere atmosphere = world::resolve_map_atmosphere(s.asset_root, name);
    // The fog colour held by the renderer wins over the one resolved for this sky.
    atmosphere.fog_color = s.fog_color;
    s.atmosphere = std::move(atmosphere);
    s.error.clear();
    return true;
}

// The view points into the stored name, so a later successful set_skydome can invalidate it. Copy
// it to keep it.
std::string_view WorldRenderer::skydome_name() const {
    return impl->skydome_name;
}

// Uses the steady clock, so a change of the system time cannot make the scrolling jump.
float WorldRenderer::Impl::seconds_since_skydome() const {
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - skydome_loaded_at)
        .count();
}

}  // namespace quarrion::render
