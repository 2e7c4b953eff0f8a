/*
 * Places text on the screen: it turns fitted rasters into sprites and hands them to the UI
 * renderer. Text commands and the name plate each go through two passes that share the caches of
 * fittings and textures: prepare fits the text and obtains its textures, and draw finds them
 * again, works out a baseline and a scale, and submits the quads. Drawing without a prepare pass
 * still works, since the lookups do the missing work themselves. An empty bitmap counts as success
 * in both passes, while a failed raster, texture or sprite ends the call with false.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/utf8.h"
#include "frontend/ui_text/frontend_text.h"
#include "frontend/ui_text/sprite_texture_cache.h"
#include "render/ui_renderer.h"

namespace quarrion::frontend {

namespace {

// Formats coordinates and sizes for the error sentences. A huge double such as 1e300 needs over
// 300 characters; snprintf cuts it to 63 and terminates it, so the buffer cannot overflow.
std::string decimal_text(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    return buffer;
}

// Factor from raster pixels to the units of the command's rectangle: a scale of 1.5, a raster
// scale of 0.5 and a fit scale of 0.8 give 0.6. A NaN or infinite command scale counts as 1, and a
// negative one as 0, which makes place_line skip the text instead of mirroring it.
double draw_scale_of(const ui::TextDrawCommand& command, double raster_scale, double fit_scale) {
    double scale = command.scale;
    if (!std::isfinite(scale)) scale = 1.0;
    if (scale <= 0.0) scale = 0.0;
    return scale * raster_scale * fit_scale;
}

bool usable(const ui::PixelExtent* extent) {
    return extent != nullptr && extent->width > 0 && extent->height > 0;
}

}  // namespace

// text_width is in reference pixels, measured before the window scale, because the sum with the
// base and trim widths is scaled as a whole.
std::optional<PlayerNamePlateGeometry> resolve_player_name_plate_geometry(
    const ui::PlayerNamePlateDrawRequest& r, double text_width) {
    if (r.window.width <= 0 || r.window.height <= 0 || !std::isfinite(text_width) ||
        text_width < 0.0)
        return std::nullopt;
    // The tighter axis decides, so the plate keeps its proportions: a 1600 x 900 window gives
    // min(900/600, 1600/800) = 1.5.
    const double s = std::min(r.window.height / 600.0, r.window.width / 800.0);
    PlayerNamePlateGeometry g;
    g.plate.width = (r.width_base + text_width - r.width_trim) * s;
    g.plate.height = r.plate_height * s;
    // Anchored to the right edge, so a longer name grows the plate leftwards. x_offset is added
    // unscaled, in window pixels, unlike the margin.
    g.plate.x = r.window.width - g.plate.width - r.margin * s + r.x_offset;
    g.plate.y = r.margin * s;
    g.text_x = g.plate.x + r.text_inset * s;
    g.text_y = g.plate.y + g.plate.height / 2.0 - r.text_drop * s;
    g.text_scale = s;
    const bool finite = std::isfinite(g.plate.x) && std::isfinite(g.plate.width) &&
                        std::isfinite(g.plate.height) && std::isfinite(g.text_y);
    // Written as !(x > 0) so that zero and negative extents fail alike; a trim larger than base
    // plus text ends here.
    if (!finite || !(g.plate.width > 0.0) || !(g.plate.height > 0.0)) return std::nullopt;
    return g;
}

// Draws one line with its pen baseline at `baseline`, aligned horizontally by its ink and not by
// its advance. line.raster must be set; draw_text passes on fittings that succeeded. f scales
// raster pixels to the rectangle's units.
bool FrontendText::place_line(const text::TextRasterizer& rasterizer,
                              const text::TextRasterResult& line,
                              const ui::TextDrawCommand& command, double f, double baseline,
                              const KeptTextTexture* kept) {
    const auto& bitmap = line.raster->bitmap;
    if (bitmap.width == 0 || bitmap.height == 0) return true;
    const auto& m = line.raster->metrics;
    const double width = m.ink_width * f;
    double left = command.rect.x;
    if (command.horizontal == ui::HorizontalTextAlignment::Center)
        left += (command.rect.width - width) / 2.0;
    else if (command.horizontal == ui::HorizontalTextAlignment::Right)
        left += command.rect.width - width;
    // Moves from the ink's left edge back to the bitmap's: ink_left runs from the pen origin to
    // the ink, origin_x from the bitmap's edge to the pen origin. Centred in a rectangle at 100 of
    // width 200, ink 80 wide at f 0.5 starts at 180; with ink_left 2 and origin_x 4 the quad
    // starts at 177.
    const double x = left - m.ink_left * f - m.origin_x * f;
    const double y = baseline - m.baseline_y * f;
    const double w = bitmap.width * f;
    const double h = bitmap.height * f;
    // A finite line without area (scale 0) is skipped; the renderer would
    // refuse it and fail the frame.
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h) &&
        (w <= 0.0 || h <= 0.0))
        return true;
    // A kept place spares building the cache key; without one the texture is looked up by the
    // rasterizer and the raster.
    const auto texture = kept ? kept_texture(*kept, line) : text_texture(rasterizer, line);
    if (!texture) return false;
    render::UiSprite sprite;
    sprite.texture = *texture;
    sprite.destination = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                          static_cast<float>(h)};
    sprite.color =
        command_color(command.color, command.brightness_permille, command.opacity_permille);
    // Canvas commands carry design units and the others window pixels; the flag tells the renderer
    // which of the two the destination holds.
    sprite.classic = command.space == ui::CoordinateSpace::Canvas;
    if (!in.renderer->draw(sprite)) {
        fail(std::string(in.renderer->last_error()));
        return false;
    }
    return true;
}

bool FrontendText::draw_text(const ui::TextDrawCommand& command) {
    if (command.wrap != ui::TextWrap::None) {
        const FittedWrappedText& fitted = fitted_retail_wrapped_text(command);
        if (!fitted.error.empty()) {
            fail(fitted.error);
            return false;
        }
        // Must come before front() and before size() - 1 below, which would wrap round for an
        // empty list.
        if (fitted.lines.empty()) return true;
        const double f = draw_scale_of(command, fitted.raster_scale, fitted.fit_scale);
        const auto& first = fitted.lines.front().raster->metrics;
        // Without WrapToFit or Middle the first baseline lies on the rectangle's top edge itself,
        // with no ascender added.
        double baseline = command.rect.y;
        if (command.wrap == ui::TextWrap::WrapToFit) {
            baseline += first.ascender * f;
        } else if (command.vertical == ui::VerticalTextAlignment::Middle) {
            const double block = (fitted.lines.size() - 1) * fitted.line_advance +
                                 (first.ascender + first.descender) * f;
            baseline += (command.rect.height - block) / 2.0 + first.ascender * f;
        }
        for (std::size_t i = 0; i < fitted.lines.size(); ++i) {
            if (!place_line(*fitted.font, fitted.lines[i], command, f, baseline,
                            &fitted.textures[i]))
                return false;
            baseline += fitted.line_advance;
        }
        return true;
    }

    // The prepare pass of this frame fitted the line already.
    const FittedLine* kept = kept_fitted_line(command);
    // Declared out here because the localized view may point into it and must stay valid through
    // the fitting.
    std::string written;
    // A fitting from an earlier frame is not taken directly: going through fitted_line marks it as
    // used in this frame, which keeps it from being trimmed.
    const FittedLine& line = kept && kept->last_used_frame == frame()
                                 ? *kept
                                 : fitted_line(command, localized_view(command.text, written));
    const FittedText& fitted = line.fitted;
    if (!fitted.raster.raster) {
        // An error sentence already present is left in place, so the earlier cause is the one
        // reported.
        if (render_error().empty())
            fail("failed to rasterize '" + command.text + "': " + fitted.raster.error_message +
                 " [draw font " + command.font + " at " + decimal_text(command.rect.x) + "," +
                 decimal_text(command.rect.y) + " size " + decimal_text(command.size) + " w " +
                 decimal_text(command.rect.width) + "]");
        return false;
    }
    text::TextRasterizer* font = line.font;
    if (font == nullptr) {
        fail("no UI font covers localized text '" + command.text + "'");
        return false;
    }
    const auto& m = fitted.raster.raster->metrics;
    const double f = draw_scale_of(command, fitted.raster_scale, fitted.fit_scale);
    const auto& r = command.rect;
    // Default is top alignment: the ascender touches the rectangle's top edge.
    double baseline = r.y + m.ascender * f;
    switch (command.vertical) {
        case ui::VerticalTextAlignment::LineCenter:
            // Centres the font's whole line height, whereas Middle centres the span from ascender
            // to descender. For a height of 40, f 0.5, ascender 30, descender 10 and line height
            // 48, this gives 8 + 15 = 23 and Middle gives 20 + 5 = 25.
            baseline = r.y + (r.height - m.line_height * f) / 2.0 + m.ascender * f;
            break;
        case ui::VerticalTextAlignment::Middle:
            baseline = r.y + r.height / 2.0 + (m.ascender - m.descender) * f / 2.0;
            break;
        case ui::VerticalTextAlignment::Bottom:
            baseline = r.y + r.height - m.line_height * f + m.ascender * f;
            break;
        case ui::VerticalTextAlignment::Baseline:
            baseline = r.y;
            break;
        default:
            break;
    }
    return place_line(*font, fitted.raster, command, f, baseline, &line.texture);
}

// Fits the command and obtains its textures without drawing. The command's scale is not looked at,
// so text scaled to zero gets a texture here even though place_line later skips it.
bool FrontendText::prepare_text(const ui::TextDrawCommand& command) {
    if (command.wrap != ui::TextWrap::None) {
        const FittedWrappedText& fitted = fitted_retail_wrapped_text(command);
        if (!fitted.error.empty()) {
            fail(fitted.error);
            return false;
        }
        for (std::size_t i = 0; i < fitted.lines.size(); ++i) {
            const text::TextRasterResult& line = fitted.lines[i];
            const auto& bitmap = line.raster->bitmap;
            if (bitmap.width != 0 && bitmap.height != 0 && !kept_texture(fitted.textures[i], line))
                return false;
        }
        return true;
    }
    std::string written;
    const FittedLine& line = fitted_line(command, localized_view(command.text, written));
    const FittedText& fitted = line.fitted;
    if (!fitted.raster.raster) {
        fail("failed to rasterize '" + command.text + "': " + fitted.raster.error_message +
             " [font " + command.font + " at " + decimal_text(command.rect.x) + "," +
             decimal_text(command.rect.y) + " size " + decimal_text(command.size) + "]");
        return false;
    }
    const auto& bitmap = fitted.raster.raster->bitmap;
    if (bitmap.width == 0 || bitmap.height == 0) return true;
    if (line.font == nullptr) return false;
    return kept_texture(line.texture, fitted.raster).has_value();
}

// Here x is the pen position, not the ink's left edge as in place_line, so a second segment can
// continue where the first one's advance ended. Coordinates are window pixels.
bool FrontendText::draw_text_segment(const text::TextRasterizer& rasterizer,
                                     const text::TextRasterResult& result, double x, double y,
                                     double scale, render::UiColor color) {
    if (!result.raster) {
        fail("failed to rasterize player-name text: " + result.error_message);
        return false;
    }
    const auto& bitmap = result.raster->bitmap;
    if (bitmap.width == 0 || bitmap.height == 0) return true;
    const auto& m = result.raster->metrics;
    const double w = bitmap.width * scale;
    const double h = bitmap.height * scale;
    if (std::isfinite(w) && std::isfinite(h) && (w <= 0.0 || h <= 0.0)) return true;
    const auto texture = text_texture(rasterizer, result);
    if (!texture) return false;
    render::UiSprite sprite;
    sprite.texture = *texture;
    sprite.destination = {static_cast<float>(x - m.origin_x * scale),
                          static_cast<float>(y - m.baseline_y * scale), static_cast<float>(w),
                          static_cast<float>(h)};
    sprite.color = color;
    sprite.classic = false;
    if (!in.renderer->draw(sprite)) {
        fail(std::string(in.renderer->last_error()));
        return false;
    }
    return true;
}

namespace {

text::TextRasterResult plate_raster(text::TextRasterizer& font, const std::string& text,
                                    std::uint32_t pixel_size) {
    return font.rasterize({text, text::TextCase::preserve, pixel_size, false});
}

// A name too long for the request's width is drawn smaller, down to the
// readable size, and only what is still too long there is cut at the longest
// start whose label, name and ellipsis fit.
void fit_plate_name(const ui::PlayerNamePlateDrawRequest& request, text::TextRasterizer& font,
                    FittedNamePlate& texts) {
    // Zero, negative and NaN widths all mean that the name has no limit.
    if (!(request.max_text_width > 0.0)) return;
    const auto fits = [&](const std::string& name, std::uint32_t pixel_size) {
        // Measures label and name together, as the plate is sized; a raster that fails counts as
        // not fitting.
        const auto r = plate_raster(font, texts.label + name, pixel_size);
        return r.raster && r.raster->metrics.ink_width <= request.max_text_width;
    };
    // Size 0 is raised to the readable minimum, so this is 10. The starting size was raised the
    // same way, so the loop tries at least one size.
    const std::uint32_t readable = readable_pixel_size(0.0);
    for (std::uint32_t p = texts.pixel_size; p >= readable; --p)
        if (fits(texts.name, p)) {
            texts.pixel_size = p;
            return;
        }
    texts.pixel_size = readable;
    // Byte offsets where a code point starts, so that a cut cannot split a UTF-8 sequence. Offset
    // 0 is there even for an empty name, which keeps size() - 1 valid; the full length is left out
    // because the whole name has just failed to fit.
    std::vector<std::size_t> ends{0};
    for (std::size_t i = 1; i < texts.name.size(); ++i)
        if ((static_cast<unsigned char>(texts.name[i]) & 0xC0) != 0x80) ends.push_back(i);
    std::size_t low = 0, high = ends.size() - 1;
    while (low < high) {
        // Rounds up so that low = mid makes progress when two candidates remain. For "Zoë1" the
        // ends are 0, 1, 2 and 4: mid 2 tries "Zo...", and if that fits, mid 3 tries "Zoë..."; if
        // that fails, "Zo..." stays. Should no start fit, low remains 0 and the name becomes the
        // bare ellipsis.
        const std::size_t mid = (low + high + 1) / 2;
        if (fits(texts.name.substr(0, ends[mid]) + "...", readable))
            low = mid;
        else
            high = mid - 1;
    }
    texts.name = texts.name.substr(0, ends[low]) + "...";
}

}  // namespace

std::optional<FittedNamePlate> FrontendText::fitted_name_plate(
    const ui::PlayerNamePlateDrawRequest& request) {
    FittedNamePlate texts{
        localized(request.label_key) + " ",
        core::utf8_code_point_prefix(request.player_name, request.max_name_code_points),
        readable_pixel_size(request.text_size), nullptr};
    // Chosen for label and name together, so both segments come from one font and share a baseline
    // and metrics.
    texts.font =
        font_for_text(font_assets::welcome, texts.label + texts.name, text::TextCase::preserve);
    if (texts.font == nullptr) {
        fail("no UI font covers the localized player-name plate");
        return std::nullopt;
    }
    fit_plate_name(request, *texts.font, texts);
    return texts;
}

bool FrontendText::draw_name_plate(const ui::PlayerNamePlateDrawRequest& request) {
    if (!usable(in.frame_extent)) {
        fail("welcome font is unavailable");
        return false;
    }
    const std::optional<FittedNamePlate> texts = fitted_name_plate(request);
    if (!texts) return false;
    text::TextRasterizer* font = texts->font;
    // Rasterised for its width alone and not drawn: label and name have different colours and go
    // out as separate segments.
    const auto full = plate_raster(*font, texts->label + texts->name, texts->pixel_size);
    const auto label = plate_raster(*font, texts->label, texts->pixel_size);
    const auto name = plate_raster(*font, texts->name, texts->pixel_size);
    if (!full.raster || !label.raster || !name.raster) {
        fail("failed to shape the player-name plate");
        return false;
    }
    const auto geometry =
        resolve_player_name_plate_geometry(request, full.raster->metrics.ink_width);
    if (!geometry) {
        fail("invalid player-name plate geometry");
        return false;
    }
    const auto background =
        in.sprites->image_texture(request.background, render::TextureFilter::linear);
    if (!background) {
        fail(std::string(in.sprites->last_error()));
        return false;
    }
    render::UiSprite plate;
    plate.texture = background->texture;
    plate.destination = {
        static_cast<float>(geometry->plate.x), static_cast<float>(geometry->plate.y),
        static_cast<float>(geometry->plate.width), static_cast<float>(geometry->plate.height)};
    // Drawn before the segments so that the text lies on top of it.
    if (!in.renderer->draw(plate)) {
        fail(std::string(in.renderer->last_error()));
        return false;
    }
    const auto to_color = [](ui::ColorRgba8 c) { return render::UiColor{c.r, c.g, c.b, c.a}; };
    if (!draw_text_segment(*font, label, geometry->text_x, geometry->text_y, geometry->text_scale,
                           to_color(request.label_color)))
        return false;
    // The name starts after the label's advance, which includes the trailing space that an ink
    // width would lose. With an advance of 60 and a scale of 1.5 it starts 90 pixels right of
    // text_x.
    return draw_text_segment(
        *font, name, geometry->text_x + label.raster->metrics.advance_width * geometry->text_scale,
        geometry->text_y, geometry->text_scale, to_color(request.name_color));
}

// Repeats the fitting that draw_name_plate will do; the same request yields the same rasters, so
// their textures are found in the cache by then.
bool FrontendText::prepare_name_plate(const ui::PlayerNamePlateDrawRequest& request) {
    if (!usable(in.frame_extent)) {
        fail("welcome font is unavailable while preparing the player-name plate");
        return false;
    }
    if (!in.sprites->image_texture(request.background, render::TextureFilter::linear)) {
        fail(std::string(in.sprites->last_error()));
        return false;
    }
    const std::optional<FittedNamePlate> texts = fitted_name_plate(request);
    if (!texts) return false;
    text::TextRasterizer* font = texts->font;
    const auto label = plate_raster(*font, texts->label, texts->pixel_size);
    const auto name = plate_raster(*font, texts->name, texts->pixel_size);
    if (!label.raster || !name.raster) {
        fail("failed to rasterize player-name plate segments");
        return false;
    }
    // A failed label does not stop the loop, so the name's texture is still requested before false
    // is returned.
    bool ok = true;
    for (const auto* segment : {&label, &name})
        if (segment->raster->bitmap.width != 0 && !text_texture(*font, *segment)) ok = false;
    return ok;
}

}  // namespace quarrion::frontend
