#pragma once
// An online service's answer as the fuzz targets of its readers frame it: the
// first two bytes give the HTTP status (100 to 599), the rest is the body.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "network/online/emberline_identity_service_impl.h"

namespace quarrion::fuzzing {

inline std::optional<network::HttpResult> service_answer(const std::uint8_t* data,
                                                         std::size_t size) {
    if (size < 2) return std::nullopt;
    network::HttpResult result;
    result.status = 100 + (data[0] | (data[1] << 8)) % 500;
    result.body.assign(reinterpret_cast<const char*>(data + 2), size - 2);
    return result;
}

}  // namespace quarrion::fuzzing
