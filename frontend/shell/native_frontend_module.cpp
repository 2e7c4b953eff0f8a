#include "frontend/shell/native_frontend_module.h"

#include <utility>

#include "audio/openal_frontend_audio.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/online/emberline_identity_service.h"
#include "network/online/emberline_social_client.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_bootstrap.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

NativeFrontendModule::Impl::Impl(platform::WindowPort& w, NativeFrontendConfig c)
    : window(w),
      config(std::move(c)),
      localization(config.localization_dir),
      layout_store(config.ui_layout_file),
      text(FrontendTextInputs{{},
                              &localization,
                              &canvas,
                              &ui_renderer,
                              &sprites,
                              &last_error,
                              &frame_counter,
                              &frame_extent}) {
    create_identity_service();
    steam_client = std::make_unique<platform::NativeSteamClient>(
        platform::default_native_steam_config(config.executable_dir));
    initialize_social_client();
    score_account_id = config.player_id;
    terrain_effects.set_particle_sink(&particles);
}

// stop() ran in the module's destructor; what is left goes in reverse order.
NativeFrontendModule::Impl::~Impl() = default;

std::string NativeFrontendModule::Impl::localized_text(std::string_view key) const {
    return text.localized(key);
}

void NativeFrontendModule::Impl::release_text_textures() {
    text.release_text_textures();
}

render::TextureQualityTier NativeFrontendModule::Impl::texture_quality_tier() const {
    switch (settings.committed().graphics.texture_quality) {
        case settings::QualityLevel::low:
            return render::TextureQualityTier::low;
        case settings::QualityLevel::high:
            return render::TextureQualityTier::high;
        default:
            return render::TextureQualityTier::medium;
    }
}

NativeFrontendModule::NativeFrontendModule(platform::WindowPort& window,
                                           NativeFrontendConfig config)
    : impl(std::make_unique<Impl>(window, std::move(config))) {}

NativeFrontendModule::~NativeFrontendModule() {
    stop();
}

std::string_view NativeFrontendModule::name() const {
    return "native-frontend";
}

bool NativeFrontendModule::start() {
    return impl->start();
}

std::int32_t NativeFrontendModule::tick(const core::TickContext& context) {
    return impl->tick(context);
}

void NativeFrontendModule::stop() {
    if (impl) impl->stop();
}

std::int64_t NativeFrontendModule::intermediate_frame_period() const {
    if (!impl || !impl->started) return 0;
    return impl->intermediate_frame_period();
}

std::int32_t NativeFrontendModule::present_intermediate(double factor) {
    return impl ? impl->present_intermediate(factor) : 0;
}

void NativeFrontendModule::idle(std::chrono::steady_clock::time_point deadline) {
    if (impl) impl->idle(deadline);
}

bool NativeFrontendModule::is_started() const {
    return impl && impl->started;
}

std::string_view NativeFrontendModule::last_error() const {
    return impl->last_error;
}

std::optional<MainMenuAction> NativeFrontendModule::last_action() const {
    return impl->last_action;
}

const NativeFrontendConfig& NativeFrontendModule::config() const {
    return impl->config;
}

}  // namespace quarrion::frontend
