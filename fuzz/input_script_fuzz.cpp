// Any bytes as an input script: the parser must never fail, read past the
// text or leave the steps out of due order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const auto steps = quarrion::platform::parse_input_script(in);
    for (std::size_t i = 1; i < steps.size(); ++i)
        if (steps[i - 1].at_ms > steps[i].at_ms) std::abort();
    return 0;
}
