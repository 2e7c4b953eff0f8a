#pragma once
#include <filesystem>
#include <string_view>

namespace quarrion::updater {

// The engine's own area of an installation. Every place is pure path
// arithmetic below install_dir; nothing here touches the file system.
struct UpdateLayout {
    std::filesystem::path install_dir;

    // install_dir/"update": no component may deliver, remove or mirror here.
    std::filesystem::path root() const;
    std::filesystem::path installed_file() const;
    std::filesystem::path state_file() const;
    std::filesystem::path hosting_file() const;
    std::filesystem::path trash_dir() const;
    std::filesystem::path rollback_root() const;
    // The component name is appended as one element; callers validate it.
    std::filesystem::path rollback_dir(std::string_view component) const;
    // Where an apply keeps the component's previous rollback set until the new
    // version is in place, so a failed apply leaves it usable.
    std::filesystem::path previous_rollback_dir(std::string_view component) const;
};

// Whether the whole path matches the pattern: '*' is any run inside one
// element, '?' one byte, an element "**" any number of whole elements; ASCII
// letters match without regard to case; '/' and '\' both separate elements.
bool glob_match(std::string_view pattern, std::string_view path);

}  // namespace quarrion::updater
