// Feeds arbitrary text to the two readers of documents from outside the
// engine, the update manifest and updater.json, and checks what a parsed
// manifest promises its callers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "updater/codecs/sha256.h"
#include "updater/manifests/update_manifest.h"
#include "updater/manifests/updater_config.h"
#include "updater/versions/semantic_version.h"
#include "updater/versions/version_constraint.h"

// Gives the same text to both readers in turn, so a refused manifest still reaches the config
// reader. The manifest is checked only when it parses, while the config comes back by value and is
// checked every time.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrion::updater;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The preset text shows whether the parser wrote to error: success must leave it alone, and
    // failure must replace it with something that is not empty.
    std::string error = "untouched";
    const std::optional<UpdateManifest> manifest = parse_update_manifest(text, error);
    if (manifest) {
        if (error != "untouched" || manifest->schema != 2 || manifest->components.empty())
            std::abort();
        std::string previous;
        for (const ComponentRelease& release : manifest->components) {
            // Names must rise strictly, so a duplicate aborts as well as a wrong order.
            if (!previous.empty() && release.name <= previous) std::abort();
            previous = release.name;
            if (!parse_version(release.version) || release.size == 0 || release.urls.empty())
                std::abort();
            // The hex check is followed by a search for capitals, so only lower-case digests pass.
            if (!is_sha256_hex(release.sha256) ||
                release.sha256.find_first_of("ABCDEF") != std::string::npos)
                std::abort();
            for (const std::string& url : release.urls) {
                if (!acceptable_url(url)) std::abort();
            }
            if (!release.hosting_server.empty() && !valid_constraint(release.hosting_server))
                std::abort();
            // Addresses are compared, so the lookup must return this very element and not an equal
            // copy or another entry.
            if (manifest->component(release.name) != &release) std::abort();
        }
    } else if (error == "untouched" || error.empty()) {
        std::abort();
    }

    std::string config_error;
    const UpdaterConfig config = parse_updater_config(text, config_error);
    if (!valid_channel(config.channel) || !valid_repository(config.repository)) std::abort();
    // An empty URL counts as not set and passes; only a given one must be acceptable.
    if (!config.manifest_url.empty() && !acceptable_url(config.manifest_url)) std::abort();
    if (!config.api_url.empty() && !acceptable_url(config.api_url)) std::abort();
    if (config.check_timeout_ms < 1000 || config.check_timeout_ms > 60000) std::abort();
    if (config.max_deferrals > 100) std::abort();
    return 0;
}
