#include <dlfcn.h>

#include "apps/asset_installer/installer_run.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUARRION_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARRION_LEAK_CHECKED 1
#endif
#endif
#if defined(QUARRION_LEAK_CHECKED)
// Read by the leak checker of sanitised builds only. Starting SDL's video
// opens a desktop-bus connection whose buffers the bus library keeps for the
// life of the process, so they are reported at exit although nothing is lost.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
// Keeps the checker's list of used suppressions off standard error, where the
// installer's own messages go.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif

namespace {

// SDL leaves the desktop bus's global state to the program. Once SDL has quit
// nothing else in this process uses the bus, so a leak-checked build frees it
// before the checker looks.
void release_desktop_bus() {
#if defined(QUARRION_LEAK_CHECKED)
    void* library = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return;
    if (void* shutdown = dlsym(library, "dbus_shutdown")) reinterpret_cast<void (*)()>(shutdown)();
    dlclose(library);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const int status = quarrion::installer::run_installer(argc, argv);
    release_desktop_bus();
    return status;
}
