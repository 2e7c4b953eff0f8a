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
#include <vector>

#include "tests/frontend/presentation/model_fixture.h"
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

}  // namespace quarrion::frontend::shell_fixture
