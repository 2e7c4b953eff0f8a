/*
 * Chooses a font for each piece of UI text, rasterizes and measures the text, and keeps the
 * resulting textures for reuse. A font name goes through the language's replacements to an ordered
 * candidate list, the chosen face makes a raster, and the raster's key finds or creates a texture
 * in the renderer. Textures, measures, wraps and fitted lines are stamped with the frame that last
 * used them, and eviction spares whatever carries the current stamp. Erasing a texture also
 * advances a counter, because kept texture handles point into the cache. Failures leave their
 * message in the shared render error.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "frontend/localization/english_text.h"
#include "frontend/localization/localization_catalog.h"
#include "frontend/ui_text/frontend_text.h"
#include "render/ui_renderer.h"

namespace quarrion::frontend {

namespace {

constexpr std::size_t max_text_textures = 512;
// Applied to each cache by itself. It lies below the 512-entry limits, so trimming starts while
// there is still room for 128 new entries.
constexpr std::size_t trim_threshold = 384;
// The measures kept, at most; past it those the frame did not ask for go.
constexpr std::size_t max_kept_measures = 512;

// Faces that a language replaces as a group. A name in the group other keeps its own face under
// ru, pl, tr and ja, but not under bg and uk, which replace every face.
enum class FontFamily : std::uint8_t { other, d750, edo, button };

FontFamily family_of(std::string_view font) {
    if (font == font_assets::welcome || font == font_assets::settings_standard ||
        font == font_assets::settings_bold)
        return FontFamily::d750;
    if (font == font_assets::settings_edo) return FontFamily::edo;
    if (font == font_assets::button) return FontFamily::button;
    return FontFamily::other;
}

// The index into in.fonts for a font name, or nothing for an unknown name, which configured_font
// turns into a null candidate. Several names may share a slot, as the last case shows. locale_font
// and candidate_fonts use the same numbers directly, so renumbering here means changing them too.
std::optional<std::size_t> slot_of(std::string_view font) {
    if (font == font_assets::button) return 0;
    if (font == font_assets::welcome) return 1;  // also the standard settings face
    if (font == font_assets::settings_edo) return 2;
    if (font == font_assets::settings_bold) return 3;
    if (font == font_assets::tuffy) return 4;
    if (font == font_assets::mplus) return 5;
    if (font == font_assets::mplus_compact || font == font_assets::noto_japanese ||
        font == font_assets::noto_japanese_compact)
        return 6;
    return std::nullopt;
}

// Two uppercase digits for each byte, so "é" in UTF-8 gives C3A9 and the text can be read from an
// error message whatever its characters.
std::string hex_bytes(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        // Without the cast a byte above 0x7F could be negative where char is signed, and the shift
        // would index outside the digits.
        const auto byte = static_cast<unsigned char>(c);
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
    }
    return out;
}

// The code font_failure matters to wrapping: it breaks a line on limit_exceeded, but gives up on
// other errors.
text::TextRasterResult failed_result(std::string message) {
    text::TextRasterResult result;
    result.error = text::TextErrorCode::font_failure;
    result.error_message = std::move(message);
    return result;
}

}  // namespace

// Rounds half up to whole pixels and never returns 0: 13.5 gives 14, 13.4 gives 13, and 0.4,
// negative sizes and NaN give 1. Sizes past the 32-bit range, infinity included, are held at its
// maximum, since converting them directly would be undefined.
std::uint32_t text_pixel_size(double size) {
    if (std::isnan(size)) return 1;
    const double rounded = std::floor(size + 0.5);
    if (!(rounded >= 1.0)) return 1;
    return rounded >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())
               ? std::numeric_limits<std::uint32_t>::max()
               : static_cast<std::uint32_t>(rounded);
}

// Passing 0.0 yields the smallest readable size itself, which is how the fitting code asks for its
// lower bound.
std::uint32_t readable_pixel_size(double size) {
    return std::max(text_pixel_size(size), text_pixel_size(min_readable_text_size));
}

FrontendText::FrontendText(FrontendTextInputs inputs) : in(inputs) {}

FrontendText::~FrontendText() = default;

// Wraps and fitted lines hold a pointer to the font they were made with, and measures are keyed by
// font name rather than by rasterizer, so all three would be stale after a swap. They are cleared
// even when the slot is out of range and nothing was replaced.
void FrontendText::set_font(std::size_t slot, text::TextRasterizer* rasterizer) {
    if (slot < in.fonts.size()) in.fonts[slot] = rasterizer;
    wrapped.clear();
    fitted_lines.clear();
    measures.clear();
}

// With no counter each stamp is 0 and equals the current frame, so nothing counts as unused:
// trimming drops nothing and a full texture cache refuses new texts.
std::uint64_t FrontendText::frame() const {
    return in.frame_counter ? *in.frame_counter : 0;
}

// Overwrites an earlier message, so the render error holds the latest failure only. Without a
// place to write it, the message is dropped.
void FrontendText::fail(std::string message) const {
    if (in.render_error) *in.render_error = std::move(message);
}

std::string_view FrontendText::render_error() const {
    return in.render_error ? std::string_view(*in.render_error) : std::string_view{};
}

std::string FrontendText::localized(std::string_view key) const {
    if (in.catalog) return localized_text(*in.catalog, key);
    return key.substr(0, literal_prefix.size()) == literal_prefix
               ? std::string(key.substr(literal_prefix.size()))
               : english_text(key);
}

// Avoids a copy where it can: the view points into the key, into the catalog, or into written when
// the text had to be built. The caller must therefore keep both key and written alive as long as
// it uses the view.
std::string_view FrontendText::localized_view(std::string_view key, std::string& written) const {
    if (key.starts_with(literal_prefix)) return key.substr(literal_prefix.size());
    if (in.catalog)
        if (const std::optional<std::string_view> text = in.catalog->lookup(key)) return *text;
    written = localized(key);
    return written;
}

text::TextRasterizer* FrontendText::configured_font(std::string_view font) const {
    const auto slot = slot_of(font);
    return slot ? in.fonts[*slot] : nullptr;
}

// The face that the active language puts in place of the requested one. The region is cut off
// first, so "ja-JP" is handled as "ja"; a locale without a dash is taken whole. Under "ru" an edo
// name gives slot 0, while a button name matches no replacement and falls through to its
// configured face.
text::TextRasterizer* FrontendText::locale_font(std::string_view font) const {
    const std::string_view locale = in.catalog ? in.catalog->active_locale() : "en";
    const std::string_view language = locale.substr(0, locale.find('-'));
    const FontFamily family = family_of(font);
    if (language.size() == 2) {
        if (language == "ru" || language == "pl") {
            if (family == FontFamily::d750) return in.fonts[4];
            if (family == FontFamily::edo) return in.fonts[0];
        } else if (language == "tr") {
            if (family == FontFamily::d750) return in.fonts[4];
            if (family == FontFamily::button) return in.fonts[2];
        } else if (language == "ja") {
            if (family == FontFamily::d750) return in.fonts[6];
            if (family == FontFamily::edo || family == FontFamily::button) return in.fonts[5];
        } else if (language == "bg" || language == "uk") {
            return in.catalog ? configured_font(in.catalog->active_font_asset()) : nullptr;
        }
    }
    return configured_font(font);
}

// Order is preference: the language's replacement, the requested face, the catalog's own face,
// then three fixed fallbacks. Entries may be null or repeat, so users of the list must allow for
// both. Wrapping builds its font list from the same order, and the two must agree for its
// measurements to match the rasters.
std::array<text::TextRasterizer*, 6> FrontendText::candidate_fonts(std::string_view font) const {
    const std::string_view own_font = in.catalog ? in.catalog->active_font_asset() : "";
    return {locale_font(font), configured_font(font), configured_font(own_font),
            in.fonts[4],       in.fonts[6],           in.fonts[5]};
}

// On failure the message lists every candidate with its state and the text as hex, and the caller
// gets null. The pointer returned is one of the configured rasterizers and is not owned by the
// caller.
text::TextRasterizer* FrontendText::font_for_text(std::string_view font, std::string_view text,
                                                  text::TextCase text_case) {
    const std::array<text::TextRasterizer*, 6> candidates = candidate_fonts(font);
    if (auto* chosen = text::select_text_font(candidates, text, text_case)) return chosen;
    std::string message = "no loaded UI font covers text for locale '";
    message += in.catalog ? in.catalog->active_locale() : "en";
    message += "' (faces:";
    for (const text::TextRasterizer* candidate : candidates) {
        if (candidate == nullptr) {
            message += " <null>";
            continue;
        }
        message += " ";
        message += candidate->font_asset_id();
        message += candidate->ready() ? "[ready]" : "[failed]";
    }
    message += "; utf8=" + hex_bytes(text) + ")";
    fail(std::move(message));
    return nullptr;
}

// Makes the font choice anew for every string, with the case it will be drawn in, so two pieces of
// one text may come from different faces. The command supplies only font, transform and outline;
// its size is ignored in favour of pixel_size.
text::TextRasterResult FrontendText::rasterized_text(const ui::TextDrawCommand& command,
                                                     std::string_view text,
                                                     std::uint32_t pixel_size) {
    const auto text_case = command.transform == ui::TextTransform::Uppercase
                               ? text::TextCase::unicode_upper
                               : text::TextCase::preserve;
    text::TextRasterizer* font = font_for_text(command.font, text, text_case);
    if (font == nullptr) return failed_result(std::string(render_error()));
    if (!font->ready()) {
        fail(std::string(font->initialization_error()));
        return failed_result(std::string(render_error()));
    }
    return font->rasterize({std::string(text), text_case, pixel_size, command.outline});
}

// Returns 0 when the text can't be rasterized, so a caller can't tell that from a text without ink
// except by the render error.
double FrontendText::measure(std::string_view text, double size, std::string_view font) {
    const CachedMeasure* kept = measured(text, size, font);
    return kept ? kept->ink_width : 0.0;
}

double FrontendText::advance(std::string_view text, double size, std::string_view font) {
    const CachedMeasure* kept = measured(text, size, font);
    return kept ? kept->advance : 0.0;
}

const FrontendText::CachedMeasure* FrontendText::measured(std::string_view text, double size,
                                                          std::string_view font) {
    // Kept by font, language, pixel size and text: the chat, the feeds and
    // the HUD's counts measure the same runs every frame while they show.
    const std::uint32_t pixels = readable_pixel_size(size);
    const std::string_view locale = in.catalog ? in.catalog->active_locale() : "en";
    // The pixel size has a fixed length and the font and language each end in a zero byte, so
    // neighbouring fields can't run together into the same key. The text comes last and needs no
    // end mark.
    measure_key_scratch.clear();
    measure_key_scratch.append(reinterpret_cast<const char*>(&pixels), sizeof pixels);
    measure_key_scratch += font;
    measure_key_scratch += '\0';
    measure_key_scratch += locale;
    measure_key_scratch += '\0';
    measure_key_scratch += text;
    if (const auto hit = measures.find(std::string_view(measure_key_scratch));
        hit != measures.end()) {
        hit->second.last_used_frame = frame();
        return &hit->second;
    }
    ui::TextDrawCommand command;
    command.font = std::string(font);
    const auto result = rasterized_text(command, text, pixels);
    // Failures are not kept, so the same text is tried again on the next call.
    if (!result.raster) return nullptr;
    const CachedMeasure measure{static_cast<double>(result.raster->metrics.advance_width),
                                static_cast<double>(result.raster->metrics.ink_width), frame()};
    if (measures.size() >= max_kept_measures)
        std::erase_if(measures, [&](const auto& e) { return e.second.last_used_frame != frame(); });
    // Still full means that every kept measure was used this frame. The result then goes into a
    // single spare slot, and the pointer to it holds only until another measure lands there.
    if (measures.size() >= max_kept_measures) {
        unkept_measure = measure;
        return &unkept_measure;
    }
    return &measures.emplace(measure_key_scratch, measure).first->second;
}

double FrontendText::measure_key(std::string_view key, double size) {
    return measure(localized(key), size, font_assets::settings_edo);
}

std::optional<render::UiTexture> FrontendText::text_texture(const text::TextRasterizer& rasterizer,
                                                            const text::TextRasterResult& result) {
    if (!result.raster || result.raster->bitmap.width == 0 || result.raster->bitmap.height == 0)
        return std::nullopt;
    const CachedTextTexture* entry = text_texture_entry(texture_key_of(rasterizer, result), result);
    if (entry == nullptr) return std::nullopt;
    return entry->texture;
}

// The raster's own key is prefixed with the font's asset id, so equal raster keys from two faces
// stay apart.
std::string FrontendText::texture_key_of(const text::TextRasterizer& rasterizer,
                                         const text::TextRasterResult& result) {
    const std::string_view font_id = rasterizer.font_asset_id();
    std::string key;
    key.reserve(font_id.size() + 1 + result.cache_key.size());
    key.append(font_id).append(":").append(result.cache_key);
    return key;
}

// Skips the map lookup while the handle's pointer into the cache is still good. Any erasure, even
// of another entry, makes the counters differ and forces a lookup by key, so every place that
// erases from text_textures must advance text_texture_erasures. Inserting does not advance it,
// which relies on entries staying in place when others are added.
std::optional<render::UiTexture> FrontendText::kept_texture(const KeptTextTexture& kept,
                                                            const text::TextRasterResult& raster) {
    if (kept.last_used != nullptr && kept.erasures == text_texture_erasures) {
        *kept.last_used = frame();
        return kept.texture;
    }
    CachedTextTexture* entry = text_texture_entry(kept.key, raster);
    if (entry == nullptr) return std::nullopt;
    kept.texture = entry->texture;
    kept.last_used = &entry->last_used_frame;
    kept.erasures = text_texture_erasures;
    return entry->texture;
}

// Null has two meanings: an absent or empty bitmap has nothing to draw and sets no error, while a
// full cache or a failed upload writes the render error.
FrontendText::CachedTextTexture* FrontendText::text_texture_entry(
    std::string_view key, const text::TextRasterResult& result) {
    if (!result.raster || result.raster->bitmap.width == 0 || result.raster->bitmap.height == 0)
        return nullptr;
    if (const auto hit = text_textures.find(key); hit != text_textures.end()) {
        hit->second.last_used_frame = frame();
        return &hit->second;
    }
    if (text_textures.size() >= max_text_textures) {
        // Room is made from earlier frames' texts, oldest first; only a frame
        // that itself needs more than the limit is refused.
        auto oldest = text_textures.end();
        // With stamps 7, 5 and 9 in frame 9, the entry stamped 5 goes; the one stamped 9 is never
        // a candidate.
        for (auto it = text_textures.begin(); it != text_textures.end(); ++it)
            if (it->second.last_used_frame != frame() &&
                (oldest == text_textures.end() ||
                 it->second.last_used_frame < oldest->second.last_used_frame))
                oldest = it;
        // The entry is erased only after the renderer has released its texture, so a refused
        // release keeps the handle in the cache.
        if (oldest == text_textures.end() ||
            !in.renderer->release_texture(oldest->second.texture)) {
            fail("UI glyph texture cache reached its bounded 512-entry limit");
            return nullptr;
        }
        text_textures.erase(oldest);
        ++text_texture_erasures;
    }
    const auto& bitmap = result.raster->bitmap;
    const auto created = in.renderer->create_texture_rgba8(
        bitmap.pixels,
        {static_cast<std::uint32_t>(bitmap.width), static_cast<std::uint32_t>(bitmap.height)},
        render::TextureFilter::nearest);
    if (!created) {
        fail("failed to upload UI glyph texture: " + std::string(in.renderer->last_error()));
        return nullptr;
    }
    return &text_textures.emplace(std::string(key), CachedTextTexture{created->texture, frame()})
                .first->second;
}

// Drops everything derived from text at once. References to kept wraps and fitted lines end here,
// and the counter makes surviving texture handles look themselves up again.
void FrontendText::release_text_textures() {
    for (const auto& [key, cached] : text_textures)
        in.renderer->release_texture(cached.texture);
    text_textures.clear();
    ++text_texture_erasures;
    wrapped.clear();
    fitted_lines.clear();
    measures.clear();
    // The rasters behind them go too: after a change of language or layout
    // the old texts would only wait in the fonts' caches to be evicted.
    for (text::TextRasterizer* font : in.fonts)
        if (font) font->clear_cache();
}

// Unlike the eviction above, which frees one entry, this drops everything the current frame did
// not use. It belongs after the frame's texts have been requested: run earlier in a new frame, it
// would discard texts about to be drawn again.
void FrontendText::trim_text_textures() {
    if (text_textures.size() > trim_threshold) {
        for (auto it = text_textures.begin(); it != text_textures.end();) {
            if (it->second.last_used_frame != frame() &&
                in.renderer->release_texture(it->second.texture)) {
                // Erasing returns the next entry, so the iterator advances here or in the other
                // branch, never in both.
                it = text_textures.erase(it);
                ++text_texture_erasures;
            } else {
                ++it;
            }
        }
    }
    const auto unused = [&](const auto& entry) { return entry.second.last_used_frame != frame(); };
    if (wrapped.size() > trim_threshold) std::erase_if(wrapped, unused);
    if (fitted_lines.size() > trim_threshold) std::erase_if(fitted_lines, unused);
    if (measures.size() > trim_threshold) std::erase_if(measures, unused);
}

std::size_t FrontendText::text_texture_count() const {
    return text_textures.size();
}

}  // namespace quarrion::frontend
