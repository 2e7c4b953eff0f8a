#include "apps/fixture_assets/fixture_tree.h"

#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "frontend/hud/game_hud_assets.h"
#include "frontend/layout/screen_composition.h"
#include "frontend/match/loading_presentation.h"
#include "frontend/screens/menus/main_menu_presentation.h"
#include "frontend/settings/settings_apply.h"
#include "frontend/settings/settings_menu_model.h"
#include "frontend/settings/settings_screen.h"
#include "frontend/ui_text/frontend_text.h"
#include "render/gpu/image_decode.h"
#include "render/world/world_renderer_assets.h"
#include "updater/codecs/sha256.h"
#include "updater/file_util.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/map/vxl_map.h"
#include "world/map/vxl_map_limits.h"
#include "world/models/kv6_model.h"

namespace quarrion::fixture_assets {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view manifest_name = "asset-manifest.json";
constexpr std::string_view training_map = "maps/Training.vxl";
constexpr std::string_view grenade_model = "kv6/stickygrenade.kv6";
constexpr std::uint32_t placeholder_side = 16;

// The sprite cache's white pixel, read at every texture quality tier.
constexpr std::array<std::string_view, 3> white_pixel_tiers = {
    "png/low/white.png", "png/med/white.png", "png/high/white.png"};

constexpr std::array<std::string_view, 3> png_tiers = {"png/low/", "png/med/", "png/high/"};
constexpr std::array<std::string_view, 3> ambient_occlusion = {
    "tga/low/ao_cube512.tga", "tga/med/ao_cube512.tga", "tga/ao_cube512.tga"};
constexpr std::string_view spot_shadow = "tga/spot_shadow.tga";
constexpr std::string_view cursor = "png/ui/cursor.png";
constexpr std::uint32_t cursor_side = 32;  // beyond the hotspot at (6, 4)

// The default sky: one layer of one large triangle over the view.
constexpr std::string_view skydome_stem = "User_Grassland";
constexpr std::string_view skydome_layer = "User_Grassland_sky";
constexpr std::string_view skydome_texture = "User_Grassland_sky.tga";

void put_u32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

void put_text(std::string& out, std::string_view text) {
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

// A retail mesh container holding one textured triangle.
std::string skydome_container() {
    const std::array<std::array<float, 9>, 3> vertices = {{
        {-500, -500, 100, 1, 1, 1, 1, 0, 0},
        {500, -500, 100, 1, 1, 1, 1, 1, 0},
        {0, 500, 100, 1, 1, 1, 1, 0.5F, 1},
    }};
    std::string out;
    put_u32(out, 0);
    put_u32(out, 1);
    put_text(out, "sky");
    put_u32(out, static_cast<std::uint32_t>(vertices.size()));
    for (const auto& vertex : vertices)
        out.append(reinterpret_cast<const char*>(vertex.data()), sizeof(vertex));
    put_text(out, skydome_texture);
    return out;
}

// An uncompressed 24-bit TGA of one colour.
std::string solid_tga(std::uint32_t side, std::array<std::uint8_t, 3> rgb) {
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = static_cast<char>(side);
    out[14] = static_cast<char>(side);
    out[16] = 24;
    for (std::uint32_t i = 0; i < side * side; ++i) {
        out.push_back(static_cast<char>(rgb[2]));
        out.push_back(static_cast<char>(rgb[1]));
        out.push_back(static_cast<char>(rgb[0]));
    }
    return out;
}

// An image under png/<tier>/ is read at the tier the settings choose.
void insert_with_tiers(std::set<std::string>& images, std::string_view path) {
    for (const std::string_view tier : png_tiers) {
        if (!path.starts_with(tier)) continue;
        const std::string_view rest = path.substr(tier.size());
        for (const std::string_view other : png_tiers)
            images.insert(std::string(other) + std::string(rest));
        return;
    }
    images.insert(std::string(path));
}

struct FontCopy {
    std::string_view asset;   // the name the client loads
    std::string_view source;  // below the font root
};

constexpr std::array<FontCopy, 6> font_copies = {{
    {frontend::font_assets::button, "dejavu/DejaVuSans-Bold.ttf"},
    {frontend::font_assets::welcome, "dejavu/DejaVuSans.ttf"},
    {frontend::font_assets::settings_edo, "dejavu/DejaVuSansCondensed.ttf"},
    {frontend::font_assets::settings_bold, "dejavu/DejaVuSans-Bold.ttf"},
    {frontend::font_assets::tuffy, "dejavu/DejaVuSansCondensed-Bold.ttf"},
    {frontend::font_assets::mplus_compact, "wqy/wqy-microhei.ttc"},
}};

// A tile pattern in a colour of the path's own, so that two placeholders side
// by side can be told apart.
std::vector<std::uint8_t> placeholder_png(std::string_view path, std::uint32_t width,
                                          std::uint32_t height) {
    const std::string digest = updater::sha256_hex(path);
    const auto channel = [&](std::size_t at) {
        return static_cast<std::uint8_t>(std::stoul(digest.substr(at, 2), nullptr, 16));
    };
    const std::array<std::uint8_t, 3> base{channel(0), channel(2), channel(4)};
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const bool dark = ((x / 8) + (y / 8)) % 2 == 1;
            std::uint8_t* px = &rgba[(std::size_t{y} * width + x) * 4];
            for (int c = 0; c < 3; ++c)
                px[c] = dark ? static_cast<std::uint8_t>(base[c] / 2) : base[c];
            px[3] = 255;
        }
    }
    return gpu::encode_png_rgba8(rgba, width, height);
}

// A grass floor four cells deep over the bottom row (z grows downwards), in
// 32-cell tiles, with a raised block in the middle. Built once a process:
// every tree a test program writes holds the same map, and building it is
// most of the cost of a tree.
const std::vector<std::uint8_t>& training_map_bytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        world::VxlMap map;
        const std::uint32_t ground = world::vxl_map_limits::depth - 4;
        for (std::uint32_t y = 0; y < world::vxl_map_limits::length; ++y) {
            for (std::uint32_t x = 0; x < world::vxl_map_limits::width; ++x) {
                const bool tile = ((x / 32) + (y / 32)) % 2 == 0;
                map.set_voxel(
                    x, y, ground,
                    tile ? world::VxlColor{70, 130, 60, 255} : world::VxlColor{60, 115, 50, 255});
                for (std::uint32_t z = ground + 1; z < world::vxl_map_limits::depth; ++z)
                    map.set_voxel(x, y, z, world::VxlColor{110, 80, 50, 255});
            }
        }
        for (std::uint32_t y = 240; y < 272; ++y)
            for (std::uint32_t x = 240; x < 272; ++x)
                for (std::uint32_t z = ground - 8; z < ground; ++z)
                    map.set_voxel(x, y, z, world::VxlColor{150, 150, 160, 255});
        return map.save();
    }();
    return bytes;
}

// A 3 x 3 x 3 block with its centre left out: every voxel shows its outer
// faces.
std::vector<std::uint8_t> grenade_model_bytes() {
    world::Kv6Model model;
    model.size_x = model.size_y = model.size_z = 3;
    model.pivot = {1.5f, 1.5f, 1.5f};
    for (std::uint16_t x = 0; x < 3; ++x) {
        for (std::uint16_t y = 0; y < 3; ++y) {
            for (std::uint16_t z = 0; z < 3; ++z) {
                if (x == 1 && y == 1 && z == 1) continue;
                world::Kv6Voxel v;
                v.x = x;
                v.y = y;
                v.z = z;
                v.r = 60;
                v.g = 90;
                v.b = 40;
                v.a = 128;
                const std::array<bool, 6> open = {x == 0, x == 2, y == 0, y == 2, z == 0, z == 2};
                for (int face = 0; face < 6; ++face)
                    if (open[face]) v.visibility |= static_cast<std::uint8_t>(1u << face);
                model.voxels.push_back(v);
            }
        }
    }
    return model.save();
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

class TreeWriter {
public:
    explicit TreeWriter(fs::path root) : root(std::move(root)) {}

    bool add(std::string_view relative, std::string_view bytes) {
        if (!files.emplace(std::string(relative), bytes.size()).second) return true;
        const fs::path target = root / fs::path(relative);
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec)
            return fail("could not create the folder of " + target.string() + ": " + ec.message());
        std::string write_error;
        if (!updater::write_file_atomic(target, bytes, write_error))
            return fail("could not write fixture file " + target.string() + ": " + write_error);
        digests[std::string(relative)] = updater::sha256_hex(bytes);
        return true;
    }

    bool add(std::string_view relative, const std::vector<std::uint8_t>& bytes) {
        if (bytes.empty()) return fail("could not encode fixture file " + std::string(relative));
        return add(relative,
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    std::string manifest() const {
        std::uint64_t total = 0;
        std::string entries;
        for (const auto& [path, size] : files) {
            total += size;
            if (!entries.empty()) entries += ",\n";
            entries += "    {\"path\": " + json_string(path) +
                       ", \"size\": " + std::to_string(size) + ", \"sha256\": \"" +
                       digests.at(path) + "\"}";
        }
        return "{\n  \"schema\": 1,\n  \"file_count\": " + std::to_string(files.size()) +
               ",\n  \"total_bytes\": " + std::to_string(total) + ",\n  \"files\": [\n" + entries +
               "\n  ]\n}\n";
    }

    std::size_t count() const { return files.size(); }
    const std::string& error() const { return failure; }
    bool fail(std::string text) {
        failure = std::move(text);
        return false;
    }

private:
    fs::path root;
    std::map<std::string, std::uint64_t> files;  // sorted: a stable manifest
    std::map<std::string, std::string> digests;
    std::string failure;
};

FixtureTreeResult write_tree(const FixtureTreeOptions& options) {
    FixtureTreeResult result;
    if (options.program_folder.empty()) {
        result.error = "fixture tree needs a program folder";
        return result;
    }
    TreeWriter tree(options.program_folder / "assets" / "original");
    const auto finish = [&](bool ok) {
        result.ok = ok;
        result.files = tree.count();
        if (!ok) result.error = tree.error();
        return result;
    };

    const std::string_view splash = frontend::shared_background_asset;
    if (!tree.add(splash, placeholder_png(splash, 800, 600))) return finish(false);
    if (!tree.add(cursor, placeholder_png(cursor, cursor_side, cursor_side))) return finish(false);

    std::set<std::string> images;
    for (const world::WeaponDefinition& weapon : world::weapon_catalog()) {
        if (!weapon.hud_icon.empty()) insert_with_tiers(images, weapon.hud_icon);
        for (const std::string_view image : weapon.ui_images)
            if (!image.empty()) insert_with_tiers(images, image);
    }
    for (const std::string_view white : white_pixel_tiers)
        images.insert(std::string(white));
    for (const frontend::MainMenuAsset& asset : frontend::main_menu_assets::required())
        if (asset.kind == 0) insert_with_tiers(images, asset.path);
    {
        settings::SettingsSession session(settings::retail_default_settings());
        const frontend::SettingsMenuModel menu(session, frontend::settings_menu_environment({}));
        for (const std::string& image :
             frontend::settings_screen_textures(menu, {{800, 600}, 1000}))
            insert_with_tiers(images, image);
    }
    for (const std::string_view image : frontend::in_match_hud_textures)
        insert_with_tiers(images, image);
    for (const std::string_view image : frontend::objective_billboard_assets)
        insert_with_tiers(images, image);
    for (const std::string_view image : frontend::game_hud_assets::territory_letters)
        insert_with_tiers(images, image);
    for (const std::string_view image :
         {frontend::loading_screen_assets::boot_title, frontend::loading_screen_assets::boot_bullet,
          frontend::loading_screen_assets::boot_bullet_dark})
        insert_with_tiers(images, image);
    for (const std::string_view tier : png_tiers)
        for (const std::string_view texture : render::world_renderer_png_files)
            images.insert(std::string(tier) + std::string(texture));
    images.erase(std::string(splash));
    images.erase(std::string(cursor));
    for (const std::string& image : images)
        if (!tree.add(image, placeholder_png(image, placeholder_side, placeholder_side)))
            return finish(false);

    for (const std::string_view occlusion : ambient_occlusion)
        if (!tree.add(occlusion, solid_tga(4, {255, 255, 255}))) return finish(false);
    if (!tree.add(spot_shadow, solid_tga(4, {0, 0, 0}))) return finish(false);
    const std::string sky_folder = "mesh/" + std::string(skydome_stem) + "/";
    if (!tree.add(sky_folder + std::string(skydome_stem) + ".txt",
                  "{\"render_list\": [\"" + std::string(skydome_layer) + "\"]}\n") ||
        !tree.add(sky_folder + std::string(skydome_layer) + ".zhq", skydome_container()) ||
        !tree.add("tga/" + std::string(skydome_texture), solid_tga(4, {120, 170, 220})))
        return finish(false);

    for (const FontCopy& font : font_copies) {
        const fs::path source = options.font_root / fs::path(font.source);
        std::string read_error;
        const auto bytes = updater::read_binary_file(source, read_error);
        if (!bytes)
            return finish(
                tree.fail("could not read packaged font " + source.string() + ": " + read_error));
        if (!tree.add(font.asset, *bytes)) return finish(false);
    }

    if (!tree.add(training_map, training_map_bytes())) return finish(false);
    if (!tree.add(grenade_model, grenade_model_bytes())) return finish(false);

    std::string write_error;
    const fs::path manifest = options.program_folder / manifest_name;
    if (!updater::write_file_atomic(manifest, tree.manifest(), write_error))
        return finish(tree.fail("could not write fixture manifest " + manifest.string() + ": " +
                                write_error));
    return finish(true);
}

}  // namespace

FixtureTreeResult write_fixture_tree(const FixtureTreeOptions& options) {
    try {
        return write_tree(options);
    } catch (const std::exception& e) {
        FixtureTreeResult result;
        result.error = std::string("fixture tree could not be written: ") + e.what();
        return result;
    }
}

}  // namespace quarrion::fixture_assets
