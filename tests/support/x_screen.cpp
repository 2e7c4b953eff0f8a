#include "tests/support/x_screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <fstream>

#include "render/gpu/image_decode.h"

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

namespace {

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
            for (std::uint32_t y = 0; y < height; ++y)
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
    const std::vector<std::uint8_t> png =
        gpu::encode_png_rgba8(picture.rgba, picture.width, picture.height);
    if (png.empty()) return false;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
}

}  // namespace quarrion::testing
