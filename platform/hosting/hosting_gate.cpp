/*
 * Decides whether hosting can start: it reads a small JSON verdict from disk, reduces it with
 * three flags to one decision, and words a refusal for the player. Trouble with the file becomes
 * an empty record, so the decision step sees an empty state instead of an error. The member
 * helpers throw on a wrong type and the reader catches it, so no partly filled record gets out.
 */
#include "platform/hosting/hosting_gate.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

namespace quarrion::platform {

namespace fs = std::filesystem;

namespace {

// The updater's file is a few hundred bytes; anything far larger is not its.
constexpr std::streamsize hosting_file_max_bytes = 64 * 1'024;

// The file the updater writes its hosting verdict to (the update engine's
// layout names the same place).
fs::path hosting_file(const fs::path& install_folder) {
    return install_folder / "update" / "hosting.json";
}

// A present member of the wrong type makes the whole file count as unreadable.
struct WrongType {};

template <typename Value>
Value member(const nlohmann::json& object, const char* key, bool (nlohmann::json::*is)() const,
             Value fallback) {
    const auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!((*it).*is)()) throw WrongType{};
    return it->get<Value>();
}

// A size is a number an unsigned 64-bit integer holds: a negative one, or a
// floating-point one at 2^64 or beyond (1e300), is as wrong as a string.
std::uint64_t download_size(const nlohmann::json& object) {
    const auto it = object.find("download_size");
    if (it == object.end()) return 0;
    // The parser stores a non-negative integer as unsigned, so a negative one misses both branches
    // and reaches the throw.
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    if (it->is_number_float()) {
        constexpr double two_to_the_64 = 18'446'744'073'709'551'616.0;
        const double size = it->get<double>();
        // The range is tested before the cast because converting an out-of-range double to an
        // integer is undefined. A fraction is cut off: 1.5 gives 1.
        if (size >= 0.0 && size < two_to_the_64) return static_cast<std::uint64_t>(size);
    }
    throw WrongType{};
}

}  // namespace

HostingStatusFile read_hosting_status(const fs::path& install_folder) {
    std::ifstream in(hosting_file(install_folder), std::ios::binary);
    if (!in) return {};
    // One byte beyond the limit is asked for, so a larger file gives a count of 65537 and is
    // refused, while one of exactly 65536 bytes passes.
    std::string text(static_cast<std::size_t>(hosting_file_max_bytes) + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the end and fail bits on a good read, so only bad()
    // counts as an error.
    if (in.bad() || in.gcount() > hosting_file_max_bytes) return {};
    text.resize(static_cast<std::size_t>(in.gcount()));
    try {
        const nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/true,
                                                           /*ignore_comments=*/false);
        if (!value.is_object()) return {};
        HostingStatusFile status;
        using json = nlohmann::json;
        status.state = member<std::string>(value, "state", &json::is_string, {});
        status.reason = member<std::string>(value, "reason", &json::is_string, {});
        status.available_server =
            member<std::string>(value, "available_server", &json::is_string, {});
        status.download_size = download_size(value);
        status.update_available = member<bool>(value, "update_available", &json::is_boolean, false);
        return status;
    } catch (const WrongType&) {
        return {};
    } catch (const std::exception&) {
        return {};
    }
}

HostingGateDecision decide_hosting_gate(bool bundle_present, const HostingStatusFile& status,
                                        bool launcher_present, bool blocked) {
    // A present bundle is held back only by the exact state update_required, not by an empty or
    // unknown one.
    if (bundle_present && status.state != "update_required") return HostingGateDecision::allowed;
    if (blocked) return HostingGateDecision::blocked;
    if (!launcher_present) return HostingGateDecision::bundle_missing;
    // An empty state gives no verdict to go by, so a download is still suggested. Without a
    // bundle, the state "not_installed" and update_available false give no_compatible_server.
    if (status.state.empty() || status.update_available)
        return HostingGateDecision::download_needed;
    return HostingGateDecision::no_compatible_server;
}

HostingGateResult check_hosting_gate(const fs::path& install_folder, bool bundle_present) {
    const HostingStatusFile status = read_hosting_status(install_folder);
    std::error_code error;
    const bool launcher =
        fs::is_regular_file(install_folder / "QuarrionLauncher.exe", error) && !error;
    const HostingGateDecision decision =
        decide_hosting_gate(bundle_present, status, launcher, false);
    if (decision == HostingGateDecision::allowed) return {true, {}};
    // Past the return above, a present bundle implies the state update_required, so the flag alone
    // can pick the wording.
    std::string opening =
        bundle_present ? "Server update required to host" : "Hosting needs the Quarrion server";
    if (bundle_present && !status.reason.empty()) opening += " (" + status.reason + ")";
    switch (decision) {
        case HostingGateDecision::download_needed:
            return {false, opening + ". Start QuarrionLauncher.exe to download it."};
        case HostingGateDecision::no_compatible_server:
            return {false, opening + ". No compatible server is available for download yet."};
        // The blocked flag is passed as false above, so only bundle_missing arrives here.
        default:
            return {false,
                    "The complete Quarrion server bundle is missing. Put it in server/ beside "
                    "QuarrionClient.exe."};
    }
}

}  // namespace quarrion::platform
