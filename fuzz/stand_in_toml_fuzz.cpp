// Feeds bytes as the stand-in server's configuration file to its TOML
// reader: it gives a document or one sentence, never both, and every key it
// read is found again under its name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "apps/stand_in_server/toml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto document = quarrion::stand_in::parse_toml(
        std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!document) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (!error.empty() || size > (1u << 20)) std::abort();
    for (const auto& [key, value] : document->values)
        if (document->find(key) != &value) std::abort();
    return 0;
}
