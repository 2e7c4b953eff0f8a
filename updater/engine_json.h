#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// JSON helpers of the engine's own records. Internal: include only from the
// engine's .cpp files, so nlohmann stays out of the public headers.
namespace quarrion::updater::engine_json {

// Any JSON value of the file; empty when it cannot be read or is not strict
// JSON. Never throws.
std::optional<nlohmann::json> read_json(const std::filesystem::path& file);

// The value serialised with the given indent, non-ASCII written as UTF-8.
// Text that is not valid UTF-8 (a ZIP member name, a version read from disk)
// cannot be written as JSON: then nothing is returned and error says so,
// naming what was being written.
std::optional<std::string> dump(const nlohmann::json& value, int indent, std::string_view what,
                                std::string& error);

}  // namespace quarrion::updater::engine_json
