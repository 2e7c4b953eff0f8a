/*
 * Draws icons of cosmetics on one background thread and keeps their textures for the UI. A request
 * makes an entry under a key built from the icon's inputs and queues a job; the worker draws it
 * and queues the pixels; a later pump turns them into a texture, and from then on the request
 * returns the key. The two queues are the meeting point of the threads and share one mutex, while
 * the entry table and counters belong to the main thread. Textures go back through a renderer, so
 * clear() has to run while that renderer still exists.
 */
#include "frontend/inventory/cosmetic_icons.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

#include "frontend/inventory/cosmetic_assets.h"
#include "render/ui_renderer.h"
#include "world/models/cosmetic_preview.h"

namespace quarrion::frontend {

namespace fs = std::filesystem;

// The digests are part of the key, so a changed model file gets a new icon instead of the old
// texture. A choice that alters the picture must be added here, or two different pictures would
// share one entry.
std::string cosmetic_icon_key(const CosmeticIconRequest& request) {
    const InventoryCosmetic& cosmetic = request.cosmetic;
    std::string key = "runtime/cosmetic/";
    key += cosmetic.id + "/" + cosmetic.sha256 + "/" + std::to_string(request.view) + "/" +
           std::to_string(request.class_id) + "/" + (request.blue_team ? "1" : "0");
    for (const auto& [name, part] : cosmetic.character_parts)
        key += "/" + name + ":" + part.sha256;
    if (request.hat) key += "/hat:" + request.hat->id + ":" + request.hat->sha256;
    // "zoom" is left out so that switching it does not queue another render of the same picture.
    for (const auto& [name, value] : request.variant_selection)
        if (name != "zoom") key += "/" + name + ":" + value;
    return key;
}

std::vector<std::uint8_t> render_cosmetic_icon(const CosmeticIconRequest& request,
                                               const fs::path& asset_root) {
    constexpr double pi = 3.14159265358979323846;
    world::CosmeticPreviewStyle style;
    style.width = style.height = cosmetic_icon_size;
    std::optional<world::ChunkMesh> mesh;
    // Starting yaw for heads and figures, about -0.36; the weapon branch replaces it with pi -
    // 1.15, about 1.99.
    double yaw = pi - 3.5;
    // View 0 is a weapon, 1 a head alone, and other values the whole figure; only view 2 also sets
    // a fit width.
    if (request.view == 0) {
        mesh = inventory_weapon_preview_mesh(request.cosmetic, asset_root, request.blue_team,
                                             request.variant_selection);
        style.margin = 9.0;
        style.tilt = -0.38;
        style.outline = 4.0;
        yaw = pi - 1.15;
    } else {
        const InventoryCosmetic* hat = request.hat ? &*request.hat : nullptr;
        const bool head = request.view == 1;
        mesh = inventory_preview_mesh(request.cosmetic, asset_root, request.blue_team,
                                      request.class_id, hat, head);
        style.margin = head ? 12.0 : 9.0;
        if (request.view == 2) style.fit_width = 177.6;
        style.outline = 2.5;
    }
    // Empty pixels are the failure signal: pump() creates no texture for them, so request() keeps
    // answering with the fallback.
    if (!mesh || mesh->indices.empty()) return {};
    return world::cosmetic_preview(*mesh, yaw, 1.0, style);
}

struct CosmeticIconCache::Impl {
    struct Entry {
        std::optional<render::UiTextureInfo> icon_texture;
        mutable std::uint64_t last_use = 0;
        // True from the request until pump() takes the result; a pending entry is not evicted, as
        // its job is still on the way.
        bool pending = true;
    };
    struct Job {
        std::string key;
        CosmeticIconRequest icon_request;
    };
    struct Result {
        std::string key;
        std::vector<std::uint8_t> pixels;
    };

    // The thread starts in the body, once every member that run() touches has been built.
    Impl(fs::path root, Renderer render) : asset_root(std::move(root)), render(render) {
        worker = std::jthread([this](std::stop_token stop) { run(stop); });
    }

    void run(std::stop_token stop) {
        while (!stop.stop_requested()) {
            Job job;
            {
                std::unique_lock lock(queue_mutex);
                // The wait returns the predicate's value, so false means a stop was requested and
                // no job is left.
                if (!wake.wait(lock, stop, [&] { return !jobs.empty(); })) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            std::vector<std::uint8_t> pixels;
            try {
                // Drawn without the lock, so the main thread can go on queueing and pumping during
                // a slow render.
                pixels = render(job.icon_request, asset_root);
            } catch (const std::exception&) {
                pixels.clear();  // a failed icon keeps its caller on the fallback
            }
            {
                const std::lock_guard lock(queue_mutex);
                results.push_back({std::move(job.key), std::move(pixels)});
            }
            delivered.notify_all();
        }
    }

    // Can be called twice: after clear() has joined the thread, the destructor finds it no longer
    // joinable and skips the join.
    void stop_worker() {
        worker.request_stop();  // also wakes the wait, which watches the token
        if (worker.joinable()) worker.join();
    }

    fs::path asset_root;
    Renderer render;
    std::map<std::string, Entry, std::less<>> entries;
    // Guards jobs and results only; entries and the counters are not locked, because the worker
    // never touches them.
    mutable std::mutex queue_mutex;
    std::condition_variable_any wake;
    mutable std::condition_variable delivered;  // for waiters on results
    std::deque<Job> jobs;
    std::deque<Result> results;
    std::uint64_t pump_count = 0;
    std::uint64_t rendered = 0;
    // Declared last so that it is destroyed first, before the queues and the mutex the thread
    // uses.
    std::jthread worker;
};

CosmeticIconCache::CosmeticIconCache(fs::path asset_root, Renderer render)
    : impl(std::make_unique<Impl>(std::move(asset_root), render)) {}

CosmeticIconCache::~CosmeticIconCache() {
    impl->stop_worker();
}

std::string CosmeticIconCache::request(const CosmeticIconRequest& request,
                                       std::string_view fallback) {
    std::string key = cosmetic_icon_key(request);
    // Covers pending and failed entries too: both have no texture and give the fallback without
    // queueing a second job. A failed icon is tried again only after its entry has been evicted.
    if (const auto it = impl->entries.find(key); it != impl->entries.end()) {
        it->second.last_use = impl->pump_count;
        return it->second.icon_texture ? key : std::string(fallback);
    }
    // The limit counts pending entries as well, which also bounds the job queue. Nothing is
    // recorded here, so a later call can succeed once pump() has made room.
    if (impl->entries.size() >= max_cosmetic_icons) return std::string(fallback);
    // The key is copied into the table here because the job below takes the original by move.
    impl->entries.emplace(key, Impl::Entry{std::nullopt, impl->pump_count, true});
    {
        const std::lock_guard lock(impl->queue_mutex);
        impl->jobs.push_back({std::move(key), request});
    }
    impl->wake.notify_one();
    return std::string(fallback);
}

std::optional<render::UiTextureInfo> CosmeticIconCache::texture(std::string_view key) const {
    const auto it = impl->entries.find(key);
    if (it == impl->entries.end()) return std::nullopt;
    // Looking a texture up counts as use, so an icon that is drawn regularly does not become idle.
    it->second.last_use = impl->pump_count;
    return it->second.icon_texture;
}

void CosmeticIconCache::pump(render::UiRenderer& renderer) {
    ++impl->pump_count;
    // The cap spreads uploads over several pumps: five waiting results need three, taking 2, 2 and
    // 1.
    for (std::size_t i = 0; i < cosmetic_icon_uploads_per_pump; ++i) {
        Impl::Result result;
        {
            const std::lock_guard lock(impl->queue_mutex);
            if (impl->results.empty()) break;
            result = std::move(impl->results.front());
            impl->results.pop_front();
        }
        const auto it = impl->entries.find(result.key);
        if (it == impl->entries.end()) continue;  // let go while it was drawn
        // Cleared for failed renders too, so that their entries can age out like the others.
        it->second.pending = false;
        ++impl->rendered;
        if (!result.pixels.empty())
            it->second.icon_texture = renderer.create_texture_rgba8(
                result.pixels, {cosmetic_icon_size, cosmetic_icon_size},
                render::TextureFilter::linear);
    }
    while (impl->entries.size() > kept_cosmetic_icons) {
        auto oldest = impl->entries.end();
        for (auto it = impl->entries.begin(); it != impl->entries.end(); ++it) {
            const Impl::Entry& entry = it->second;
            // An entry last used at pump 10 stays through pump 130 (10 + 120 >= 130) and may go
            // from pump 131.
            if (entry.pending || entry.last_use + cosmetic_icon_idle_pumps >= impl->pump_count)
                continue;
            if (oldest == impl->entries.end() || entry.last_use < oldest->second.last_use)
                oldest = it;
        }
        // Everything left is pending or recently used, so the table may stay above 96, up to the
        // 128 that request() allows.
        if (oldest == impl->entries.end()) break;
        if (oldest->second.icon_texture)
            renderer.release_texture(oldest->second.icon_texture->texture);
        impl->entries.erase(oldest);
    }
}

void CosmeticIconCache::clear(render::UiRenderer& renderer) {
    // Stopped first, so no render is running while the entries are dropped.
    impl->stop_worker();
    for (auto& [key, entry] : impl->entries)
        if (entry.icon_texture) renderer.release_texture(entry.icon_texture->texture);
    impl->entries.clear();
}

// Counts results taken by pump() for entries that still exist, failed renders included.
std::uint64_t CosmeticIconCache::rendered_count() const {
    return impl->rendered;
}

std::size_t CosmeticIconCache::size() const {
    return impl->entries.size();
}

bool CosmeticIconCache::wait_for_results(std::size_t count,
                                         std::chrono::milliseconds timeout) const {
    // Waiting releases the lock, which the worker needs to deliver. Results already waiting count,
    // so the call may return at once.
    std::unique_lock lock(impl->queue_mutex);
    return impl->delivered.wait_for(lock, timeout, [&] { return impl->results.size() >= count; });
}

}  // namespace quarrion::frontend
