#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "ui/markup/markup_element.h"
#include "ui/markup/markup_interfaces.h"

namespace quarrion::ui {

enum class MarkupKey : std::uint8_t { unknown, up, down, left, right, tab, return_key };

enum KeyModifier : int { key_modifier_none = 0, key_modifier_shift = 1 };

// One set of documents laid out on one canvas, drawn through the interfaces
// it was given (which must outlive it). Main thread only. Positions are in
// context pixels; `dp` lengths scale with the density-independent pixel
// ratio, `px` lengths do not.
class Context {
public:
    Context(std::string name, Vector2i dimensions, RenderInterface& render, SystemInterface& system,
            FontEngine& fonts);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    const std::string& name() const;

    // Loads a document and the sheets it links beside it. A refusal names the
    // file and the line, is logged and kept in last_error(), and leaves
    // nothing behind. The document starts hidden.
    Document* load_document(const std::filesystem::path& path);
    const std::string& last_error() const;

    // Brings styles, layout and geometry up to date.
    void update();
    // Draws every shown document as of the last update.
    void render();

    void set_dimensions(Vector2i dimensions);
    Vector2i dimensions() const;
    void set_density_independent_pixel_ratio(float ratio);

    // Each returns whether an element of a document took the input.
    bool process_key_down(MarkupKey key, int modifiers);
    bool process_key_up(MarkupKey key, int modifiers);
    bool process_mouse_move(int x, int y, int modifiers);
    bool process_mouse_button_down(int button, int modifiers);
    bool process_mouse_button_up(int button, int modifiers);
    // Positive deltas scroll down.
    bool process_mouse_wheel(float delta, int modifiers);

    Element* hover_element() const;
    Element* focus_element() const;

    // ---- Used by the layer's elements.
    void log(LogType type, std::string_view message);
    void invalidate_style();
    void invalidate_layout();
    // Drops every pointer into the children of `parent`, which are going away.
    void forget_children(const Element& parent);
    RenderInterface& render_interface();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace quarrion::ui
