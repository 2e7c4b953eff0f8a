#pragma once
// What the X display shows: the picture of a mapped top-level window, read
// back from the server (under Xvfb, what a player would see), for tests that
// check a real program's screen.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarrion::testing {

struct ScreenPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel

    // The pixel at (x, y) as {r, g, b}; black outside the picture.
    std::array<std::uint8_t, 3> at(std::int32_t x, std::int32_t y) const;
};

// Whether at least `enough` pixels differ plainly (by more than 60 over the
// three channels) between two pictures of one size, inside a border of
// `border` pixels left out on every side; pictures of different sizes
// differ. The count stops at `enough`: a walk compares each picture it takes
// with the last while it waits for a screen to come to rest.
bool pictures_differ(const ScreenPicture& a, const ScreenPicture& b, std::uint32_t border,
                     int enough);

// The picture of the mapped top-level window of exactly this size that the
// process `owner` opened (by its _NET_WM_PID), on $DISPLAY; nothing when
// there is none or the display cannot be opened.
std::optional<ScreenPicture> capture_window(std::uint32_t width, std::uint32_t height, long owner);

// The same on the named display (":N"), for tests that watch programs on
// displays of their own.
std::optional<ScreenPicture> capture_window(const std::string& display, std::uint32_t width,
                                            std::uint32_t height, long owner);

// The size of $DISPLAY's screen; nothing when the display cannot be opened.
std::optional<std::array<std::uint32_t, 2>> screen_extent();

// Where the mapped top-level window of exactly this size that `owner`
// opened lies on $DISPLAY's screen (its top-left corner); nothing when there
// is no such window.
std::optional<std::array<std::int32_t, 2>> window_origin(std::uint32_t width, std::uint32_t height,
                                                         long owner);

// Writes the picture as a PNG; false when it cannot.
bool write_png(const ScreenPicture& picture, const std::filesystem::path& file);

}  // namespace quarrion::testing
