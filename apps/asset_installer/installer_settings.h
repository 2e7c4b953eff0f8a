#pragma once
#include <cstdint>
#include <string_view>

// Settings of the build and fixed limits of the installer program, kept in one
// place. The three addresses come from the CMake cache variables of the same
// names (QUARRION_DOWNLOAD_PAGE_URL, QUARRION_DOWNLOAD_PAGE_LABEL); the web
// origin is the update engine's (QUARRION_WEB_ORIGIN).
#ifndef QUARRION_DOWNLOAD_PAGE_URL
#define QUARRION_DOWNLOAD_PAGE_URL "https://quarrion.invalid/download"
#endif
#ifndef QUARRION_DOWNLOAD_PAGE_LABEL
#define QUARRION_DOWNLOAD_PAGE_LABEL "quarrion.invalid/download"
#endif

namespace quarrion::installer::installer_settings {

inline constexpr std::string_view program_name = "QuarrionAssetInstaller";
inline constexpr std::string_view user_agent = "QuarrionAssetInstaller/0.2.1-beta.4";

// The project's download page and the short form its button shows.
inline constexpr std::string_view download_page_url = QUARRION_DOWNLOAD_PAGE_URL;
inline constexpr std::string_view download_page_label = QUARRION_DOWNLOAD_PAGE_LABEL;

// The release manifest is a small document; bodies beyond this are refused.
inline constexpr std::uint64_t release_manifest_cap_bytes = 1048576;
inline constexpr long text_fetch_timeout_ms = 30000;
inline constexpr long max_redirects = 5;
inline constexpr long low_speed_limit_bytes_per_second = 1;
inline constexpr long low_speed_time_seconds = 60;

// Connect time-outs: the first-run search, and every download.
inline constexpr std::int64_t search_connect_timeout_ms = 8000;
inline constexpr std::int64_t download_connect_timeout_ms = 15000;

// The download cache beside the destination and the folder unpacked into it.
inline constexpr std::string_view download_cache_name = ".retail-download";
inline constexpr std::string_view extracted_folder_name = "extracted";
inline constexpr std::string_view partial_suffix = ".partial";

// The installer's window.
inline constexpr int window_width = 720;
inline constexpr int window_height = 200;
inline constexpr std::uint32_t frame_delay_ms = 33;
inline constexpr std::uint32_t dialog_poll_ms = 16;

}  // namespace quarrion::installer::installer_settings
