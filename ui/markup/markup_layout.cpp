/*
 * Turns a styled element tree into boxes, text runs and line fragments, written back into the
 * elements in absolute coordinates. One recursive pass does it: box() settles a width, lays out
 * the content with flow(), then takes the height from the result. flow() stacks block children and
 * gives stretches of inline ones to inline_run(), which cuts them into tokens, breaks lines and
 * hands these to place_line(). Absolute elements wait in the list `pending` points to until their
 * containing block has a size. Boxes laid out before their place is known start at the origin and
 * are moved by shift_subtree().
 */
#include "ui/markup/markup_layout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "ui/markup/markup_text.h"

namespace quarrion::ui {

namespace {

// Slack for rounding. A shrink-to-fit box is as wide as the sum of its tokens, and adding the same
// widths in another order may come out a hair larger, which would push the last word to a new
// line.
constexpr float fit_tolerance = 0.01F;

bool is_block_level(const Element& e) {
    return !e.is_text() && e.style.layout.display == Display::block;
}

// Block counts as atomic too: flow() takes out direct block children, but one nested in an inline
// element arrives through tokenize() and then sits on the line like an inline-block.
bool is_atomic(const Element& e) {
    return !e.is_text() && (e.style.layout.display == Display::inline_block ||
                            e.style.layout.display == Display::block);
}

bool is_absolute(const Element& e) {
    return !e.is_text() && e.style.layout.position == Position::absolute;
}

// A positioned element, relative or absolute, is the containing block of the absolute elements
// below it.
bool is_positioned(const Element& e) {
    return e.style.layout.position != Position::static_flow;
}

void shift(BoxRect& r, float dx, float dy) {
    r.x += dx;
    r.y += dy;
}

// Coordinates are not relative to the parent, so moving a box means moving the runs, fragments and
// boxes of its whole subtree.
void shift_subtree(Element& e, float dx, float dy) {
    if (dx == 0 && dy == 0) return;
    shift(e.box.border, dx, dy);
    shift(e.box.padding, dx, dy);
    shift(e.box.content, dx, dy);
    for (TextRun& r : e.runs)
        r.x += dx, r.y += dy;
    for (BoxRect& f : e.fragments)
        shift(f, dx, dy);
    for (auto& c : e.children)
        shift_subtree(*c, dx, dy);
}

// Wipes the geometry of an earlier pass, so an element that is no longer displayed does not keep
// its old boxes and text.
void clear_subtree(Element& e) {
    e.box = LayoutBox{};
    e.runs.clear();
    e.fragments.clear();
    for (auto& c : e.children)
        clear_subtree(*c);
}

struct Token {
    // An edge is an inline element's margin, border and padding on one
    // side: the opening one sticks to what follows, the closing one to what
    // came before.
    enum class Kind : std::uint8_t { word, space, newline, atomic, edge };
    Kind kind = Kind::word;
    Element* node = nullptr;  // the text node, the atomic or the inline element
    // Views the node's own text, or a literal for a collapsed space, so tokens must not outlive
    // that text.
    std::string_view text;
    // -1 marks an absolute element: it keeps a place in the line but takes no room.
    float width = 0;
    // Words carry false: a break beside a word comes from the space before it or from an atomic
    // next to it.
    bool may_wrap = true;  // a break may come before this token
    bool opening = false;  // edges
    float margin = 0;      // edges: the part outside the element's background
};

// An absolute element waiting for its containing block. The static position is where it would have
// stood in the flow, used on an axis where neither offset is set.
struct Pending {
    Element* element;
    float static_x;
    float static_y;
};

// The four sides are in the order top, right, bottom, left, so 1 and 3 are the horizontal ones.
struct Edges {
    float margin[4] = {0, 0, 0, 0};
    float padding[4] = {0, 0, 0, 0};
    float border[4] = {0, 0, 0, 0};
    float horizontal() const {
        return margin[1] + margin[3] + padding[1] + padding[3] + border[1] + border[3];
    }
    float vertical() const {
        return margin[0] + margin[2] + padding[0] + padding[2] + border[0] + border[2];
    }
};

// Vertical margins and padding resolve against the containing block's width as well, not its
// height. An auto margin counts as 0 here; box() shares out the free room later. Padding is held
// at 0 or more, while margins may be negative.
Edges edges_of(const Element& e, float cb_width) {
    Edges out;
    const LayoutStyle& l = e.style.layout;
    for (int side = 0; side < 4; ++side) {
        out.margin[side] = l.margin[side].is_auto() ? 0 : l.margin[side].resolve(cb_width);
        out.padding[side] = std::max(0.0F, l.padding[side].resolve(cb_width));
        out.border[side] = l.border[side];
    }
    return out;
}

// The minimum is applied last and so beats the maximum: 50 with a maximum of 40 and a minimum of
// 60 gives 60. A negative base means an indefinite size, and percentage limits are then skipped.
float clamp_size(float value, const StyleLength& min, const StyleLength& max, float base) {
    if (max.unit != LengthUnit::none && max.unit != LengthUnit::automatic &&
        (max.unit != LengthUnit::percent || base >= 0))
        value = std::min(value, max.resolve(base));
    if (min.unit != LengthUnit::percent || base >= 0) value = std::max(value, min.resolve(base));
    return std::max(0.0F, value);
}

// State of one layout pass. Besides the services it holds the current list of absolutes, the
// cached preferred widths and the width image() hands back, so an object must not be kept across a
// change of the tree or its styles.
class Layout {
public:
    explicit Layout(LayoutServices& services) : s(services) {}

    void document(Document& doc, Vector2i viewport) {
        const auto vw = static_cast<float>(viewport.x);
        const auto vh = static_cast<float>(viewport.y);
        std::vector<Pending> absolutes;
        std::vector<Pending>* saved = pending;
        // Has to be set before box() runs, because flow() and tokenize() push through this
        // pointer.
        pending = &absolutes;
        const Edges edges = edges_of(doc, vw);
        // A root of auto height fills the viewport: 600 high with 20 of vertical edges gives a
        // content height of 580. With a height of its own, -1 leaves the choice to box().
        const float forced_h =
            doc.style.layout.height.is_auto() ? std::max(0.0F, vh - edges.vertical()) : -1.0F;
        box(doc, 0, 0, vw, vh, -1, forced_h, false);
        const BoxRect viewport_rect{0, 0, vw, vh};
        // These have no positioned ancestor, so the viewport is their containing block. The list
        // does not grow during the loop: an absolute element is itself positioned, and box()
        // gathers its descendants in a list of their own.
        for (const Pending& p : absolutes)
            absolute(p, viewport_rect);
        pending = saved;
    }

private:
    // Lays out `e` with its margin box's top-left at (x, y) in a containing
    // block `cb_w` wide (`cb_h` high, or -1 when indefinite). A forced size
    // is the content box's.
    void box(Element& e, float x, float y, float cb_w, float cb_h, float forced_w, float forced_h,
             bool shrink) {
        const LayoutStyle& l = e.style.layout;
        Edges edges = edges_of(e, cb_w);
        // Despite the name this is a width: the sum of the left and right margins, borders and
        // padding.
        const float inner_h = edges.horizontal();
        float cw = 0;
        // The width is settled before any content is laid out, since line breaks depend on it. A
        // forced width comes first, then the element's own, then shrink to fit, and otherwise the
        // box fills its containing block.
        if (forced_w >= 0) {
            cw = forced_w;
        } else if (!l.width.is_auto() && (l.width.unit != LengthUnit::percent || cb_w >= 0)) {
            // The style's width is that of the content box; padding and border come on top. A
            // width of 100 with 10 of padding and 1 of border on both sides makes a border box of
            // 122.
            cw = l.width.resolve(cb_w);
        } else if (shrink) {
            cw = shrink_width(e, cb_w - inner_h);
        } else {
            cw = cb_w - inner_h;
        }
        cw = clamp_size(cw, l.min_width, l.max_width, cb_w);
        // Auto side margins of a sized block centre it.
        if (!shrink && l.margin[1].is_auto() && l.margin[3].is_auto() && !l.width.is_auto()) {
            // inner_h counted the auto margins as 0, so this is the room left for them: 300 minus
            // a width of 100 leaves 200, or 100 on either side. A block wider than its container
            // gets 0 and sticks out on the right.
            const float free = cb_w - cw - inner_h;
            edges.margin[1] = edges.margin[3] = std::max(0.0F, free / 2);
        }
        const float cx = x + edges.margin[3] + edges.border[3] + edges.padding[3];
        const float cy = y + edges.margin[0] + edges.border[0] + edges.padding[0];

        // Absolute descendants of a positioned element collect here until its padding box is
        // known. Under a static element they go on to the list of the nearest positioned ancestor,
        // or to the document's.
        std::vector<Pending> own;
        std::vector<Pending>* saved = pending;
        if (is_positioned(e)) pending = &own;

        // -1 means the height comes from the content. It is passed down as the children's
        // containing height, where it makes their percentage heights fall back to content too.
        float definite_h = forced_h;
        if (definite_h < 0 && !l.height.is_auto() &&
            (l.height.unit != LengthUnit::percent || cb_h >= 0))
            definite_h = clamp_size(l.height.resolve(cb_h), l.min_height, l.max_height, cb_h);

        float flow_h = 0;
        if (e.tag == "img") {
            flow_h = image(e, cw, forced_w >= 0 || !l.width.is_auto(), definite_h);
            // With no width given, the fill or shrink width found above gives way to the one
            // image() has just left in image_width, so this must follow the call directly.
            if (l.width.is_auto() && forced_w < 0) cw = image_width;
        } else if (e.tag == "select") {
            flow_h = select_label(e, cx, cy);
        } else {
            flow_h = flow(e, cx, cy, cw, definite_h);
        }
        // A definite height wins over the content's. Content 500 high in a height of 200 gives a
        // box of 200, while scroll_height below still counts the 500.
        const float ch =
            definite_h >= 0 ? definite_h : clamp_size(flow_h, l.min_height, l.max_height, cb_h);

        LayoutBox& b = e.box;
        for (int side = 0; side < 4; ++side)
            b.margin[side] = edges.margin[side];
        b.content = {cx, cy, cw, ch};
        // The boxes are built from the inside out: padding grows from content, and border from
        // padding.
        b.padding = {cx - edges.padding[3], cy - edges.padding[0],
                     cw + edges.padding[1] + edges.padding[3],
                     ch + edges.padding[0] + edges.padding[2]};
        b.border = {b.padding.x - edges.border[3], b.padding.y - edges.border[0],
                    b.padding.width + edges.border[1] + edges.border[3],
                    b.padding.height + edges.border[0] + edges.border[2]};
        b.scroll_height = flow_h + edges.padding[0] + edges.padding[2];
        // The scroll offset survives from earlier passes, and content that has become shorter
        // could leave it past the end. It is clamped after the new sizes are written.
        e.scroll = std::clamp(e.scroll, 0.0F, e.max_scroll());

        // Must come after the border box is set, since the option list hangs from its bottom edge.
        if (e.tag == "select") options(e);
        if (is_positioned(e)) {
            // Runs while `pending` still points at `own`; the outer list is put back only after
            // the loop.
            for (const Pending& p : own)
                absolute(p, b.padding);
            pending = saved;
        }
        // The relative offset comes last, so it carries along the finished subtree with its
        // absolute boxes. The parent reads just the size of the margin box, so following siblings
        // stay where they are.
        if (l.position == Position::relative) {
            const StyleLength* o = l.offsets;  // top, right, bottom, left
            // Left wins over right when both are set. A right offset of 10 alone moves the box by
            // -10.
            const float dx = !o[3].is_auto()   ? o[3].resolve(cb_w)
                             : !o[1].is_auto() ? -o[1].resolve(cb_w)
                                               : 0;
            // A percentage offset against an indefinite height resolves against 0.
            const float base_h = cb_h >= 0 ? cb_h : 0;
            const float dy = !o[0].is_auto()   ? o[0].resolve(base_h)
                             : !o[2].is_auto() ? -o[2].resolve(base_h)
                                               : 0;
            shift_subtree(e, dx, dy);
        }
    }

    // Reads what box() has written, so the element must have been laid out in this pass. Centred
    // auto margins are included with their computed size.
    float margin_box_width(const Element& e) const {
        return e.box.border.width + e.box.margin[1] + e.box.margin[3];
    }
    float margin_box_height(const Element& e) const {
        return e.box.border.height + e.box.margin[0] + e.box.margin[2];
    }

    // Lays the element out at the origin and then moves it, because placing it by its right or
    // bottom offset needs its finished size.
    void absolute(const Pending& p, const BoxRect& cb) {
        Element& e = *p.element;
        const LayoutStyle& l = e.style.layout;
        const StyleLength* o = l.offsets;
        const Edges edges = edges_of(e, cb.width);
        float forced_w = -1;
        float forced_h = -1;
        const bool shrink = l.width.is_auto();
        // An auto width with both side offsets set is stretched between them: 400 minus 10, minus
        // 20, minus 30 of edges forces a content width of 340. Height works the same way below.
        if (l.width.is_auto() && !o[1].is_auto() && !o[3].is_auto())
            forced_w = std::max(0.0F, cb.width - o[1].resolve(cb.width) - o[3].resolve(cb.width) -
                                          edges.horizontal());
        if (l.height.is_auto() && !o[0].is_auto() && !o[2].is_auto())
            forced_h = std::max(0.0F, cb.height - o[0].resolve(cb.height) -
                                          o[2].resolve(cb.height) - edges.vertical());
        // When only the left offset limits it, the width that shrink to fit may use runs from that
        // offset to the containing block's right edge.
        const float avail = forced_w >= 0     ? cb.width
                            : !o[3].is_auto() ? cb.width - o[3].resolve(cb.width)
                                              : cb.width;
        box(e, 0, 0, avail, cb.height, forced_w, forced_h, shrink && forced_w < 0);
        // Left beats right, and with neither set the static place noted during the flow is used.
        // The same order holds for top and bottom.
        const float x = !o[3].is_auto() ? cb.x + o[3].resolve(cb.width)
                        : !o[1].is_auto()
                            ? cb.x + cb.width - o[1].resolve(cb.width) - margin_box_width(e)
                            : p.static_x;
        const float y = !o[0].is_auto() ? cb.y + o[0].resolve(cb.height)
                        : !o[2].is_auto()
                            ? cb.y + cb.height - o[2].resolve(cb.height) - margin_box_height(e)
                            : p.static_y;
        shift_subtree(e, x, y);
    }

    // Children in normal flow; returns the content height.
    float flow(Element& e, float cx, float cy, float cw, float ch) {
        float y = cy;
        std::vector<Element*> run;
        // Inline children are saved up so that neighbours share lines. The run has to be flushed
        // before a block is placed and once more at the end, or its text would be lost.
        auto flush = [&]() {
            if (run.empty()) return;
            y += inline_run(e, run, cx, y, cw);
            run.clear();
        };
        for (auto& child : e.children) {
            Element& c = *child;
            if (!c.displayed()) {
                clear_subtree(c);
                continue;
            }
            // Takes no room and does not end the inline run around it; only its static place is
            // noted.
            if (is_absolute(c)) {
                pending->push_back({&c, cx, y});
                continue;
            }
            if (is_block_level(c)) {
                flush();
                box(c, cx, y, cw, ch, -1, -1, false);
                // Vertical margins add up and do not collapse: 10 below one block and 20 above the
                // next keep them 30 apart.
                y += margin_box_height(c);
            } else {
                run.push_back(&c);
            }
        }
        flush();
        return y - cy;
    }

    // ---- Inline formatting.

    void tokenize(const Element& container, const std::vector<Element*>& nodes,
                  std::vector<Token>& out, bool measure_only, float avail) {
        // The white-space of the innermost inline container decides whether lines may break around
        // an atomic; text goes by its own node's style.
        const bool container_wraps = container.style.layout.white_space == WhiteSpace::normal;
        for (Element* n : nodes) {
            if (!n->displayed()) {
                clear_subtree(*n);
                continue;
            }
            if (n->is_text()) {
                text_tokens(*n, out);
            } else if (is_absolute(*n)) {
                // Measuring must leave `pending` alone, or the element would be queued a second
                // time by the real layout.
                if (measure_only) continue;
                pending->push_back({n, 0, 0});  // its static place is found with its line
                out.push_back({Token::Kind::atomic, n, {}, -1, false});
            } else if (is_atomic(*n)) {
                // The real pass lays the atomic out in full here, at the origin, and place_line()
                // moves it later. Measuring takes its preferred width alone.
                Token t{Token::Kind::atomic, n, {}, 0, container_wraps};
                t.width =
                    measure_only ? preferred_margin_width(*n, false) : atomic_width(*n, avail);
                out.push_back(t);
            } else {
                // An inline element: its content joins the run between its
                // horizontal edges.
                n->fragments.clear();
                const Edges e = edges_of(*n, avail);
                // With a left margin of 4, border of 1 and padding of 3 the edge is 8 wide, and
                // margin keeps the 4 that the background leaves out.
                Token open{
                    Token::Kind::edge, n, {}, e.margin[3] + e.border[3] + e.padding[3], false};
                open.opening = true;
                open.margin = e.margin[3];
                Token close{
                    Token::Kind::edge, n, {}, e.margin[1] + e.border[1] + e.padding[1], false};
                close.margin = e.margin[1];
                std::vector<Element*> inner;
                for (auto& c : n->children)
                    inner.push_back(c.get());
                out.push_back(open);
                // The recursion appends to the same list, so nested inline elements end up as one
                // flat sequence with their edges paired like brackets.
                tokenize(*n, inner, out, measure_only, avail);
                out.push_back(close);
            }
        }
    }

    void text_tokens(Element& node, std::vector<Token>& out) {
        const LayoutStyle& l = node.style.layout;
        const std::string_view text = node.text;
        const bool wraps = l.white_space == WhiteSpace::normal;
        // Preformatted text keeps its spaces: a whole line becomes one unbreakable word, and
        // newline tokens stand between lines. "a\n\nb" gives a word, two newlines and a word.
        if (l.white_space == WhiteSpace::pre) {
            std::size_t start = 0;
            // start may equal the size, as after a final newline; that round adds no word and
            // leaves at the break.
            while (start <= text.size()) {
                const std::size_t end = std::min(text.find('\n', start), text.size());
                const std::string_view line = text.substr(start, end - start);
                if (!line.empty())
                    out.push_back({Token::Kind::word, &node, line,
                                   s.measure(l.face, l.font_size, line), false});
                if (end == text.size()) break;
                out.push_back({Token::Kind::newline, &node, {}, 0, false});
                start = end + 1;
            }
            return;
        }
        std::size_t i = 0;
        while (i < text.size()) {
            if (is_markup_space(text[i])) {
                // A stretch of white space collapses to a single space token, which allows a break
                // only if the style wraps.
                while (i < text.size() && is_markup_space(text[i]))
                    ++i;
                out.push_back(
                    {Token::Kind::space, &node, " ", s.measure(l.face, l.font_size, " "), wraps});
                continue;
            }
            const std::size_t start = i;
            while (i < text.size() && !is_markup_space(text[i]))
                ++i;
            const std::string_view word = text.substr(start, i - start);
            out.push_back(
                {Token::Kind::word, &node, word, s.measure(l.face, l.font_size, word), false});
        }
    }

    // x counts from the start of the line, before alignment. The pointer reaches into
    // inline_run()'s token vector, which must not change once lines are being built.
    struct Placed {
        const Token* token;
        float x;
    };

    // Lays out a run of inline-level nodes in lines; returns its height.
    float inline_run(Element& container, const std::vector<Element*>& nodes, float cx, float cy,
                     float cw) {
        std::vector<Token> tokens;
        tokenize(container, nodes, tokens, false, cw);
        std::vector<std::vector<Placed>> lines(1);
        float x = 0;
        // A space is held back until the next content shows whether the line goes on. If the line
        // breaks there, the space is dropped.
        const Token* space = nullptr;
        bool any_content = false;
        std::vector<const Token*> openings;  // placed with the content they open
        float opening_w = 0;
        for (const Token& t : tokens) {
            auto& line = lines.back();
            switch (t.kind) {
                case Token::Kind::edge:
                    // An opening edge waits for the content after it, so that a border or padding
                    // is not left alone at the end of a line.
                    if (t.opening) {
                        openings.push_back(&t);
                        opening_w += t.width;
                    } else {
                        // Openings still waiting at a closing edge belong to an element without
                        // content, so they are placed now. A closing edge does not start a new
                        // line, even when it passes the available width.
                        for (const Token* o : openings)
                            line.push_back({o, x}), x += o->width;
                        openings.clear();
                        opening_w = 0;
                        line.push_back({&t, x});
                        x += t.width;
                    }
                    break;
                case Token::Kind::space:
                    // A space at the start of a line is dropped, and of several in a row, such as
                    // those on both sides of a closing edge, the first is kept.
                    if (!line.empty() && space == nullptr) space = &t;
                    break;
                case Token::Kind::newline:
                    lines.emplace_back();
                    x = 0;
                    space = nullptr;
                    // A newline counts as content, so a preformatted text of nothing but line
                    // breaks still has height.
                    any_content = true;
                    break;
                case Token::Kind::word:
                case Token::Kind::atomic: {
                    if (t.width < 0) {  // an absolute box: remember where the line is
                        line.push_back({&t, x});
                        break;
                    }
                    // A line may break at a wrapping space, before an atomic or after one. Words
                    // that touch across element borders, as in "foo<b>bar</b>", stay together.
                    const bool may_break =
                        (space != nullptr && space->may_wrap) ||
                        (t.kind == Token::Kind::atomic && t.may_wrap) ||
                        (!line.empty() && line.back().token->kind == Token::Kind::atomic &&
                         line.back().token->may_wrap);
                    const float space_w = space != nullptr ? space->width : 0;
                    // The first visible content of a line is placed however wide it is, so a word
                    // wider than the box overflows instead of leaving an empty line behind.
                    const bool has_visible =
                        std::any_of(line.begin(), line.end(),
                                    [](const Placed& p) { return p.token->width >= 0; });
                    // With 80 used, a space of 5 and a width of 100, a word of 15 still fits and
                    // one of 20 starts a new line. The waiting edges are counted because they move
                    // with the word.
                    if (has_visible && may_break &&
                        x + space_w + opening_w + t.width > cw + fit_tolerance) {
                        lines.emplace_back();
                        x = 0;
                    } else if (space != nullptr) {
                        line.push_back({space, x});
                        x += space_w;
                    }
                    // Uses lines.back() rather than `line`, as adding a line may have moved the
                    // vectors the reference pointed into.
                    for (const Token* o : openings)
                        lines.back().push_back({o, x}), x += o->width;
                    openings.clear();
                    opening_w = 0;
                    lines.back().push_back({&t, x});
                    x += t.width;
                    space = nullptr;
                    any_content = true;
                    break;
                }
            }
        }
        // Nothing but collapsed white space, empty inline elements or absolutes: the run takes no
        // height, and the absolutes get its top-left corner as their static place.
        if (!any_content) {
            for (const Token& t : tokens)
                if (t.width < 0) pending_static(t.node, cx, cy);
            for (Element* n : nodes)
                if (n->is_text()) n->runs.clear();
            return 0;
        }
        // place_line() appends runs and fragments, so those of an earlier pass must go first.
        for (Element* n : nodes)
            clear_runs(*n);
        const LayoutStyle& cl = container.style.layout;
        float y = cy;
        for (const auto& line : lines)
            y += place_line(container, line, cx, y, cw, cl.text_align);
        return y - cy;
    }

    // Stops at atomics: tokenize() has already laid them out in this pass, and clearing them here
    // would erase their new text.
    void clear_runs(Element& n) {
        if (n.is_text()) {
            n.runs.clear();
        } else if (!is_atomic(n) && !is_absolute(n)) {
            n.fragments.clear();
            for (auto& c : n.children)
                clear_runs(*c);
        }
    }

    // Fills in the place of an entry that tokenize() queued with zeros before the lines were
    // known.
    void pending_static(Element* e, float x, float y) {
        for (Pending& p : *pending)
            if (p.element == e) p.static_x = x, p.static_y = y;
    }

    float place_line(Element& container, const std::vector<Placed>& line, float cx, float top,
                     float cw, TextAlign align) {
        // Trailing spaces take no room.
        std::size_t end = line.size();
        while (end > 0 && line[end - 1].token->kind == Token::Kind::space)
            --end;
        float width = 0;
        float ascent = 0;
        float descent = 0;
        bool has_text = false;
        for (std::size_t k = 0; k < end; ++k) {
            const Token& t = *line[k].token;
            if (t.width < 0) continue;
            width = std::max(width, line[k].x + t.width);
            // Edges widen the line but do not raise it, so an inline element's vertical padding
            // and border add no height.
            if (t.kind == Token::Kind::edge) continue;
            if (t.kind == Token::Kind::atomic) {
                // An atomic stands with its bottom margin edge on the baseline, so its whole
                // height counts above it.
                ascent = std::max(ascent, margin_box_height(*t.node));
            } else {
                has_text = true;
                const auto [a, d] = text_extent(*t.node);
                ascent = std::max(ascent, a);
                descent = std::max(descent, d);
            }
        }
        // A line with text, or an empty one between two newlines, is at least as high as the
        // container's own text needs. A line of atomics alone is just as high as the tallest.
        if (has_text || end == 0) {
            const auto [a, d] = text_extent(container);
            ascent = std::max(ascent, a);
            descent = std::max(descent, d);
        }
        const float free = std::max(0.0F, cw - width);
        const float offset = align == TextAlign::center  ? free / 2
                             : align == TextAlign::right ? free
                                                         : 0;
        const float baseline = top + ascent;
        const float height = ascent + descent;
        // Tokens of one text node that follow each other on a line are joined in a single run. The
        // pointer reaches into that node's runs and is renewed whenever another run is added.
        TextRun* run = nullptr;
        const Element* run_node = nullptr;
        for (std::size_t k = 0; k < end; ++k) {
            const Token& t = *line[k].token;
            const float x = cx + offset + line[k].x;
            if (t.width < 0) {
                pending_static(t.node, x, top);
                continue;
            }
            // What an element's background covers on this line.
            float cover_x = x;
            float cover_w = t.width;
            Element* first = t.node->parent;
            if (t.kind == Token::Kind::edge) {
                // An opening edge has its margin on the left, so the cover starts after it. On a
                // closing edge the margin is on the right, and shortening the width is enough.
                if (t.opening) cover_x += t.margin;
                cover_w = std::max(0.0F, t.width - t.margin);
                // An edge belongs to the element it opens or closes, so covering starts there; for
                // text and atomics it starts at the parent.
                first = t.node;
                run_node = nullptr;
            } else if (t.kind == Token::Kind::atomic) {
                Element& a = *t.node;
                // The atomic was laid out at the origin, so its target position is also the
                // distance to move it.
                shift_subtree(a, x, baseline - margin_box_height(a));
                run_node = nullptr;
            } else if (run_node == t.node && run != nullptr) {
                run->text += t.text;
                // Measured from the start of the run, so spaces between are included: a run at 10
                // joined by a word at 35 that is 20 wide becomes 45 wide.
                run->width = x + t.width - run->x;
            } else {
                Element& n = *t.node;
                const FontMetrics m = s.metrics(n.style.layout.face, n.style.layout.font_size);
                // The run's box is the font's ascent and descent around the baseline; the extra
                // room from line height stays outside it.
                n.runs.push_back({x, baseline - m.ascent, t.width, m.ascent + m.descent, m.ascent,
                                  std::string(t.text)});
                run = &n.runs.back();
                run_node = t.node;
            }
            // Inline ancestors up to the container cover what they hold.
            for (Element* p = first; p != nullptr && p != &container; p = p->parent) {
                // An element gets one fragment per line, and the line's top tells whether the last
                // fragment belongs to this line. The comparison is exact because both sides hold
                // the same stored value.
                if (p->fragments.empty() || p->fragments.back().y != top) {
                    p->fragments.push_back({cover_x, top, cover_w, height});
                } else {
                    BoxRect& f = p->fragments.back();
                    f.width = std::max(f.width, cover_x + cover_w - f.x);
                }
                // Inline elements do not go through box(), so the rectangle around all their
                // fragments serves as their box. Fragments at (50, 0) and (0, 20), 50 and 30 wide
                // and 20 high, give (0, 0) with 100 by 40.
                BoxRect u = p->fragments.front();
                for (const BoxRect& f : p->fragments) {
                    // The right and bottom edges are taken before x and y change, since they
                    // depend on the old corner.
                    const float r = std::max(u.x + u.width, f.x + f.width);
                    const float b = std::max(u.y + u.height, f.y + f.height);
                    u.x = std::min(u.x, f.x);
                    u.y = std::min(u.y, f.y);
                    u.width = r - u.x;
                    u.height = b - u.y;
                }
                p->box.border = p->box.padding = p->box.content = u;
            }
        }
        return height;
    }

    // The part of a line box above and below the baseline that `e`'s text
    // needs: its line height split around the font's ascent and descent.
    std::pair<float, float> text_extent(const Element& e) {
        const LayoutStyle& l = e.style.layout;
        const FontMetrics m = s.metrics(l.face, l.font_size);
        // A line height of 20 with an ascent of 12 and a descent of 4 has a leading of 2 on both
        // sides: 14 above the baseline, 6 below. A line height smaller than the font makes it
        // negative, and the parts still add up to the line height.
        const float leading = (l.line_height - (m.ascent + m.descent)) / 2;
        const float above = leading + m.ascent;
        return {above, l.line_height - above};
    }

    // Lays out an atomic inline at the origin; returns its margin box width.
    float atomic_width(Element& e, float avail) {
        // The height is passed as indefinite, so a percentage height on an atomic falls back to
        // its content.
        box(e, 0, 0, avail, -1, -1, -1, true);
        return margin_box_width(e);
    }

    // ---- Shrink to fit.

    float shrink_width(Element& e, float avail) {
        const float most = preferred_content_width(e, false);
        const float least = preferred_content_width(e, true);
        // Takes the available width, but not less than the content can bear nor more than it can
        // use. With 80 and 300 as the two limits, 200 stays 200, 500 becomes 300 and 50 becomes
        // 80.
        return std::min(std::max(least, avail), most);
    }

    // The containing width is not known while measuring: percentage edges resolve against 0, a
    // percentage width is treated as auto, and the base of -1 skips percentage limits.
    float preferred_margin_width(Element& e, bool minimum) {
        const LayoutStyle& l = e.style.layout;
        const Edges edges = edges_of(e, 0);
        float w = 0;
        if (!l.width.is_auto() && l.width.unit != LengthUnit::percent)
            w = l.width.value;
        else
            w = preferred_content_width(e, minimum);
        return clamp_size(w, l.min_width, l.max_width, -1) + edges.horizontal();
    }

    // Memoised for the pass: nested inline-blocks would otherwise measure
    // their subtrees once per level above them.
    float preferred_content_width(Element& e, bool minimum) {
        // The flag is part of the key because the narrowest and the widest measure of an element
        // differ.
        const auto key = std::make_pair(static_cast<const Element*>(&e), minimum);
        if (const auto it = preferred.find(key); it != preferred.end()) return it->second;
        const float width = measure_preferred(e, minimum);
        preferred.emplace(key, width);
        return width;
    }

    float measure_preferred(Element& e, bool minimum) {
        if (e.tag == "img") {
            const ImageInfo info = s.image(e);
            return static_cast<float>(info.size.x) * s.dp_ratio();
        }
        if (e.tag == "select") {
            float w = 0;
            // The widest option sets the width, so the box does not change size with the
            // selection.
            for (auto& o : e.children) {
                const std::string label = collect_text(*o);
                w = std::max(w, s.measure(e.style.layout.face, e.style.layout.font_size, label));
            }
            return w;
        }
        float best = 0;
        std::vector<Element*> run;
        // Groups children as flow() does, so that the measured lines match those laid out later.
        auto flush = [&]() {
            if (run.empty()) return;
            std::vector<Token> tokens;
            tokenize(e, run, tokens, true, 0);
            float line = 0;
            // The minimum is the widest single token, the other measure the widest unbroken line.
            // Widths of 20, a space of 5 and 40 give 40 and 65.
            for (const Token& t : tokens) {
                if (t.width < 0) continue;
                if (t.kind == Token::Kind::newline)
                    line = 0;
                else if (minimum)
                    best = std::max(best, t.kind == Token::Kind::space ? 0 : t.width);
                else
                    best = std::max(best, line += t.width);
            }
            run.clear();
        };
        for (auto& child : e.children) {
            Element& c = *child;
            if (!c.displayed() || is_absolute(c)) continue;
            if (is_block_level(c)) {
                flush();
                best = std::max(best, preferred_margin_width(c, minimum));
            } else {
                run.push_back(&c);
            }
        }
        flush();
        return best;
    }

    // ---- Replaced and form elements.

    float image_width = 0;

    // Lays out an image; returns its content height and sets image_width.
    float image(Element& e, float cw, bool width_given, float definite_h) {
        const ImageInfo info = s.image(e);
        const float ratio = s.dp_ratio();
        const float iw = static_cast<float>(info.size.x) * ratio;
        const float ih = static_cast<float>(info.size.y) * ratio;
        // With both sizes given the image is stretched and its proportions are ignored.
        if (width_given && definite_h >= 0) {
            image_width = cw;
            return definite_h;
        }
        // The height follows the proportions: a 100 by 40 image given a width of 50 is 20 high. An
        // image of no width gets 0 instead of a division by zero.
        if (width_given) {
            image_width = cw;
            return iw > 0 ? cw * ih / iw : 0;
        }
        if (definite_h >= 0) {
            image_width = ih > 0 ? definite_h * iw / ih : 0;
            return definite_h;
        }
        image_width = iw;
        return ih;
    }

    // The select's box shows its selected option's text on one line.
    float select_label(Element& e, float cx, float cy) {
        const LayoutStyle& l = e.style.layout;
        const FontMetrics m = s.metrics(l.face, l.font_size);
        const Element* shown = nullptr;
        // The first child stands in until one with the selected attribute turns up, and the first
        // of those wins.
        for (auto& o : e.children)
            if (shown == nullptr || o->has_attribute("selected")) {
                shown = o.get();
                if (o->has_attribute("selected")) break;
            }
        // No other step of the layout clears a select's own label, so the old run would otherwise
        // stay beside the new one.
        e.runs.clear();
        if (shown != nullptr) {
            std::string label = collect_text(*shown);
            const float width = s.measure(l.face, l.font_size, label);
            const float leading = (l.line_height - (m.ascent + m.descent)) / 2;
            e.runs.push_back(
                {cx, cy + leading, width, m.ascent + m.descent, m.ascent, std::move(label)});
        }
        // One line high even without options, so an empty select keeps its height.
        return l.line_height;
    }

    // An open select lists its options under its box; a closed one none.
    void options(Element& e) {
        // The list starts at the bottom of the border box and is not counted in the select's
        // height, so opening it does not push later content down.
        float y = e.box.border.y + e.box.border.height;
        for (auto& o : e.children) {
            if (!e.select_open) {
                clear_subtree(*o);
                continue;
            }
            const Edges edges = edges_of(*o, e.box.border.width);
            // The width is forced so that an option's margin box matches the select's border box:
            // 120 with 16 of edges leaves 104 for the content.
            box(*o, e.box.border.x, y, e.box.border.width, -1,
                std::max(0.0F, e.box.border.width - edges.horizontal()), -1, false);
            y += margin_box_height(*o);
        }
    }

    LayoutServices& s;
    // Null outside document(). document() and box() point it at vectors on their own stack and
    // must restore it before these go.
    std::vector<Pending>* pending = nullptr;
    std::map<std::pair<const Element*, bool>, float> preferred;
};

}  // namespace

std::string collect_text(const Element& element) {
    std::string out;
    for (const auto& c : element.children) {
        if (c->is_text()) {
            // Remembers whether the text so far ends in a space, so that white space at the start
            // of this node does not add a second one.
            bool space = !out.empty() && out.back() == ' ';
            for (const char ch : c->text) {
                if (is_markup_space(ch)) {
                    // Leading white space is dropped and inner stretches become one space; the
                    // loop at the end removes a trailing one. "  Low \n detail " becomes "Low
                    // detail".
                    if (!space && !out.empty()) out += ' ';
                    space = true;
                } else {
                    out += ch;
                    space = false;
                }
            }
        } else {
            out += collect_text(*c);
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

void layout_document(Document& document, Vector2i viewport, LayoutServices& services) {
    // A new Layout for each call, so preferred widths cached under one set of styles are not used
    // for the next.
    Layout(services).document(document, viewport);
}

}  // namespace quarrion::ui
