/*
 * Drives cosmetic model files from disk to preview mesh. A file is read, checked against its
 * SHA-256 digest and parsed, and the result is kept in a cache that outlives a single call; the
 * parts of a skin are gathered from such files and laid over a class figure or drawn by a script.
 * The tests build a temporary asset tree first, since part paths are resolved beside the asset
 * root, in its parent folder. Meshes are compared by vertex counts, bounds and positions with ones
 * built directly from the world code.
 */
#include "frontend/inventory/cosmetic_assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "apps/fixture_assets/fixture_tree.h"
#include "frontend/inventory/inventory_catalog.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/world/models/kv6_fixtures.h"
#include "updater/codecs/sha256.h"
#include "world/map/chunk_mesher.h"

namespace quarrion::frontend {
namespace {

namespace fs = std::filesystem;

// A small valid model whose colour makes its bytes its own.
std::string model_bytes(std::uint8_t shade, std::size_t padded_to = 0) {
    world::Kv6Model model;
    model.size_x = model.size_y = model.size_z = 2;
    // The shade goes into the red channel of the single voxel, so two shades give two digests
    // while the file length stays the same.
    world::Kv6Voxel voxel;
    voxel.r = shade;
    model.voxels.push_back(voxel);
    const std::vector<std::uint8_t> saved = model.save();
    std::string bytes(saved.begin(), saved.end());
    // Zeros go after the saved model, where the loader tolerates them, so a file can be given an
    // exact size and still parse. A target at or below the present length leaves the bytes alone.
    if (padded_to > bytes.size()) bytes.resize(padded_to, '\0');
    return bytes;
}

// The fixture tree in `folder`; what went wrong, or nothing.
std::string write_fixture_tree(const testing::TempDir& folder) {
    fixture_assets::FixtureTreeOptions options;
    // The writer puts its files under this folder, which is why the tests then use folder / assets
    // / original as the asset root.
    options.program_folder = folder.path();
    const fixture_assets::FixtureTreeResult written = fixture_assets::write_fixture_tree(options);
    // An empty string means success, so callers assert on empty() and stream the text when it is
    // not.
    return written.ok ? std::string() : "the fixture tree: " + written.error;
}

TEST(CosmeticAssets, AFileCountsUpToTwoMebibytesAndOnlyWithItsDigest) {
    const testing::TempDir folder;
    // Two mebibytes are 2 * 1024 * 1024 = 2,097,152 bytes; the second file is one byte longer.
    const std::string at_limit = model_bytes(1, 2'097'152);
    const std::string over = model_bytes(1, 2'097'153);
    const fs::path small = folder.write("small.kv6", at_limit);
    const fs::path large = folder.write("large.kv6", over);
    // Both files come with their right digest and the same model in front, so size alone separates
    // the accepted one from the refused one.
    EXPECT_NE(inventory_verified_file(small, updater::sha256_hex(at_limit)), nullptr);
    EXPECT_EQ(inventory_verified_file(large, updater::sha256_hex(over)), nullptr);
    std::string upper = updater::sha256_hex(at_limit);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The same file was accepted a moment ago under the lower-case digest, so a cached entry must
    // not answer for a digest spelled otherwise.
    EXPECT_EQ(inventory_verified_file(small, upper), nullptr) << "digests compare as text";
    const fs::path broken = folder.write("broken.kv6", std::string("Kvxl and nothing else"));
    // The digest matches the bytes here, so the null result comes from the model parser and not
    // from the digest check.
    EXPECT_EQ(inventory_verified_file(broken, updater::sha256_hex("Kvxl and nothing else")),
              nullptr);
    EXPECT_EQ(inventory_verified_file(folder / "missing.kv6", upper), nullptr);
}

// The 65th verified file pushes out the one used longest ago: a file changed
// behind the cache's back (same size and time) is still served from it while
// its entry stays, and fails its digest once the entry went.
TEST(CosmeticAssets, TheSixtyFifthFileEvictsTheLeastRecentlyUsed) {
    const testing::TempDir folder;
    std::vector<fs::path> files;
    std::vector<std::string> digests;
    // Shades 1 to 65 give 65 different files and digests, one more than the cache holds.
    for (int i = 0; i < 65; ++i) {
        const std::string bytes = model_bytes(static_cast<std::uint8_t>(i + 1));
        files.push_back(folder.write("m" + std::to_string(i) + ".kv6", bytes));
        digests.push_back(updater::sha256_hex(bytes));
    }
    // Fills the cache with files 0 to 63 in order of use, which leaves file 0 as the oldest for
    // the moment.
    for (int i = 0; i < 64; ++i)
        ASSERT_NE(inventory_verified_file(files[i], digests[i]), nullptr) << i;
    ASSERT_NE(inventory_verified_file(files[0], digests[0]), nullptr);  // 1 is now the oldest
    // Shade 200 is outside 1 to 65, so the new bytes match none of the recorded digests. The
    // stream is a temporary that closes at the end of its statement; the old time must be put back
    // after that, or the write itself would move it.
    const auto rewrite_in_place = [](const fs::path& file) {
        const fs::file_time_type time = fs::last_write_time(file);
        std::string bytes = model_bytes(200);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        fs::last_write_time(file, time);
    };
    rewrite_in_place(files[0]);
    rewrite_in_place(files[1]);
    // Loading file 64 needs a place, and file 1 gives it up because file 0 was used again after
    // it.
    ASSERT_NE(inventory_verified_file(files[64], digests[64]), nullptr);
    EXPECT_LE(inventory_verified_model_count(), 64u);
    // The order of these two checks matters little to the cache: file 0 is a hit, while file 1 is
    // read from disk again, hashes to the digest of shade 200 and is refused without being stored.
    EXPECT_NE(inventory_verified_file(files[0], digests[0]), nullptr) << "kept: used again";
    EXPECT_EQ(inventory_verified_file(files[1], digests[1]), nullptr) << "evicted, read again";
}

// A character skin's parts come all or none, from the client's own tree.
TEST(CosmeticAssets, OneBadPartLeavesTheSkinWithNoParts) {
    const testing::TempDir folder;
    const fs::path asset_root = folder / "assets" / "original";
    fs::create_directories(asset_root);
    const InventoryCosmetic* skin = nullptr;
    // The skin is looked up again by id so that the pointer kept after the loop does not depend on
    // how long the list from builtins() lives.
    for (const InventoryCosmetic& c : builtins())
        if (c.enabled && c.kind == "character_skin" && c.character_parts.contains("arm_upper")) {
            skin = find_inventory_cosmetic(c.id);
            break;
        }
    ASSERT_NE(skin, nullptr);
    const fs::path source = quarrion::testing::source_dir();
    // Part paths are relative to the source tree there and to the assets folder here, the parent
    // of asset_root. Overwriting is allowed because two parts may name the same file, and
    // copy_file would otherwise throw on the second copy.
    for (const auto& [name, part] : skin->character_parts) {
        fs::create_directories((folder / "assets" / part.asset).parent_path());
        fs::copy_file(source / part.asset, folder / "assets" / part.asset,
                      fs::copy_options::overwrite_existing);
    }
    const world::ClassModelOverrides all = inventory_character_parts(skin, asset_root);
    EXPECT_EQ(all.parts.size(), skin->character_parts.size());
    EXPECT_EQ(all.grimtrowel_layout, skin->character_format == "Grimtrowel");
    EXPECT_NE(inventory_verified_model(*skin, asset_root), nullptr);

    // A record with other digests does not bring its own: the catalogue's count.
    InventoryCosmetic forged = *skin;
    forged.sha256 = std::string(64, '0');
    EXPECT_NE(inventory_verified_model(forged, asset_root), nullptr);

    const std::string head = skin->character_parts.at("head").asset;
    // One appended byte changes the head's size and digest, so its earlier verification no longer
    // holds. The other parts are still intact on disk, yet the result must be empty and must not
    // claim the skin's layout either.
    std::ofstream(folder / "assets" / head, std::ios::binary | std::ios::app) << "x";
    const world::ClassModelOverrides none = inventory_character_parts(skin, asset_root);
    EXPECT_TRUE(none.parts.empty());
    EXPECT_FALSE(none.grimtrowel_layout);
    EXPECT_TRUE(inventory_character_parts(nullptr, asset_root).parts.empty());
    const InventoryCosmetic* legacy = find_inventory_cosmetic("field-character-v1");
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(inventory_verified_model(*legacy, asset_root), nullptr) << "disabled";
}

// A character skin on the fixture tree's class figure: only the head with
// head_only, else head, torso, legs, and both arms (upper and lower piece
// each) in the rifle-holding pose; a class past 255 gives nothing.
TEST(CosmeticAssets, ASkinsFigureIsItsClassWithPosedArms) {
    const testing::TempDir folder;
    const std::string written = write_fixture_tree(folder);
    ASSERT_TRUE(written.empty()) << written;
    const fs::path asset_root = folder / "assets" / "original";
    const InventoryCosmetic* skin = nullptr;
    // There is no break, so the last matching skin is the one tested. Its first slot must name a
    // class, because the class number is read from that text below.
    for (const InventoryCosmetic& c : builtins())
        if (c.enabled && c.kind == "character_skin" && !c.slots.empty() &&
            c.slots.front().starts_with("class:"))
            skin = find_inventory_cosmetic(c.id);
    ASSERT_NE(skin, nullptr);
    // Dropping the six characters of "class:" leaves text such as "0:body", and stoi stops at the
    // colon, giving 0.
    const auto class_id = static_cast<std::uint8_t>(std::stoi(skin->slots.front().substr(6)));

    const world::ClassModelOverrides parts = inventory_character_parts(skin, asset_root);
    ASSERT_FALSE(parts.parts.empty()) << "the fixture tree carries the skin's parts";
    // The figure is loaded here with the same palette and parts that the preview should use, so
    // its meshes give the expected vertex counts.
    const world::ClassModelLoadResult figure = world::load_class_models(
        asset_root, class_id, {72, 111, 181, 255}, 1, skin->palette, nullptr, &parts);
    ASSERT_TRUE(figure.set) << figure.error;
    ASSERT_EQ(figure.set->arms.size(), 2u) << "an articulated class";

    const std::optional<world::ChunkMesh> head =
        inventory_preview_mesh(*skin, asset_root, true, std::nullopt, nullptr, true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->vertices.size(), figure.set->head_preview.vertices.size());
    const std::optional<world::ChunkMesh> whole = inventory_preview_mesh(*skin, asset_root, true);
    ASSERT_TRUE(whole);
    // The vertices of one whole arm, upper piece plus lower piece. The preview draws this pair
    // twice, once for each side, hence 2 * arms in the sum below.
    const std::size_t arms =
        figure.set->arms[0].vertices.size() + figure.set->arms[1].vertices.size();
    // Not every figure has one-piece arms; without them they add nothing to the expected count.
    const std::size_t one_piece =
        figure.set->one_piece_arms ? figure.set->one_piece_arms->vertices.size() : 0;
    EXPECT_EQ(whole->vertices.size(),
              figure.set->standing_preview.vertices.size() + one_piece + 2 * arms);
    EXPECT_EQ(whole->indices.size() % 3, 0u);
    // The preview joins several meshes into one, so indices have to be shifted past the vertices
    // already there, and the largest must still point at an existing vertex.
    EXPECT_LT(*std::max_element(whole->indices.begin(), whole->indices.end()),
              whole->vertices.size());
    // The two upper arms hang apart, on either side of the figure.
    const std::size_t first_arm = figure.set->standing_preview.vertices.size() + one_piece;
    // Arms follow the standing figure and the one-piece arms, so the second begins one arm's worth
    // of vertices after the first. Both start with the same vertex of the same mesh, and differing
    // positions show that they were posed apart.
    const std::size_t second_arm = first_arm + arms;
    EXPECT_NE(whole->vertices[first_arm].position, whole->vertices[second_arm].position);

    InventoryCosmetic elsewhere = *skin;
    // Class 300 does not fit the 8-bit class id; cut down to 8 bits it would become 44 and draw
    // some other class.
    elsewhere.slots = {"class:300:body"};
    EXPECT_FALSE(inventory_preview_mesh(elsewhere, asset_root, true));
    EXPECT_FALSE(inventory_preview_mesh(elsewhere, asset_root, true, 3))
        << "the slot is read first";
    elsewhere.slots = {skin->slots.front()};
    EXPECT_TRUE(inventory_preview_mesh(elsewhere, asset_root, false, 0, nullptr, true));
}

// The fixture tree's class figure dressed in every enabled body skin of its
// class keeps its size: each body part of the skin lies inside the box of
// the class part it replaces, the torso as tall as the class's, so the rig is
// drawn where and as large as the class's own.
TEST(CosmeticAssets, ASkinnedRigIsTheSizeOfItsClass) {
    const testing::TempDir folder;
    const std::string written = write_fixture_tree(folder);
    ASSERT_TRUE(written.empty()) << written;
    const fs::path asset_root = folder / "assets" / "original";
    const world::VxlColor blue{72, 111, 181, 255};
    // The class's own figure, with no palette and no overrides, is the measure for each dressed
    // one. Class, colour and scale argument are the same in both loads, so differences come from
    // the skin.
    const world::ClassModelLoadResult plain =
        world::load_class_models(asset_root, 0, blue, 1, std::nullopt, nullptr, nullptr);
    ASSERT_TRUE(plain.set) << plain.error;
    using Part = world::ChunkMesh world::ClassModelSet::*;
    // Pointers to members let one loop read the same part from the plain set and from the dressed
    // set, with a name for the failure text.
    const std::pair<const char*, Part> parts[] = {
        {"head", &world::ClassModelSet::head},
        {"torso", &world::ClassModelSet::torso},
        {"torso_crouched", &world::ClassModelSet::torso_crouched},
        {"leg_left", &world::ClassModelSet::leg_left},
        {"leg_right", &world::ClassModelSet::leg_right},
        {"leg_left_crouched", &world::ClassModelSet::leg_left_crouched},
        {"leg_right_crouched", &world::ClassModelSet::leg_right_crouched},
    };
    int skins = 0;
    for (const InventoryCosmetic& c : builtins()) {
        // The slot list must be exactly this one entry, because the plain figure above was loaded
        // for class 0.
        if (!c.enabled || c.kind != "character_skin" ||
            c.slots != std::vector<std::string>{"class:0:body"})
            continue;
        ++skins;
        const world::ClassModelOverrides overrides = inventory_character_parts(&c, asset_root);
        ASSERT_FALSE(overrides.parts.empty()) << c.id;
        const world::ClassModelLoadResult dressed =
            world::load_class_models(asset_root, 0, blue, 1, c.palette, nullptr, &overrides);
        ASSERT_TRUE(dressed.set) << c.id << ": " << dressed.error;
        for (const auto& [name, part] : parts) {
            const world::ChunkMesh& own = (*plain.set).*part;
            const world::ChunkMesh& worn = (*dressed.set).*part;
            for (int axis = 0; axis < 3; ++axis) {
                // The tolerance absorbs rounding in the scaling: with the class part starting at
                // 0, a worn part may start at -0.00005 but not at -0.0002.
                EXPECT_GE(worn.bounds_min[axis] + 1e-4f, own.bounds_min[axis])
                    << c.id << " " << name << " axis " << axis;
                EXPECT_LE(worn.bounds_max[axis] - 1e-4f, own.bounds_max[axis])
                    << c.id << " " << name << " axis " << axis;
            }
        }
        // Lying inside the box would also hold for a torso shrunk too far, so the height along
        // axis 2 has to match as well.
        EXPECT_NEAR(dressed.set->torso.bounds_max[2] - dressed.set->torso.bounds_min[2],
                    plain.set->torso.bounds_max[2] - plain.set->torso.bounds_min[2], 1e-4)
            << c.id << ": the skin's torso is taller than wide, so it fills the height";
        // Differing vertex counts tell that the crouching torso was replaced; had the class's own
        // been kept, the bounds checks above would still pass.
        EXPECT_NE(dressed.set->torso_crouched.vertices.size(),
                  plain.set->torso_crouched.vertices.size())
            << c.id << ": the skin's crouching torso is worn too";
    }
    // Guards against a catalogue in which no skin matches the filter, when the loop would check
    // nothing and the test would pass.
    EXPECT_GT(skins, 0);
}

// A scripted weapon skin is previewed as its script holds it after a second
// and a half (its hands left out); a skin that does not load falls back to
// the plain model, one whose frame fails shows nothing.
TEST(CosmeticAssets, AScriptedSkinIsPreviewedInItsRestPose) {
    const testing::TempDir folder;
    const fs::path asset_root = folder / "assets" / "original";
    fs::create_directories(asset_root);
    InventoryCosmetic weapon;
    // The record is copied because the test later points its scripted_skin at a pack of its own.
    // The last match wins, and an empty id afterwards means there was none.
    for (const InventoryCosmetic& c : builtins())
        if (c.enabled && c.kind == "weapon_model" && c.character_parts.empty()) weapon = c;
    ASSERT_FALSE(weapon.id.empty());
    fs::create_directories((folder / "assets" / weapon.asset).parent_path());
    fs::copy_file(quarrion::testing::source_dir() / weapon.asset, folder / "assets" / weapon.asset);
    // Taken before a script is set, as the measure for the fallback at the end.
    const std::optional<world::ChunkMesh> plain = inventory_preview_mesh(weapon, asset_root, true);
    ASSERT_TRUE(plain);

    const world::Kv6Model body = world::testing::make_box(2, 3, 2, {100, 100, 100, 255}, true);
    world::testing::write_kv6(folder, "assets/client/skins/pack/body.kv6", body);
    world::testing::write_kv6(folder, "assets/client/skins/pack/arm.kv6",
                              world::testing::make_box(1, 1, 3, {50, 50, 50, 255}));
    // The "hand" entry marks the arm as part of the player's hands. The script draws it like the
    // body, so its absence from the preview is due to this mark.
    folder.write("assets/client/skins/pack/skin.json", std::string(R"({"script": "skin.as",
        "resources": [{"name": "body", "path": "body.kv6", "kind": "model"},
                      {"name": "arm", "path": "arm.kv6", "kind": "model", "hand": "lower_arm"}]})"));
    // Overwrites the same skin.as with a new body for NativeTick. The previews below use equal
    // arguments yet expect three different outcomes, so a result must not be reused just because
    // the path is the same.
    const auto script = [&](const std::string& tick) {
        folder.write("assets/client/skins/pack/skin.as",
                     "int frames = 0;\n"
                     "void NativeTick(const SkinInput &in i) {\n"
                     "    frames++;\n" +
                         tick + "}\n");
    };
    // The last four numbers of the matrix hold the translation, so the model moves one unit along
    // x with each tick and its position tells how many ticks were run.
    script(R"(    array<float> m = {1,0,0,0, 0,1,0,0, 0,0,1,0, float(frames),0,0,1};
    DrawModelMatrix(uint(ResourceIndex("body")), m);
    DrawModelMatrix(uint(ResourceIndex("arm")), m);
)");
    weapon.scripted_skin = "client/skins/pack/skin.json";
    const std::optional<world::ChunkMesh> posed =
        inventory_weapon_preview_mesh(weapon, asset_root, true, {});
    ASSERT_TRUE(posed);
    const world::ChunkMesh body_mesh = body.mesh(world::ChunkMesherConfig{}, {1, 1, 1});
    ASSERT_EQ(posed->vertices.size(), body_mesh.vertices.size()) << "the hand is left out";
    // A second and a half at 60 ticks a second is 90 ticks, so each vertex sits 90 units along x
    // from where the bare body mesh has it.
    for (std::size_t i = 0; i < body_mesh.vertices.size(); ++i)
        EXPECT_FLOAT_EQ(posed->vertices[i].position[0], body_mesh.vertices[i].position[0] + 90.0f)
            << "placed as the 90th frame asked";

    // The loop starts at tick 30, well before the pose at 90. The run has to be cut short for the
    // call to return, and a script that loaded but failed yields no mesh instead of the plain
    // model.
    script("    if (frames == 30) { int spin = 0; while (true) { spin++; } }\n");
    EXPECT_FALSE(inventory_weapon_preview_mesh(weapon, asset_root, true, {}));
    // This text does not compile, so no script is ever loaded and the plain weapon model is drawn
    // in its place.
    script("    this is not a script\n");
    const std::optional<world::ChunkMesh> unloaded =
        inventory_weapon_preview_mesh(weapon, asset_root, true, {});
    ASSERT_TRUE(unloaded);
    EXPECT_EQ(unloaded->vertices.size(), plain->vertices.size());
}

}  // namespace
}  // namespace quarrion::frontend
