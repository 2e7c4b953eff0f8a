/*
 * Stores the launch answer as a two-field JSON file and reads it back. Both directions take the
 * words from to_string, so a saved answer is recognised on load. Saving reports failures through
 * error, while loading turns each failure into no answer.
 */
#include "updater/launch/launch_choice.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "core/json_nesting.h"
#include "updater/file_util.h"

namespace quarrion::updater {

bool save_launch_choice(const std::filesystem::path& file, std::optional<LaunchTarget> choice,
                        std::string& error) {
    if (!choice) {
        // Removing a file that does not exist sets no error code, so clearing an already absent
        // choice succeeds.
        std::error_code code;
        std::filesystem::remove(file, code);
        if (code) {
            error = code.message();
            return false;
        }
        return true;
    }
    // A failure here is ignored because the write below then fails and reports it.
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    std::string text = "{\n  \"remember\": \"";
    // Both words are plain letters, so they need no JSON escaping.
    text += to_string(*choice);
    text += "\",\n  \"schema\": 1\n}\n";
    return write_file_atomic(file, text, error);
}

std::optional<LaunchTarget> load_launch_choice(const std::filesystem::path& file) {
    std::string ignored;
    const std::optional<std::string> text = read_text_file(file, ignored);
    // The nesting check runs first, so text it rejects never reaches the parser.
    if (!text || core::json_nesting_fault(*text)) return std::nullopt;
    try {
        const nlohmann::json value = nlohmann::json::parse(*text, nullptr, true, false);
        if (!value.is_object()) return std::nullopt;
        const auto remember = value.find("remember");
        if (remember != value.end() && !remember->is_string()) return std::nullopt;
        // A missing key becomes an empty answer, which matches neither word and ends as no choice.
        const std::string answer = remember == value.end() ? "" : remember->get<std::string>();
        if (answer == to_string(LaunchTarget::client)) return LaunchTarget::client;
        if (answer == to_string(LaunchTarget::original)) return LaunchTarget::original;
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace quarrion::updater
