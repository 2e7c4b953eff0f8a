/*
 * Loads a batch of PNG textures without decoding them on the caller's thread. Worker threads claim
 * decode jobs from the preload service and leave the RGBA8 pixels in a shared map; pump_uploads
 * claims the matching upload jobs, takes the pixels out and creates the textures through the UI
 * renderer. The service settles the outcome of each job, so a result it does not accept is
 * discarded by whoever produced it. A new start ends the previous batch first, and stop joins the
 * workers before it clears what they read.
 */
#include "frontend/shell/native_texture_preloader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "render/decoded_ui_texture.h"
#include "render/texture_quality.h"
#include "render/ui_renderer.h"

namespace quarrion::frontend {

namespace {

constexpr std::uint64_t max_workers = 4;
// Only stop notifies the workers, so an idle one has to wake by itself to look for new jobs.
constexpr auto idle_poll = std::chrono::milliseconds(5);

using JobKey = std::pair<std::uint64_t, std::uint32_t>;  // (batch, job index)

JobKey key_of(const assets::PreloadToken& token) {
    return {token.batch, token.index};
}

// Joining a rooted path with "/" would replace the asset root, and ".." could climb out of it.
// "ui/a.png" passes; "", "/a.png" and "ui/../a.png" do not.
bool safe_relative(const std::filesystem::path& path) {
    if (path.empty() || path.has_root_directory() || path.has_root_name()) return false;
    for (const std::filesystem::path& part : path)
        if (part == "..") return false;
    return true;
}

}  // namespace

// decoded is shared between the workers and pump_uploads under decoded_mutex. The roots have no
// lock: they change only while no worker runs.
struct NativeTexturePreloader::State {
    assets::PreloadService service{assets::PreloadServiceConfig{4096, 4, 64}};
    std::filesystem::path asset_root;
    std::filesystem::path fallback_root;
    std::vector<render::TextureFilter> filters;
    std::map<JobKey, render::DecodedUiTexture> decoded;
    std::mutex decoded_mutex;
    std::condition_variable wake;
    std::mutex wake_mutex;
    std::vector<std::thread> workers;
    std::atomic<bool> stop_requested{false};

    void work();
    void decode(const assets::PreloadClaim& claim);
};

void NativeTexturePreloader::State::decode(const assets::PreloadClaim& claim) {
    const std::filesystem::path relative(claim.path);
    if (!safe_relative(relative)) {
        service.complete_decode(claim.token, false, std::string(preloader_messages::unsafe_path));
        return;
    }
    render::DecodedUiTexture pixels = render::decode_png_rgba8(asset_root / relative);
    // The second root is tried after any failure, not just a missing file, and the error reported
    // is then the second one.
    if (!pixels.ok) pixels = render::decode_png_rgba8(fallback_root / relative);
    if (!pixels.ok) {
        service.complete_decode(claim.token, false, std::move(pixels.error));
        return;
    }
    {
        std::lock_guard lock(decoded_mutex);
        // The pixels go in before the job is completed, since an upload may be claimed as soon as
        // the service accepts it.
        decoded.try_emplace(key_of(claim.token), std::move(pixels));
    }
    if (service.complete_decode(claim.token, true, {}) != assets::PreloadCompletion::Accepted) {
        std::lock_guard lock(decoded_mutex);
        decoded.erase(key_of(claim.token));
    }
}

void NativeTexturePreloader::State::work() {
    while (!stop_requested.load()) {
        if (const std::optional<assets::PreloadClaim> claim = service.claim_decode()) {
            decode(*claim);
            continue;
        }
        // Without a claim, a running batch may still have jobs to hand out; in any other state the
        // thread ends and waits to be joined by stop.
        if (service.snapshot().state != assets::PreloadBatchState::Running) return;
        std::unique_lock lock(wake_mutex);
        wake.wait_for(lock, idle_poll, [this] { return stop_requested.load(); });
    }
}

NativeTexturePreloader::NativeTexturePreloader() : state(std::make_unique<State>()) {}

NativeTexturePreloader::~NativeTexturePreloader() {
    stop();
}

// The running batch is stopped before the arguments are checked, so a refused call ends it too.
// One bad request refuses the whole batch.
bool NativeTexturePreloader::start(const std::filesystem::path& asset_root,
                                   std::vector<TexturePreloadRequest> requests,
                                   render::TextureQualityTier tier, std::uint64_t worker_count) {
    stop();
    if (asset_root.empty() || !asset_root.has_root_directory()) return false;
    if (worker_count < 1 || worker_count > max_workers) return false;
    state->filters.clear();
    std::vector<assets::PreloadAsset> batch;
    batch.reserve(requests.size());
    for (TexturePreloadRequest& request : requests) {
        if (request.key.empty() || !safe_relative(request.path) || request.weight == 0) {
            state->filters.clear();
            return false;
        }
        const std::filesystem::path tiered = render::texture_quality_asset(request.path, tier);
        // Filters are pushed in the order of the batch, because pump_uploads looks them up by the
        // job index in the token.
        state->filters.push_back(request.filter);
        batch.push_back(
            {std::move(request.key), tiered.generic_string(), 0, request.weight, request.required});
    }
    if (!state->service.begin(std::move(batch))) {
        state->filters.clear();
        return false;
    }
    state->asset_root = asset_root.lexically_normal();
    // The fallback is a sibling folder: "/game/assets" gives "/game/client". A trailing slash
    // would make parent_path strip only the slash.
    state->fallback_root = (asset_root.parent_path() / "client").lexically_normal();
    // Must be cleared before the threads start, or they would leave at once.
    state->stop_requested.store(false);
    for (std::uint64_t i = 0; i < worker_count; ++i)
        state->workers.emplace_back([s = state.get()] { s->work(); });
    return true;
}

// Failed jobs count towards max_uploads as well, so fewer textures may come back. The caller takes
// over those returned.
std::vector<PreloadedTexture> NativeTexturePreloader::pump_uploads(render::UiRenderer& renderer,
                                                                   std::uint64_t max_uploads) {
    std::vector<PreloadedTexture> out;
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(max_uploads, 4096)));
    for (std::uint64_t pass = 0; pass < max_uploads; ++pass) {
        const std::optional<assets::PreloadClaim> claim = state->service.claim_upload();
        if (!claim) break;
        render::DecodedUiTexture pixels;
        bool found = false;
        {
            std::lock_guard lock(state->decoded_mutex);
            const auto it = state->decoded.find(key_of(claim->token));
            if (it != state->decoded.end()) {
                // Moved out under the lock, so that the workers are not held up while the texture
                // is created.
                pixels = std::move(it->second);
                state->decoded.erase(it);
                found = true;
            }
        }
        if (!found || claim->token.index >= state->filters.size()) {
            state->service.complete_upload(claim->token, false,
                                           std::string(preloader_messages::payload_unavailable));
            continue;
        }
        const std::optional<render::UiTextureInfo> texture = renderer.create_texture_rgba8(
            pixels.pixels.view(), pixels.extent, state->filters[claim->token.index]);
        if (!texture) {
            state->service.complete_upload(claim->token, false, std::string(renderer.last_error()));
            continue;
        }
        if (state->service.complete_upload(claim->token, true, {}) !=
            assets::PreloadCompletion::Accepted) {
            renderer.release_texture(texture->texture);
            continue;
        }
        out.push_back({claim->id, *texture});
    }
    return out;
}

assets::PreloadSnapshot NativeTexturePreloader::snapshot() const {
    return state->service.snapshot();
}

std::optional<std::string> NativeTexturePreloader::error_for(assets::PreloadToken token) const {
    return state->service.error_for(token);
}

void NativeTexturePreloader::stop() {
    // The flag and the cancel come before the join so that workers leave their loop; a decode
    // under way is still waited for. With no workers this does no harm, so it can be repeated.
    state->stop_requested.store(true);
    state->service.cancel();
    state->wake.notify_all();
    for (std::thread& worker : state->workers)
        worker.join();
    state->workers.clear();
    {
        std::lock_guard lock(state->decoded_mutex);
        state->decoded.clear();
    }
    state->filters.clear();
    state->asset_root.clear();
    state->fallback_root.clear();
}

}  // namespace quarrion::frontend
