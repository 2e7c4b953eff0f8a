// Feeds argument lists (NUL-separated) to the command-line parser and checks
// that exactly one of options and error is set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> arguments;
    std::size_t begin = 0;
    while (begin <= input.size()) {
        const std::size_t end = input.find('\0', begin);
        if (end == std::string_view::npos) {
            arguments.push_back(input.substr(begin));
            break;
        }
        arguments.push_back(input.substr(begin, end - begin));
        begin = end + 1;
    }
    const quarrion::core::ParseResult result = quarrion::core::parse_command_line(arguments);
    if (result.options.has_value() == !result.error.empty()) std::abort();
    if (result.options && result.options->runtime.period <= 0) std::abort();
    return 0;
}
