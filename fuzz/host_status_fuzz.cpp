// Feeds bytes as a client-started server's "host-status.json" to the
// client's reader: any file gives one of the six states, and a file that is
// not strict JSON of schema 1 for this folder, port and mode gives unknown.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "fuzz/scratch_folder.h"
#include "platform/hosting/local_server_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quarrion::platform::LocalServerStatus;
    static const quarrion::fuzzing::ScratchFolder scratch("host-status");
    // The file names its session folder, so that folder has a fixed name.
    static const std::filesystem::path session = [] {
        std::filesystem::create_directories(scratch.folder / "session-1");
        return scratch.folder / "session-1";
    }();
    {
        std::ofstream out(session / "host-status.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const LocalServerStatus status =
        quarrion::platform::read_local_server_status(session, 32887, "ctf");
    if (static_cast<unsigned>(status) > static_cast<unsigned>(LocalServerStatus::failed))
        std::abort();
    if ((size == 0 || size > 4096) && status != LocalServerStatus::unknown) std::abort();
    return 0;
}
