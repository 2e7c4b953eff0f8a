// The main of the test programs that drive real windows on the X display
// and read them back (the whole-program walks): their tests run on an Xvfb
// display of the program's own, started here before the first test and ended
// with the program however it ends, so that such programs run side by side
// without drawing over each other's windows or reading each other's
// pictures. Everything the tests start (the client, its servers) inherits
// the display through DISPLAY, and the picture helpers of tests/support read
// it there. Listing the tests starts no display; where Xvfb cannot start,
// the tests keep the DISPLAY they were given.
//
// Their temporary folders go on the memory file system when it has room and
// runs programs: each walk lays out a copy of the client and its fixture
// tree (some 130 MB in 1,900 files) for every client it starts, and on a
// disk that discards freed blocks, removing one took one to five seconds of
// the walk's end. A TMPDIR the caller set is kept. Their clients share the
// caller's compiled shaders.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "tests/support/xvfb_display.h"

namespace {

// Room for the walks' folders of two programs side by side, with their
// matches' servers and logs.
constexpr unsigned long long memory_folder_room = 2ULL << 30;

void keep_temporary_folders_in_memory() {
    if (std::getenv("TMPDIR") != nullptr) return;
    constexpr const char* memory = "/dev/shm";
    struct statvfs shown {};
    if (::statvfs(memory, &shown) != 0 || (shown.f_flag & ST_NOEXEC) != 0 ||
        (shown.f_flag & ST_RDONLY) != 0 ||
        static_cast<unsigned long long>(shown.f_bavail) * shown.f_frsize < memory_folder_room)
        return;
    ::setenv("TMPDIR", memory, 1);
    std::printf("The tests' temporary folders are under %s.\n", memory);
}

// Each client a walk starts has a HOME and cache folder of its own, so the
// software rasterizer would compile every shader again in every client of
// every walk: a fifth of a client's processor time on its way into a match.
// The clients share the caller's shader cache instead (the one the window
// tests draw with), as a player's client keeps its own from one start to the
// next. A cache the caller named is kept.
void share_the_callers_shader_cache() {
    if (std::getenv("MESA_SHADER_CACHE_DIR") != nullptr) return;
    std::string caches;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/')
        caches = xdg;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        caches = std::string(home) + "/.cache";
    else
        return;
    // The driver keeps its files in "mesa_shader_cache" below the folder
    // named, as below the cache folder it finds by itself.
    ::setenv("MESA_SHADER_CACHE_DIR", caches.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::optional<quarrion::testing::XvfbDisplay> display;
    if (!GTEST_FLAG_GET(list_tests)) {
        keep_temporary_folders_in_memory();
        share_the_callers_shader_cache();
        try {
            display.emplace();
            ::setenv("DISPLAY", display->name().c_str(), 1);
            std::printf("The tests run on Xvfb display %s of their own.\n",
                        display->name().c_str());
        } catch (const std::exception& e) {
            const char* given = std::getenv("DISPLAY");
            std::printf("No display of their own (%s); the tests use DISPLAY %s.\n", e.what(),
                        given != nullptr ? given : "(not set)");
        }
    }
    return RUN_ALL_TESTS();
}
