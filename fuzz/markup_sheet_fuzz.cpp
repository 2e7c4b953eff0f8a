// Feeds arbitrary bytes to the style sheet parser; an accepted sheet styles a
// small document that is then laid out, drawn and pointed at.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/markup_fuzz_interfaces.h"
#include "fuzz/scratch_folder.h"
#include "ui/markup/markup_context.h"
#include "ui/markup/markup_style.h"

// Parses the sheet on its own first, so a refusal ends the run before any file is written. An
// accepted one is then read again from disk through the document's link.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrion;
    static const fuzzing::ScratchFolder scratch("markup-sheet-fuzz");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ui::StyleSheet sheet;
    std::string error;
    const bool accepted = sheet.parse(bytes, "fuzz.rcss", 1, error);
    // The two must agree both ways: accepted with an error left, or refused without one, aborts.
    if (accepted != error.empty()) std::abort();
    if (!accepted) {
        // A refusal must leave no rules behind, and its error must contain the source name passed
        // to parse().
        if (sheet.rule_count() != 0 || error.find("fuzz.rcss") == std::string::npos) std::abort();
        return 0;
    }
    {
        // The inner block closes the stream, so the bytes are on disk before the document loads.
        // The name has to match the link's href below.
        std::ofstream out(scratch.folder / "fuzz.rcss", std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const auto file = scratch.folder / "fuzz.rml";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        // The ids, classes, nesting and the disabled and selected attributes give selectors of
        // different kinds something to match.
        out << "<rml><head><link href=\"fuzz.rcss\"/></head><body class=\"a\">"
               "<div id=\"a\" class=\"b c\"><p>one two <span>three</span></p>"
               "<button class=\"item\">x</button><button disabled>y</button>"
               "<img src=\"i.png\"/><select><option value=\"1\" selected>o</option>"
               "<option value=\"2\">p</option></select><div class=\"d\"><h1>t</h1></div>"
               "</div></body></rml>";
    }
    // Declared before the context, so they are destroyed after it and stay valid for its whole
    // life.
    fuzzing::NullMarkupRender render;
    fuzzing::NullMarkupSystem system;
    fuzzing::FixedMarkupFont fonts;
    ui::Context context("fuzz", {320, 200}, render, system, fonts);
    ui::Document* doc = context.load_document(file);
    // The document is constant and its sheet has already parsed, so a failed load can't be blamed
    // on the input.
    if (doc == nullptr) std::abort();
    doc->show();
    // Each pass presses, releases and scrolls at one point, then updates before rendering so that
    // the drawing follows the new state.
    for (const int y : {0, 10, 30, 60}) {
        context.process_mouse_move(5, y, 0);
        context.process_mouse_button_down(0, 0);
        context.process_mouse_button_up(0, 0);
        context.process_mouse_wheel(2, 0);
        context.update();
        context.render();
    }
    return 0;
}
