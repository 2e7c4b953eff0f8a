#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "settings/client_settings.h"

namespace quarrion::settings {

struct SettingsLoadResult {
    ClientSettings settings;                // the retail defaults whenever loaded is false
    bool loaded = false;                    // read and validated, or no file there
    bool file_existed = false;              // something was found at the path
    std::string error;                      // one sentence; empty when loaded
    std::vector<std::string> ignored_keys;  // skipped keys and sections, in file order
};

struct SettingsSaveResult {
    bool ok = false;
    std::string error;  // empty when ok
};

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual SettingsLoadResult load() const = 0;
    virtual SettingsSaveResult save(const ClientSettings& settings) const = 0;
};

// settings.toml: rewritten whole on every save through a temporary sibling
// and a rename, so the file holds either the old or the new settings. Holds
// nothing but the path; load and save may be called in any order.
class TomlSettingsStore final : public SettingsStore {
public:
    explicit TomlSettingsStore(std::filesystem::path path);
    ~TomlSettingsStore() override;

    const std::filesystem::path& path() const { return settings_path; }

    // A missing file gives the defaults with the compatibility shaders; any
    // refusal gives the defaults and one sentence, naming the line where a
    // line is at fault.
    SettingsLoadResult load() const override;

    // Writes the normalised settings; refuses settings that would not load.
    SettingsSaveResult save(const ClientSettings& settings) const override;

    // Renames the file to "<name>.bad", replacing an older one, so that a file
    // that failed to load is kept for the player instead of being overwritten
    // by the next save. Nothing at the path is fine.
    SettingsSaveResult set_aside() const;

private:
    std::filesystem::path settings_path;
};

// The file's complete text for settings that pass validation: the fixed,
// commented layout of 72 lines.
std::string serialize_settings(const ClientSettings& settings);

// What load() makes of this text as the content of an existing file.
SettingsLoadResult read_settings_text(std::string_view text);

// "<path>.bad", where set_aside() keeps a file.
std::filesystem::path set_aside_path_for(const std::filesystem::path& path);

// The word the file writes for a graphics API ("direct3d12"); "auto" for a
// value outside the list.
std::string_view graphics_api_name(GraphicsApi api);

}  // namespace quarrion::settings
