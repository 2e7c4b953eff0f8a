// Feeds arbitrary bytes to the Workshop map container reader: every refusal
// is one of its messages, and what it accepts holds a map and an object-like
// sidecar copied out of the input, which the writer turns back into the same
// payloads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/steam/workshop_sync.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrion::platform;
    std::string error;
    const auto container = parse_zhq_container(std::span(data, size), error);
    if (!container) {
        if (!error.starts_with("the item")) std::abort();
        return 0;
    }
    if (!error.empty() || container->vxl.empty() || container->ugc.empty()) std::abort();
    if (container->vxl.size() + container->ugc.size() + 16 > size) std::abort();
    if (container->ugc.size() > workshop_limits::max_sidecar_bytes) std::abort();
    const auto rebuilt = build_zhq_container(container->vxl, container->ugc);
    const auto again = parse_zhq_container(rebuilt, error);
    if (!again || again->vxl != container->vxl || again->ugc != container->ugc) std::abort();
    return 0;
}
