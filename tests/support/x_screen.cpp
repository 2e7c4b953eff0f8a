#include "tests/support/x_screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

namespace quarrion::testing {

namespace {

// The byte a channel mask picks out of a pixel, scaled to 0-255.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long top = mask >> shift;
    return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / top);
}

// The process id a window names as its owner, or 0.
long window_owner(Display* display, Window window) {
    const Atom property = XInternAtom(display, "_NET_WM_PID", True);
    if (property == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    long owner = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &left, &data) == Success &&
        data != nullptr && format == 32 && count == 1)
        owner = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data != nullptr) XFree(data);
    return owner;
}

}  // namespace

std::array<std::uint8_t, 3> ScreenPicture::at(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= width ||
        static_cast<std::uint32_t>(y) >= height)
        return {0, 0, 0};
    const std::size_t i = (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

bool pictures_differ(const ScreenPicture& a, const ScreenPicture& b, std::uint32_t border,
                     int enough) {
    if (a.rgba.size() != b.rgba.size() || a.width != b.width || a.height != b.height) return true;
    if (b.width <= 2 * border || b.height <= 2 * border) return false;
    const std::size_t width = b.width;
    int changed = 0;
    for (std::size_t y = border; y + border < b.height; ++y) {
        const std::uint8_t* p = a.rgba.data() + (y * width + border) * 4;
        const std::uint8_t* q = b.rgba.data() + (y * width + border) * 4;
        const std::uint8_t* const end = a.rgba.data() + (y * width + width - border) * 4;
        for (; p != end; p += 4, q += 4)
            changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
        if (changed >= enough) return true;
    }
    return false;
}

namespace {

using XErrorHandlerFunction = int (*)(Display*, XErrorEvent*);
XErrorHandlerFunction xlib_error_handler = nullptr;

// A window listed by the display may be gone by the time it is asked about
// (a client starting or ending creates and destroys windows of its own):
// the request then fails with BadWindow, BadDrawable or BadMatch, which
// Xlib's own handler answers by ending the test program. Such a request
// returns its failure instead, and the window is passed over; any other
// error goes to Xlib's handler as before.
int pass_over_windows_gone(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable ||
        error->error_code == BadMatch)
        return 0;
    return xlib_error_handler != nullptr ? xlib_error_handler(display, error) : 0;
}

// Installs that handler once for the program (Xlib's handler is the
// program's, not a connection's).
void pass_over_windows_gone_from_now_on() {
    static const bool installed = [] {
        xlib_error_handler = XSetErrorHandler(pass_over_windows_gone);
        return true;
    }();
    (void)installed;
}

// The window's top-left corner on the screen.
std::array<std::int32_t, 2> origin_on_root(Display* display, Window window) {
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y};
}

std::optional<ScreenPicture> capture_on(const char* name, std::uint32_t width, std::uint32_t height,
                                        long owner) {
    pass_over_windows_gone_from_now_on();
    Display* display = XOpenDisplay(name);
    if (display == nullptr) return std::nullopt;
    std::optional<ScreenPicture> picture;
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count) != 0) {
        for (unsigned int i = count; i-- > 0 && !picture;) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
                attributes.map_state != IsViewable ||
                static_cast<std::uint32_t>(attributes.width) != width ||
                static_cast<std::uint32_t>(attributes.height) != height ||
                window_owner(display, children[i]) != owner)
                continue;
            // Reading a window that reaches past the screen is a protocol
            // error, which would end the test: such a window shows no picture.
            const auto [x, y] = origin_on_root(display, children[i]);
            if (x < 0 || y < 0 || x + attributes.width > DisplayWidth(display, 0) ||
                y + attributes.height > DisplayHeight(display, 0))
                continue;
            XImage* image =
                XGetImage(display, children[i], 0, 0, width, height, AllPlanes, ZPixmap);
            if (image == nullptr) continue;
            ScreenPicture taken;
            taken.width = width;
            taken.height = height;
            taken.rgba.resize(static_cast<std::size_t>(width) * height * 4);
            // The usual picture of a 24-bit display (a pixel of four bytes,
            // blue first) is read straight from its rows; a walk reads one
            // every tenth of a second.
            const bool bgrx = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                              image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                              image->blue_mask == 0xff;
            for (std::uint32_t y = 0; y < height && bgrx; ++y) {
                const auto* in = reinterpret_cast<const std::uint8_t*>(image->data) +
                                 static_cast<std::size_t>(y) * image->bytes_per_line;
                std::uint8_t* out = &taken.rgba[static_cast<std::size_t>(y) * width * 4];
                for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 4) {
                    out[0] = in[2];
                    out[1] = in[1];
                    out[2] = in[0];
                    out[3] = 255;
                }
            }
            for (std::uint32_t y = 0; y < height && !bgrx; ++y)
                for (std::uint32_t x = 0; x < width; ++x) {
                    const unsigned long pixel =
                        XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
                    std::uint8_t* out = &taken.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
                    out[0] = channel(pixel, image->red_mask);
                    out[1] = channel(pixel, image->green_mask);
                    out[2] = channel(pixel, image->blue_mask);
                    out[3] = 255;
                }
            XDestroyImage(image);
            picture = std::move(taken);
        }
        if (children != nullptr) XFree(children);
    }
    XCloseDisplay(display);
    return picture;
}

}  // namespace

std::optional<ScreenPicture> capture_window(std::uint32_t width, std::uint32_t height, long owner) {
    return capture_on(nullptr, width, height, owner);
}

std::optional<ScreenPicture> capture_window(const std::string& display, std::uint32_t width,
                                            std::uint32_t height, long owner) {
    return capture_on(display.c_str(), width, height, owner);
}

std::optional<std::array<std::uint32_t, 2>> screen_extent() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    const std::array<std::uint32_t, 2> extent{
        static_cast<std::uint32_t>(DisplayWidth(display, 0)),
        static_cast<std::uint32_t>(DisplayHeight(display, 0))};
    XCloseDisplay(display);
    return extent;
}

std::optional<std::array<std::int32_t, 2>> window_origin(std::uint32_t width, std::uint32_t height,
                                                         long owner) {
    pass_over_windows_gone_from_now_on();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    std::optional<std::array<std::int32_t, 2>> origin;
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count) != 0) {
        for (unsigned int i = count; i-- > 0 && !origin;) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable &&
                static_cast<std::uint32_t>(attributes.width) == width &&
                static_cast<std::uint32_t>(attributes.height) == height &&
                window_owner(display, children[i]) == owner)
                origin = origin_on_root(display, children[i]);
        }
        if (children != nullptr) XFree(children);
    }
    XCloseDisplay(display);
    return origin;
}

bool write_png(const ScreenPicture& picture, const std::filesystem::path& file) {
    // A walk writes a picture at each of its steps, so they are deflated at
    // zlib's fastest level with no row filter: the sanitised build's own
    // encoder took most of a walk program's time on them.
    const std::size_t row = std::size_t{picture.width} * 4;
    if (picture.width == 0 || picture.height == 0 || picture.rgba.size() != row * picture.height)
        return false;
    std::vector<std::uint8_t> rows((row + 1) * picture.height);
    for (std::size_t y = 0; y < picture.height; ++y) {
        rows[y * (row + 1)] = 0;  // no filter
        std::copy_n(picture.rgba.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                    rows.begin() + static_cast<std::ptrdiff_t>(y * (row + 1) + 1));
    }
    uLongf deflated_size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> deflated(deflated_size);
    if (compress2(deflated.data(), &deflated_size, rows.data(), static_cast<uLong>(rows.size()),
                  Z_BEST_SPEED) != Z_OK)
        return false;
    deflated.resize(deflated_size);

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const auto put32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    const auto chunk = [&](std::string_view type, const std::vector<std::uint8_t>& data) {
        put32(static_cast<std::uint32_t>(data.size()));
        const std::size_t from = png.size();
        png.insert(png.end(), type.begin(), type.end());
        png.insert(png.end(), data.begin(), data.end());
        put32(static_cast<std::uint32_t>(
            crc32(0, png.data() + from, static_cast<uInt>(png.size() - from))));
    };
    std::vector<std::uint8_t> header;
    for (const std::uint32_t v : {picture.width, picture.height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<std::uint8_t>(v >> shift));
    // 8 bits a channel, RGBA, deflate, no filter method beyond the
    // standard's, not interlaced.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", deflated);
    chunk("IEND", {});
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
}

}  // namespace quarrion::testing
