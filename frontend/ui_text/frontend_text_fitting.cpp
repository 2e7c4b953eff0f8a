#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <span>

#include "frontend/localization/localization_catalog.h"
#include "frontend/ui_text/frontend_text.h"
#include "text/text_piece_measure.h"

namespace quarrion::frontend {

namespace {

constexpr std::uint32_t max_canvas_pixel_size = 256;
constexpr std::size_t max_wrapped_entries = 512;
constexpr double wrap_margin = 10.0;
constexpr std::string_view ellipsis = "...";

double scale_or_default(double scale) {
    if (!std::isfinite(scale)) return 1.0;
    return scale > 0.0 ? scale : 0.0;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// The line without its last UTF-8 code point.
void drop_last_code_point(std::string& line) {
    std::size_t at = line.size();
    while (at > 1) {
        --at;
        if ((static_cast<unsigned char>(line[at]) & 0xC0) != 0x80) {
            line.resize(at);
            return;
        }
    }
    line.clear();
}

// Between the baselines of two wrapped lines before the width fit, in the
// rectangle's units: the face's ascender and descender, so that one line's
// descenders stay clear of the next line's capitals, or the line height when
// that is not above 0.
double wrapped_line_advance(const text::RasterizedTextMetrics& m, double raster_scale,
                            double line_height) {
    const double advance = (m.ascender + m.descender) * raster_scale;
    return advance > 0.0 ? advance : line_height;
}

// The height a block of wrapped lines takes where draw_text puts it: one
// advance and twice the spacing between each two lines, and the last line's
// glyph box from ascender to descender. The face's bounding box is far taller
// than what is drawn and would keep two lines out of a box they fit.
double wrapped_block_height(const text::RasterizedTextMetrics& m, std::size_t lines,
                            double raster_scale, double line_height,
                            const ui::TextDrawCommand& command) {
    if (lines == 0) return 0.0;
    const double glyphs =
        (m.ascender + m.descender) * raster_scale * scale_or_default(command.scale);
    return static_cast<double>(lines - 1) *
               (wrapped_line_advance(m, raster_scale, line_height) + 2.0 * command.line_spacing) +
           glyphs;
}

// A kept fitting's key: the bytes of the numbers and fields it depends on,
// then the font, the language and the text, into storage reused from call to
// call.
void write_kept_key(std::span<const double> numbers, std::span<const std::int32_t> fields,
                    std::string_view font, std::string_view locale, std::string_view text,
                    std::string& key) {
    key.clear();
    key.reserve(numbers.size_bytes() + fields.size_bytes() + font.size() + locale.size() +
                text.size() + 2);
    key.append(reinterpret_cast<const char*>(numbers.data()), numbers.size_bytes());
    key.append(reinterpret_cast<const char*>(fields.data()), fields.size_bytes());
    key += font;
    key += '\0';
    key += locale;
    key += '\0';
    key += text;
}

}  // namespace

std::pair<std::uint32_t, double> FrontendText::canvas_resolution(const ui::TextDrawCommand& command,
                                                                 std::uint32_t pixel_size) const {
    if (command.space == ui::CoordinateSpace::Canvas && in.frame_extent && in.canvas &&
        in.frame_extent->width > 0 && in.frame_extent->height > 0) {
        if (const auto viewport = in.canvas->viewport(*in.frame_extent))
            if (const auto r = ui::resolve_canvas_text_rasterization(pixel_size, *viewport,
                                                                     max_canvas_pixel_size))
                return {r->pixel_size, r->draw_scale};
    }
    return {pixel_size, 1.0};
}

FittedText FrontendText::fitted_text(const ui::TextDrawCommand& command) {
    const std::string text = localized(command.text);
    const std::uint32_t readable = readable_pixel_size(0.0);
    std::uint32_t p = readable_pixel_size(command.size);
    FittedText fitted{{}, 1.0, 1.0};
    const double scale = scale_or_default(command.scale);
    // The pixel size fitted.raster was drawn at, 0 while there is none. Only
    // a text that shrinks to its box is drawn at the design size first, for
    // the metrics its size comes from; every other raster is made at the
    // size the text is shown at, once that is known.
    std::uint32_t rasterized_at = 0;

    if (command.fit == ui::TextFit::Shrink || command.fit == ui::TextFit::Ellipsis) {
        if (scale > 0.0) {
            fitted.raster = rasterized_text(command, text, p);
            if (!fitted.raster.raster) return fitted;
            rasterized_at = p;
            const auto& m = fitted.raster.raster->metrics;
            const double w = m.ink_width * scale;
            const double h = m.line_height * scale;
            double factor = 1.0;
            // An ellipsis text shrinks to its box's height only; its width is
            // cut below.
            if (w > 0.0 && command.fit == ui::TextFit::Shrink)
                factor = std::min(factor, command.rect.width / w);
            if (h > 0.0) factor = std::min(factor, command.rect.height / h);
            const double shrunk = std::floor(p * factor);
            const std::uint32_t smaller =
                shrunk >= readable ? static_cast<std::uint32_t>(shrunk) : readable;
            if (smaller < p) p = smaller;
        }
    }

    // Plain variables, not a structured binding: the lambdas below capture
    // them, which clang before 16 refuses for a binding.
    const auto resolution = canvas_resolution(command, p);
    std::uint32_t raster_pixels = resolution.first;
    const double raster_scale = resolution.second;
    if (raster_pixels != rasterized_at) {
        fitted.raster = rasterized_text(command, text, raster_pixels);
        if (!fitted.raster.raster) return fitted;
    }
    fitted.raster_scale = raster_scale;
    // A width fit scales the glyphs down no further than the readable size;
    // what is still too wide there is cut like an ellipsis text.
    const double lowest_fit_scale = std::min(1.0, min_readable_text_size / p);
    // The width the glyphs take at the fit scale 1: a ScaleToWidth fit
    // ignores the command's own scale.
    const auto measured = [&] {
        return fitted.raster.raster->metrics.ink_width * raster_scale *
               (command.fit == ui::TextFit::ScaleToWidth ? 1.0 : scale);
    };
    const auto scale_to = [&](double lowest) {
        const double width = measured();
        if (width > command.rect.width && width > 0.0)
            fitted.fit_scale = std::max(command.rect.width / width, lowest);
    };
    // The size was found in whole pixels at the design size; drawn at that
    // size or the window's, a Shrink text may come out a little wider than the
    // box, and is brought back into it.
    if (command.fit == ui::TextFit::Shrink ||
        (command.fit == ui::TextFit::ScaleToWidth && measured() >= command.rect.width))
        scale_to(lowest_fit_scale);
    // A bitmap drawn at a fraction of its size loses columns of its glyphs to
    // the sampler unevenly, so the gaps inside a word open and close: a text
    // scaled down by a pixel or more is drawn from a raster of the size it is
    // shown at instead, each texel a pixel.
    if (fitted.fit_scale < 1.0) {
        const auto whole = [](double pixels) {
            return static_cast<std::uint32_t>(std::max(1.0, pixels));
        };
        const std::uint32_t shown = whole(std::floor(raster_pixels * fitted.fit_scale));
        const std::uint32_t lowest = whole(std::ceil(raster_pixels * lowest_fit_scale - 1e-6));
        const std::uint32_t pixels = std::max(shown, lowest);
        if (pixels < raster_pixels) {
            const double ratio = static_cast<double>(pixels) / raster_pixels;
            fitted.raster = rasterized_text(command, text, pixels);
            if (!fitted.raster.raster) return fitted;
            raster_pixels = pixels;
            fitted.fit_scale = 1.0;
            scale_to(std::min(1.0, lowest_fit_scale / ratio));
        }
    }
    if (command.fit != ui::TextFit::None) {
        const double drawn_scale = raster_scale * fitted.fit_scale *
                                   (command.fit == ui::TextFit::ScaleToWidth ? 1.0 : scale);
        const auto fits = [&](const text::TextRasterResult& r) {
            return r.raster &&
                   r.raster->metrics.ink_width * drawn_scale <= command.rect.width + 0.5;
        };
        if (!fits(fitted.raster)) {
            // The longest start of the text that fits with the ellipsis, found
            // by halving over its code point boundaries.
            std::vector<std::size_t> ends;
            for (std::size_t i = 1; i < text.size(); ++i)
                if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
            const auto cut = [&](std::size_t n) {
                return rasterized_text(
                    command,
                    (n == 0 ? std::string() : text.substr(0, ends[n - 1])) + std::string(ellipsis),
                    raster_pixels);
            };
            std::size_t low = 0, high = ends.size();
            while (low < high) {
                const std::size_t mid = (low + high + 1) / 2;
                if (fits(cut(mid)))
                    low = mid;
                else
                    high = mid - 1;
            }
            fitted.raster = cut(low);
            if (!fitted.raster.raster) return fitted;
        }
    }
    return fitted;
}

void FrontendText::fitted_line_key(const ui::TextDrawCommand& c, std::string_view text,
                                   std::string& key) const {
    // Everything fitted_text and font_for_text read: the text and its font,
    // the size and box, the fit, the space with the window it is drawn in,
    // the case, the outline and the language that picks the font.
    const ui::PixelExtent extent = in.frame_extent ? *in.frame_extent : ui::PixelExtent{};
    const double numbers[] = {c.size, c.scale, c.rect.width, c.rect.height};
    const std::int32_t fields[] = {static_cast<std::int32_t>(c.fit),
                                   static_cast<std::int32_t>(c.space),
                                   static_cast<std::int32_t>(c.transform),
                                   static_cast<std::int32_t>(c.outline),
                                   extent.width,
                                   extent.height};
    write_kept_key(numbers, fields, c.font, in.catalog ? in.catalog->active_locale() : "en", text,
                   key);
}

const FrontendText::FittedLine* FrontendText::kept_fitted_line(
    const ui::TextDrawCommand& command) const {
    std::string written;
    fitted_line_key(command, localized_view(command.text, written), fitted_key);
    const auto hit = fitted_lines.find(std::string_view(fitted_key));
    return hit == fitted_lines.end() ? nullptr : &hit->second;
}

const FrontendText::FittedLine& FrontendText::fitted_line(const ui::TextDrawCommand& command,
                                                          std::string_view text) {
    fitted_line_key(command, text, fitted_key);
    if (const auto hit = fitted_lines.find(std::string_view(fitted_key));
        hit != fitted_lines.end()) {
        hit->second.last_used_frame = frame();
        return hit->second;
    }
    FittedLine line{fitted_text(command), nullptr, {}, frame()};
    if (!line.fitted.raster.raster) {
        unkept_line = std::move(line);
        return unkept_line;
    }
    // A raster means a ready candidate, so a font is always found here.
    line.font = font_for_text(command.font, text, text::TextCase::preserve);
    if (line.font == nullptr) {
        unkept_line = std::move(line);
        return unkept_line;
    }
    line.texture.key = texture_key_of(*line.font, line.fitted.raster);
    if (fitted_lines.size() >= max_wrapped_entries)
        std::erase_if(fitted_lines,
                      [&](const auto& e) { return e.second.last_used_frame != frame(); });
    if (fitted_lines.size() >= max_wrapped_entries) {
        unkept_line = std::move(line);
        return unkept_line;
    }
    // The key is taken again: fitting the line may have fitted others.
    std::string key;
    fitted_line_key(command, text, key);
    return fitted_lines.emplace(std::move(key), std::move(line)).first->second;
}

struct FrontendText::WrapMeasures {
    struct Paragraph {
        std::string_view text;
        std::vector<std::pair<std::size_t, std::size_t>> words;  // [begin, end) of each
        // The fonts covering each word and a space, bit i for fonts[i]; empty
        // while fonts[0] covers the whole paragraph.
        std::vector<std::uint64_t> word_fonts;
        std::uint64_t space_fonts = 0;
        std::vector<std::unique_ptr<text::TextPieceMeasure>> measures;  // per font, made on need
    };

    WrapMeasures(FrontendText& owner, const ui::TextDrawCommand& command, std::string_view text)
        : text_case(command.transform == ui::TextTransform::Uppercase
                        ? text::TextCase::unicode_upper
                        : text::TextCase::preserve),
          outline(command.outline) {
        // The ready rasterizers in the order select_text_font tries them.
        for (text::TextRasterizer* font : owner.candidate_fonts(command.font)) {
            if (font == nullptr || !font->ready() ||
                std::find(fonts.begin(), fonts.end(), font) != fonts.end())
                continue;
            fonts.push_back(font);
            shortest_limit = std::min(shortest_limit, font->max_utf8_bytes());
        }
        for (const std::string_view line : split(text, '\n')) {
            Paragraph& p = paragraphs.emplace_back();
            p.text = line;
            std::size_t start = 0;
            for (const std::string_view word : split(line, ' ')) {
                p.words.emplace_back(start, start + word.size());
                start += word.size() + 1;
            }
            p.measures.resize(fonts.size());
            if (fonts.empty() || fonts[0]->supports_text(line, text_case)) continue;
            const auto covering = [&](std::string_view piece) {
                std::uint64_t mask = 0;
                for (std::size_t i = 0; i < fonts.size(); ++i)
                    if (fonts[i]->supports_text(piece, text_case)) mask |= std::uint64_t{1} << i;
                return mask;
            };
            for (const auto& [begin, end] : p.words)
                p.word_fonts.push_back(covering(line.substr(begin, end - begin)));
            p.space_fonts = covering(" ");
        }
    }

    // The font select_text_font picks for words first..last of a paragraph
    // joined by spaces: the first that covers every word, and the space
    // between them, else the first ready one. Null when none is ready, or
    // when the piece is longer than a font takes, whose coverage then
    // depends on the limit.
    text::TextRasterizer* font_for(const Paragraph& p, std::size_t first, std::size_t last) const {
        if (fonts.empty() || p.words[last].second - p.words[first].first > shortest_limit)
            return nullptr;
        if (p.word_fonts.empty()) return fonts[0];
        std::uint64_t mask = first == last ? ~std::uint64_t{0} : p.space_fonts;
        for (std::size_t i = first; i <= last; ++i)
            mask &= p.word_fonts[i];
        for (std::size_t i = 0; i < fonts.size(); ++i)
            if ((mask >> i) & 1) return fonts[i];
        return fonts[0];
    }

    text::TextPieceMeasure& measure(Paragraph& p, text::TextRasterizer* font) {
        const std::size_t i =
            static_cast<std::size_t>(std::find(fonts.begin(), fonts.end(), font) - fonts.begin());
        if (!p.measures[i])
            p.measures[i] = std::make_unique<text::TextPieceMeasure>(*font, std::string(p.text),
                                                                     text_case, outline);
        return *p.measures[i];
    }

    text::TextCase text_case;
    bool outline;
    std::vector<text::TextRasterizer*> fonts;
    std::uint64_t shortest_limit = std::numeric_limits<std::uint64_t>::max();
    std::vector<Paragraph> paragraphs;
};

std::vector<std::string> FrontendText::retail_wrap_lines(const ui::TextDrawCommand& command,
                                                         std::string_view text,
                                                         std::uint32_t pixel_size,
                                                         double raster_scale, bool& ok) {
    WrapMeasures measures(*this, command, text);
    return retail_wrap_lines(command, pixel_size, raster_scale, measures, ok);
}

std::vector<std::string> FrontendText::retail_wrap_lines(const ui::TextDrawCommand& command,
                                                         std::uint32_t pixel_size,
                                                         double raster_scale,
                                                         WrapMeasures& measures, bool& ok) {
    std::vector<std::string> lines;
    const auto fits_width = [&](double ink_width) {
        return command.rect.width > ink_width * raster_scale + wrap_margin;
    };
    // A candidate too large for the rasterizer's limits (a long paragraph is
    // wider than the largest bitmap) cannot fit the box either: it is broken
    // into words instead of failing the frame. Other failures still fail.
    const auto rasterized_fits = [&](std::string_view candidate) -> std::optional<bool> {
        const auto result = rasterized_text(command, candidate, pixel_size);
        if (!result.raster && result.error == text::TextErrorCode::limit_exceeded) return false;
        if (!result.raster) return std::nullopt;
        return fits_width(result.raster->metrics.ink_width);
    };
    // The same answer for words first..last of a paragraph, from the
    // paragraph's shaping where that measures the piece exactly.
    const auto fits = [&](WrapMeasures::Paragraph& p, std::size_t first,
                          std::size_t last) -> std::optional<bool> {
        const std::size_t begin = p.words[first].first, end = p.words[last].second;
        const std::string_view candidate = p.text.substr(begin, end - begin);
        text::TextRasterizer* font = measures.font_for(p, first, last);
        if (font == nullptr) return rasterized_fits(candidate);
        const auto measured = measures.measure(p, font).measure(begin, end, pixel_size);
        if (!measured) return rasterized_fits(candidate);
        if (measured->error == text::TextErrorCode::limit_exceeded) return false;
        if (measured->error != text::TextErrorCode::none) return std::nullopt;
        const bool fit = fits_width(measured->ink_width);
        if (fit && !measured->within_bitmap_limits) return rasterized_fits(candidate);
        return fit;
    };
    for (WrapMeasures::Paragraph& p : measures.paragraphs) {
        const auto whole = fits(p, 0, p.words.size() - 1);
        if (!whole) {
            ok = false;
            return lines;
        }
        if (*whole) {
            lines.emplace_back(p.text);
            continue;
        }
        std::size_t first = 0;
        for (std::size_t i = 1; i < p.words.size(); ++i) {
            const auto fit = fits(p, first, i);
            if (!fit) {
                ok = false;
                return lines;
            }
            if (!*fit) {
                lines.emplace_back(p.text.substr(p.words[first].first,
                                                 p.words[i - 1].second - p.words[first].first));
                first = i;
            }
        }
        lines.emplace_back(p.text.substr(p.words[first].first));
    }
    return lines;
}

void FrontendText::wrap_cache_key(const ui::TextDrawCommand& c, std::string_view text,
                                  std::string& key) const {
    // Everything wrap_uncached and font_for_text read: the box's size (not
    // its place, so a sliding screen keeps its wraps), the text's size,
    // scale and spacing, the space with the window it is drawn in, the wrap,
    // line bound, case and outline, the font and the language that picks it.
    const ui::PixelExtent extent = in.frame_extent ? *in.frame_extent : ui::PixelExtent{};
    const double numbers[] = {c.rect.width, c.rect.height, c.size, c.scale, c.line_spacing};
    const std::int32_t fields[] = {static_cast<std::int32_t>(c.space),
                                   static_cast<std::int32_t>(c.max_lines),
                                   static_cast<std::int32_t>(c.transform),
                                   static_cast<std::int32_t>(c.wrap),
                                   static_cast<std::int32_t>(c.outline),
                                   extent.width,
                                   extent.height};
    write_kept_key(numbers, fields, c.font, in.catalog ? in.catalog->active_locale() : "en", text,
                   key);
}

const FittedWrappedText& FrontendText::fitted_retail_wrapped_text(
    const ui::TextDrawCommand& command) {
    std::string written;
    const std::string_view text = localized_view(command.text, written);
    wrap_cache_key(command, text, wrapped_key);
    if (const auto hit = wrapped.find(std::string_view(wrapped_key)); hit != wrapped.end()) {
        hit->second.last_used_frame = frame();
        return hit->second.fitted;
    }
    FittedWrappedText fitted;
    if (!text.empty()) fitted = wrap_uncached(command, std::string(text));
    if (fitted.error.empty()) {
        fitted.font = font_for_text(command.font, text, text::TextCase::preserve);
        if (fitted.font == nullptr) fitted.error = std::string(render_error());
    }
    if (!fitted.error.empty()) {
        unkept_wrap = std::move(fitted);
        return unkept_wrap;
    }
    fitted.textures.resize(fitted.lines.size());
    for (std::size_t i = 0; i < fitted.lines.size(); ++i)
        fitted.textures[i].key = texture_key_of(*fitted.font, fitted.lines[i]);
    if (wrapped.size() >= max_wrapped_entries)
        std::erase_if(wrapped, [&](const auto& e) { return e.second.last_used_frame != frame(); });
    if (wrapped.size() >= max_wrapped_entries) {
        unkept_wrap = std::move(fitted);
        return unkept_wrap;
    }
    // The key is taken again: wrapping may have wrapped others.
    std::string key;
    wrap_cache_key(command, text, key);
    return wrapped.emplace(std::move(key), CachedWrap{std::move(fitted), frame()})
        .first->second.fitted;
}

FittedWrappedText FrontendText::wrap_uncached(const ui::TextDrawCommand& command,
                                              const std::string& text) {
    FittedWrappedText result;
    const auto measure_error = [&](std::string_view fallback) {
        result.error = render_error().empty() ? std::string(fallback) : std::string(render_error());
        return result;
    };
    const std::uint32_t readable = readable_pixel_size(0.0);
    std::uint32_t p = readable_pixel_size(command.size);
    std::vector<std::string> lines;
    WrapMeasures measures(*this, command, text);
    std::uint32_t raster_pixels = p;
    double raster_scale = 1.0;
    double lh = 0.0;
    text::TextRasterResult m;
    const auto too_wide = [&](const std::string& line) {
        const auto r = rasterized_text(command, line, raster_pixels);
        const double width =
            r.raster ? r.raster->metrics.ink_width * raster_scale : command.rect.width + 1.0;
        return width > command.rect.width;
    };
    // The line's longest start that fits the box with an ellipsis after it.
    const auto truncate = [&](std::string& line) {
        while (!line.empty()) {
            const std::string candidate = line + std::string(ellipsis);
            if (!too_wide(candidate)) {
                line = candidate;
                return;
            }
            drop_last_code_point(line);
        }
        line = ellipsis;
    };
    // Keeps the first `limit` lines, the last of them cut short when lines
    // were dropped, and cuts every line wider than the box.
    const auto keep_lines = [&](std::size_t limit) {
        const bool dropped = lines.size() > limit;
        if (dropped) lines.resize(limit);
        for (std::size_t i = 0; i < lines.size(); ++i)
            if ((dropped && i + 1 == lines.size()) || too_wide(lines[i])) truncate(lines[i]);
    };
    while (true) {
        std::tie(raster_pixels, raster_scale) = canvas_resolution(command, p);
        bool ok = true;
        lines = retail_wrap_lines(command, raster_pixels, raster_scale, measures, ok);
        if (!ok) return measure_error("failed to measure wrapped retail text");
        m = rasterized_text(command, "M", raster_pixels);
        if (!m.raster) return measure_error("failed to measure wrapped retail text");
        lh = m.raster->metrics.line_height * raster_scale;
        if (command.wrap == ui::TextWrap::WrapToFit) {
            const double by_height =
                lh > 1.0 ? std::floor(command.rect.height / lh) : std::floor(command.rect.height);
            std::size_t limit = 1;
            if (by_height > 1.0) {
                limit = std::min<std::size_t>(static_cast<std::size_t>(std::min(by_height, 1e9)),
                                              command.max_lines);
                if (limit == 0) limit = 1;
            }
            keep_lines(limit);
            break;
        }
        const auto block = [&](std::size_t count) {
            return wrapped_block_height(m.raster->metrics, count, raster_scale, lh, command);
        };
        if (block(lines.size()) <= command.rect.height) break;
        if (p <= readable) {
            // At the readable size the box holds fewer lines than the text
            // needs: the rest is cut, and the last line kept says so.
            std::size_t limit = 1;
            while (limit < lines.size() && block(limit + 1) <= command.rect.height)
                ++limit;
            keep_lines(limit);
            break;
        }
        --p;
    }

    result.raster_scale = raster_scale;
    // A word wider than the box scales the lines down no further than the
    // readable size; keep_lines has cut what is wider still.
    const double lowest_fit_scale = std::min(1.0, min_readable_text_size / p);
    for (std::string& line : lines) {
        if (command.wrap != ui::TextWrap::WrapToFit) {
            const auto first = rasterized_text(command, line, raster_pixels);
            if (first.raster && first.raster->metrics.ink_width * raster_scale * lowest_fit_scale >
                                    command.rect.width)
                truncate(line);
        }
        auto raster = rasterized_text(command, line, raster_pixels);
        if (!raster.raster) {
            result.lines.clear();
            return measure_error("failed to rasterize wrapped retail text");
        }
        const double measured = raster.raster->metrics.ink_width * raster_scale;
        if (measured >= command.rect.width && measured > 0.0)
            result.fit_scale = std::min(result.fit_scale,
                                        std::max(command.rect.width / measured, lowest_fit_scale));
        result.lines.push_back(std::move(raster));
    }
    if (command.wrap == ui::TextWrap::WrapToFit) {
        result.line_advance = lh + command.line_spacing;
    } else {
        result.line_advance =
            wrapped_line_advance(m.raster->metrics, raster_scale, lh) * result.fit_scale +
            2.0 * command.line_spacing;
    }
    return result;
}

}  // namespace quarrion::frontend
