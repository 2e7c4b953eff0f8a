/*
 * Builds, edits, queries and serialises the element tree of a markup document, and bubbles events
 * up through it. Content enters through set_inner_rml, which parses a fragment, retires the old
 * children and adopts the new ones, while write_rml turns the tree back into text. Elements reach
 * the context only through their document pointer, so edits to a node without a document change
 * the node but mark nothing out of date. Id and class attributes are mirrored in separate fields
 * that the setters keep in step. The document counts its elements and holds removed nodes, so both
 * must be settled before new children are added.
 */
#include "ui/markup/markup_element.h"

#include <algorithm>
#include <filesystem>

#include "ui/markup/markup_context.h"
#include "ui/markup/markup_limits.h"
#include "ui/markup/markup_parser.h"

namespace quarrion::ui {

namespace {

// Gives the parser the nesting level at which a fragment starts. The body has no parent and yields
// 2, its child yields 3, a grandchild 4.
std::size_t depth_of(const Element& e) {
    std::size_t depth = 2;  // the document is the body, below `rml`
    for (const Element* p = e.parent; p != nullptr; p = p->parent)
        ++depth;
    return depth;
}

void write_rml(const Element& e, std::string& out) {
    if (e.is_text()) {
        out += escape_markup(e.text);
        return;
    }
    out += '<';
    out += e.tag;
    for (const MarkupAttribute& a : e.attributes) {
        out += ' ';
        out += a.name;
        // Only these two names are written bare; another attribute with an empty value still gets
        // its quotes.
        if (a.value.empty() && (a.name == "disabled" || a.name == "selected")) continue;
        out += "=\"";
        out += escape_markup(a.value);
        out += '"';
    }
    if (e.tag == "img") {
        out += "/>";
        return;
    }
    out += '>';
    for (const auto& c : e.children)
        write_rml(*c, out);
    out += "</";
    out += e.tag;
    out += '>';
}

// Only the space character separates names, so runs of spaces yield no empty entries, while a tab
// stays part of a name. Repeated names are kept.
void split_classes(std::string_view text, std::vector<std::string>& out) {
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        if (i > start) out.emplace_back(text.substr(start, i - start));
    }
}

}  // namespace

Element::Element(NodeKind kind, std::string tag) : kind(kind), tag(std::move(tag)) {}

Element::~Element() {
    if (document != nullptr && !pieces.empty()) {
        RenderInterface& render = document->context().render_interface();
        for (const RenderPiece& p : pieces)
            if (p.geometry != 0) render.release_geometry(p.geometry);
    }
}

// Searches depth first in document order, so when several elements share an id the earliest one
// wins.
Element* Element::get_element_by_id(std::string_view id) {
    if (!is_text() && element_id == id) return this;
    for (const auto& c : children)
        if (Element* found = c->get_element_by_id(id)) return found;
    return nullptr;
}

void Element::add_event_listener(std::string_view type, EventListener* listener) {
    if (listener != nullptr) listeners.emplace_back(std::string(type), listener);
}

bool Element::set_inner_rml(std::string_view rml) {
    // Content of a removed subtree does not count against its document.
    const bool counted = attached();
    const std::size_t current = counted ? document->element_count : 0;
    std::size_t removed_count = 0;
    for (const auto& c : children)
        removed_count += count_markup_elements(*c);
    // The old children make room for the new ones: with 100 elements counted and 30 about to go,
    // used is 70 and the budget is the maximum less 70. The min keeps the unsigned subtraction
    // from wrapping.
    const std::size_t used = current - std::min(current, removed_count);
    const std::size_t budget =
        markup_limits::max_elements - std::min(markup_limits::max_elements, used);
    ParsedMarkup parsed = parse_markup_fragment(rml, depth_of(*this), budget);
    if (document != nullptr) {
        Context& context = document->context();
        for (const std::string& line : parsed.ignored)
            context.log(LogType::warning, line);
        if (!parsed.error.empty())
            context.log(LogType::error, parsed.error + " (in element " + tag + ")");
        // Must run while the old children are still in place, before they are moved out below.
        context.forget_children(*this);
        // Set before the error return, so a refused fragment leaves the count matching the emptied
        // element.
        if (counted) document->element_count = used;
        // Removed nodes keep their parent, so an event that is bubbling
        // through them still reaches the document.
        for (auto& c : children) {
            c->removed = true;
            document->retired.push_back(std::move(c));
        }
    }
    // With a document the entries are already moved from and null; without one this destroys the
    // old children at once.
    children.clear();
    invalidate_content();
    if (!parsed.error.empty()) return false;
    for (auto& node : parsed.nodes)
        append_child(std::move(node));
    if (counted) document->element_count += parsed.element_count;
    return true;
}

std::string Element::get_inner_rml() const {
    std::string out;
    for (const auto& c : children)
        write_rml(*c, out);
    return out;
}

bool Element::set_property(std::string_view name, std::string_view value) {
    std::vector<PropertyValue> parsed;
    std::string error;
    if (!parse_declaration(name, value, parsed, error)) {
        if (document != nullptr)
            document->context().log(LogType::warning,
                                    "markup element " + tag + ": " + error + " is ignored");
        return false;
    }
    for (PropertyValue& v : parsed) {
        // A declaration can parse into several values. Each replaces the earlier entry with its
        // id, so inline_properties holds at most one entry per property and the latest call wins.
        std::erase_if(inline_properties, [&](const PropertyValue& p) { return p.id == v.id; });
        inline_properties.push_back(std::move(v));
    }
    invalidate_style();
    return true;
}

void Element::set_class(std::string_view name, bool on) {
    const auto it = std::find(classes.begin(), classes.end(), name);
    if (on == (it != classes.end())) return;
    if (on)
        classes.emplace_back(name);
    else
        classes.erase(it);
    // The class attribute is rebuilt from the list, so get_attribute and get_inner_rml show the
    // change. Removing the last class leaves an empty attribute.
    std::string joined;
    for (const std::string& c : classes)
        joined += (joined.empty() ? "" : " ") + c;
    for (MarkupAttribute& a : attributes)
        if (a.name == "class") a.value = joined;
    if (!has_attribute("class")) attributes.push_back({"class", joined});
    invalidate_style();
}

bool Element::is_class_set(std::string_view name) const {
    return std::find(classes.begin(), classes.end(), name) != classes.end();
}

// Content 500 pixels high in a padding box of 200 can scroll by 300; content that fits gives 0.
// Before the first layout both heights are 0, so set_scroll_top then clamps to 0.
float Element::max_scroll() const {
    return std::max(0.0F, box.scroll_height - box.padding.height);
}

void Element::set_scroll_top(float top) {
    scroll = std::clamp(top, 0.0F, max_scroll());
}

bool Element::has_attribute(std::string_view name) const {
    return std::any_of(attributes.begin(), attributes.end(),
                       [&](const MarkupAttribute& a) { return a.name == name; });
}

// The fallback stands in only for a missing attribute; one that is present but empty returns its
// empty value.
std::string Element::get_attribute(std::string_view name, std::string_view fallback) const {
    for (const MarkupAttribute& a : attributes)
        if (a.name == name) return a.value;
    return std::string(fallback);
}

void Element::set_attribute(std::string_view name, std::string_view value) {
    if (name == "id") element_id = value;
    if (name == "class") split_classes(value, classes);
    invalidate_content();
    for (MarkupAttribute& a : attributes)
        if (a.name == name) {
            a.value = value;
            return;
        }
    attributes.push_back({std::string(name), std::string(value)});
}

void Element::remove_attribute(std::string_view name) {
    if (name == "id") element_id.clear();
    if (name == "class") classes.clear();
    if (std::erase_if(attributes, [&](const MarkupAttribute& a) { return a.name == name; }) > 0)
        invalidate_content();
}

// The first child marked selected decides a select's value, otherwise its first element child
// does. Only direct children are looked at, and a select without any gives an empty string.
std::string Element::value() const {
    if (tag != "select") return get_attribute("value");
    for (const auto& c : children)
        if (!c->is_text() && c->has_attribute("selected")) return c->get_attribute("value");
    for (const auto& c : children)
        if (!c->is_text()) return c->get_attribute("value");
    return {};
}

void Element::invalidate_style() {
    if (document != nullptr) document->context().invalidate_style();
}

void Element::invalidate_content() {
    if (document == nullptr) return;
    document->context().invalidate_style();
    document->context().invalidate_layout();
}

// Only the top of a removed subtree carries the removed flag, so the whole parent chain has to be
// walked. The final comparison also rejects a chain that ends at something other than the
// document.
bool Element::attached() const {
    if (document == nullptr) return false;
    const Element* e = this;
    for (; e->parent != nullptr; e = e->parent)
        if (e->removed) return false;
    return e == document && !e->removed;
}

// Leaves element_count alone; the caller adds the new elements.
void Element::append_child(std::unique_ptr<Element> child) {
    child->parent = this;
    child->adopt(document);
    children.push_back(std::move(child));
}

void Element::adopt(Document* owner) {
    document = owner;
    for (auto& c : children)
        c->adopt(owner);
}

Document::Document(Context& context, std::string path)
    : Element(NodeKind::element, "body"), owner(&context), path(std::move(path)) {
    document = this;
    // Joined once as the path library joins, so that a relative source
    // needs only a concatenation.
    const std::filesystem::path folder = std::filesystem::path(this->path).parent_path();
    if (!folder.empty()) {
        // The placeholder name makes the path library add its separator, and dropping that one
        // letter leaves the prefix: "ui/menu.rml" gives "ui/x", then "ui/".
        folder_prefix = (folder / "x").string();
        folder_prefix.pop_back();
    }
}

Document::~Document() {
    // Everything releases its geometry through the context while it lives.
    RenderInterface& render = owner->render_interface();
    for (const RenderPiece& p : pieces)
        if (p.geometry != 0) render.release_geometry(p.geometry);
    // The base destructor runs after this class's members are gone and would reach for the context
    // if pieces remained. Retired nodes and children are freed here for the same reason, since
    // their destructors also go through the document.
    pieces.clear();
    retired.clear();
    children.clear();
}

// A document whose cascade was refused stays hidden however often this is called.
void Document::show() {
    if (visible || cascade_refused) return;
    visible = true;
    owner->invalidate_style();
}

void Document::hide() {
    if (!visible) return;
    visible = false;
    owner->forget_children(*this);
    owner->invalidate_style();
}

void dispatch_event(Event& event) {
    for (Element* e = event.target_element(); e != nullptr; e = e->parent) {
        event.current = e;
        // A listener may add listeners; it hears only those there before.
        const auto listeners = e->listeners;
        for (const auto& [type, listener] : listeners)
            if (type == event.type()) listener->process_event(event);
        // Checked once per element, so the remaining listeners of the element that stopped the
        // event still hear it; only its ancestors do not.
        if (event.propagation_stopped()) break;
    }
    event.current = nullptr;
}

}  // namespace quarrion::ui
