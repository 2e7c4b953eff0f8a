// The start-up preload: the list of every texture the screens, the HUD and the
// weapon icons draw, and the per-frame pump that uploads them and warms up the
// screens' draw lists behind the boot loading screen.
#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <variant>

#include "frontend/hud/game_hud_assets.h"
#include "frontend/match/loading_presentation.h"
#include "frontend/screens/join/custom_match_presentation.h"
#include "frontend/screens/join/join_match_presentation.h"
#include "frontend/settings/settings_screen.h"
#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/loadout/loadout_room.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/scores/scores_room.h"
#include "frontend/shell/settings/settings_room.h"
#include "world/gameplay/weapon_catalog.h"

namespace quarrion::frontend {

namespace {

namespace fs = std::filesystem;

// Builds the list of textures to load at start and then, call by call, turns the loaded ones into
// sprites. frontend_texture_manifest builds screens once at the given size, keeps their draw lists
// in screen_draw_lists, and gathers texture requests from them, from fixed asset tables and from
// the weapon catalogue. pump_frontend_preload uploads what is ready, waits for the batch to
// finish, prepares one kept draw list per call and at last ends the boot preload. The two share
// preload_paths, whose order must match the requests.
constexpr std::uint64_t weight_unit_bytes = 65'536;
constexpr std::uint64_t max_weight = 4'294'967'295;
constexpr std::string_view required_failed = "required frontend texture preload failed";

// Matched by exact path. The manifest leaves these images out whatever filter they are asked for
// with.
bool is_boot_image(std::string_view path) {
    return path == loading_screen_assets::splash || path == loading_screen_assets::boot_title ||
           path == loading_screen_assets::boot_bullet ||
           path == loading_screen_assets::boot_bullet_dark;
}

// Collects the requests of one manifest: first occurrence wins, weight by
// file size in 64 KiB units.
class ManifestBuilder {
public:
    explicit ManifestBuilder(const fs::path& root) : root(root) {}

    // The key is made from path and filter together, so one path wanted with both filters gives
    // two requests, while a repeat with the same filter is dropped. An empty path is ignored, so
    // callers need not check for it.
    void add(std::string_view path, render::TextureFilter filter) {
        if (path.empty() || is_boot_image(path)) return;
        std::string key = texture_key(path, filter);
        if (!keys.insert(key).second) return;
        TexturePreloadRequest request;
        request.key = std::move(key);
        request.path = fs::path(std::string(path));
        request.filter = filter;
        request.weight = weight_of(path);
        request.required = true;
        requests.push_back(std::move(request));
    }

    // Textures come from sprites and from name plate backgrounds; a command of another type adds
    // nothing. A sprite is nearest only when its flag is exactly 1, and a plate background is
    // always linear.
    void add_list(const ui::DrawList& list) {
        for (const ui::DrawCommand& command : list.commands()) {
            if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command))
                add(sprite->asset, sprite->nearest_filter == 1 ? render::TextureFilter::nearest
                                                               : render::TextureFilter::linear);
            else if (const auto* plate = std::get_if<ui::PlayerNamePlateDrawRequest>(&command))
                add(plate->background, render::TextureFilter::linear);
        }
    }

    // Only entries of kind 0 enter the manifest. Filter 2 means nearest here, and every other
    // value falls back to linear.
    void add_assets(std::span<const MainMenuAsset> assets) {
        for (const MainMenuAsset& asset : assets)
            if (asset.kind == 0)
                add(asset.path, asset.filter == 2 ? render::TextureFilter::nearest
                                                  : render::TextureFilter::linear);
    }

    // Empties the builder for good: the seen keys stay behind, so adding the same texture
    // afterwards would be dropped as a repeat.
    std::vector<TexturePreloadRequest> take() { return std::move(requests); }

private:
    // Rounds the file size up to whole units: 65,537 bytes give (65,537 + 65,535) / 65,536 = 2. An
    // empty file comes to 0 and is raised to 1, and a file whose size cannot be read also counts
    // 1, so it still enters the batch and its failure shows up at loading.
    std::uint32_t weight_of(std::string_view path) const {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(root / fs::path(std::string(path)), ec);
        if (ec) return 1;
        const std::uint64_t units =
            (static_cast<std::uint64_t>(size) + weight_unit_bytes - 1) / weight_unit_bytes;
        return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(units, 1, max_weight));
    }

    // Held by reference, so the path handed to the constructor must outlive the builder.
    const fs::path& root;
    std::set<std::string, std::less<>> keys;
    std::vector<TexturePreloadRequest> requests;
};

}  // namespace

// Appends to screen_draw_lists without clearing it, so the caller has to empty the list first. The
// order of the keep calls is the order in which the pump later prepares the screens.
std::vector<TexturePreloadRequest> NativeFrontendModule::Impl::frontend_texture_manifest(
    platform::WindowExtent extent) {
    ManifestBuilder manifest(config.retail_asset_root);
    const ui::PixelExtent pixels{static_cast<std::int32_t>(extent.width),
                                 static_cast<std::int32_t>(extent.height)};
    const auto keep = [&](ui::DrawList list) {
        // The textures are read before the list is moved away; the other way round there would be
        // nothing left to read.
        manifest.add_list(list);
        screen_draw_lists.push_back(std::move(list));
    };
    // Screens whose presentations are not part of this client yet keep an
    // empty list, so every step of the warm-up still has its frame.
    const auto keep_empty = [&] { keep({}); };

    keep(build_screen_draw_list_base(FrontendScreen::MainMenu, pixels));
    keep(build_screen_draw_list_base(FrontendScreen::Identity, pixels));
    keep(build_screen_draw_list_base(FrontendScreen::FriendsLobby, pixels));
    manifest.add_assets(main_menu_assets::required());
    manifest.add_assets(join_match_assets::required());
    manifest.add_assets(custom_match_assets::required());
    keep(build_screen_draw_list_base(FrontendScreen::JoinMatch, pixels));
    keep(build_screen_draw_list_base(FrontendScreen::DirectConnect, pixels));
    keep_empty();  // UGC select
    keep(loadout_room->ugc_loadout_draw_list(pixels));
    keep_empty();  // UGC publish
    keep(projects_room->ugc_editor_browser_draw_list(pixels));
    keep(projects_room->ugc_editor_lobby_draw_list(pixels));
    manifest.add_assets(ugc_editor_assets::required());
    keep(build_screen_draw_list_base(FrontendScreen::ServerBrowser, pixels));
    keep_empty();  // quick play
    keep(build_screen_draw_list_base(FrontendScreen::CustomMatch, pixels));
    keep_empty();  // parity debug
    // The create-match screen: the current page, then pages 1 to 3 of a
    // fresh model.
    keep(CreateMatchRoom::page_draw_list(create_match_room->view().menu, pixels, {}));
    for (const CreateMatchPage page :
         {CreateMatchPage::mode, CreateMatchPage::maps, CreateMatchPage::rules}) {
        CreateMatchMenuModel fresh;
        fresh.open_page(page);
        keep(CreateMatchRoom::page_draw_list(fresh, pixels, {}));
    }
    keep(LeaderboardPresentation().build(scores_room->view().leaderboard,
                                         {pixels.width, pixels.height, 1000, {}, {}}));
    keep_empty();  // player profile
    // The menu is dereferenced only once it is ready. Without it the settings tabs add neither
    // draw lists nor textures.
    if (settings_room->settings_menu_ready())
        for (ui::DrawList& list :
             settings_screen_tab_lists(*settings_room->view().menu, {extent, 1000}))
            keep(std::move(list));
    LoadingPresentationContext loading;
    loading.extent = pixels;
    keep(build_match_loading_screen(sample_match_loading_snapshot(), loading));

    for (const std::string_view path : in_match_hud_textures)
        manifest.add(path, render::TextureFilter::linear);
    for (const std::string_view path : objective_billboard_assets)
        manifest.add(path, render::TextureFilter::linear);
    for (const std::string_view path : game_hud_assets::territory_letters)
        manifest.add(path, render::TextureFilter::linear);
    for (const world::WeaponDefinition& weapon : world::weapon_catalog())
        for (const std::string_view path : weapon.ui_images)
            manifest.add(path, render::TextureFilter::linear);

    std::vector<TexturePreloadRequest> requests = manifest.take();
    // Rebuilt in request order, so index i here names the file of request i when the pump looks up
    // an error.
    preload_paths.clear();
    for (const TexturePreloadRequest& request : requests)
        preload_paths.push_back(request.path.generic_string());
    return requests;
}

// False means the preload failed; true covers both still working and finished, which
// boot_preload_active tells apart.
bool NativeFrontendModule::Impl::pump_frontend_preload() {
    for (PreloadedTexture& uploaded :
         texture_preloader.pump_uploads(ui_renderer, shell_limits::preload_uploads_per_frame)) {
        // A sprite already stored under this key stays, and the fresh upload is released, since
        // nothing else would own it.
        if (sprites.contains(uploaded.key))
            ui_renderer.release_texture(uploaded.texture.texture);
        else
            sprites.insert(std::move(uploaded.key), uploaded.texture);
    }
    const assets::PreloadSnapshot snapshot = texture_preloader.snapshot();
    if (snapshot.state == assets::PreloadBatchState::Failed) {
        last_error = std::string(required_failed);
        // Only the first request with an error is named after the general message; later ones are
        // not reported.
        for (std::uint32_t i = 0; i < preload_paths.size(); ++i) {
            if (const auto error = texture_preloader.error_for({snapshot.batch, i})) {
                last_error += ": " + preload_paths[i] + ": " + *error;
                break;
            }
        }
        return false;
    }
    // Partial counts as finished, just like Complete. In any other state the warm-up waits for a
    // later call.
    if (snapshot.state != assets::PreloadBatchState::Complete &&
        snapshot.state != assets::PreloadBatchState::Partial)
        return true;
    // One list per call spreads the preparation over frames, and an empty list uses up its call
    // too. The cursor moves on only after every command of the list was prepared.
    if (preload_cursor < screen_draw_lists.size()) {
        for (const ui::DrawCommand& command : screen_draw_lists[preload_cursor].commands())
            if (!prepare_command(command)) return false;
        ++preload_cursor;
        return true;
    }
    // The minimum number of boot frames may outlast the warm-up, so the lists are freed only when
    // it has run down. The cursor is left as it is, and against the emptied list a further call
    // comes straight back here.
    if (boot_preload_frames != 0) return true;
    boot_preload_active = false;
    screen_draw_lists.clear();
    screen_draw_lists.shrink_to_fit();
    return true;
}

}  // namespace quarrion::frontend
