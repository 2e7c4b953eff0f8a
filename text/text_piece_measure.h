#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "text/text_rasterizer.h"

namespace quarrion::text {

// What TextRasterizer::rasterize would report for one piece of a text.
struct TextPieceMetrics {
    // none, or the failure rasterize would give the piece: limit_exceeded
    // (its bytes or glyphs), font_failure (a missing glyph it must refuse).
    TextErrorCode error = TextErrorCode::none;
    std::int32_t ink_width = 0;
    // False when the piece's bitmap might pass the configured size limits,
    // which only rasterize can tell.
    bool within_bitmap_limits = true;
};

// Measures pieces of one text (a paragraph, its lines being the pieces) as
// rasterize would measure each piece on its own, shaping the whole text once
// per pixel height and script instead of once a piece. A piece's glyphs are
// read from the whole text's shaping only where HarfBuzz marks the cuts safe
// to break and the piece would be shaped with the same script and direction;
// any other piece gets no answer, and the caller rasterises it. Locks the
// rasterizer while it shapes; used from one thread; the rasterizer must
// outlive it and stay where it is.
class TextPieceMeasure {
public:
    TextPieceMeasure(TextRasterizer& rasterizer, std::string text, TextCase text_case,
                     bool outside_stroke);
    ~TextPieceMeasure();
    TextPieceMeasure(const TextPieceMeasure&) = delete;
    TextPieceMeasure& operator=(const TextPieceMeasure&) = delete;

    // The piece of the text's bytes [begin, end) at the pixel height.
    std::optional<TextPieceMetrics> measure(std::size_t begin, std::size_t end,
                                            std::uint32_t pixel_height);

private:
    struct State;  // the normalised text, its scripts and shapings; text_piece_measure.cpp
    std::unique_ptr<State> state;
};

}  // namespace quarrion::text
