#pragma once
// The world of the presentation tests: the generated map, loaded once per
// process, and KV6 cubes written into an asset tree under the catalogue's
// file names for as long as the test needs them.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/input/scancodes.h"
#include "frontend/shell/menu/menu_room.h"
#include "frontend/shell/world/world_room.h"
#include "tests/frontend/presentation/model_fixture.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/support/generated_map.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/map/vxl_map.h"

namespace quarrion::frontend::shell_fixture {

namespace fs = std::filesystem;

inline std::shared_ptr<world::VxlMap> generated_map() {
    static const std::shared_ptr<world::VxlMap> map = [] {
        world::VxlLoadResult loaded = world::VxlMap::load(testing::generated_map_vxl());
        EXPECT_TRUE(loaded.map) << loaded.error;
        return std::make_shared<world::VxlMap>(std::move(*loaded.map));
    }();
    return map;
}

inline std::string lower(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// KV6 cubes written into the fixture tree for the life of the object.
class GeneratedModels {
public:
    explicit GeneratedModels(fs::path root) : root_(std::move(root)) {}
    ~GeneratedModels() {
        for (const fs::path& file : written_)
            fs::remove(file);
    }
    GeneratedModels(const GeneratedModels&) = delete;
    GeneratedModels& operator=(const GeneratedModels&) = delete;

    void add(const std::string& relative, std::uint16_t size = 4) {
        const fs::path file = root_ / relative;
        if (fs::exists(file)) return;
        fs::create_directories(file.parent_path());
        const std::vector<std::uint8_t> bytes = testing::cube_model(size).save();
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        written_.push_back(file);
    }
    void add_entity(std::uint8_t kind) {
        const world::EntityDefinition* definition = world::find_entity_definition(kind);
        ASSERT_NE(definition, nullptr);
        for (const world::EntityModelPart& part : definition->parts)
            add("kv6/" + std::string(part.file));
    }
    void add_weapon(std::uint8_t tool, const char* stem) {
        const world::WeaponDefinition* definition = world::find_weapon_definition(tool);
        ASSERT_NE(definition, nullptr);
        add("kv6/weapons/" + lower(definition->name) + "/" + stem + "1.kv6");
    }
    void add_class(std::uint8_t class_id) {
        const world::ClassDefinition* definition = world::find_class_definition(class_id);
        ASSERT_NE(definition, nullptr);
        const std::string folder = "kv6/characters/" + lower(definition->name) + "/";
        for (const char* part : {"head", "torso", "torso_crouched", "leg", "leg_crouched"})
            add(folder + part + ".kv6");
        if (!definition->arm_model_upper.empty()) add(std::string(definition->arm_model_upper));
        if (!definition->arm_model_lower.empty()) add(std::string(definition->arm_model_lower));
    }

private:
    fs::path root_;
    std::vector<fs::path> written_;
};

// The configuration of a frontend whose tutorial plays on the generated map
// from the given spot, looking at the given point: the map is a file under
// the program's maps folder that the configuration names.
inline NativeFrontendConfig tutorial_on_generated_map(NativeFrontendConfig config,
                                                      TutorialPoint spawn, TutorialPoint look_at) {
    const fs::path maps = config.retail_asset_root / "maps";
    fs::create_directories(maps);
    const std::vector<std::uint8_t> vxl = testing::generated_map_vxl();
    std::ofstream(maps / "GeneratedWorld.vxl", std::ios::binary)
        .write(reinterpret_cast<const char*>(vxl.data()), static_cast<std::streamsize>(vxl.size()));
    config.tutorial_map_name = "GeneratedWorld";
    config.tutorial_spawn_position = spawn;
    config.tutorial_look_at = look_at;
    return config;
}

// The tutorial on the generated map, standing near its centre and looking
// along the ground to the west.
inline NativeFrontendConfig tutorial_at_generated_centre(
    NativeFrontendConfig config = fixture_program().config()) {
    const double ground = testing::generated_map_detail::terrain(256, 256);
    return tutorial_on_generated_map(std::move(config), {256.5, 256.5, ground - 2.25},
                                     {255.5, 256.5, ground - 2.25});
}

// TUTORIAL on the settled main menu, then START once the map is in.
inline bool play_tutorial_from_main_menu(FrontendDriver& driver) {
    const NativeFrontendModule::Impl& impl = driver.impl();
    const std::optional<std::size_t> tile =
        impl.menu_room->view().main_menu.index_of(MainMenuAction::tutorial);
    if (!tile) return false;
    // The menu's controls are laid out in eighths of a design pixel.
    const ui::Rect& bounds = impl.menu_room->view().main_menu.controls()[*tile].bounds;
    const auto design = [](std::int32_t subpixels) { return static_cast<float>(subpixels) / 8.0F; };
    return driver.click_design(
               {design(bounds.x), design(bounds.y), design(bounds.width), design(bounds.height)}) &&
           driver.tick_until([&] { return impl.map && !impl.world_room->has_world_bootstrap(); },
                             std::chrono::seconds(300)) &&
           driver.click_text("START") && impl.world != nullptr && driver.settle();
}

// Past the boot, TUTORIAL on the main menu, then START once the map is in:
// the player stands in the world with the HUD up.
inline bool enter_tutorial(FrontendDriver& driver) {
    const NativeFrontendModule::Impl& impl = driver.impl();
    return driver.start() && driver.tick_until([&] { return !impl.boot_preload_active; }) &&
           driver.settle() && play_tutorial_from_main_menu(driver);
}

// Ctrl+Shift+F4, the sandbox key: every tool in hand, ammunition restocked.
inline bool take_sandbox_tools(FrontendDriver& driver) {
    platform::WindowEvent sandbox = event_of(platform::WindowEventType::key_down);
    sandbox.scancode = scancode::f4;
    sandbox.modifiers = 0x0001 | 0x0040;  // the left shift and control keys
    ::testing::internal::CaptureStderr();
    const bool taken = driver.tick_with({sandbox});
    const std::string log = ::testing::internal::GetCapturedStderr();
    return taken && log.find("[debug] Weapon sandbox: every tool, ammunition restocked.") !=
                        std::string::npos;
}

}  // namespace quarrion::frontend::shell_fixture
