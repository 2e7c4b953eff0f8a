// Frontend UI costs against the 8 ms frame budget, on the recording device
// (the CPU side only):
//  - a frame of 300 commands (200 texts, 100 sprites), every texture cached;
//  - a 120-word Wrap paragraph shrunk from 32 px, its first frame (best of five
//    fresh text services that drew one label, against the 2 ms goal) and
//    later frames;
//  - loading an 8 MiB localisation file against a bare JSON parse of it.
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frontend/localization/localization_catalog.h"
#include "frontend/ui_text/frontend_text.h"
#include "frontend/ui_text/sprite_texture_cache.h"
#include "render/gpu/image_decode.h"
#include "render/ui_renderer.h"
#include "text/text_rasterizer.h"

namespace {

using namespace quarrion;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Everything one frame needs, set up by start() and taken down by the destructor. FrontendText is
// given the addresses of the catalogue, canvas, renderer, error, frame counter and extent, so a
// Scene has to stay where it was built; the unique pointers and the destructor rule out copies and
// moves.
struct Scene {
    fs::path root;
    render::UiRenderer renderer;
    // Held through pointers so that a rasterizer keeps its address when the vector grows; the text
    // service keeps a raw pointer to the first one.
    std::vector<std::unique_ptr<text::TextRasterizer>> fonts;
    frontend::LocalizationCatalog catalog{"absent-localization"};
    ui::DesignCanvas canvas{800, 600, 8};
    std::string error;
    std::uint64_t frame = 0;
    ui::PixelExtent extent{1600, 900};
    std::unique_ptr<frontend::SpriteTextureCache> sprites;
    std::unique_ptr<frontend::FrontendText> text;

    bool start() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string and not a
        // literal.
        std::string pattern = (fs::temp_directory_path() / "frontend-ui-bench-XXXXXX").native();
        if (::mkdtemp(pattern.data()) == nullptr) return false;
        // Set only once the folder exists; the destructor takes an empty root to mean that there
        // is nothing to delete.
        root = pattern;
        const auto font = root / "fonts/D750-Sans-Medium.ttf";
        fs::create_directories(font.parent_path());
        // DejaVu is copied under the name that the text commands ask for. This form of copy_file
        // throws if the system does not have the font.
        fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", font);
        // 4 x 4 pixels of four bytes each, all white and opaque.
        std::vector<std::uint8_t> white(4 * 4 * 4, 255);
        const auto png = gpu::encode_png_rgba8(white, 4, 4);
        // Ten files with the same pixels but different names, so the sprite cache sees ten
        // separate assets.
        for (int i = 0; i < 10; ++i)
            write(root / (std::string("png/s") + std::to_string(i) + ".png"),
                  std::string(png.begin(), png.end()));
        // Nothing is shown in a window here; the configuration merely gets the address of an
        // object that lives as long as the program.
        static int window_token = 0;
        render::UiRendererConfig config;
        config.native_window = &window_token;
        config.drawable_extent = {1600, 900};
        config.asset_root = root;
        config.shader_root = QUARRION_BENCH_SHADER_ROOT;
        config.record_only = true;
        if (!renderer.initialize(config)) return false;
        sprites = std::make_unique<frontend::SpriteTextureCache>(renderer, root);
        return fresh_text();
    }
    // New text services over a new rasterizer: nothing shaped or kept yet,
    // on a renderer that has drawn before.
    bool fresh_text() {
        // Order matters: the textures are released while the text service still exists, and the
        // service goes before the rasterizer it points to.
        if (text) text->release_text_textures();
        text.reset();
        fonts.clear();
        text::TextRasterizerConfig rc;
        rc.asset_root = root;
        rc.font_asset = "fonts/D750-Sans-Medium.ttf";
        fonts.push_back(std::make_unique<text::TextRasterizer>(rc));
        frontend::FrontendTextInputs in;
        in.catalog = &catalog;
        in.canvas = &canvas;
        in.renderer = &renderer;
        in.sprites = sprites.get();
        in.render_error = &error;
        in.frame_counter = &frame;
        in.frame_extent = &extent;
        text = std::make_unique<frontend::FrontendText>(in);
        text->set_font(1, fonts[0].get());
        // The rasterizer reports a font it could not load here and not by an exception, so start()
        // and wrapped_paragraph both test this result.
        return fonts[0]->ready();
    }
    // Tears down in reverse of the setup: texts and sprites give their textures back while the
    // renderer still runs, then the renderer stops, then the files go. The checks for null cover a
    // start() that failed halfway, and the error code keeps remove_all from throwing out of a
    // destructor.
    ~Scene() {
        if (text) text->release_text_textures();
        if (sprites) sprites->clear();
        renderer.shutdown();
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }

    // Walks the list twice. The first pass prepares the textures before the frame is opened, the
    // second only draws, in list order. A text or sprite that cannot be drawn makes the whole
    // frame fail, so a benchmark cannot report times for missing work.
    bool draw(const ui::DrawList& list) {
        // The text service reads this counter through a pointer, so it has to move on before the
        // first text is prepared.
        ++frame;
        for (const auto& c : list.commands()) {
            if (const auto* t = std::get_if<ui::TextDrawCommand>(&c)) {
                if (!text->prepare_text(*t)) return false;
            } else if (const auto* s = std::get_if<ui::SpriteDrawCommand>(&c)) {
                sprites->prepare_sprite(*s);
            }
        }
        // Runs after all texts of the frame are prepared, so the trimming already knows which ones
        // this frame uses.
        text->trim_text_textures();
        if (!renderer.begin_frame()) return false;
        for (const auto& c : list.commands()) {
            if (const auto* t = std::get_if<ui::TextDrawCommand>(&c)) {
                if (!text->draw_text(*t)) return false;
            } else if (const auto* s = std::get_if<ui::SpriteDrawCommand>(&c)) {
                if (!sprites->draw_sprite(*s)) return false;
            }
        }
        return renderer.end_frame();
    }
};

ui::TextDrawCommand text_command(std::string key, ui::DrawRect rect, double size) {
    ui::TextDrawCommand t;
    t.text = std::move(key);
    t.font = "fonts/D750-Sans-Medium.ttf";
    t.rect = rect;
    t.size = size;
    return t;
}

// Takes the times by value because it sorts them. The list must not be empty. For 200 samples the
// index is 200 * 95 / 100 = 190, so p95 is the 191st smallest time.
void report(const char* name, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    std::printf("%-44s mean %.3f ms  p95 %.3f ms  (budget 8 ms)\n", name, sum / times.size(),
                times[times.size() * 95 / 100]);
}

bool frame_of_commands(Scene& scene) {
    ui::DrawList list;
    // Even numbers repeat the one key SETTINGS and odd numbers give 100 different labels, so the
    // frame uses 101 distinct texts. They stand ten to a row: number 57 lands at x = 7 * 80 = 560
    // and y = 5 * 30 = 150.
    for (int i = 0; i < 200; ++i)
        list.push(text_command(
            i % 2 ? std::string("LITERAL|Label ") + std::to_string(i) : "SETTINGS",
            {static_cast<double>(i % 10) * 80, static_cast<double>(i / 10) * 30, 78, 28}, 14));
    // Each of the ten files is drawn ten times, twenty sprites to a row: number 57 uses s7.png at
    // x = 17 * 40 = 680 and y = 2 * 40 = 80.
    for (int i = 0; i < 100; ++i) {
        ui::SpriteDrawCommand s;
        s.asset = std::string("png/s") + std::to_string(i % 10) + ".png";
        s.rect = {static_cast<double>(i % 20) * 40, static_cast<double>(i / 20) * 40, 36, 36};
        list.push(s);
    }
    if (!scene.draw(list)) return false;  // warm: every texture now cached
    std::vector<double> times;
    for (int f = 0; f < 200; ++f) {
        const auto start = Clock::now();
        if (!scene.draw(list)) return false;
        times.push_back(ms_since(start));
    }
    report("300 commands, all hits", times);
    return true;
}

bool wrapped_paragraph(Scene& scene) {
    std::string words;
    // Every third word is "longer", which gives 40 of them and 80 times "word". With the 119
    // spaces the paragraph has 240 + 320 + 119 = 679 characters, too many for the 600 x 200 box at
    // 32 px.
    for (int i = 0; i < 120; ++i) {
        if (i) words += ' ';
        words += i % 3 ? "word" : "longer";
    }
    ui::DrawList list;
    auto command = text_command(std::string("LITERAL|") + words, {100, 100, 600, 200}, 32);
    command.wrap = ui::TextWrap::Wrap;
    list.push(command);
    // The first frame of the paragraph, best of five fresh text services
    // whose font has drawn a label before, as in the frame above.
    ui::DrawList label;
    label.push(text_command("LITERAL|Label 1", {0, 0, 78, 28}, 14));
    double first_ms = 1e9;
    for (int run = 0; run < 5; ++run) {
        // The fresh service forgets the paragraph from the run before; drawing the label then
        // takes the font's first-use cost out of the timed frame.
        if (!scene.fresh_text() || !scene.draw(label)) return false;
        const auto first = Clock::now();
        if (!scene.draw(list)) return false;
        first_ms = std::min(first_ms, ms_since(first));
    }
    std::printf("%-44s %.3f ms  (goal 2 ms: %.2fx)\n", "120-word Wrap from 32 px, first frame",
                first_ms, first_ms / 2.0);
    // The last run above has just drawn the same list with this service, so these frames find the
    // paragraph already laid out.
    std::vector<double> times;
    for (int f = 0; f < 200; ++f) {
        const auto start = Clock::now();
        if (!scene.draw(list)) return false;
        times.push_back(ms_since(start));
    }
    report("120-word Wrap from 32 px, later frames", times);
    return true;
}

bool catalogue_load(const fs::path& root) {
    std::string file = R"({"schema_version": 1, "locales": {)";
    // Both loops stop at the size limit, not at their counts. A full language of 16'000 keys takes
    // about 666 kB, so the 8.3 million bytes are reached within the thirteenth.
    for (int language = 0; language < 64 && file.size() < 8'300'000; ++language) {
        if (language) file += ",";
        file += std::string("\"l") + std::to_string(language) +
                R"(": {"native_name": "L", "strings": {)";
        for (int key = 0; key < 16'000 && file.size() < 8'300'000; ++key) {
            if (key) file += ",";
            file += std::string("\"KEY_") + std::to_string(key) + "\": \"Some translated words " +
                    std::to_string(key) + "\"";
        }
        // Closes the strings and the language even when the size limit cut the keys short, so the
        // file is valid JSON wherever the loops stop.
        file += "}}";
    }
    file += "}}";
    const auto path = root / "localization.json";
    write(path, file);
    frontend::LocalizationCatalog catalog(path);
    double load_ms = 1e9;
    double parse_ms = 1e9;
    // The same catalogue object is loaded five times, so from the second run on a load also
    // replaces the content of the one before. The best of the runs is kept for both figures.
    for (int run = 0; run < 5; ++run) {
        auto start = Clock::now();
        if (!catalog.load()) {
            std::printf("catalogue load failed: %.*s\n",
                        static_cast<int>(catalog.last_error().size()), catalog.last_error().data());
            return false;
        }
        load_ms = std::min(load_ms, ms_since(start));
        // The parse is timed with the release of its document, as a load
        // releases the catalogue content it replaces.
        start = Clock::now();
        // Parses the text already in memory, while load() starts from the file, so the ratio also
        // contains the reading. 60 ms against 40 ms would print as 1.50x.
        if (!nlohmann::json::parse(file).is_object()) return false;
        parse_ms = std::min(parse_ms, ms_since(start));
    }
    std::printf("%-44s %.1f ms against parse %.1f ms: %.2fx (aim 1.5x), %.1f MiB\n",
                "catalogue load of an 8 MiB file", load_ms, parse_ms, load_ms / parse_ms,
                file.size() / 1048576.0);
    return true;
}

}  // namespace

int main() {
    Scene scene;
    if (!scene.start()) {
        std::fprintf(stderr, "frontend_ui_bench: setup failed: %s\n", scene.error.c_str());
        return 1;
    }
    // The first benchmark that fails ends the chain. The catalogue file goes into the scene's
    // folder, so the destructor removes it with the rest on every way out.
    if (!frame_of_commands(scene) || !wrapped_paragraph(scene) || !catalogue_load(scene.root)) {
        std::fprintf(stderr, "frontend_ui_bench: a frame failed: %s\n", scene.error.c_str());
        return 1;
    }
    return 0;
}
