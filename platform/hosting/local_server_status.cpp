/*
 * Reads the small JSON file a server keeps in its session folder and turns its state word into an
 * enum value. The checks go from the file's size through nesting and syntax to the fields that tie
 * it to one start, and the state is read last. A failure at any step gives unknown, so a caller
 * cannot tell a missing file from a stale or damaged one.
 */
#include "platform/hosting/local_server_status.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "core/json_nesting.h"
#include "platform/hosting/local_server_launch_config.h"

namespace quarrion::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t status_file_max_bytes = 4'096;

}  // namespace

LocalServerStatus read_local_server_status(const fs::path& session_directory, std::uint16_t port,
                                           std::string_view mode) {
    try {
        const fs::path file = session_directory / "host-status.json";
        std::error_code error;
        // The error_code overload reports a missing file through `error` instead of throwing, so
        // absence takes the ordinary return below.
        const std::uintmax_t size = fs::file_size(file, error);
        if (error || size == 0 || size > status_file_max_bytes) return LocalServerStatus::unknown;
        std::ifstream in(file, std::ios::binary);
        std::string text(static_cast<std::size_t>(size), '\0');
        // A file that shrank after its size was taken gives a short read, which also counts as
        // unknown.
        if (!in.read(text.data(), static_cast<std::streamsize>(size)))
            return LocalServerStatus::unknown;
        if (core::json_nesting_fault(text)) return LocalServerStatus::unknown;
        // With exceptions off, bad syntax yields a discarded value, which is not an object and so
        // fails the next check.
        const nlohmann::json value =
            nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false,
                                  /*ignore_comments=*/false);
        if (!value.is_object()) return LocalServerStatus::unknown;
        // Compares as double, so 1 and 1.0 both match schema 1; a 16-bit port is exact in a
        // double.
        const auto number_is = [&](const char* key, double expected) {
            const auto it = value.find(key);
            return it != value.end() && it->is_number() && it->get<double>() == expected;
        };
        const auto text_is = [&](const char* key, std::string_view expected) {
            const auto it = value.find(key);
            return it != value.end() && it->is_string() &&
                   it->get_ref<const std::string&>() == expected;
        };
        if (!number_is("schema_version", 1.0) ||
            !text_is("session", utf8_text(session_directory.filename())) ||
            !number_is("port", port) || !text_is("mode", mode))
            return LocalServerStatus::unknown;
        const auto state = value.find("state");
        if (state == value.end() || !state->is_string()) return LocalServerStatus::unknown;
        const std::string& word = state->get_ref<const std::string&>();
        if (word == "starting") return LocalServerStatus::starting;
        if (word == "ready") return LocalServerStatus::ready;
        if (word == "stopping") return LocalServerStatus::stopping;
        if (word == "stopped") return LocalServerStatus::stopped;
        if (word == "failed") return LocalServerStatus::failed;
        return LocalServerStatus::unknown;
    } catch (const std::exception&) {
        return LocalServerStatus::unknown;
    }
}

}  // namespace quarrion::platform
