// The inventory view's shell: the object and its lifetime, the markup
// layer's render and system interfaces over the UI renderer, the texture
// sources the document names, and the input the frontend forwards.
#include "frontend/screens/inventory/inventory_view.h"

#include <algorithm>
#include <cmath>

#include "core/diagnostic.h"
#include "frontend/inventory/cosmetic_assets.h"
#include "frontend/inventory/inventory_catalog.h"
#include "frontend/screens/inventory/inventory_view_impl.h"
#include "render/decoded_ui_texture.h"
#include "render/ui_renderer.h"

namespace quarrion::frontend {

namespace fs = std::filesystem;

namespace {

// The constructor looks up each of these ids once the document has loaded; if one is missing it
// drops the document, and ready() then reports false.
constexpr std::array<std::string_view, 11> required_elements{
    "level",    "xp",       "crate-count", "xp-fill", "section0", "section1",
    "section2", "section3", "content",     "status",  "reveal"};

struct FontFile {
    std::string_view asset;
    std::string_view family;
    int weight;  // 0: automatic
    bool fallback;
};
// A face that fails to load only logs a warning in the constructor; fonts.ready() decides
// afterwards whether the screen can start.
constexpr std::array<FontFile, 3> font_files{{
    {"fonts/D750-Sans-Medium.ttf", "GameSans", 400, true},
    {"fonts/Edo.ttf", "GameTitle", 0, false},
    {"fonts/Harrow.ttf", "GameHeading", 0, false},
}};

// Builds thumbnails until stopped; touches only the queue and the files.
void thumbnail_worker_loop(std::stop_token stop, fs::path asset_root,
                           std::shared_ptr<InventoryView::Impl::ThumbnailQueue> queue) {
    // Each round takes one name under the lock, builds its picture without the lock, then locks
    // again to publish the result.
    while (!stop.stop_requested()) {
        std::string name;
        {
            std::unique_lock lock(queue->mutex);
            // The wait also ends on a stop request, so an empty queue after it means stop. With
            // names still pending at that moment, one more picture is built before the loop
            // condition ends the thread.
            queue->wake.wait(lock, stop, [&] { return !queue->pending.empty(); });
            if (queue->pending.empty()) return;
            name = std::move(queue->pending.front());
            queue->pending.pop_front();
        }
        // Built with the mutex free, so the main thread can queue names and collect pictures while
        // a slow file is being read.
        std::vector<std::uint8_t> pixels = build_inventory_thumbnail(name, asset_root);
        std::lock_guard lock(queue->mutex);
        // try_emplace keeps a picture already waiting under the same name and drops the new one.
        queue->finished.try_emplace(std::move(name), std::move(pixels));
        // Whoever waits for the pictures rather than drawing frames meanwhile
        // (a capture of the finished screen) wakes; this loop's own wait
        // checks its queue first.
        queue->wake.notify_all();
    }
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int round_away(float value) {
    return static_cast<int>(std::lround(value));
}

}  // namespace

// Scales red, green and blue by alpha in place and leaves alpha alone. The division truncates: 200
// at alpha 128 gives 25600 / 255 = 100. The loop bound skips an incomplete pixel at the end of the
// span.
void premultiply_rgba(std::span<std::uint8_t> pixels) {
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const unsigned alpha = pixels[i + 3];
        for (std::size_t c = 0; c < 3; ++c)
            pixels[i + c] = static_cast<std::uint8_t>(pixels[i + c] * alpha / 255);
    }
}

// A default-constructed UiTexture carries the index that stands for "no texture", so comparing
// with it tells whether a texture was ever stored.
bool texture_present(const render::UiTextureInfo& info) {
    return info.texture.index != render::UiTexture{}.index;
}

// Runs the start-up steps in order: white texture, thumbnail thread, fonts, context, document. The
// first one that fails writes its reason to error and returns, so the later ones are not tried.
InventoryView::Impl::Impl(render::UiRenderer& renderer, const fs::path& root,
                          world::SkinVariantPreferences* preferences)
    : renderer(renderer), skin_preferences(preferences) {
    std::error_code ec;
    fs::path absolute = fs::absolute(root, ec);
    asset_root = (ec ? root : absolute).lexically_normal();
    // A root given with a trailing separator has no file name, and its parent_path would be the
    // root itself. Dropping the separator turns "/game/assets/" into "/game/assets", so that
    // parent_path later yields "/game", where the client folder is looked up.
    if (!asset_root.has_filename()) asset_root = asset_root.parent_path();

    // One white pixel that render_geometry uses for geometry whose texture handle is 0.
    constexpr std::array<std::uint8_t, 4> white{255, 255, 255, 255};
    const std::optional<render::UiTextureInfo> created =
        renderer.create_texture_rgba8(white, {1, 1}, render::TextureFilter::nearest);
    if (!created) {
        error = "Inventory renderer could not create its texture.";
        return;
    }
    white_texture = *created;
    // The thread gets its own copy of the path and a share of the queue, so it never reaches into
    // this object.
    thumbnail_worker = std::jthread(thumbnail_worker_loop, asset_root, thumbnail_queue);

    // The layer starts once a face can set its text.
    for (const FontFile& font : font_files) {
        std::string failure;
        if (!fonts.load_face(asset_root, font.asset, std::string(font.family),
                             ui::FontStyle::normal, font.weight, font.fallback, failure))
            log_message(ui::LogType::warning, failure);
    }
    initialised = fonts.ready();
    if (!initialised) {
        error = "Inventory layout engine could not start.";
        return;
    }
    // This object is passed as both the render and the system interface, so the context calls back
    // into it and has to be destroyed while the members those calls use still exist.
    context = std::make_unique<ui::Context>(
        "inventory",
        ui::Vector2i{static_cast<int>(inventory_view_limits::design_width),
                     static_cast<int>(inventory_view_limits::design_height)},
        *this, *this, fonts);
    // The layout sits beside the asset root: for "/game/assets" it is
    // "/game/client/ui/inventory.rml".
    const fs::path path = asset_root.parent_path() / "client" / "ui" / "inventory.rml";
    document = context->load_document(path);
    if (document == nullptr) {
        error = "Inventory layout could not be loaded: " + path.string();
        if (!context->last_error().empty()) error += " (" + context->last_error() + ")";
        return;
    }
    for (const std::string_view id : required_elements) {
        if (document->get_element_by_id(id) == nullptr) {
            error = "Inventory layout is incomplete.";
            document = nullptr;
            return;
        }
    }
    document->add_event_listener("click", this);
    document->add_event_listener("change", this);
    document->show();
}

// The order matters: the worker is told to stop first so it can wind down while textures are
// released, and the hero job and the thread are waited for last, before the members are destroyed.
InventoryView::Impl::~Impl() {
    thumbnail_worker.request_stop();
    {
        std::lock_guard lock(thumbnail_queue->mutex);
        thumbnail_queue->wake.notify_all();
    }
    // The context gives its textures back through release_texture.
    document = nullptr;
    // Destroying the context calls release_texture, which only fills released_textures, so
    // release_pending_textures has to come after this line to free those too.
    context.reset();
    geometry.clear();
    release_pending_textures();
    for (const auto& [name, info] : thumbnail_textures)
        renderer.release_texture(info.texture);
    if (texture_present(white_texture)) renderer.release_texture(white_texture.texture);
    // Waiting on a future that holds no job is undefined, hence the valid() test.
    if (hero_job.valid()) hero_job.wait();
    if (thumbnail_worker.joinable()) thumbnail_worker.join();
}

// Frees what release_texture queued. The recorded geometry names textures by bare handle, so
// freeing is kept apart from the release call, which can come while a recorded frame still refers
// to the texture.
void InventoryView::Impl::release_pending_textures() {
    for (const render::UiTexture& texture : released_textures)
        renderer.release_texture(texture);
    released_textures.clear();
}

// ---- Render interface.

ui::GeometryHandle InventoryView::Impl::compile_geometry(std::span<const ui::MarkupVertex> vertices,
                                                         std::span<const int> indexes) {
    // Copies the vertices and indexes into shared data, since the spans belong to the caller. The
    // handle returned is a GeometryRecord pointer that lives until release_geometry.
    auto data = std::make_shared<render::UiGeometryData>();
    data->vertices.reserve(vertices.size());
    for (const ui::MarkupVertex& v : vertices) {
        render::UiVertex out;
        out.x = v.position.x;
        out.y = v.position.y;
        out.u = v.tex_coord.x;
        out.v = v.tex_coord.y;
        out.color = {v.colour.red, v.colour.green, v.colour.blue, v.colour.alpha};
        data->vertices.push_back(out);
    }
    data->indices.reserve(indexes.size());
    for (const int index : indexes) {
        // An index outside the vertices rejects the whole mesh: with 3 vertices, index 3 or -1
        // returns 0, which render_geometry ignores. The half-filled data is freed with its shared
        // pointer.
        if (index < 0 || static_cast<std::size_t>(index) >= vertices.size()) return 0;
        data->indices.push_back(static_cast<std::uint32_t>(index));
    }
    return reinterpret_cast<ui::GeometryHandle>(new GeometryRecord{std::move(data)});
}

// Draws nothing itself: it appends a record to geometry, which InventoryView::draw submits later.
// The record shares the vertex data, so releasing the handle in between does not pull it away.
void InventoryView::Impl::render_geometry(ui::GeometryHandle handle, ui::Vector2f translation,
                                          ui::TextureHandle texture) {
    if (handle == 0) return;
    const auto* record = reinterpret_cast<const GeometryRecord*>(handle);
    render::UiGeometry out;
    out.data = record->data;
    out.texture = texture != 0 ? reinterpret_cast<const TextureRecord*>(texture)->info.texture
                               : white_texture.texture;
    out.translation = {translation.x, translation.y};
    // The matrix is stored by columns. Rows 0 and 1 produce x and y, and dividing them by scale
    // turns the context's pixels back into design units: at scale 2, an x offset of 300 in element
    // 12 becomes 150. Rows 2 and 3 stay as they are.
    for (std::size_t column = 0; column < 4; ++column) {
        for (std::size_t row = 0; row < 4; ++row) {
            float value = transform[column * 4 + row];
            if (row < 2) value /= scale;
            out.transform[column * 4 + row] = value;
        }
    }
    if (scissor_enabled) out.clip = {scissor[0], scissor[1], scissor[2], scissor[3], scissor_set};
    geometry.push_back(std::move(out));
}

// Handle 0 becomes a null pointer, which delete ignores. Vertex data still used by recorded
// geometry survives through its shared pointer.
void InventoryView::Impl::release_geometry(ui::GeometryHandle handle) {
    delete reinterpret_cast<GeometryRecord*>(handle);
}

// The owned flag decides what release_texture does: true queues the texture for freeing, false
// only deletes the record because the texture belongs to this object.
ui::TextureHandle InventoryView::Impl::handle_of(render::UiTextureInfo info, bool owned) {
    return reinterpret_cast<ui::TextureHandle>(new TextureRecord{info, owned});
}

// Joins a relative path to base, or returns nothing for an empty path, one with a root, or one
// with a ".." part. "img/a.png" becomes base/img/a.png, while "img/../a.png" is refused although
// it would stay inside. The root tests are needed because joining a rooted path would replace
// base, and on Windows "C:a" has a root name without being absolute.
std::optional<fs::path> InventoryView::Impl::confined(const fs::path& base,
                                                      std::string_view relative) const {
    const fs::path path(relative);
    if (relative.empty() || path.is_absolute() || path.has_root_name() || path.has_root_directory())
        return std::nullopt;
    for (const fs::path& part : path)
        if (part == "..") return std::nullopt;
    return base / path;
}

// Resolves a source by its form, tested in this order: crate, hero, thumbnail, game file, then a
// file in the document's folder. The special forms are searched for anywhere in the string, so
// text in front of them does not matter. A return of 0 means no texture.
ui::TextureHandle InventoryView::Impl::load_texture(ui::Vector2i& dimensions,
                                                    const std::string& source) {
    constexpr std::string_view crate_form = "inventory:crate/";
    constexpr std::string_view thumb_form = "inventory:thumb/";
    constexpr std::string_view game_form = "game:";
    if (const std::size_t at = source.find(crate_form); at != std::string::npos) {
        const std::string family = source.substr(at + crate_form.size());
        if (!inventory_crate_family(family)) return 0;
        return thumbnail("crate:" + family, dimensions);
    }
    // The hero picture is shared with the rest of the view, so its handle is not owned, and there
    // is none to give until a picture has been uploaded.
    if (source.find("inventory:hero") != std::string::npos) {
        if (!texture_present(hero_texture)) return 0;
        dimensions = {static_cast<int>(hero_texture.extent.width),
                      static_cast<int>(hero_texture.extent.height)};
        return handle_of(hero_texture, false);
    }
    if (const std::size_t at = source.find(thumb_form); at != std::string::npos) {
        const std::string id = source.substr(at + thumb_form.size());
        const InventoryCosmetic* item = find_inventory_cosmetic(id);
        if (item == nullptr) return 0;
        // A badge is a flat image and is loaded straight from its PNG; the other kinds go through
        // the thumbnail route.
        if (item->kind == "profile_badge") {
            const std::optional<fs::path> path = confined(asset_root, item->asset);
            return path ? load_png(inventory_asset_file(asset_root, item->asset), dimensions) : 0;
        }
        return thumbnail(id, dimensions);
    }
    // Documents are files a player can edit: their images stay inside the
    // asset root ("game:") or the document's own folder.
    if (const std::size_t at = source.find(game_form); at != std::string::npos) {
        const std::optional<fs::path> path =
            confined(asset_root, std::string_view(source).substr(at + game_form.size()));
        return path ? load_png(*path, dimensions) : 0;
    }
    // The closing slash keeps a sibling folder such as "client/ui2" from matching the prefix test.
    const std::string folder = (asset_root.parent_path() / "client" / "ui").string() + "/";
    if (!source.starts_with(folder)) return 0;
    const std::optional<fs::path> path =
        confined(fs::path(folder), std::string_view(source).substr(folder.size()));
    return path ? load_png(*path, dimensions) : 0;
}

// Decodes, premultiplies and uploads one image. The colours must be multiplied before the upload,
// since the renderer receives a copy of the pixels. A failed decode, an empty image or a refused
// upload gives 0.
ui::TextureHandle InventoryView::Impl::load_png(const fs::path& path, ui::Vector2i& dimensions) {
    render::DecodedUiTexture decoded = render::decode_png_rgba8(path);
    if (!decoded.ok) return 0;
    premultiply_rgba(decoded.pixels.writable());
    dimensions = {static_cast<int>(decoded.extent.width), static_cast<int>(decoded.extent.height)};
    if (decoded.extent.width == 0 || decoded.extent.height == 0) return 0;
    const std::optional<render::UiTextureInfo> created = renderer.create_texture_rgba8(
        decoded.pixels.view(), decoded.extent, render::TextureFilter::linear);
    return created ? handle_of(*created, true) : 0;
}

ui::TextureHandle InventoryView::Impl::generate_texture(std::span<const std::uint8_t> pixels,
                                                        ui::Vector2i dimensions) {
    // Tested before the casts below, where a negative size would wrap to a huge unsigned one. The
    // pixels are uploaded as they come, without premultiplying.
    if (dimensions.x <= 0 || dimensions.y <= 0) return 0;
    const std::optional<render::UiTextureInfo> created = renderer.create_texture_rgba8(
        pixels,
        {static_cast<std::uint32_t>(dimensions.x), static_cast<std::uint32_t>(dimensions.y)},
        render::TextureFilter::linear);
    return created ? handle_of(*created, true) : 0;
}

// The record goes at once, but an owned texture is only queued for release_pending_textures.
void InventoryView::Impl::release_texture(ui::TextureHandle handle) {
    if (handle == 0) return;
    auto* record = reinterpret_cast<TextureRecord*>(handle);
    if (record->owned) released_textures.push_back(record->info.texture);
    delete record;
}

void InventoryView::Impl::enable_scissor_region(bool enable) {
    scissor_enabled = enable;
}

// Turns two corners in context pixels into position and size in design units: at scale 2, (100,
// 40) to (300, 140) becomes x 50, y 20, width 100, height 50. The region is kept while clipping is
// switched off.
void InventoryView::Impl::set_scissor_region(ui::ScissorRect region) {
    scissor = {static_cast<float>(region.x0) / scale, static_cast<float>(region.y0) / scale,
               static_cast<float>(region.x1 - region.x0) / scale,
               static_cast<float>(region.y1 - region.y0) / scale};
    scissor_set = true;
}

// A null matrix means identity. The value applies to every later render_geometry call until it is
// set again, as each record takes its own copy.
void InventoryView::Impl::set_transform(const ui::Matrix4* matrix) {
    transform = matrix ? *matrix : ui::Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// ---- System interface.

double InventoryView::Impl::elapsed_time() {
    return std::chrono::duration<double>(Clock::now() - started).count();
}

bool InventoryView::Impl::log_message(ui::LogType type, std::string_view message) {
    if (type == ui::LogType::always || type == ui::LogType::error ||
        type == ui::LogType::assert_failure || type == ui::LogType::warning)
        core::diagnostic_line("Inventory UI: " + std::string(message));
    constexpr std::string_view texture_failure = "Could not load texture:";
    // A missing picture is also kept in error, so InventoryView::error() can report it while the
    // screen keeps running.
    if (message.size() >= texture_failure.size() && message.starts_with(texture_failure))
        error = std::string(message);
    return true;
}

// ---- Input.

void InventoryView::Impl::input(ui::InputEvent event) {
    if (!context) return;
    // Back is handled here and never reaches the context. With the overlay open, the first press
    // ends a running reel and the next one closes the overlay; without it, Back asks to leave the
    // screen. Releases are ignored so that one press takes one step.
    if (event.kind == ui::InputEventKind::Back) {
        if (event.phase == ui::InputPhase::Release) return;
        if (model != nullptr && model->reveal) {
            if (revealing) {
                revealing = false;
                reel_position = 32;
                sound = 2;
            } else {
                model->reveal.reset();
            }
        } else {
            // 0 is a real request here; take_navigation uses -1 for none.
            navigation = 0;
        }
        return;
    }
    ui::MarkupKey key = ui::MarkupKey::unknown;
    int modifiers = ui::key_modifier_none;
    switch (event.kind) {
        case ui::InputEventKind::Up:
            key = ui::MarkupKey::up;
            break;
        case ui::InputEventKind::Down:
            key = ui::MarkupKey::down;
            break;
        case ui::InputEventKind::Left:
            key = ui::MarkupKey::left;
            break;
        case ui::InputEventKind::Right:
            key = ui::MarkupKey::right;
            break;
        case ui::InputEventKind::Next:
            key = ui::MarkupKey::tab;
            break;
        case ui::InputEventKind::Previous:
            key = ui::MarkupKey::tab;
            modifiers = ui::key_modifier_shift;
            break;
        case ui::InputEventKind::Activate:
            key = ui::MarkupKey::return_key;
            break;
        default:
            break;
    }
    // Every phase other than a release counts as key down. An event kind without a mapping is
    // forwarded as the unknown key.
    if (event.phase == ui::InputPhase::Release)
        context->process_key_up(key, modifiers);
    else
        context->process_key_down(key, modifiers);
}

void InventoryView::Impl::pointer_move(ui::Point point) {
    if (!context) return;
    // Dragging turns the hero by the distance since the last pointer position: 100 units to the
    // right add 1.2 to yaw. Pitch is held within -1.2 to 1.2, yaw is not limited here. The points
    // are in design units, so the turning speed does not depend on the scale.
    if (dragging) {
        yaw += 0.012F * static_cast<float>(point.x - last_pointer.x);
        pitch =
            std::clamp(pitch + 0.012F * static_cast<float>(point.y - last_pointer.y), -1.2F, 1.2F);
    }
    // Updated only after the drag step, which needs the previous position.
    last_pointer = point;
    // The context works in scaled pixels, so this multiplies where render_geometry and
    // set_scissor_region divide.
    context->process_mouse_move(round_away(static_cast<float>(point.x) * scale),
                                round_away(static_cast<float>(point.y) * scale), 0);
}

void InventoryView::Impl::pointer_button(bool pressed) {
    if (!context) return;
    pressing = pressed;
    if (pressed) {
        // The hovered element comes from the last pointer_move, so that has to precede the press.
        // Only an element that itself carries the "hero" class starts a drag; grabbing it also
        // ends the automatic rotation.
        const ui::Element* hover = context->hover_element();
        dragging = hover != nullptr && hover->is_class_set("hero");
        if (dragging) auto_rotate = false;
        context->process_mouse_button_down(0, 0);
    } else {
        dragging = false;
        context->process_mouse_button_up(0, 0);
    }
}

void InventoryView::Impl::cancel_pointer_capture() {
    if (!context) return;
    dragging = pressing = false;
    // The pointer is moved off the canvas before the button goes up, so the release does not land
    // on the control that was pressed.
    last_pointer = {-1, -1};
    context->process_mouse_move(-1, -1, 0);
    context->process_mouse_button_up(0, 0);
}

void InventoryView::Impl::wheel(int delta) {
    if (!context) return;
    const ui::Element* hover = context->hover_element();
    // Over the hero the wheel changes zoom by 0.1 a step within 0.65 to 1.6, and the event stops
    // here so the page does not scroll as well. From 1.0, four steps down would give 0.6 and are
    // held at 0.65.
    if (hover != nullptr && hover->is_class_set("hero")) {
        zoom = std::clamp(zoom + 0.1F * static_cast<float>(delta), 0.65F, 1.6F);
        return;
    }
    context->process_mouse_wheel(static_cast<float>(-delta), 0);
}

// ---- The public object.

InventoryView::InventoryView(render::UiRenderer& renderer, const fs::path& asset_root,
                             world::SkinVariantPreferences* preferences)
    : impl(std::make_unique<Impl>(renderer, asset_root, preferences)) {}

// Defined here because deleting the Impl needs its complete type, which the included impl header
// provides.
InventoryView::~InventoryView() = default;

void InventoryView::prepare(InventoryMenuModel& model, bool design_preview, float ui_scale) {
    impl->prepare(model, design_preview, ui_scale);
}

// Submits the records in the order they were recorded, so later ones land on top, and stops at the
// first the renderer refuses. The list is not cleared, and an empty one counts as success.
bool InventoryView::draw() {
    for (const render::UiGeometry& g : impl->geometry)
        if (!impl->renderer.draw(g)) return false;
    return true;
}

namespace {

// The controls shown below `node` as shown() lists them, each after a space.
void list_shown_controls(const ui::Element& node, std::string& out) {
    // A hidden element hides its whole subtree, so nothing below it is listed.
    if (node.is_text() || !node.displayed()) return;
    // The pool is summed up as a count of its visible cards, such as " reward-pool=12", and its
    // children are not visited.
    if (node.id() == "reward-pool") {
        out += " reward-pool=" + std::to_string(std::ranges::count_if(
                                     node.children, [](const std::unique_ptr<ui::Element>& card) {
                                         return !card->is_text() && card->displayed();
                                     }));
        return;
    }
    // Writes the action name, then "*" if selected or active, "-" if disabled and the card's state
    // in brackets: a selected, disabled "equip" reads " equip*-". The children are still visited
    // afterwards.
    if (const std::string action = node.get_attribute("action"); !action.empty()) {
        out += ' ' + action;
        if (node.is_class_set("selected") || node.is_class_set("active")) out += '*';
        if (node.has_attribute("disabled")) out += '-';
        // A card says whether it is owned or equipped.
        for (const std::unique_ptr<ui::Element>& child : node.children)
            if (!child->is_text() && child->is_class_set("item-state"))
                out += "(" + child->get_inner_rml() + ")";
    }
    for (const std::unique_ptr<ui::Element>& child : node.children)
        list_shown_controls(*child, out);
}

}  // namespace

// Describes the visible screen as one line of text: with "7" and "350" in the two elements and one
// enabled "refresh" control it gives "7, 350: refresh". Empty without a document.
std::string InventoryView::shown() const {
    ui::Document* document = impl->document;
    if (document == nullptr) return {};
    std::string out;
    for (const std::string_view id : {"level", "xp"})
        if (const ui::Element* element = document->get_element_by_id(id))
            out += (out.empty() ? "" : ", ") + element->get_inner_rml();
    out += ':';
    list_shown_controls(*document, out);
    return out;
}

bool InventoryView::ready() const {
    return impl->document != nullptr;
}
std::string_view InventoryView::error() const {
    return impl->error;
}
// True once no thumbnail is outstanding and no hero job is held, which is when the pictures on
// screen are final.
bool InventoryView::previews_ready() const {
    return impl->pending_thumbnails == 0 && !impl->hero_job.valid();
}
// Reading a request also clears it, so each is delivered once; a newer one set before the read
// replaces the older. take_navigation and take_sound work the same way, with -1 and 0 for nothing.
InventoryAction InventoryView::take_action() {
    return std::exchange(impl->pending_action, InventoryAction::none);
}
std::int32_t InventoryView::take_navigation() {
    return std::exchange(impl->navigation, -1);
}
std::int32_t InventoryView::take_sound() {
    return std::exchange(impl->sound, 0);
}
void InventoryView::input(ui::InputEvent event) {
    impl->input(event);
}
void InventoryView::pointer_move(ui::Point point) {
    impl->pointer_move(point);
}
void InventoryView::pointer_button(bool pressed) {
    impl->pointer_button(pressed);
}
void InventoryView::cancel_pointer_capture() {
    impl->cancel_pointer_capture();
}
void InventoryView::wheel(int delta) {
    impl->wheel(delta);
}

}  // namespace quarrion::frontend
