// The inventory view's pictures: thumbnails built on one worker thread with
// a disk cache per cosmetic, handed to the view at most two a frame, and the
// turning hero preview whose mesh an asynchronous job builds.
#include <algorithm>
#include <array>
#include <exception>
#include <fstream>

#include "core/diagnostic.h"
#include "frontend/inventory/cosmetic_assets.h"
#include "frontend/inventory/inventory_catalog.h"
#include "frontend/screens/inventory/inventory_preview.h"
#include "frontend/screens/inventory/inventory_view_impl.h"
#include "network/online/emberline_identity_service.h"
#include "render/ui_renderer.h"
#include "updater/file_util.h"
#include "world/models/cosmetic_preview.h"

namespace quarrion::frontend {

namespace fs = std::filesystem;
using inventory_view_limits::thumbnail_bytes;

// The key joins the item's hash, the hash of each character part and, for a scripted skin, the
// write time of the skin's path. When one of them changes, the first line of the cached file no
// longer matches and build_inventory_thumbnail builds the picture again.
std::string inventory_thumbnail_key(const InventoryCosmetic& item, const fs::path& asset_root) {
    std::string key = "model-icon-v4-assembled:" + item.sha256;
    for (const auto& [part, file] : item.character_parts)
        key += ":" + part + ":" + file.sha256;
    if (!item.scripted_skin.empty()) {
        std::error_code ec;
        const fs::file_time_type time =
            fs::last_write_time(asset_root.parent_path() / item.scripted_skin, ec);
        // A time that cannot be read becomes the word "missing" instead of an exception, so the
        // key still forms, and it changes once the path can be read.
        key += ":" + item.scripted_skin + ":" +
               (ec ? std::string("missing")
                   : std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        time.time_since_epoch())
                                        .count()));
    }
    return key;
}

// The file name holds the item id but not the key, so a rebuilt picture replaces the outdated one
// instead of piling up beside it.
fs::path inventory_thumbnail_cache_path(const InventoryCosmetic& item) {
    return network::default_emberline_state_path().parent_path() / "model-icons" /
           (item.id + ".rgba");
}

namespace {

// The file is the key, a newline and the raw pixels, which is where the extra 1 in the size check
// comes from. The exact size is tested first, so a cut-off file is turned down before it is
// opened. Any mismatch or read error gives nullopt, which the caller treats as not cached.
std::optional<std::vector<std::uint8_t>> cached_thumbnail(const fs::path& path,
                                                          const std::string& key) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size != key.size() + thumbnail_bytes + 1) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || line != key) return std::nullopt;
    std::vector<std::uint8_t> pixels(thumbnail_bytes);
    if (!in.read(reinterpret_cast<char*>(pixels.data()),
                 static_cast<std::streamsize>(pixels.size())))
        return std::nullopt;
    return pixels;
}

// Writes the layout cached_thumbnail expects. The directory error is not looked at, because the
// write that follows would then fail as well.
void store_thumbnail(const fs::path& path, const std::string& key,
                     const std::vector<std::uint8_t>& pixels) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::string content = key + '\n';
    content.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
    std::string failure;
    // A cache that cannot be written costs a rebuild next run, nothing more.
    (void)updater::write_file_atomic(path, content, failure);
}

}  // namespace

// The family becomes part of a file name in build_inventory_thumbnail, so a name outside this list
// is refused before a path is formed.
bool inventory_crate_family(std::string_view family) {
    constexpr std::array<std::string_view, 4> families{"weapons", "characters", "cosmetics",
                                                       "supply"};
    return std::find(families.begin(), families.end(), family) != families.end();
}

// A catalog cosmetic comes from the disk cache or is built and then cached. Other names need the
// crate prefix: "crate:weapons" leaves "weapons" and loads weapons-crate.kv6, without caching. An
// empty result means there is no picture, and drain_thumbnails then leaves the texture as it was.
std::vector<std::uint8_t> build_inventory_thumbnail(const std::string& name,
                                                    const fs::path& asset_root) {
    if (const InventoryCosmetic* item = find_inventory_cosmetic(name)) {
        try {
            const std::string key = inventory_thumbnail_key(*item, asset_root);
            const fs::path path = inventory_thumbnail_cache_path(*item);
            if (std::optional<std::vector<std::uint8_t>> cached = cached_thumbnail(path, key))
                return std::move(*cached);
            const bool character = item->kind == "character_skin" || item->kind == "hat";
            std::vector<std::uint8_t> pixels =
                build_inventory_preview(*item, asset_root, false, character ? 0.35 : 1.15, 1.0);
            // A picture of another size would fail the size check in cached_thumbnail on every
            // later run, so it is not stored.
            if (pixels.size() == thumbnail_bytes) store_thumbnail(path, key, pixels);
            return pixels;
        } catch (const std::exception& e) {
            core::diagnostic_line("Inventory thumbnail " + name + ": " + e.what());
            return {};
        }
    }
    constexpr std::string_view crate_prefix = "crate:";
    if (!std::string_view(name).starts_with(crate_prefix)) return {};
    const std::string family = name.substr(crate_prefix.size());
    if (!inventory_crate_family(family)) return {};
    std::optional<world::Kv6Model> crate = world::Kv6Model::load_file(
        asset_root.parent_path() / "client" / "ui" / "models" / (family + "-crate.kv6"));
    if (!crate) return {};
    return world::cosmetic_preview(std::move(*crate), std::nullopt, false, 0.65, 1.0);
}

// Each name is queued at most once, with requested_thumbnails as the record. Asking again with
// front set moves a name that is still waiting to the head of the queue; without it the call
// changes nothing.
void InventoryView::Impl::queue_thumbnail(const std::string& name, bool front) {
    std::lock_guard lock(thumbnail_queue->mutex);
    std::deque<std::string>& pending = thumbnail_queue->pending;
    if (requested_thumbnails.contains(name)) {
        if (!front) return;
        const auto it = std::find(pending.begin(), pending.end(), name);
        // The name was requested but is no longer waiting, so there is nothing left to move
        // forward.
        if (it == pending.end()) return;
        pending.erase(it);
        pending.push_front(name);
        return;
    }
    // The cap counts all names requested so far, not just those still waiting. A name beyond it is
    // dropped without being recorded.
    if (requested_thumbnails.size() >= inventory_view_limits::max_thumbnails) return;
    requested_thumbnails.insert(name);
    if (front)
        pending.push_front(name);
    else
        pending.push_back(name);
    // A name counts as pending from here until drain_thumbnails takes its result, so the count
    // also covers pictures that are finished but not yet collected.
    ++pending_thumbnails;
    thumbnail_queue->wake.notify_all();
}

// Answers at once with a handle. The first call for a name makes a fully clear texture and queues
// the real picture at the front; drain_thumbnails later fills that same texture, so the handle
// given out here stays good.
ui::TextureHandle InventoryView::Impl::thumbnail(const std::string& name,
                                                 ui::Vector2i& dimensions) {
    dimensions = {static_cast<int>(inventory_view_limits::thumbnail_width),
                  static_cast<int>(inventory_view_limits::thumbnail_height)};
    if (const auto it = thumbnail_textures.find(name); it != thumbnail_textures.end())
        return handle_of(it->second, false);
    const std::vector<std::uint8_t> clear(thumbnail_bytes, 0);
    const std::optional<render::UiTextureInfo> created = renderer.create_texture_rgba8(
        clear, {inventory_view_limits::thumbnail_width, inventory_view_limits::thumbnail_height},
        render::TextureFilter::linear);
    // Nothing has been recorded or queued yet, so the next call for this name tries again.
    if (!created) return 0;
    thumbnail_textures.emplace(name, *created);
    queue_thumbnail(name, true);
    return handle_of(*created, false);
}

// Results are moved out under the lock and uploaded after it is released, so the queue is not held
// up by texture work.
void InventoryView::Impl::drain_thumbnails() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> taken;
    {
        std::lock_guard lock(thumbnail_queue->mutex);
        auto& finished = thumbnail_queue->finished;
        while (!finished.empty() && taken.size() < inventory_view_limits::thumbnails_per_frame) {
            // Map keys are const in place; extracting the node lets the name be moved out along
            // with the pixels.
            auto node = finished.extract(finished.begin());
            taken.emplace_back(std::move(node.key()), std::move(node.mapped()));
        }
    }
    for (auto& [name, pixels] : taken) {
        // The count drops before the empty check because a failed build is finished too; otherwise
        // the count would never return to zero.
        if (pending_thumbnails > 0) --pending_thumbnails;
        if (pixels.empty()) continue;
        if (const auto it = thumbnail_textures.find(name); it != thumbnail_textures.end()) {
            if (pixels.size() != thumbnail_bytes ||
                !renderer.update_texture_rgba8(it->second.texture, pixels))
                error = "A model preview could not be uploaded.";
            continue;
        }
        // This name was queued without a call to thumbnail, so it has no texture to fill and gets
        // one made straight from its pixels.
        if (pixels.size() != thumbnail_bytes) continue;
        if (const std::optional<render::UiTextureInfo> created = renderer.create_texture_rgba8(
                pixels,
                {inventory_view_limits::thumbnail_width, inventory_view_limits::thumbnail_height},
                render::TextureFilter::linear))
            thumbnail_textures.emplace(name, *created);
    }
}

// An empty key means there is no hero to show. Otherwise the team and variant_revision are part of
// it, so changing either rebuilds the mesh: id "x" on green at revision 3 gives "x:green:3".
std::string InventoryView::Impl::hero_key_of(const InventoryCosmetic* item) const {
    if (item == nullptr || item->kind == "profile_badge") return {};
    return item->id + (model && model->blue_team ? ":blue" : ":green") + ":" +
           std::to_string(variant_revision);
}

// Made to be called repeatedly: it resets the view when the key changes, collects a finished job,
// then starts a new one if needed. At most one job exists at a time, and a change of item during a
// build waits for that job to end.
void InventoryView::Impl::update_hero(const InventoryCosmetic* item) {
    const std::string key = hero_key_of(item);
    if (key != hero_key) {
        hero_key = key;
        signature.clear();
        hero_texture = {};
        yaw = inventory_markup::preview_yaw(item);
        pitch = -0.22F;
        zoom = 1.0F;
        // Without this, showing A, then nothing, then A again would find A still in hero_job_key
        // and return below with the texture cleared. While a job runs its key is kept, since it
        // tells whose mesh will arrive.
        if (!hero_job.valid()) hero_job_key.clear();
    }
    if (hero_job.valid()) {
        // A zero wait only polls, so an unfinished mesh does not stall the caller.
        if (hero_job.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        std::optional<world::ChunkMesh> mesh = hero_job.get();
        // A mesh built for an earlier key is dropped here, and the code below then starts a job
        // for the current one.
        if (item != nullptr && hero_job_key == key) {
            if (mesh) {
                if (const std::optional<render::UiTextureInfo> texture =
                        renderer.set_model_preview(*mesh))
                    hero_texture = *texture;
            }
            signature.clear();
        }
    }
    // hero_job_key stays set after a failed build too, so the same failure is not repeated on each
    // call.
    if (key.empty() || key == hero_job_key) return;
    hero_job_key = key;
    // A scripted skin shows in its ready pose with the player's variant
    // choices; anything else as its plain preview mesh.
    hero_job = std::async(
        std::launch::async,
        [item = *item, root = asset_root, blue = model && model->blue_team,
         choices = variant_selection(*item),
         scripted = !item->scripted_skin.empty()]() -> std::optional<world::ChunkMesh> {
            // An exception left uncaught would be thrown again by hero_job.get() in update_hero;
            // nullopt simply leaves the hero without a texture.
            try {
                if (scripted) return inventory_weapon_preview_mesh(item, root, blue, choices);
                return inventory_preview_mesh(item, root, blue);
            } catch (const std::exception& e) {
                core::diagnostic_line("Inventory preview " + item.id + ": " + e.what());
                return std::nullopt;
            }
        });
}

}  // namespace quarrion::frontend
