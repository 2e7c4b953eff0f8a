#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/markup/markup_interfaces.h"
#include "ui/markup/markup_style.h"

namespace quarrion::ui {

class Context;
class Document;

enum class NodeKind : std::uint8_t { element, text };

struct MarkupAttribute {
    std::string name;
    std::string value;  // empty for the bare `disabled` and `selected`
};

struct BoxRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool contains(float px, float py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

// Where layout put an element, in context pixels before any scrolling.
struct LayoutBox {
    BoxRect border;   // the border box
    BoxRect padding;  // the padding box: background, clipping and scrolling
    BoxRect content;
    float margin[4] = {0, 0, 0, 0};  // top, right, bottom, left
    float scroll_height = 0;         // content extent below the padding box's top
};

// One line's worth of a text node.
struct TextRun {
    float x = 0;
    float y = 0;  // top of the run's texture box
    float width = 0;
    float height = 0;
    float baseline = 0;  // from y
    std::string text;
};

struct RenderPiece {
    GeometryHandle geometry = 0;
    TextureHandle texture = 0;
    // A scrolled box's bar: drawn over its children, the thumb moved down its
    // track by the box's scroll.
    enum class Layer : std::uint8_t { box, scroll_track, scroll_thumb };
    Layer layer = Layer::box;
};

// One node of a document: an element or a run of text. Elements are owned by
// their parent; pointers stay valid until the next `Context::update` after
// their removal, so a listener may replace content while an event bubbles.
class Element {
public:
    Element(NodeKind kind, std::string tag);
    virtual ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    const std::string& tag_name() const { return tag; }
    const std::string& id() const { return element_id; }
    Element* parent_node() const { return parent; }
    Document* owner_document() const { return document; }

    // The first element of this subtree (itself included) with the id.
    Element* get_element_by_id(std::string_view id);
    // Non-capturing: the listener hears events aimed at this element or
    // bubbling up through it. It must outlive the element.
    void add_event_listener(std::string_view type, EventListener* listener);

    // Replaces the children by a fragment. A fragment past the limits leaves
    // the element empty and returns false; unknown elements and properties
    // are left out with one log line each.
    bool set_inner_rml(std::string_view rml);
    std::string get_inner_rml() const;

    // An inline declaration above every sheet; false (and one log line) for
    // an unknown property or value.
    bool set_property(std::string_view name, std::string_view value);
    void set_class(std::string_view name, bool on);
    bool is_class_set(std::string_view name) const;

    float scroll_top() const { return scroll; }
    // Clamped to what the content allows once laid out.
    void set_scroll_top(float top);

    bool has_attribute(std::string_view name) const;
    std::string get_attribute(std::string_view name, std::string_view fallback = {}) const;
    void set_attribute(std::string_view name, std::string_view value);
    void remove_attribute(std::string_view name);

    // A select's value: its selected option's "value" attribute; for other
    // elements the "value" attribute.
    std::string value() const;

    // ---- State the parser, cascade, layout and context of this layer keep.
    NodeKind kind;
    std::string tag;
    std::string text;  // a text node's UTF-8 content
    std::string element_id;
    std::vector<MarkupAttribute> attributes;
    std::vector<std::string> classes;
    Element* parent = nullptr;
    Document* document = nullptr;
    std::vector<std::unique_ptr<Element>> children;
    std::vector<PropertyValue> inline_properties;
    std::vector<std::pair<std::string, EventListener*>> listeners;
    int source_line = 0;

    ComputedStyle style;
    std::uint8_t pseudo = 0;  // PseudoClass bits the pointer and focus set
    LayoutBox box;
    std::vector<TextRun> runs;       // text nodes, and a select's shown option
    std::vector<BoxRect> fragments;  // inline elements: one per line they touch
    Vector2i image_size;             // img: the texture's size
    TextureHandle image_texture = 0;
    bool image_loaded = false;
    float scroll = 0;
    float scroll_thumb_travel = 0;  // how far the thumb moves from the top to the end
    bool select_open = false;
    int select_highlight = -1;        // the option a key or the pointer points at
    std::vector<RenderPiece> pieces;  // compiled geometry of this node alone

    bool is_text() const { return kind == NodeKind::text; }
    bool displayed() const { return style.layout.display != Display::none; }
    // Marks the document's styles out of date.
    void invalidate_style();
    // Marks styles and layout out of date: content or attributes changed.
    void invalidate_content();
    // In its document's tree, not removed (removed nodes keep their parent).
    bool attached() const;
    bool removed = false;  // the top of a removed subtree
    void append_child(std::unique_ptr<Element> child);
    void adopt(Document* owner);  // sets `document` down the subtree
    float max_scroll() const;
};

// A loaded document; the element itself is the `body`.
class Document final : public Element {
public:
    Document(Context& context, std::string path);
    ~Document() override;

    void show();
    void hide();
    bool shown() const { return visible; }
    const std::string& title() const { return document_title; }
    const std::string& source_path() const { return path; }
    // What a relative path below the document's folder starts with: the
    // folder and a separator, or nothing for a document without a folder.
    const std::string& relative_prefix() const { return folder_prefix; }
    Context& context() const { return *owner; }

    // ---- Layer state.
    std::string document_title;
    std::vector<std::unique_ptr<StyleSheet>> sheets;
    std::vector<const StyleSheet*> sheet_views;
    std::vector<std::unique_ptr<Element>> retired;  // removed, freed at the next update
    std::size_t element_count = 0;
    // Set by an update whose cascade passed the work bound (the document was
    // hidden, last_error() says why); the document's owner falls back.
    bool cascade_refused = false;

private:
    Context* owner;
    std::string path;
    std::string folder_prefix;
    bool visible = false;
};

// A dispatched event. `target_element` is the element it was aimed at; the
// current element moves up the tree as it bubbles to the document.
class Event {
public:
    Event(std::string type, Element* target) : event_type(std::move(type)), target(target) {}
    const std::string& type() const { return event_type; }
    Element* target_element() const { return target; }
    Element* current_element() const { return current; }
    void stop_propagation() { stopped = true; }
    bool propagation_stopped() const { return stopped; }
    // The new value of a "change" event.
    const std::string& value() const { return new_value; }

    Element* current = nullptr;
    std::string new_value;

private:
    std::string event_type;
    Element* target;
    bool stopped = false;
};

// Dispatches to `target` and each ancestor up to the document.
void dispatch_event(Event& event);

}  // namespace quarrion::ui
