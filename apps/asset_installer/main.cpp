#include <dlfcn.h>

#include "apps/asset_installer/installer_run.h"
#include "core/leak_check.h"

QUARRION_DEFINE_LEAK_CHECK_DEFAULTS()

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
