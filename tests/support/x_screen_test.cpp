#include "tests/support/x_screen.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "render/gpu/image_decode.h"
#include "tests/support/temp_dir.h"

namespace quarrion::testing {
namespace {

// Two pictures differ once enough pixels inside the border changed plainly:
// a faint change, a change only in the border, or too few changed pixels do
// not count; pictures of two sizes always differ.
TEST(PicturesDiffer, EnoughPlainChangesInsideTheBorderCount) {
    const auto grey = [](std::uint32_t width, std::uint32_t height) {
        ScreenPicture picture;
        picture.width = width;
        picture.height = height;
        picture.rgba.assign(static_cast<std::size_t>(width) * height * 4, 100);
        return picture;
    };
    // Changes the first `count` pixels of row `y` from column `x` by `step`
    // on each channel.
    const auto changed = [&](std::uint32_t x, std::uint32_t y, int count, int step) {
        ScreenPicture picture = grey(100, 100);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c)
                picture.rgba[((y * 100) + x + static_cast<std::uint32_t>(i)) * 4 + c] =
                    static_cast<std::uint8_t>(100 + step);
        return picture;
    };
    const ScreenPicture still = grey(100, 100);
    const struct {
        const char* what;
        ScreenPicture other;
        bool differ;
    } cases[] = {
        {"the same picture", grey(100, 100), false},
        {"ten pixels changed plainly inside", changed(20, 50, 10, 30), true},
        {"nine pixels changed plainly inside", changed(20, 50, 9, 30), false},
        {"ten pixels changed faintly inside", changed(20, 50, 10, 20), false},
        {"ten pixels changed in the border", changed(0, 5, 10, 30), false},
        {"a picture of another size", grey(100, 99), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pictures_differ(still, c.other, 10, 10), c.differ) << c.what;
}

// A window the display listed may be gone by the time a picture asks about
// it (a client starting or ending makes and destroys windows of its own):
// once a picture has been looked for, a request about a window that no
// longer exists fails, and the program carries on, where Xlib's own error
// handler would end it.
TEST(CaptureWindow, AWindowGoneBeforeItIsAskedAboutIsPassedOver) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) GTEST_SKIP() << "needs an X display (Xvfb)";
    const Window root = DefaultRootWindow(display);
    const Window gone = XCreateSimpleWindow(display, root, 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(display, gone);
    XSync(display, False);
    // No window of the test's own is listed: no picture.
    EXPECT_FALSE(capture_window(8, 8, static_cast<long>(::getpid())));
    XWindowAttributes attributes{};
    EXPECT_EQ(XGetWindowAttributes(display, gone, &attributes), 0);
    XSync(display, False);
    XCloseDisplay(display);
}

// A walk's picture written as a PNG reads back, through the client's own
// image reader, as the pixels it holds, for a window's size and for odd
// sizes of one row or one column.
TEST(WritePng, APictureReadsBackAsItsPixels) {
    TempDir temp;
    for (const auto& [width, height] :
         {std::pair<std::uint32_t, std::uint32_t>{800, 600}, {1, 1}, {1, 7}, {13, 1}, {17, 5}}) {
        ScreenPicture picture;
        picture.width = width;
        picture.height = height;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                picture.rgba.insert(picture.rgba.end(),
                                    {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y),
                                     static_cast<std::uint8_t>((x ^ y) * 3), 255});
        const auto file = temp.path() / ("picture_" + std::to_string(width) + ".png");
        ASSERT_TRUE(write_png(picture, file));
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const gpu::DecodedImage read = gpu::decode_image_rgba8(bytes, 4096);
        ASSERT_TRUE(read.ok) << width << " x " << height << ": " << read.error;
        EXPECT_EQ(read.width, width);
        EXPECT_EQ(read.height, height);
        ASSERT_EQ(read.rgba.size(), picture.rgba.size());
        EXPECT_TRUE(std::equal(picture.rgba.begin(), picture.rgba.end(), read.rgba.data()))
            << width << " x " << height;
    }
}

// A picture whose pixels do not fill its size is refused, and no file is
// written.
TEST(WritePng, APictureShortOfItsPixelsIsRefused) {
    TempDir temp;
    ScreenPicture picture;
    picture.width = 4;
    picture.height = 4;
    picture.rgba.assign(4 * 3 * 4, 0);
    const auto file = temp.path() / "short.png";
    EXPECT_FALSE(write_png(picture, file));
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace quarrion::testing
