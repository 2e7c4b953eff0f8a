#pragma once
// Mesa's software driver keeps small allocations of each OpenGL context (its
// shader compiler's, made while drawing) for the life of the process and
// unloads before the leak checker could name it. Tests that hold a context
// pause the checker on their thread for that time; other builds do nothing.
#include "core/leak_check.h"

namespace quarrion::render::testing {

inline void pause_leak_checks() {
#if defined(QUARRION_LEAK_CHECKED)
    __lsan_disable();
#endif
}

inline void resume_leak_checks() {
#if defined(QUARRION_LEAK_CHECKED)
    __lsan_enable();
#endif
}

}  // namespace quarrion::render::testing
