#pragma once
// The map editor's pictures: PNG bytes of RGBA8 pixels (rows top to bottom),
// the square map preview cut from a back-buffer capture, the preview written
// beside a project's files, and screenshots. Every writer reports failure as
// false with one English sentence; none throws.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::frontend {

namespace ugc_preview_limits {
inline constexpr std::uint32_t max_png_side = 4'096;
inline constexpr std::uint32_t max_screenshot_side = 16'384;
inline constexpr std::uint32_t max_preview_side = 512;
inline constexpr std::size_t min_png_bytes = 8;
inline constexpr int max_screenshot_suffix = 999;
}  // namespace ugc_preview_limits

// 1 to 4,096 pixels a side.
bool encode_png_rgba8(std::span<const std::uint8_t> pixels, std::uint32_t width,
                      std::uint32_t height, std::vector<std::byte>& png, std::string& error);

// The centred square of the capture, averaged down to at most 512 a side,
// alpha 255; empty (extent 0) for an impossible capture.
std::vector<std::uint8_t> ugc_screenshot_preview_rgba(std::span<const std::uint8_t> pixels,
                                                      std::uint32_t width, std::uint32_t height,
                                                      std::uint32_t& extent);

// Writes "<stem>.png" beside the project's sidecar "<stem>.ugc" in the maps
// folder through a fresh temporary renamed over the old preview, so a failure
// leaves the old picture. The project is named by its stem, never by its
// title: titles repeat.
bool write_ugc_preview_png(const std::filesystem::path& maps_root, std::string_view project_stem,
                           std::span<const std::byte> png, std::string& error);

// Encodes and writes in one call; png receives the bytes written.
bool write_ugc_overhead_preview(const std::filesystem::path& maps_root,
                                std::string_view project_stem, std::span<const std::uint8_t> pixels,
                                std::uint32_t width, std::uint32_t height,
                                std::vector<std::byte>& png, std::string& error);

// Writes a new screenshot: the picture is whole in a temporary before it
// takes its name, an existing name (a file or a link) is never replaced, and
// "<name>-2.png" ... "<name>-999.png" are tried in turn. written receives the
// path used.
bool write_screenshot_png(const std::filesystem::path& file, std::span<const std::uint8_t> pixels,
                          std::uint32_t width, std::uint32_t height, std::string& error,
                          std::filesystem::path* written = nullptr);

}  // namespace quarrion::frontend
