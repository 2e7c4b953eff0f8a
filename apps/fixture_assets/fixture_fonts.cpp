// The packaged free fonts under the client's font names: DejaVu for the Latin
// faces, WenQuanYi Micro Hei for the faces that must also cover Japanese.
#include <array>
#include <map>
#include <string>
#include <string_view>

#include "apps/fixture_assets/fixture_parts.h"
#include "apps/fixture_assets/fixture_tree_writer.h"
#include "frontend/ui_text/frontend_text.h"
#include "updater/file_util.h"

namespace quarrion::fixture_assets {

namespace {

struct FontCopy {
    std::string_view asset;   // the name the client loads
    std::string_view source;  // below the font root
};

namespace fa = frontend::font_assets;

constexpr std::array<FontCopy, 10> font_copies = {{
    {fa::button, "dejavu/DejaVuSans-Bold.ttf"},
    {fa::welcome, "dejavu/DejaVuSans.ttf"},
    {fa::settings_standard, "dejavu/DejaVuSans.ttf"},
    {fa::settings_edo, "dejavu/DejaVuSansCondensed.ttf"},
    {fa::settings_bold, "dejavu/DejaVuSans-Bold.ttf"},
    {fa::tuffy, "dejavu/DejaVuSansCondensed-Bold.ttf"},
    {fa::mplus, "wqy/wqy-microhei.ttc"},
    {fa::mplus_compact, "wqy/wqy-microhei.ttc"},
    {fa::noto_japanese, "wqy/wqy-microhei.ttc"},
    {fa::noto_japanese_compact, "wqy/wqy-microhei.ttc"},
}};

}  // namespace

bool write_fonts(TreeWriter& tree, const std::filesystem::path& font_root) {
    // Each packaged font is read and hashed once, however many names it takes.
    std::map<std::string_view, SharedFile> read;
    for (const FontCopy& font : font_copies) {
        if (tree.contains(font.asset)) continue;
        auto found = read.find(font.source);
        if (found == read.end()) {
            const std::filesystem::path source = font_root / std::filesystem::path(font.source);
            std::string read_error;
            const auto bytes = updater::read_binary_file(source, read_error);
            if (!bytes)
                return tree.fail("could not read packaged font " + source.string() + ": " +
                                 read_error);
            std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
            found = read.emplace(font.source, shared_file(std::move(text))).first;
        }
        if (!tree.add(font.asset, found->second)) return false;
    }
    return true;
}

}  // namespace quarrion::fixture_assets
