#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QUARRION_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARRION_LEAK_CHECKED 1
#endif
#endif
#if defined(QUARRION_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace quarrion::installer {

// While one lives, a leak-checked build ignores what is allocated on this
// thread. Used only around toolkit calls whose libraries keep records for the
// life of the process (X11 font sets, the graphics driver's state), which the
// checker would otherwise report at exit. Does nothing in other builds.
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

}  // namespace quarrion::installer
