// Feeds arbitrary bytes to the markup parser as a document file, and as a
// fragment set into a loaded document; whatever is accepted is laid out,
// drawn and clicked through a context.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "fuzz/markup_fuzz_interfaces.h"
#include "fuzz/scratch_folder.h"
#include "ui/markup/markup_context.h"
#include "ui/markup/markup_limits.h"
#include "ui/markup/markup_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrion;
    static const fuzzing::ScratchFolder scratch("markup-document-fuzz");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ui::ParsedMarkup parsed = ui::parse_markup_document(bytes, "fuzz.rml");
    if (parsed.error.empty() == false && !parsed.nodes.empty()) std::abort();
    if (parsed.element_count > ui::markup_limits::max_elements) std::abort();

    const auto file = scratch.folder / "fuzz.rml";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    fuzzing::NullMarkupRender render;
    fuzzing::NullMarkupSystem system;
    fuzzing::FixedMarkupFont fonts;
    ui::Context context("fuzz", {320, 200}, render, system, fonts);
    ui::Document* doc = context.load_document(file);
    // A document the parser accepts may still hold a sheet that is refused.
    if (doc != nullptr && !parsed.error.empty()) std::abort();
    if (doc == nullptr) {
        const auto host = scratch.folder / "host.rml";
        {
            std::ofstream out(host, std::ios::binary | std::ios::trunc);
            out << "<rml><body><div id=\"host\"></div></body></rml>";
        }
        doc = context.load_document(host);
        if (doc == nullptr) std::abort();
        doc->get_element_by_id("host")->set_inner_rml(bytes);
    }
    doc->show();
    context.update();
    context.render();
    for (const int y : {5, 40, 120}) {
        context.process_mouse_move(10, y, 0);
        context.process_mouse_button_down(0, 0);
        context.process_mouse_button_up(0, 0);
        context.process_mouse_wheel(1, 0);
        context.process_key_down(ui::MarkupKey::tab, 0);
        context.process_key_down(ui::MarkupKey::return_key, 0);
        context.update();
        context.render();
    }
    return 0;
}
