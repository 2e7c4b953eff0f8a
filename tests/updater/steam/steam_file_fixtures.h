#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Small Steam client files written the way the Steam client writes them, for
// tests that build fake Steam roots in a temporary folder.
namespace quarrion::updater::testing {

// "01 6B 00" -> {0x01, 0x6B, 0x00}; blanks between the digit pairs are
// optional.
inline std::vector<std::uint8_t> hex_bytes(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    int high = -1;
    for (const char c : hex) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) continue;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    return bytes;
}

struct LibraryEntry {
    std::string path;
    std::vector<std::uint32_t> app_ids;
};

// steamapps/libraryfolders.vdf in its current form, one numbered entry per
// library.
inline std::string library_folders_vdf(const std::vector<LibraryEntry>& libraries) {
    std::string text = "\"libraryfolders\"\n{\n";
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        text += "\t\"" + std::to_string(i) + "\"\n\t{\n";
        text += "\t\t\"path\"\t\t\"" + libraries[i].path + "\"\n";
        text += "\t\t\"label\"\t\t\"\"\n";
        text += "\t\t\"contentid\"\t\t\"1234567890\"\n";
        text += "\t\t\"apps\"\n\t\t{\n";
        for (const std::uint32_t id : libraries[i].app_ids)
            text += "\t\t\t\"" + std::to_string(id) + "\"\t\t\"123456\"\n";
        text += "\t\t}\n\t}\n";
    }
    text += "}\n";
    return text;
}

// steamapps/appmanifest_<id>.acf naming the install folder.
inline std::string app_manifest_acf(std::uint32_t app_id, std::string_view install_dir) {
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + std::to_string(app_id) +
           "\"\n\t\"Universe\"\t\t\"1\"\n\t\"name\"\t\t\"Some Game\"\n\t\"StateFlags\"\t\t\"4\"\n"
           "\t\"installdir\"\t\t\"" +
           std::string(install_dir) + "\"\n\t\"SizeOnDisk\"\t\t\"1000\"\n}\n";
}

}  // namespace quarrion::updater::testing
