// Feeds bytes as one queued hosted-results file to the client's queue reader:
// a file it takes is one JSON object with "relay_lobby_id" and the event id of
// its name, its bytes as written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "fuzz/scratch_folder.h"
#include "network/online/emberline_identity_service_impl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrion::network;
    static const quarrion::fuzzing::ScratchFolder scratch("hosted-results");
    const std::filesystem::path file = scratch.folder / "evt-1.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto queued = read_hosted_result_file(file);
    if (!queued) return 0;
    if (!queued->bytes ||
        *queued->bytes != std::string_view(reinterpret_cast<const char*>(data), size))
        std::abort();
    if (size == 0 || size > 262'144 || !queued->document.is_object() ||
        !queued->document.contains("relay_lobby_id") ||
        json_string(queued->document, "event_id") != "evt-1")
        std::abort();
    return 0;
}
