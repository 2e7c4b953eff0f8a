#pragma once
// Mesa's software driver keeps small allocations of each OpenGL context (its
// shader compiler's, made while drawing) for the life of the process and
// unloads before the leak checker could name it. Tests that hold a context
// pause the checker on their thread for that time; other builds do nothing.
#if defined(__SANITIZE_ADDRESS__)
#define QUARRION_RENDER_TESTS_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARRION_RENDER_TESTS_LEAK_CHECKED 1
#endif
#endif

#if defined(QUARRION_RENDER_TESTS_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace quarrion::render::testing {

inline void pause_leak_checks() {
#if defined(QUARRION_RENDER_TESTS_LEAK_CHECKED)
    __lsan_disable();
#endif
}

inline void resume_leak_checks() {
#if defined(QUARRION_RENDER_TESTS_LEAK_CHECKED)
    __lsan_enable();
#endif
}

}  // namespace quarrion::render::testing
