/*
 * Loads markup documents with their style sheets, keeps them styled, laid out and compiled into
 * geometry, and routes pointer and key input to their elements. Work flows through three dirty
 * flags: update() restyles, then lays out, and render() rebuilds the geometry if it is stale
 * before painting. Input handlers mostly move the hover, active, focus and open_select pointers
 * and set flags, so their visible effect waits for the next update() and render(). Those pointers
 * do not own their elements, so forget() must clear them before children go away. Painting and hit
 * testing work in unscrolled layout coordinates, with scroll offsets added on the way down the
 * tree.
 */
#include "ui/markup/markup_context.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <unordered_map>
#include <vector>

#include "ui/markup/markup_layout.h"
#include "ui/markup/markup_limits.h"
#include "ui/markup/markup_parser.h"

namespace quarrion::ui {

namespace {

// Reads in pieces, so an oversized file is abandoned at most one chunk past the limit instead of
// being loaded whole. On a refusal out may hold part of the file.
bool read_bounded(const std::filesystem::path& file, std::string& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return error = "the file cannot be opened", false;
    out.clear();
    char chunk[16384];
    while (in) {
        in.read(chunk, sizeof(chunk));
        // The last read usually comes up short and sets the fail bit, but gcount still reports its
        // bytes. Appending before the loop tests the stream again keeps that tail.
        out.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (out.size() > markup_limits::max_file_bytes) return error = oversize_reason(out), false;
    }
    // Reaching the end of the file also fails the stream; bad() singles out a real read error.
    if (in.bad()) return error = "the file cannot be read", false;
    return true;
}

// A sheet lies beside its document: a relative path that never climbs out.
bool sheet_path_allowed(const std::filesystem::path& href) {
    // On Windows "C:menu.css" and "\menu.css" are not absolute, yet they leave the folder when
    // joined to it, so the root name and root directory are tested separately.
    if (href.empty() || href.is_absolute() || href.has_root_name() || href.has_root_directory())
        return false;
    // The test is on the text of the path: "sub/menu.css" passes, while "sub/../menu.css" is
    // refused even though it would end up beside the document.
    return std::none_of(href.begin(), href.end(),
                        [](const std::filesystem::path& part) { return part == ".."; });
}

// The mere presence of "disabled" counts, whatever its value, so disabled="false" still takes the
// element out of the focus order.
bool is_focusable(const Element& e) {
    return !e.is_text() && (e.tag == "button" || e.tag == "select") && !e.has_attribute("disabled");
}

// Climbs from the element itself to the root, because one undisplayed ancestor hides everything
// below it. An element with no document counts as hidden.
bool shown_chain(const Element& e) {
    for (const Element* p = &e; p != nullptr; p = p->parent)
        if (!p->displayed()) return false;
    return e.document != nullptr && e.document->shown();
}

// Strict: an element is not its own descendant, and null is a descendant of nothing.
bool is_descendant(const Element* e, const Element& ancestor) {
    for (const Element* p = e != nullptr ? e->parent : nullptr; p != nullptr; p = p->parent)
        if (p == &ancestor) return true;
    return false;
}

// Marks the element and its ancestors, so a rule on a container matches while the pointer is over
// something inside it. When moving from one element to another, clear the old chain before setting
// the new one; the ancestors they share then end up set.
void set_chain_bit(Element* e, PseudoClass bit, bool on) {
    for (; e != nullptr; e = e->parent) {
        if (on)
            e->pseudo |= static_cast<std::uint8_t>(bit);
        else
            e->pseudo &= static_cast<std::uint8_t>(~static_cast<std::uint8_t>(bit));
    }
}

// Sort key among siblings. Unpositioned content gets 0, positioned content an odd number that
// cannot tie with it: z-index -1 gives -1 and paints beneath, auto and 0 both give 1, and 1 gives
// 3.
int paint_key(const Element& e) {
    if (e.is_text() || e.style.layout.position == Position::static_flow) return 0;
    return e.style.layout.z_auto ? 1 : (e.style.layout.z_index * 2) + 1;
}

// While on is false nothing is clipped and rect has no meaning; a rectangle of zero size with on
// set clips everything.
struct Clip {
    bool on = false;
    BoxRect rect;
};

// An outer x range of 0 to 100 and an inner one of 80 to 150 leave 80 to 100, a width of 20.
// Rectangles that do not meet give a width or height of 0 with the clip still on, so nothing shows
// through.
Clip intersect(const Clip& outer, const BoxRect& r) {
    if (!outer.on) return {true, r};
    const float x0 = std::max(outer.rect.x, r.x);
    const float y0 = std::max(outer.rect.y, r.y);
    const float x1 = std::min(outer.rect.x + outer.rect.width, r.x + r.width);
    const float y1 = std::min(outer.rect.y + outer.rect.height, r.y + r.height);
    return {true, {x0, y0, std::max(0.0F, x1 - x0), std::max(0.0F, y1 - y0)}};
}

// Whole pixels that hold the rectangle, within what an int can say.
ScissorRect to_scissor(const BoxRect& r) {
    // Casting a float outside the range of int is undefined, so very large layouts are clamped
    // first.
    auto whole = [](float v) { return static_cast<int>(std::clamp(v, -1e9F, 1e9F)); };
    // The last two values are the right and bottom edges, not a size. Rounding outwards keeps
    // partly covered pixels: x 10.4 with width 5 becomes 10 to 16.
    return {whole(std::floor(r.x)), whole(std::floor(r.y)), whole(std::ceil(r.x + r.width)),
            whole(std::ceil(r.y + r.height))};
}

// Red 200 with alpha 128 at opacity 0.5 gives an alpha of 64 and a red of 200 * 64 / 255, rounded
// to 50. Scaling the alpha alone would leave the colour too bright for a premultiplied blend.
MarkupColour premultiplied(MarkupColour c, float opacity) {
    const float a = static_cast<float>(c.alpha) * opacity;
    auto ch = [&](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::lround(static_cast<float>(v) * a / 255.0F));
    };
    return {ch(c.red), ch(c.green), ch(c.blue), static_cast<std::uint8_t>(std::lround(a))};
}

// The bar of a box whose content scrolls: a faint track, a brighter thumb.
namespace scroll_bar {
// Both lengths are multiplied by the context's ratio before use.
constexpr float width_dp = 4.0F;
constexpr float thumb_min_dp = 16.0F;
constexpr MarkupColour track{255, 255, 255, 24};
constexpr MarkupColour thumb{255, 255, 255, 110};
}  // namespace scroll_bar

// Appends four corners clockwise from the top left and two triangles over them. Indices start at
// the current vertex count, so several quads can share a buffer: the second one uses 4, 5, 6 and
// 4, 6, 7. Empty rectangles add nothing, which lets callers pass zero-width borders.
void add_quad(std::vector<MarkupVertex>& v, std::vector<int>& idx, BoxRect r, MarkupColour c,
              Vector2f uv0 = {0, 0}, Vector2f uv1 = {1, 1}) {
    if (r.width <= 0 || r.height <= 0) return;
    const int base = static_cast<int>(v.size());
    v.push_back({{r.x, r.y}, c, uv0});
    v.push_back({{r.x + r.width, r.y}, c, {uv1.x, uv0.y}});
    v.push_back({{r.x + r.width, r.y + r.height}, c, uv1});
    v.push_back({{r.x, r.y + r.height}, c, {uv0.x, uv1.y}});
    for (const int k : {0, 1, 2, 0, 2, 3})
        idx.push_back(base + k);
}

// Face, size and text: one cache key for widths and rasterised runs.
std::string text_key(FontFaceHandle face, float size, std::string_view text) {
    // The text comes last, so a colon inside it cannot shift the fields before it.
    std::string key = std::to_string(face);
    key += ':';
    key += format_number(size);
    key += ':';
    key += text;
    return key;
}

}  // namespace

// Holds the state behind Context and serves the layout code as its LayoutServices, answering
// questions about word widths, font metrics and image sizes from the caches below.
struct Context::Impl final : LayoutServices {
    Impl(Context& self, std::string name, Vector2i dimensions, RenderInterface& render,
         SystemInterface& system, FontEngine& fonts)
        : self(self),
          name(std::move(name)),
          size(dimensions),
          render(render),
          system(system),
          fonts(fonts) {}

    Context& self;
    std::string name;
    Vector2i size;
    // Pixels per dp; the setter admits only finite values above zero.
    float ratio = 1;
    RenderInterface& render;
    SystemInterface& system;
    FontEngine& fonts;
    // In load order, which is also paint order: the last one lies on top and is asked first when
    // hit testing.
    std::vector<std::unique_ptr<Document>> documents;
    // The latest failure, either a refused load or a document whose styling became too slow. A
    // successful load empties it.
    std::string error;

    // Each stage can make the next one stale: a restyle that changes layout values sets
    // layout_dirty, and every layout sets geometry_dirty. All three start true so that the first
    // frame does everything.
    bool style_dirty = true;
    bool layout_dirty = true;
    bool geometry_dirty = true;

    // Borrowed pointers into the document trees, null when there is none. Change them through
    // set_hover, set_active, set_focus, open and close_select, which keep the pseudo-class bits
    // and the select's own state in step.
    Element* hover = nullptr;
    Element* active = nullptr;
    Element* focus = nullptr;
    Element* open_select = nullptr;
    // The last pointer position in context pixels, reused by button, wheel and layout handling.
    // Negative until the first move, which keeps update() from looking for a hover target.
    Vector2i mouse{-1, -1};

    std::unordered_map<std::string, float> widths;
    // The run's texture and the generation that last drew it; rebuild() drops entries it did not
    // draw.
    struct CachedText {
        TextTexture texture;
        std::uint64_t used = 0;
    };
    std::unordered_map<std::string, CachedText> texts;
    struct CachedImage {
        ImageInfo info;
        std::uint64_t used = 0;
    };
    std::unordered_map<std::string, CachedImage> images;
    // Counts rebuilds. Cache entries are stamped with it so that a rebuild can tell what is still
    // in use.
    std::uint64_t generation = 0;
    // Working storage lent to the cascade through CascadeInputs, kept here so that it can be
    // reused between elements.
    std::vector<const StyleRule*> scratch;

    // ---- LayoutServices.
    float measure(FontFaceHandle face, float size_px, std::string_view word) override {
        std::string key = text_key(face, size_px, word);
        if (const auto it = widths.find(key); it != widths.end()) return it->second;
        // A full cache is emptied whole instead of tracking age; the words still in use are
        // measured again on demand.
        if (widths.size() >= markup_limits::max_measured_words) widths.clear();
        const float w = fonts.measure(face, size_px, word);
        widths.emplace(std::move(key), w);
        return w;
    }
    FontMetrics metrics(FontFaceHandle face, float size_px) override {
        return fonts.metrics(face, size_px);
    }
    ImageInfo image(const Element& img) override {
        const std::string source = image_source(img);
        if (source.empty()) return {};
        auto it = images.find(source);
        if (it == images.end()) {
            CachedImage entry;
            entry.info.texture = render.load_texture(entry.info.size, source);
            // A failed load is cached too, with a size of zero, so the loader and the warning do
            // not run again at each layout while the entry lasts.
            if (entry.info.texture == 0) {
                entry.info.size = {};
                log(LogType::warning, "Could not load texture: " + source);
            }
            it = images.emplace(source, entry).first;
        }
        // Layout runs before the rebuild that raises the generation, so the stamp looks one ahead.
        // At generation 4 an image is stamped 5; the next rebuild becomes generation 5 and keeps
        // it.
        it->second.used = generation + 1;
        return it->second.info;
    }
    float dp_ratio() const override { return ratio; }

    // The image's "src", relative ones joined to the document's folder.
    std::string image_source(const Element& img) const {
        std::string src = img.get_attribute("src");
        // Paths starting with "/" stand as written, as does a source on an element outside any
        // document.
        if (src.empty() || src.front() == '/' || img.document == nullptr) return src;
        return img.document->relative_prefix() + src;
    }

    void log(LogType type, std::string_view message) { system.log_message(type, message); }

    // ---- Loading.

    Document* load(const std::filesystem::path& path) {
        const std::string file = path.string();
        // Each failure leaves through here, which records the reason, logs it and yields the null
        // result.
        auto refuse = [&](std::string message) -> Document* {
            error = std::move(message);
            log(LogType::error, error);
            return nullptr;
        };
        std::string text;
        std::string reason;
        if (!read_bounded(path, text, reason))
            return refuse("cannot load markup document " + file + ": " + reason + ".");
        ParsedMarkup parsed = parse_markup_document(text, file);
        if (!parsed.error.empty()) return refuse(parsed.error);
        auto doc = std::make_unique<Document>(self, file);
        for (const MarkupSheetSource& source : parsed.sheets) {
            auto sheet = std::make_unique<StyleSheet>();
            if (source.is_inline) {
                if (!sheet->parse(source.text, file, source.line, reason)) return refuse(reason);
            } else {
                const std::filesystem::path href(source.href);
                if (!sheet_path_allowed(href))
                    return refuse("cannot load markup document " + file + ": line " +
                                  std::to_string(source.line) + ": style sheet " + source.href +
                                  " does not lie beside the document.");
                const std::filesystem::path sheet_file = path.parent_path() / href;
                std::string sheet_text;
                if (!read_bounded(sheet_file, sheet_text, reason))
                    return refuse("cannot load style sheet " + sheet_file.string() +
                                  " (linked at line " + std::to_string(source.line) + " of " +
                                  file + "): " + reason + ".");
                if (!sheet->parse(sheet_text, sheet_file.string(), 1, reason))
                    return refuse(reason);
            }
            // The view is a plain pointer to a sheet owned by the vector beside it. It stays valid
            // as that vector grows, because the sheets live on the heap behind unique pointers.
            doc->sheet_views.push_back(sheet.get());
            doc->sheets.push_back(std::move(sheet));
        }
        // The document itself stands in for the body element, so it takes the body's attributes
        // and becomes the root that the cascade and the layout start from.
        for (const MarkupAttribute& a : parsed.body_attributes)
            doc->set_attribute(a.name, a.value);
        doc->document_title = parsed.title;
        doc->element_count = parsed.element_count;
        for (auto& node : parsed.nodes)
            doc->append_child(std::move(node));
        // One cascade now, so that sheets too slow to match refuse the
        // document here as a sheet that does not parse does.
        if (!cascade_fits(*doc))
            return refuse("cannot load markup document " + file + ": " + std::string(slow_cascade));
        documents.push_back(std::move(doc));
        error.clear();
        style_dirty = true;
        return documents.back().get();
    }

    // ---- Styles, layout, geometry.

    static constexpr std::string_view slow_cascade =
        "its style sheets take too long to match against its elements.";

    // Spending exactly the maximum is still allowed; inputs without a work counter have no limit.
    static bool over_budget(const CascadeInputs& in) {
        return in.work != nullptr && *in.work > in.max_work;
    }

    // Starts a fresh work count, so the budget applies to one document and not to the whole
    // context. The change flags are dropped because only the cost matters here.
    bool cascade_fits(Document& d) {
        std::uint64_t work = 0;
        const CascadeInputs in{&d.sheet_views, ratio, &fonts,
                               &scratch,       &work, markup_limits::max_cascade_work};
        bool moved = false;
        bool repainted = false;
        restyle(d, nullptr, in, moved, repainted);
        return !over_budget(in);
    }

    // Sets moved or repainted if any element changed and never resets them, so one pair of flags
    // can gather the result of several documents.
    void restyle(Element& e, const ComputedStyle* parent, const CascadeInputs& in, bool& moved,
                 bool& repainted) {
        // Tested on entry to each element, so the walk unwinds quickly once the budget is spent.
        // The elements not reached keep their old styles.
        if (over_budget(in)) return;
        ComputedStyle next;
        compute_style(e, parent, in, next);
        if (!(next.layout == e.style.layout)) moved = true;
        if (!(next.paint == e.style.paint)) repainted = true;
        // Must come before the children, which inherit from e.style and would otherwise see the
        // old values.
        e.style = std::move(next);
        for (auto& c : e.children)
            restyle(*c, &e.style, in, moved, repainted);
    }

    // Styles come first because layout reads them. Call this before render(), which does neither
    // step itself.
    void update() {
        for (auto& d : documents)
            d->retired.clear();
        if (style_dirty) {
            // Cleared before the work, so a change made during the pass marks the styles stale
            // again and is not lost. The layout flag below is handled the same way.
            style_dirty = false;
            bool moved = false;
            bool repainted = false;
            for (auto& d : documents) {
                if (!d->shown()) continue;
                std::uint64_t work = 0;
                const CascadeInputs in{&d->sheet_views, ratio, &fonts,
                                       &scratch,        &work, markup_limits::max_cascade_work};
                restyle(*d, nullptr, in, moved, repainted);
                if (over_budget(in)) {
                    // Content added since the load made the cascade too slow:
                    // the document is hidden for good and its owner told.
                    d->hide();
                    d->cascade_refused = true;
                    error = "cannot style markup document " + d->source_path() + ": " +
                            std::string(slow_cascade);
                    log(LogType::error, error);
                }
            }
            // A change of paint values alone, such as a colour, skips the layout and only rebuilds
            // the geometry.
            layout_dirty = layout_dirty || moved;
            geometry_dirty = geometry_dirty || repainted;
        }
        if (layout_dirty) {
            layout_dirty = false;
            for (auto& d : documents)
                if (d->shown()) layout_document(*d, size, *this);
            geometry_dirty = true;
            // Boxes moved under a pointer that stayed: hover follows them,
            // styled in the same update.
            if (mouse.x >= 0 && mouse.y >= 0) {
                Element* const before = hover;
                set_hover(hit_at(mouse));
                // The nested pass styles the new hover chain at once. It does not nest again: if
                // its own layout moves another element under the pointer, hover still changes, but
                // that styling waits for the next update().
                if (hover != before && !refreshing) {
                    refreshing = true;
                    update();
                    refreshing = false;
                }
            }
        }
    }

    // True during the nested update() that follows a hover change, which limits the recursion to
    // one level.
    bool refreshing = false;

    // The handles are known only to the pieces, so each must be released before the list is
    // cleared.
    void release_pieces(Element& e) {
        for (const RenderPiece& p : e.pieces)
            if (p.geometry != 0) render.release_geometry(p.geometry);
        e.pieces.clear();
        for (auto& c : e.children)
            release_pieces(*c);
    }

    // Turns the gathered quads into one piece and empties both buffers, so the caller can fill
    // them again for the next texture. With no quads, or a zero handle from the renderer, no piece
    // is added.
    void compile(Element& e, std::vector<MarkupVertex>& v, std::vector<int>& idx,
                 TextureHandle texture, RenderPiece::Layer layer = RenderPiece::Layer::box) {
        if (v.empty()) return;
        const GeometryHandle g = render.compile_geometry(v, idx);
        if (g != 0) e.pieces.push_back({g, texture, layer});
        v.clear();
        idx.clear();
    }

    // A box whose content scrolls shows where it stands: a thin track at its
    // right edge and a thumb the size of the visible share, compiled at the
    // top and moved by the scroll when painted.
    void scroll_bar_pieces(Element& e, float opacity) {
        e.scroll_thumb_travel = 0;
        if (e.style.layout.overflow != Overflow::scroll_auto || e.max_scroll() <= 0) return;
        const BoxRect& box = e.box.padding;
        if (box.height <= 0 || e.box.scroll_height <= 0) return;
        const float width = std::min(scroll_bar::width_dp * ratio, box.width);
        // A 200 pixel box with 800 pixels of content gets a thumb of 200 * 200 / 800 = 50 and a
        // travel of 150. The minimum is itself capped at the box height, since std::clamp needs
        // its lower bound not to exceed the upper one.
        const float thumb =
            std::clamp(box.height * box.height / e.box.scroll_height,
                       std::min(scroll_bar::thumb_min_dp * ratio, box.height), box.height);
        e.scroll_thumb_travel = box.height - thumb;
        std::vector<MarkupVertex> v;
        std::vector<int> idx;
        const float x = box.x + box.width - width;
        add_quad(v, idx, {x, box.y, width, box.height}, premultiplied(scroll_bar::track, opacity));
        compile(e, v, idx, 0, RenderPiece::Layer::scroll_track);
        add_quad(v, idx, {x, box.y, width, thumb}, premultiplied(scroll_bar::thumb, opacity));
        compile(e, v, idx, 0, RenderPiece::Layer::scroll_thumb);
    }

    void text_pieces(Element& e, float opacity) {
        std::vector<MarkupVertex> v;
        std::vector<int> idx;
        const LayoutStyle& l = e.style.layout;
        const MarkupColour colour = premultiplied(e.style.paint.colour, opacity);
        // Each run has a texture of its own and therefore becomes a piece of its own. Equal text
        // in the same face and size shares one cached texture, whatever its colour, because the
        // colour is in the vertices.
        for (const TextRun& run : e.runs) {
            if (run.text.empty()) continue;
            std::string key = text_key(l.face, l.font_size, run.text);
            auto it = texts.find(key);
            if (it == texts.end()) {
                CachedText entry;
                entry.texture = fonts.rasterise(l.face, l.font_size, run.text, render);
                it = texts.emplace(std::move(key), entry).first;
            }
            // Stamped even when the texture is 0, so text that gave no texture is not rasterised
            // again while it remains in use.
            it->second.used = generation;
            const TextTexture& t = it->second.texture;
            if (t.texture == 0) continue;
            // Lines up the baselines, not the tops: a run at y 100 with baseline 20 and a texture
            // baseline of 14 puts the quad at y 106.
            const BoxRect quad{run.x, run.y + run.baseline - t.baseline,
                               static_cast<float>(t.dimensions.x),
                               static_cast<float>(t.dimensions.y)};
            add_quad(v, idx, quad, colour);
            compile(e, v, idx, t.texture);
        }
    }

    // Compiles one element and its subtree. Pieces are appended in the order they must be painted:
    // background and border, then image or text.
    void build(Element& e, float opacity) {
        // Options of the open select are built even when their style does not display them.
        if (!e.displayed() && !(e.tag == "option" && e.parent == open_select)) return;
        // Opacity multiplies down the tree, so 0.5 inside 0.5 is compiled as 0.25. At zero the
        // whole subtree is skipped.
        opacity *= e.style.paint.opacity;
        if (opacity <= 0) return;
        if (e.is_text()) {
            text_pieces(e, opacity);
            return;
        }
        std::vector<MarkupVertex> v;
        std::vector<int> idx;
        const PaintStyle& p = e.style.paint;
        const bool inline_box = e.style.layout.display == Display::inline_flow;
        if (p.background.alpha > 0) {
            const MarkupColour c = premultiplied(p.background, opacity);
            // An inline element may break over several lines, so its background follows the
            // fragments and not one box around them.
            if (inline_box) {
                for (const BoxRect& f : e.fragments)
                    add_quad(v, idx, f, c);
            } else {
                add_quad(v, idx, e.box.padding, c);
            }
        }
        const float* b = e.style.layout.border;
        if (p.border_colour.alpha > 0 && !inline_box) {
            const MarkupColour c = premultiplied(p.border_colour, opacity);
            const BoxRect& o = e.box.border;
            // The border widths run top, right, bottom, left. The horizontal strips take the full
            // width and the vertical ones fit between them, so corners are not painted twice,
            // which would show with a translucent colour. A 100 by 40 box with 2 pixel borders
            // gets side strips 36 high.
            add_quad(v, idx, {o.x, o.y, o.width, b[0]}, c);
            add_quad(v, idx, {o.x, o.y + o.height - b[2], o.width, b[2]}, c);
            add_quad(v, idx, {o.x, o.y + b[0], b[3], o.height - b[0] - b[2]}, c);
            add_quad(v, idx, {o.x + o.width - b[1], o.y + b[0], b[1], o.height - b[0] - b[2]}, c);
        }
        compile(e, v, idx, 0);
        scroll_bar_pieces(e, opacity);
        if (e.tag == "img") {
            const std::string source = image_source(e);
            const auto it = images.find(source);
            if (it != images.end() && it->second.info.texture != 0) {
                it->second.used = generation;
                // White vertices leave the image's own colours as they are, so only the opacity
                // has an effect.
                add_quad(v, idx, e.box.content, premultiplied({255, 255, 255, 255}, opacity));
                compile(e, v, idx, it->second.info.texture);
            }
        }
        if (e.tag == "select") text_pieces(e, opacity);
        for (auto& c : e.children) {
            if (c->tag == "option" && e.tag == "select" && !e.select_open) continue;
            build(*c, opacity);
        }
    }

    // Old geometry is released for hidden documents as well, but only shown ones are built again.
    // The caches are swept last, once building has stamped what is in use.
    void rebuild() {
        geometry_dirty = false;
        ++generation;
        for (auto& d : documents)
            release_pieces(*d);
        for (auto& d : documents)
            if (d->shown()) build(*d, 1.0F);
        std::erase_if(texts, [&](const auto& entry) {
            if (entry.second.used == generation) return false;
            if (entry.second.texture.texture != 0)
                render.release_texture(entry.second.texture.texture);
            return true;
        });
        std::erase_if(images, [&](const auto& entry) {
            // The comparison with >= allows for stamps set ahead of time by layout; an image
            // neither laid out nor drawn since the last rebuild loses its texture.
            if (entry.second.used >= generation) return false;
            if (entry.second.info.texture != 0) render.release_texture(entry.second.info.texture);
            return true;
        });
    }

    // ---- Painting and hit testing share one order.

    static void ordered_children(const Element& e, std::vector<Element*>& out) {
        out.clear();
        for (const auto& c : e.children)
            if (!(e.tag == "select" && c->tag == "option")) out.push_back(c.get());
        std::stable_sort(out.begin(), out.end(), [](const Element* a, const Element* b) {
            return paint_key(*a) < paint_key(*b);
        });
    }

    // Whether ordered_children would give the children as they stand: no
    // options to leave out and the paint order already sorted, as it is
    // whenever nothing among them is positioned.
    static bool in_tree_order(const Element& e) {
        return e.tag != "select" && std::is_sorted(e.children.begin(), e.children.end(),
                                                   [](const auto& a, const auto& b) {
                                                       return paint_key(*a) < paint_key(*b);
                                                   });
    }

    static bool clips(const Element& e) {
        return !e.is_text() && e.style.layout.overflow != Overflow::visible;
    }

    // scroll_y is the sum of the scrolls of the boxes around e. Pieces are compiled unscrolled and
    // shifted here, so scrolling needs no new geometry.
    void paint(Element& e, float scroll_y, const Clip& clip) {
        if (!e.displayed() || e.style.paint.opacity <= 0) return;
        // The scroll bar layers are held back until the children are painted, so that the bar lies
        // over them.
        for (const RenderPiece& p : e.pieces)
            if (p.layer == RenderPiece::Layer::box)
                render.render_geometry(p.geometry, {0, -scroll_y}, p.texture);
        if (e.children.empty()) return;
        Clip inner = clip;
        if (clips(e)) {
            BoxRect r = e.box.padding;
            r.y -= scroll_y;
            inner = intersect(clip, r);
            // The scissor is switched on only by the outermost clipping box; nested ones just
            // narrow the region.
            if (!clip.on) render.enable_scissor_region(true);
            render.set_scissor_region(to_scissor(inner.rect));
        }
        // An element's own scroll moves its children but not itself: inside boxes scrolled by 30,
        // a box scrolled by 20 shifts its children by 50.
        const float child_scroll =
            scroll_y + (e.style.layout.overflow == Overflow::scroll_auto ? e.scroll : 0);
        if (in_tree_order(e)) {
            for (auto& c : e.children)
                paint(*c, child_scroll, inner);
        } else {
            std::vector<Element*> order;
            ordered_children(e, order);
            for (Element* c : order)
                paint(*c, child_scroll, inner);
        }
        // Uses scroll_y and not child_scroll, so the bar stays with the box while the content
        // moves.
        paint_scroll_bar(e, scroll_y);
        // Restores the caller's clip; otherwise the next sibling would be cut to this box.
        if (clips(e)) {
            if (clip.on)
                render.set_scissor_region(to_scissor(clip.rect));
            else
                render.enable_scissor_region(false);
        }
    }

    void paint_scroll_bar(const Element& e, float scroll_y) {
        const float max_scroll = e.max_scroll();
        // With a travel of 150 and a scroll of 300 out of 600, the thumb sits 75 below the top of
        // the track.
        const float thumb_y =
            max_scroll > 0 ? e.scroll_thumb_travel * std::clamp(e.scroll / max_scroll, 0.0F, 1.0F)
                           : 0.0F;
        for (const RenderPiece& p : e.pieces) {
            if (p.layer == RenderPiece::Layer::scroll_track)
                render.render_geometry(p.geometry, {0, -scroll_y}, p.texture);
            else if (p.layer == RenderPiece::Layer::scroll_thumb)
                render.render_geometry(p.geometry, {0, thumb_y - scroll_y}, p.texture);
        }
    }

    // Leaves out the element's own scroll, which gives the same offset that paint() would have
    // passed down to it.
    static float scroll_above(const Element& e) {
        float total = 0;
        for (const Element* p = e.parent; p != nullptr; p = p->parent)
            if (p->style.layout.overflow == Overflow::scroll_auto) total += p->scroll;
        return total;
    }

    // Runs after the documents and without a clip, so the list may reach past a scrolling box that
    // holds the select.
    void paint_open_select() {
        if (open_select == nullptr) return;
        const float scroll_y = scroll_above(*open_select);
        for (auto& o : open_select->children) {
            for (const RenderPiece& p : o->pieces)
                render.render_geometry(p.geometry, {0, -scroll_y}, p.texture);
            for (auto& c : o->children)
                paint(*c, scroll_y, {});
        }
    }

    static bool covers(const Element& e, float x, float y) {
        if (e.style.layout.display == Display::inline_flow) {
            return std::any_of(e.fragments.begin(), e.fragments.end(),
                               [&](const BoxRect& f) { return f.contains(x, y); });
        }
        return e.box.border.contains(x, y);
    }

    // Walks the paint order backwards and asks children before their parent, so the topmost
    // element wins. Text is never returned; a point on it belongs to the element around it.
    // Opacity plays no part, so an invisible element that is displayed can still be hit.
    Element* hit(Element& e, float x, float y, float scroll_y, const Clip& clip) {
        if (e.is_text() || !e.displayed()) return nullptr;
        Clip inner = clip;
        if (clips(e)) {
            BoxRect r = e.box.padding;
            r.y -= scroll_y;
            inner = intersect(clip, r);
        }
        const float child_scroll =
            scroll_y + (e.style.layout.overflow == Overflow::scroll_auto ? e.scroll : 0);
        std::vector<Element*> order;
        ordered_children(e, order);
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            // Outside the clip the children cannot be seen and so cannot be hit. The element
            // itself is still tried below, since its border lies outside the padding box that
            // clips.
            if (inner.on && !inner.rect.contains(x, y) && clips(e)) break;
            if (Element* found = hit(**it, x, y, child_scroll, inner)) return found;
        }
        if (clip.on && !clip.rect.contains(x, y)) return nullptr;
        // The point is on screen and the boxes are unscrolled: at y 50 with a scroll of 30, the
        // box is tested at 80.
        return covers(e, x, y + scroll_y) ? &e : nullptr;
    }

    Element* hit_at(Vector2i p) {
        const auto x = static_cast<float>(p.x);
        const auto y = static_cast<float>(p.y);
        // The open list lies above everything, so its options are tried first and without
        // clipping. A point outside them falls through to the documents.
        if (open_select != nullptr) {
            const float scroll_y = scroll_above(*open_select);
            for (auto& o : open_select->children)
                if (o->box.border.contains(x, y + scroll_y)) return o.get();
        }
        for (auto it = documents.rbegin(); it != documents.rend(); ++it) {
            if (!(*it)->shown()) continue;
            if (Element* found = hit(**it, x, y, 0, {})) return found;
        }
        return nullptr;
    }

    // ---- Pointer and focus state.

    void set_hover(Element* next) {
        // Pointer moves within one element end here and cause no restyle.
        if (next == hover) return;
        set_chain_bit(hover, PseudoClass::hover, false);
        hover = next;
        set_chain_bit(hover, PseudoClass::hover, true);
        // The keyboard highlight follows the pointer, so Return picks the option last pointed at
        // and the arrow keys go on from there.
        if (open_select != nullptr && hover != nullptr && hover->parent == open_select) {
            const auto& options = open_select->children;
            for (std::size_t k = 0; k < options.size(); ++k)
                if (options[k].get() == hover) open_select->select_highlight = static_cast<int>(k);
        }
        style_dirty = true;
    }

    void set_active(Element* next) {
        if (next == active) return;
        set_chain_bit(active, PseudoClass::active, false);
        active = next;
        set_chain_bit(active, PseudoClass::active, true);
        style_dirty = true;
    }

    // Unlike hover and active, focus marks the element alone and not its ancestors.
    void set_focus(Element* next) {
        if (next == focus) return;
        if (focus != nullptr)
            focus->pseudo &=
                static_cast<std::uint8_t>(~static_cast<std::uint8_t>(PseudoClass::focus));
        focus = next;
        if (focus != nullptr) focus->pseudo |= static_cast<std::uint8_t>(PseudoClass::focus);
        style_dirty = true;
    }

    void open(Element* select) {
        // At most one select is open, so any other is closed before this one takes its place.
        close_select();
        open_select = select;
        select->select_open = true;
        select->select_highlight = -1;
        const auto& options = select->children;
        // The highlight starts at the selected option, the last one if several are marked, and
        // stays at -1 if none is.
        for (std::size_t k = 0; k < options.size(); ++k)
            if (options[k]->has_attribute("selected"))
                select->select_highlight = static_cast<int>(k);
        layout_dirty = style_dirty = true;
    }

    void close_select() {
        if (open_select == nullptr) return;
        // The options are about to disappear, so none of them may stay hovered.
        if (hover != nullptr && hover->parent == open_select) set_hover(nullptr);
        open_select->select_open = false;
        open_select = nullptr;
        layout_dirty = style_dirty = true;
    }

    // Chooses an option of the open select; a new choice sends "change".
    void pick(Element* option) {
        // Kept in a local because close_select() sets open_select to null. A null option therefore
        // only closes the list.
        Element* select = open_select;
        close_select();
        if (select == nullptr || option == nullptr) return;
        // Read before the attributes change. The event depends on the value, so moving between two
        // options of equal value changes the selection without sending "change".
        const std::string before = select->value();
        for (auto& o : select->children) {
            if (o.get() == option) {
                if (!o->has_attribute("selected")) o->set_attribute("selected", "");
            } else {
                o->remove_attribute("selected");
            }
        }
        layout_dirty = true;
        const std::string after = select->value();
        if (after == before) return;
        Event event("change", select);
        event.new_value = after;
        dispatch_event(event);
    }

    // Tab order is document order, then tree order within each document. Undisplayed subtrees are
    // skipped, and a select counts as one stop whose options are not entered.
    std::vector<Element*> focusables() {
        std::vector<Element*> out;
        auto walk = [&](auto&& self_walk, Element& e) -> void {
            if (!e.displayed()) return;
            if (is_focusable(e)) out.push_back(&e);
            if (e.tag == "select") return;
            for (auto& c : e.children)
                self_walk(self_walk, *c);
        };
        for (auto& d : documents)
            if (d->shown()) walk(walk, *d);
        return out;
    }

    void move_focus(bool backwards) {
        close_select();
        const std::vector<Element*> list = focusables();
        if (list.empty()) return;
        const auto at = std::find(list.begin(), list.end(), focus);
        std::size_t next = 0;
        // With no focus, or one that can no longer be reached, Tab starts at the first element and
        // Shift+Tab at the last.
        if (at == list.end()) {
            next = backwards ? list.size() - 1 : 0;
        } else {
            const auto k = static_cast<std::size_t>(at - list.begin());
            // The size is added before subtracting because the index is unsigned: from 0 in a list
            // of three, backwards gives (0 + 3 - 1) % 3 = 2.
            next = backwards ? (k + list.size() - 1) % list.size() : (k + 1) % list.size();
        }
        set_focus(list[next]);
    }

    void click(Element* target) {
        if (target == nullptr) return;
        Event event("click", target);
        dispatch_event(event);
    }

    // Must run while the children are still linked to their parent, since the test climbs parent
    // pointers. The parent itself keeps its hover or focus; if it is the open select, it closes
    // because its options are going.
    void forget(const Element& parent) {
        if (is_descendant(hover, parent)) set_hover(nullptr);
        if (is_descendant(active, parent)) set_active(nullptr);
        if (is_descendant(focus, parent)) set_focus(nullptr);
        if (open_select == &parent || is_descendant(open_select, parent)) close_select();
    }
};

Context::Context(std::string name, Vector2i dimensions, RenderInterface& render,
                 SystemInterface& system, FontEngine& fonts)
    : impl(std::make_unique<Impl>(*this, std::move(name), dimensions, render, system, fonts)) {}

Context::~Context() {
    // Cleared first, so that no pointer refers to an element while the documents are being
    // destroyed.
    impl->hover = impl->active = impl->focus = impl->open_select = nullptr;
    impl->documents.clear();  // releases every element's geometry
    for (auto& [key, entry] : impl->texts)
        if (entry.texture.texture != 0) impl->render.release_texture(entry.texture.texture);
    for (auto& [key, entry] : impl->images)
        if (entry.info.texture != 0) impl->render.release_texture(entry.info.texture);
}

const std::string& Context::name() const {
    return impl->name;
}
Document* Context::load_document(const std::filesystem::path& path) {
    return impl->load(path);
}
const std::string& Context::last_error() const {
    return impl->error;
}

void Context::update() {
    impl->update();
}

void Context::render() {
    // Only the geometry is brought up to date here; stale styles or layout are painted as they
    // last stood.
    if (impl->geometry_dirty) impl->rebuild();
    impl->render.set_transform(nullptr);
    for (auto& d : impl->documents)
        if (d->shown()) impl->paint(*d, 0, {});
    impl->paint_open_select();
}

void Context::set_dimensions(Vector2i dimensions) {
    if (dimensions.x == impl->size.x && dimensions.y == impl->size.y) return;
    impl->size = dimensions;
    impl->layout_dirty = true;
}

Vector2i Context::dimensions() const {
    return impl->size;
}

// NaN, infinity, zero and negative ratios are ignored. Layout is marked as well as style because
// it reads the ratio through dp_ratio(), even if no computed style changes.
void Context::set_density_independent_pixel_ratio(float ratio) {
    if (!std::isfinite(ratio) || ratio <= 0 || ratio == impl->ratio) return;
    impl->ratio = ratio;
    impl->style_dirty = impl->layout_dirty = true;
}

// Returns whether the key was used, so the caller can handle the rest. While a select is open,
// Return and the arrow keys belong to it.
bool Context::process_key_down(MarkupKey key, int modifiers) {
    Impl& m = *impl;
    switch (key) {
        case MarkupKey::tab:
            m.move_focus((modifiers & key_modifier_shift) != 0);
            return true;
        case MarkupKey::return_key:
            if (m.open_select != nullptr) {
                const int k = m.open_select->select_highlight;
                const auto& options = m.open_select->children;
                // The highlight may be -1, or past the end if options were removed; either way the
                // list closes with nothing chosen.
                m.pick(k >= 0 && static_cast<std::size_t>(k) < options.size()
                           ? options[static_cast<std::size_t>(k)].get()
                           : nullptr);
                return true;
            }
            // The focused element may have been hidden since it got the focus, and must not be
            // activated unseen.
            if (m.focus == nullptr || !shown_chain(*m.focus)) return false;
            // As with the mouse, a select opens and also receives the click event.
            if (m.focus->tag == "select") m.open(m.focus);
            m.click(m.focus);
            // Waits until the handlers have returned, because the event still points at its target
            // while they run.
            for (auto& d : m.documents)
                d->retired.clear();
            return true;
        case MarkupKey::up:
        case MarkupKey::down: {
            if (m.open_select == nullptr) return false;
            const int count = static_cast<int>(m.open_select->children.size());
            if (count == 0) return true;
            int& k = m.open_select->select_highlight;
            // No wrap-around: with three options, Down at index 2 stays at 2. From -1 either key
            // goes to 0.
            k = key == MarkupKey::down ? std::min(k + 1, count - 1) : std::max(k - 1, 0);
            m.set_hover(m.open_select->children[static_cast<std::size_t>(k)].get());
            return true;
        }
        default:
            return false;
    }
}

bool Context::process_key_up(MarkupKey, int) {
    return false;
}

bool Context::process_mouse_move(int x, int y, int) {
    impl->mouse = {x, y};
    impl->set_hover(impl->hit_at(impl->mouse));
    return impl->hover != nullptr;
}

bool Context::process_mouse_button_down(int button, int) {
    Impl& m = *impl;
    if (button != 0) return false;
    // Looked up again because scrolling, layout or an opened list may have put something else
    // under a pointer that has not moved.
    m.set_hover(m.hit_at(m.mouse));
    Element* target = m.hover;
    // A press elsewhere closes the list. A press on the select itself does not, since the release
    // toggles it; closing here would make the release open it again.
    if (m.open_select != nullptr && target != m.open_select &&
        !is_descendant(target, *m.open_select))
        m.close_select();
    m.set_active(target);
    // The nearest focusable ancestor takes the focus, so pressing on content inside a button
    // focuses the button. If there is none, the old focus stays.
    for (Element* e = target; e != nullptr; e = e->parent)
        if (is_focusable(*e)) {
            m.set_focus(e);
            break;
        }
    return target != nullptr;
}

bool Context::process_mouse_button_up(int button, int) {
    Impl& m = *impl;
    if (button != 0) return false;
    Element* pressed = m.active;
    m.set_active(nullptr);
    Element* target = m.hit_at(m.mouse);
    // A click needs press and release on the same element. If the pressed element was removed in
    // between, forget() has cleared active and nothing is sent.
    if (pressed == nullptr || target != pressed) return false;
    // Choosing an option sends at most "change", not "click".
    if (m.open_select != nullptr && target->parent == m.open_select) {
        m.pick(target);
    } else {
        for (Element* e = target; e != nullptr; e = e->parent)
            if (e->tag == "select") {
                if (e->select_open)
                    m.close_select();
                else
                    m.open(e);
                break;
            }
        // Sent to the innermost element under the pointer, even if a select around it was just
        // toggled.
        m.click(target);
    }
    for (auto& d : m.documents)
        d->retired.clear();
    return true;
}

bool Context::process_mouse_wheel(float delta, int) {
    Impl& m = *impl;
    Element* target = m.hit_at(m.mouse);
    for (Element* e = target; e != nullptr; e = e->parent) {
        // Boxes with nothing to scroll are passed over, so the wheel reaches the nearest one that
        // can move. That box takes the event even at its end; the boxes around it do not scroll
        // on.
        if (e->style.layout.overflow != Overflow::scroll_auto || e->max_scroll() <= 0) continue;
        const float before = e->scroll;
        e->set_scroll_top(e->scroll + (delta * markup_limits::wheel_step_dp * m.ratio));
        // The content moved under a still pointer, so hover is found again at once. No flag is set
        // for the scroll itself, since painting applies the offset.
        if (e->scroll != before) m.set_hover(m.hit_at(m.mouse));
        return true;
    }
    return false;
}

Element* Context::hover_element() const {
    return impl->hover;
}
Element* Context::focus_element() const {
    return impl->focus;
}

void Context::log(LogType type, std::string_view message) {
    impl->log(type, message);
}
// Only raises the flag, so many changes in a row cost one restyle at the next update().
void Context::invalidate_style() {
    impl->style_dirty = true;
}
void Context::invalidate_layout() {
    impl->layout_dirty = true;
}
void Context::forget_children(const Element& parent) {
    impl->forget(parent);
}
RenderInterface& Context::render_interface() {
    return impl->render;
}

}  // namespace quarrion::ui
