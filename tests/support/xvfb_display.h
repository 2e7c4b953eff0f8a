#pragma once
// An Xvfb server of a test's own, on a display number the server picks
// itself (-displayfd), so tests that each start one never share a display.
// It ends with the object, and with the process that started it even when
// that process crashes or is killed: it is sent SIGTERM when its parent
// thread ends.
#include <sys/types.h>

#include <string>

namespace quarrion::testing {

class XvfbDisplay {
public:
    // Starts Xvfb at 1280 x 800 x 24; throws std::runtime_error when it
    // does not start. Start it from a thread that lives as long as the
    // display is needed (the test's main thread).
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    const std::string& name() const { return display; }  // ":N"
    pid_t server() const { return pid; }

private:
    pid_t pid = -1;
    std::string display;
};

}  // namespace quarrion::testing
