#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/preload_service.h"
#include "render/ui_types.h"

namespace quarrion::render {
class UiRenderer;
}

namespace quarrion::frontend {

struct TexturePreloadRequest {
    std::string key;             // unique in the list: the sprite cache key
    std::filesystem::path path;  // relative to the asset root, before the quality tier
    render::TextureFilter filter = render::TextureFilter::linear;
    std::uint32_t weight = 1;  // share of the progress; at least 1
    bool required = false;     // its failure fails the batch
};

// One texture just uploaded; the caller owns it from now on.
struct PreloadedTexture {
    std::string key;
    render::UiTextureInfo texture;
};

namespace preloader_messages {
inline constexpr std::string_view unsafe_path = "preload manifest contains an unsafe texture path";
inline constexpr std::string_view payload_unavailable = "decoded texture payload is unavailable";
}  // namespace preloader_messages

// Loads the frontend's PNG textures before the menus show: worker threads read
// and decode the files, and the renderer's thread uploads a few per frame in
// request order. A texture missing under the asset root is looked for in the
// "client" folder beside it. start, stop, the destructor run on the main
// thread; pump_uploads on the renderer's; snapshot on any.
class NativeTexturePreloader {
public:
    NativeTexturePreloader();
    ~NativeTexturePreloader();
    NativeTexturePreloader(const NativeTexturePreloader&) = delete;
    NativeTexturePreloader& operator=(const NativeTexturePreloader&) = delete;

    // Stops what ran before, then begins a batch with worker_count (1 to 4)
    // workers. Refused for a relative root, an empty key or path, an absolute
    // path or one with a ".." component, a zero weight, or a list the preload
    // service refuses.
    bool start(const std::filesystem::path& asset_root, std::vector<TexturePreloadRequest> requests,
               render::TextureQualityTier tier, std::uint64_t worker_count);
    std::vector<PreloadedTexture> pump_uploads(render::UiRenderer& renderer,
                                               std::uint64_t max_uploads);
    assets::PreloadSnapshot snapshot() const;
    // The failure text of a job of the current batch, for the caller's message.
    std::optional<std::string> error_for(assets::PreloadToken token) const;
    // Cancels the batch, joins the workers and drops pixels not yet uploaded.
    void stop();

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace quarrion::frontend
