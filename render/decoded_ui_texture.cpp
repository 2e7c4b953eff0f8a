/*
 * Reads a PNG file whole and decodes it to RGBA8 pixels. The path is checked first, then the file
 * is read, then decoded; a failure at one step returns at once with ok false and a message, so no
 * pixels come with an error.
 */
#include "render/decoded_ui_texture.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "core/asset_reads.h"
#include "render/gpu/image_decode.h"
#include "render/ui_renderer_limits.h"
#include "render/ui_renderer_messages.h"

namespace quarrion::render {
namespace {

DecodedUiTexture failure(std::string text) {
    DecodedUiTexture out;
    out.error = std::move(text);
    return out;
}

}  // namespace

std::string lower_extension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // Lowered as unsigned char, since std::tolower is undefined for negative char values.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

std::optional<std::vector<std::uint8_t>> read_binary(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    // Opening at the end makes tellg the file size; a failed tellg gives -1 and is refused like an
    // empty file.
    const std::streamoff size = in.tellg();
    if (size < 1 || size > 0xFFFFFFFFLL) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return bytes;
}

DecodedUiTexture decode_png_rgba8(const std::filesystem::path& path) {
    namespace m = ui_renderer_messages;
    if (!path.has_root_directory()) return failure(std::string(m::preload_not_absolute));
    if (lower_extension(path) != ".png") return failure(std::string(m::preload_not_png));
    const auto bytes = read_binary(path);
    // Recorded whether or not the read worked, so it comes before the failure return.
    core::record_asset_read(path, bytes.has_value());
    if (!bytes) return failure(std::string(m::unreadable_png) + path.string());
    gpu::DecodedImage image = gpu::decode_image_rgba8(*bytes, ui_renderer_limits::max_texture_side);
    // Tested before ok, so an image over the side limit gets its own message.
    if (image.too_large) return failure(std::string(m::preload_unsupported_shape));
    if (!image.ok) return failure(std::string(m::undecodable_png) + path.string());
    DecodedUiTexture out;
    out.pixels = std::move(image.rgba);
    out.extent = {image.width, image.height};
    out.ok = true;
    return out;
}

}  // namespace quarrion::render
