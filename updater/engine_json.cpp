/*
 * Wraps nlohmann's parser and serialiser so that their exceptions become empty results.
 */
#include "updater/engine_json.h"

#include "core/json_nesting.h"
#include "updater/file_util.h"

namespace quarrion::updater::engine_json {

std::optional<nlohmann::json> read_json(const std::filesystem::path& file) {
    std::string ignored;
    const std::optional<std::string> text = read_text_file(file, ignored);
    // Nesting is checked on the raw text, before the parser sees it.
    if (!text || core::json_nesting_fault(*text)) return std::nullopt;
    try {
        // The last two arguments make syntax errors throw and comments count as errors.
        return nlohmann::json::parse(*text, nullptr, true, false);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> dump(const nlohmann::json& value, int indent, std::string_view what,
                                std::string& error) {
    try {
        // The strict handler throws on invalid UTF-8, which the catch turns into the message.
        return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const std::exception&) {
        error = "cannot write ";
        error += what;
        error += ": it holds text that is not valid UTF-8";
        return std::nullopt;
    }
}

}  // namespace quarrion::updater::engine_json
