#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/ui_types.h"
#include "text/text_rasterizer.h"
#include "ui/design_canvas.h"
#include "ui/draw_list.h"

namespace quarrion::render {
class UiRenderer;
}

namespace quarrion::frontend {

class LocalizationCatalog;
class SpriteTextureCache;

// The font assets the seven rasterizer slots stand for.
namespace font_assets {
inline constexpr std::string_view button = "fonts/Harrow.ttf";
inline constexpr std::string_view welcome = "fonts/D750-Sans-Medium.ttf";
inline constexpr std::string_view settings_standard = "fonts/D750-Sans-Medium.ttf";
inline constexpr std::string_view settings_edo = "fonts/Edo.ttf";
inline constexpr std::string_view settings_bold = "fonts/D750-Sans-Bold.ttf";
inline constexpr std::string_view tuffy = "fonts/Tuffy_Bold.ttf";
inline constexpr std::string_view mplus = "fonts/Gen_Shin_Gothic_Monospace_Bold.ttf";
inline constexpr std::string_view mplus_compact = "fonts/mplus.ttf";
inline constexpr std::string_view noto_japanese = "fonts/NotoSansJP-SemiBold.ttf";
inline constexpr std::string_view noto_japanese_compact = "fonts/NotoSansJP.ttf";
}  // namespace font_assets

inline constexpr std::size_t font_slot_count = 7;

// What the shell owns and the text services read. The pointers stay valid for
// the life of the FrontendText object; the slots may be null.
struct FrontendTextInputs {
    std::array<text::TextRasterizer*, font_slot_count> fonts{};
    const LocalizationCatalog* catalog = nullptr;
    const ui::DesignCanvas* canvas = nullptr;
    render::UiRenderer* renderer = nullptr;
    SpriteTextureCache* sprites = nullptr;  // the name plate's background
    std::string* render_error = nullptr;    // every failure leaves its sentence here
    const std::uint64_t* frame_counter = nullptr;
    const ui::PixelExtent* frame_extent = nullptr;  // the renderer's current pixel size
};

// A kept raster's place in the text texture cache.
struct KeptTextTexture {
    std::string key;  // the text texture cache's key of the raster
    // Where the cache holds the raster's texture, valid while the cache has
    // erased nothing since.
    mutable render::UiTexture texture{};
    mutable std::uint64_t* last_used = nullptr;
    mutable std::uint64_t erasures = 0;
};

struct FittedText {
    text::TextRasterResult raster;
    double raster_scale = 1.0;  // design units per raster pixel
    double fit_scale = 1.0;     // the extra scale of ScaleToWidth
};

struct FittedWrappedText {
    std::vector<text::TextRasterResult> lines;
    double raster_scale = 1.0;
    double fit_scale = 1.0;
    double line_advance = 0.0;  // between baselines, in the rectangle's units
    std::string error;          // empty on success
    // The font that draws the lines (font_for_text of the text as written)
    // and where each line's texture was kept; set on success.
    text::TextRasterizer* font = nullptr;
    std::vector<KeptTextTexture> textures;
};

// Where the name plate sits and how its text is drawn, in window pixels.
struct PlayerNamePlateGeometry {
    ui::DrawRect plate;
    double text_x = 0.0;
    double text_y = 0.0;  // the text's baseline
    double text_scale = 1.0;
};

// The plate's words as they are drawn: the label with its space, and the
// player's name, shrunk towards the readable size before it is cut; with the
// font that covers both.
struct FittedNamePlate {
    std::string label;
    std::string name;
    std::uint32_t pixel_size = 1;
    text::TextRasterizer* font = nullptr;
};

// The plate rule against the 800 x 600 reference; nothing for an unusable
// window or a plate without area.
std::optional<PlayerNamePlateGeometry> resolve_player_name_plate_geometry(
    const ui::PlayerNamePlateDrawRequest& request, double text_width);

// The frontend's text services: font slots and their per-language stand-ins,
// rasterising, fitting and wrapping, the bounded cache of text textures, and
// the drawing of text commands and the name plate through the UI renderer.
// Main thread only. Every failure returns false or none and leaves one
// sentence in the render error.
class FrontendText {
public:
    explicit FrontendText(FrontendTextInputs inputs);
    ~FrontendText();
    FrontendText(const FrontendText&) = delete;
    FrontendText& operator=(const FrontendText&) = delete;

    void set_font(std::size_t slot, text::TextRasterizer* rasterizer);

    // Fonts.
    text::TextRasterizer* configured_font(std::string_view font) const;
    text::TextRasterizer* locale_font(std::string_view font) const;
    text::TextRasterizer* font_for_text(std::string_view font, std::string_view text,
                                        text::TextCase text_case);
    // The rasterizers font_for_text tries for a font, in its order (nulls,
    // failed and repeated ones included).
    std::array<text::TextRasterizer*, 6> candidate_fonts(std::string_view font) const;
    text::TextRasterResult rasterized_text(const ui::TextDrawCommand& command,
                                           std::string_view text, std::uint32_t pixel_size);
    std::string localized(std::string_view key) const;
    // Logical width in pixels of a text measured at a rounded size; 0 when it
    // cannot be rasterised.
    double measure_key(std::string_view key, double size);
    double measure(std::string_view text, double size, std::string_view font);
    // How far the pen moves over a text, its trailing spaces included; 0 when
    // it cannot be rasterised.
    double advance(std::string_view text, double size, std::string_view font);

    // The text texture cache (at most 512 entries).
    std::optional<render::UiTexture> text_texture(const text::TextRasterizer& rasterizer,
                                                  const text::TextRasterResult& result);
    // Drops every text texture, fitting and measure, and the fonts' cached
    // rasters: nothing drawn before is kept.
    void release_text_textures();
    // After a frame's prepare pass: above 384 entries, drops every texture the
    // current frame did not use. Needs no open UI frame.
    void trim_text_textures();
    std::size_t text_texture_count() const;

    // Fitting.
    FittedText fitted_text(const ui::TextDrawCommand& command);
    // A single-line command's fitting and the font that draws it, as
    // fitted_text and font_for_text (text as written) give them, kept per
    // font, text, size, box, fit and window while it is drawn, so that the
    // prepare and draw passes and the frames after them neither select a
    // font nor ask a rasterizer again. `font` is null when the raster failed.
    struct FittedLine {
        FittedText fitted;
        text::TextRasterizer* font = nullptr;
        KeptTextTexture texture;
        std::uint64_t last_used_frame = 0;
    };
    const FittedLine& fitted_line(const ui::TextDrawCommand& command, std::string_view text);
    std::size_t fitted_line_count() const { return fitted_lines.size(); }
    // The fitting kept for a line drawn lately, its text read in the
    // language in force; null when none is kept.
    const FittedLine* kept_fitted_line(const ui::TextDrawCommand& command) const;
    // A wrapped command's lines, kept per font, text, size, box, spacing,
    // wrap and window while it is drawn, like a single line's fitting. The
    // reference holds until the next call.
    const FittedWrappedText& fitted_retail_wrapped_text(const ui::TextDrawCommand& command);
    // The retail greedy wrap: each paragraph whole if it fits, else word by
    // word while the line fits. Pieces are measured from one shaping of
    // their paragraph where that measures them exactly, else rasterised.
    std::vector<std::string> retail_wrap_lines(const ui::TextDrawCommand& command,
                                               std::string_view text, std::uint32_t pixel_size,
                                               double raster_scale, bool& ok);

    // Drawing.
    bool prepare_text(const ui::TextDrawCommand& command);
    bool draw_text(const ui::TextDrawCommand& command);
    // Nothing when no font covers the plate (the error says so).
    std::optional<FittedNamePlate> fitted_name_plate(const ui::PlayerNamePlateDrawRequest& request);
    bool prepare_name_plate(const ui::PlayerNamePlateDrawRequest& request);
    bool draw_name_plate(const ui::PlayerNamePlateDrawRequest& request);
    bool draw_text_segment(const text::TextRasterizer& rasterizer,
                           const text::TextRasterResult& result, double x, double y, double scale,
                           render::UiColor color);

private:
    struct CachedTextTexture {
        render::UiTexture texture;
        std::uint64_t last_used_frame = 0;
    };
    // Kept so that the prepare and draw passes and the frames after them
    // neither wrap, select a font nor look a texture up by its key again.
    struct CachedWrap {
        FittedWrappedText fitted;
        std::uint64_t last_used_frame = 0;
    };

    struct CachedMeasure {
        double advance = 0.0;    // how far the pen moves
        double ink_width = 0.0;  // the inked width
        std::uint64_t last_used_frame = 0;
    };
    // A text's measures, kept; null when it cannot be rasterised.
    const CachedMeasure* measured(std::string_view text, double size, std::string_view font);

    // localized() without a copy where the text is the key's own or the
    // catalogue's; `written` holds it otherwise.
    std::string_view localized_view(std::string_view key, std::string& written) const;

    std::uint64_t frame() const;
    void fail(std::string message) const;
    // The texture of a kept raster, from where the cache last held it when
    // nothing was erased since.
    std::optional<render::UiTexture> kept_texture(const KeptTextTexture& kept,
                                                  const text::TextRasterResult& raster);
    // The text texture cache's key of a font's raster.
    static std::string texture_key_of(const text::TextRasterizer& rasterizer,
                                      const text::TextRasterResult& result);
    CachedTextTexture* text_texture_entry(std::string_view key,
                                          const text::TextRasterResult& result);
    // Writes the key into `key`, whose storage is reused from call to call.
    void fitted_line_key(const ui::TextDrawCommand& command, std::string_view text,
                         std::string& key) const;
    std::string_view render_error() const;
    // Canvas-space text's raster pixel height and scale for the window.
    std::pair<std::uint32_t, double> canvas_resolution(const ui::TextDrawCommand& command,
                                                       std::uint32_t pixel_size) const;
    // Writes the key of a wrapped command into `key`, whose storage is
    // reused from call to call.
    void wrap_cache_key(const ui::TextDrawCommand& command, std::string_view text,
                        std::string& key) const;

    // A wrap's paragraphs, words, fonts and measures, kept while its shrink
    // search tries one size after another; frontend_text_fitting.cpp.
    struct WrapMeasures;
    // The same wrap over measures the caller keeps between pixel sizes.
    std::vector<std::string> retail_wrap_lines(const ui::TextDrawCommand& command,
                                               std::uint32_t pixel_size, double raster_scale,
                                               WrapMeasures& measures, bool& ok);
    FittedWrappedText wrap_uncached(const ui::TextDrawCommand& command, const std::string& text);
    // kept, when given, is where the line's texture was kept.
    bool place_line(const text::TextRasterizer& rasterizer, const text::TextRasterResult& line,
                    const ui::TextDrawCommand& command, double scale, double baseline,
                    const KeptTextTexture* kept = nullptr);

    FrontendTextInputs in;
    std::map<std::string, CachedTextTexture, std::less<>> text_textures;
    std::uint64_t text_texture_erasures = 1;  // raised by every erasure
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };
    // Fitted wrapped lines per command: the shrink search measures more
    // prefixes than a rasterizer's cache keeps. Dropped with the textures and
    // when a font slot changes, trimmed like them; looked up by a key written
    // into wrapped_key, which keeps its storage.
    std::unordered_map<std::string, CachedWrap, KeyHash, std::equal_to<>> wrapped;
    std::string wrapped_key;
    FittedWrappedText unkept_wrap;  // a failed wrap, or one past the bound
    // Single-line fittings by command; dropped with the textures and when a
    // font slot changes, trimmed like them.
    // Looked up by the bytes of a key written into fitted_key, which keeps
    // its storage, so that a line drawn again allocates nothing (a lookup
    // that changes nothing writes it too).
    std::unordered_map<std::string, FittedLine, KeyHash, std::equal_to<>> fitted_lines;
    mutable std::string fitted_key;
    // Measures by font, language, pixel size and text; dropped and trimmed
    // with the fitted lines.
    std::unordered_map<std::string, CachedMeasure, KeyHash, std::equal_to<>> measures;
    std::string measure_key_scratch;
    CachedMeasure unkept_measure;  // one past the bound
    FittedLine unkept_line;        // a failed fitting, or one past the bound
};

// The pixel height of a text size: max(1, floor(size + 0.5)); 1 for NaN.
std::uint32_t text_pixel_size(double size);

// The smallest size a text is drawn at, in canvas units for canvas text and
// pixels for window text: ten pixels in the smallest window the client opens
// (800 x 600, one canvas unit to a pixel). Every size the screens ask for is
// raised to it, measured as well as drawn, and no fit shrinks a text below
// it: what does not fit its box there is wrapped or cut with an ellipsis.
inline constexpr double min_readable_text_size = 10.0;

// text_pixel_size of a size raised to the readable minimum.
std::uint32_t readable_pixel_size(double size);

}  // namespace quarrion::frontend
