#pragma once
#include <string_view>

#include "ui/markup/markup_element.h"
#include "ui/markup/markup_interfaces.h"

namespace quarrion::ui {

struct ImageInfo {
    TextureHandle texture = 0;
    Vector2i size;
};

// What layout asks of its context: cached measuring and images.
class LayoutServices {
public:
    virtual ~LayoutServices() = default;
    virtual float measure(FontFaceHandle face, float size_px, std::string_view word) = 0;
    virtual FontMetrics metrics(FontFaceHandle face, float size_px) = 0;
    virtual ImageInfo image(const Element& img) = 0;
    virtual float dp_ratio() const = 0;
};

// Lays out a styled document on a viewport of `viewport` context pixels:
// block and inline flow with word wrap, inline-block rows, absolute and
// relative boxes, and the open list of a select.
void layout_document(Document& document, Vector2i viewport, LayoutServices& services);

// The shown text of an element's subtree, as a select's option shows it.
std::string collect_text(const Element& element);

}  // namespace quarrion::ui
