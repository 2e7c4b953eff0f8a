#pragma once
// Leak checking in sanitised builds. Some system libraries the programs use
// (the desktop bus, X11 font sets, the OpenGL driver) keep allocations for the
// life of the process; these helpers keep such records out of the leak
// checker's report. In other builds they compile to nothing.

#if defined(__SANITIZE_ADDRESS__)
#define QUARRION_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARRION_LEAK_CHECKED 1
#endif
#endif

#if defined(QUARRION_LEAK_CHECKED)
#include <dlfcn.h>
#include <link.h>
#include <sanitizer/lsan_interface.h>

#include <cstring>

// Defines the leak checker's default hooks; used once per program, in a
// source file that program always links. SDL's video start-up opens a
// desktop-bus connection whose buffers the bus library keeps for the life of
// the process, so they would be reported at exit although nothing is lost.
// The list of used suppressions stays off standard error, where the
// programs' own lines go.
#define QUARRION_DEFINE_LEAK_CHECK_DEFAULTS()                                                      \
    extern "C" __attribute__((visibility("default"), used)) const char*                            \
    __lsan_default_suppressions() {                                                                \
        return "leak:libdbus-1.so\n";                                                              \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() { \
        return "print_suppressions=0";                                                             \
    }
#else
#define QUARRION_DEFINE_LEAK_CHECK_DEFAULTS()
#endif

namespace quarrion::core {

// While one lives, a leak-checked build ignores what this thread allocates.
// Only for calls into libraries that keep records for the life of the
// process.
class LeakCheckPause {
public:
    LeakCheckPause() {
#if defined(QUARRION_LEAK_CHECKED)
        __lsan_disable();
#endif
    }
    ~LeakCheckPause() {
#if defined(QUARRION_LEAK_CHECKED)
        __lsan_enable();
#endif
    }
    LeakCheckPause(const LeakCheckPause&) = delete;
    LeakCheckPause& operator=(const LeakCheckPause&) = delete;
};

// Keeps the OpenGL drivers loaded now in the process until it exits. Mesa's
// drivers keep records of each context in their own static data and unload
// when the display closes; the leak checker would then find those records
// unreferenced and report them from frames it can no longer name. Kept
// loaded, their static data stays among the checker's roots, so nothing is
// suppressed: an allocation of ours is only spared if a driver still points
// at it. Call once a graphics device has drawn; other builds do nothing.
inline void keep_graphics_drivers_loaded() {
#if defined(QUARRION_LEAK_CHECKED)
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) -> int {
            const char* path = info->dlpi_name;
            if (path == nullptr || path[0] == '\0') return 0;
            if (std::strstr(path, "_dri.so") == nullptr &&
                std::strstr(path, "libgallium") == nullptr)
                return 0;
            // Already loaded: this only marks it never to be unloaded.
            dlopen(path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}

}  // namespace quarrion::core
