// Feeds arbitrary text to the settings.toml reader. A refusal must come back
// as the defaults with one sentence; settings that load must save to a text
// that reads back to the same settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/settings_store.h"

using namespace quarrion::settings;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SettingsLoadResult result = read_settings_text(text);
    if (!result.loaded) {
        if (result.error.empty() || !result.ignored_keys.empty() ||
            !(result.settings == retail_default_settings()))
            std::abort();
        return 0;
    }
    if (!result.error.empty() || !validate_settings(result.settings).ok) std::abort();
    const SettingsLoadResult again = read_settings_text(serialize_settings(result.settings));
    if (!again.loaded || !again.ignored_keys.empty() || !(again.settings == result.settings))
        std::abort();
    return 0;
}
