/*
 * Runs weapon skins written as scripts through their whole life: a pack is written to a temporary
 * directory, loaded, then updated once per frame, after which the frame lists the models and
 * sounds the script asked for. A large share of the tests feed in broken or greedy packs and check
 * which limit stops them: execution budget, call depth, memory, nesting or time. A failed load
 * leaves the skin unloaded, and a failed update disables it for good while keeping the first
 * reason. The exact messages matter, because they show which limit acted.
 */
#include "world/models/scripted_weapon.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/world/models/kv6_fixtures.h"
#include "world/models/class_model_set.h"

namespace quarrion::world {
namespace {

using testing::make_box;

// The instrumented test build runs scripts many times slower than the client:
// tests of the other limits give calls time, so only the limit under test
// stops them.
struct RelaxedSkin : ScriptedWeapon {
    // Set in the constructor so that it already holds during load, where the script's global
    // initialisers run.
    RelaxedSkin() { set_call_deadline(std::chrono::seconds(60)); }
};

// The frame counter goes out as the x translation of the second model, which lets a test see
// whether globals survive between frames. Zero ammo sends the script into an endless loop, so a
// test that wants a normal frame has to set ammo first.
constexpr const char* moving_skin = R"(
int frames = 0;
void NativeTick(const SkinInput &in input) {
    frames++;
    uint body = uint(ResourceIndex("body"));
    DrawModel(body, input.sx, 0.0f, 1.0f + input.aim, 0.0f, 90.0f, 0.0f, 0.5f);
    array<float> m = {1,0,0,0, 0,1,0,0, 0,0,1,0, float(frames),0,0,1};
    DrawModelMatrix(body, m);
    if (input.fired) PlaySound(uint(ResourceIndex("shot")), 0.5f, 1.25f);
    if (input.ammo == 0) { int spin = 0; while (true) { spin++; } }
}
)";

// A pack with one model, one sound and one image; `script` goes to skin.as.
std::filesystem::path write_pack(const quarrion::testing::TempDir& dir, const std::string& script,
                                 const std::string& resources = "", const std::string& extra = "") {
    // The last argument is set for the body alone, the model that a later test expects to take the
    // team colour.
    testing::write_kv6(dir, "pack/models/body.kv6", make_box(2, 3, 2, {100, 100, 100, 255}, true));
    testing::write_kv6(dir, "pack/models/arm.kv6", make_box(1, 1, 3, {50, 50, 50, 255}));
    // Plain text is enough for the sound and the image, because loading the pack does not decode
    // them.
    dir.write("pack/sounds/shot.ogg", std::string("not decoded here"));
    dir.write("pack/flash/flash.png", std::string("not decoded here"));
    dir.write("pack/skin.as", script);
    // The order fixes the resource numbers that the scripts use: body 0, shot 1, flash 2, arm 3,
    // nothing 4. An empty string selects this list, so a pack without resources has to pass "[]".
    const std::string list = resources.empty() ? R"([
        {"name": "body", "path": "models/body.kv6", "kind": "model"},
        {"name": "shot", "path": "sounds/shot.ogg", "kind": "sound"},
        {"name": "flash", "path": "flash/flash.png", "kind": "image"},
        {"name": "arm", "path": "models/arm.kv6", "kind": "model", "hand": "lower_arm"},
        {"name": "nothing", "path": "", "kind": "image"}])"
                                               : resources;
    // The extra text lands directly after the resource array, so it must begin with a comma if it
    // is not empty.
    return dir.write("pack/skin.json",
                     R"({"script": "skin.as", "resources": )" + list + extra + "}");
}

// Runs empty frames until one fails (true, with its error) or `frames` pass.
bool stops_within(ScriptedWeapon& weapon, int frames, std::string& error) {
    // Stopping at the first failure keeps its message; one more update would replace it with the
    // notice that the skin is disabled.
    for (int frame = 0; frame < frames; ++frame)
        if (!weapon.update({}, error)) return true;
    return false;
}

TEST(ScriptedWeapon, MovesAModelPlaysASoundThenOverrunsItsBudget) {
    quarrion::testing::TempDir dir;
    RelaxedSkin weapon;
    std::string error;
    ASSERT_TRUE(weapon.load(write_pack(dir, moving_skin), error)) << error;
    // The entry with an empty path counts too and keeps its number, so the resources after such an
    // entry would not shift.
    ASSERT_EQ(weapon.resources().size(), 5u);
    EXPECT_EQ(weapon.resources()[1].kind, skin_resource_kind::sound);
    EXPECT_EQ(weapon.resources()[2].kind, skin_resource_kind::image);
    // "lower_arm" in the description becomes hand part 1.
    EXPECT_EQ(weapon.resources()[3].hand_part, 1);
    EXPECT_TRUE(weapon.resources()[4].path.empty());

    SkinInput input;
    input.sx = 0.25f;
    input.aim = 1.0f;
    input.fired = true;
    input.ammo = 5;
    ASSERT_TRUE(weapon.update(input, error)) << error;
    const SkinFrame& frame = weapon.frame();
    // One model comes from DrawModel and one from DrawModelMatrix, in the order of the calls.
    ASSERT_EQ(frame.models.size(), 2u);
    EXPECT_EQ(frame.models[0].resource, 0u);
    // Sixteen numbers with the translation at 12 to 14. The z of 2 is the script's 1 + aim, with
    // aim at 1.
    const auto& m = frame.models[0].transform;
    // Yaw 90 at scale 0.5: x turns into -z; translation (0.25, 0, 2).
    EXPECT_NEAR(m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(m[2], -0.5f, 1e-6f);
    EXPECT_NEAR(m[8], 0.5f, 1e-6f);
    EXPECT_NEAR(m[5], 0.5f, 1e-6f);
    EXPECT_EQ(m[12], 0.25f);
    EXPECT_EQ(m[14], 2.0f);
    EXPECT_EQ(m[15], 1.0f);
    EXPECT_EQ(frame.models[1].transform[12], 1.0f);  // the first frame
    ASSERT_EQ(frame.sounds.size(), 1u);
    EXPECT_EQ(frame.sounds[0].resource, 1u);
    EXPECT_EQ(frame.sounds[0].volume, 0.5f);
    EXPECT_EQ(frame.sounds[0].pitch, 1.25f);

    // The lists are built anew for each frame: without a shot the sound of the previous frame must
    // be gone.
    input.fired = false;
    ASSERT_TRUE(weapon.update(input, error)) << error;
    EXPECT_TRUE(weapon.frame().sounds.empty());
    EXPECT_EQ(weapon.frame().models[1].transform[12], 2.0f);  // globals persist between frames

    input.ammo = 0;  // loops forever
    // Cleared so that the message checked next can only come from this call.
    error.clear();
    EXPECT_FALSE(weapon.update(input, error));
    EXPECT_EQ(error, "Skin exceeded its execution budget");

    EXPECT_EQ(weapon.failure(), "Skin exceeded its execution budget");

    input.ammo = 3;  // a skin that failed stays disabled and says why
    EXPECT_FALSE(weapon.update(input, error));
    EXPECT_EQ(error,
              "Skin is disabled after an earlier failure: Skin exceeded its execution budget");
    // A disabled skin draws nothing; the models of its last good frame must not linger.
    EXPECT_TRUE(weapon.frame().models.empty());
}

TEST(ScriptedWeapon, RefusesBrokenPacks) {
    struct Case {
        const char* what;
        std::string script;
        std::string resources;
        std::string extra;
        // Part of the expected message. An empty text means that the pack has to load, as in the
        // case with no resources and one plain global.
        const char* error_part;
    };
    // A script with nothing wrong in it, so that a refusal can only come from the resources or
    // variants under test.
    const std::string ok_script = "void NativeTick(const SkinInput &in i) {}";
    // The endless global is caught by the budget during load, before any frame. The broken model
    // points at the sound file, whose text is no model. The last three give a field the wrong JSON
    // type, which must end in a message naming the resource.
    const Case cases[] = {
        {"compile error", "void NativeTick(const SkinInput &in i) { nonsense; }", "", "",
         "failed to compile"},
        {"no tick", "void Other() {}", "", "", "has no NativeTick"},
        {"no file access", "void NativeTick(const SkinInput &in i) { file f; }", "", "",
         "failed to compile"},
        {"endless globals", "int spin() { while (true) {} return 0; } int x = spin();" + ok_script,
         "", "", "Skin exceeded its execution budget"},
        {"escaping resource", ok_script,
         R"([{"name": "up", "path": "../up.kv6", "kind": "model"}])", "", "leaves its pack: up"},
        {"absolute resource", ok_script,
         R"([{"name": "abs", "path": "/etc/passwd", "kind": "sound"}])", "",
         "leaves its pack: abs"},
        {"unknown kind", ok_script, R"([{"name": "k", "path": "", "kind": "script"}])", "",
         "kind is unknown: k"},
        {"broken model", ok_script,
         R"([{"name": "bad", "path": "sounds/shot.ogg", "kind": "model"}])", "",
         "Skin model bad failed to load"},
        {"bad variants", ok_script, "", R"(, "variants": [{"id": "s", "choices": [{"id": "a"}]}])",
         "Missing default skin variant"},
        {"bad resource call", "void NativeTick(const SkinInput &in i) {} int x = 0;", "[]", "", ""},
        {"kind not text", ok_script, R"([{"name": "k", "path": "", "kind": 5}])", "",
         "Skin resource k has a field that is not text"},
        {"path not text", ok_script, R"([{"name": "p", "path": ["x"], "kind": "model"}])", "",
         "Skin resource p has a field that is not text"},
        {"hand not text", ok_script,
         R"([{"name": "h", "path": "", "kind": "model", "hand": {"side": 1}}])", "",
         "Skin resource h has a field that is not text"},
    };
    for (const Case& c : cases) {
        quarrion::testing::TempDir dir;
        RelaxedSkin weapon;
        std::string error;
        const bool loaded = weapon.load(write_pack(dir, c.script, c.resources, c.extra), error);
        if (*c.error_part == '\0') {
            EXPECT_TRUE(loaded) << c.what << ": " << error;
            continue;
        }
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_FALSE(weapon.loaded()) << c.what;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.what << ": " << error;
        // Updating a skin that never loaded has to fail as well, not crash.
        EXPECT_FALSE(weapon.update({}, error));
    }
    RelaxedSkin weapon;
    std::string error;
    EXPECT_FALSE(weapon.load("/nonexistent/skin.json", error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

TEST(ScriptedWeapon, SeparateSkinsRunOnSeparateThreads) {
    quarrion::testing::TempDir dir;
    // The script draws at an x equal to the length of its own history. Fifty frames must give 50;
    // if the skins shared their globals, the histories would mix and the number would differ.
    const auto pack = write_pack(dir, R"(
array<float> history;
void NativeTick(const SkinInput &in i) {
    history.insertLast(i.dt);
    DrawModel(0, float(history.length()), 0, 0, 0, 0, 0, 1);
})");
    // Each thread writes just the element with its own index, so no lock is needed, and the main
    // thread reads them after the joins.
    std::array<float, 4> last{};
    std::array<std::string, 4> errors;
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < last.size(); ++t)
        threads.emplace_back([&, t] {
            // Created, used and destroyed within one thread; the threads share nothing but the
            // pack on disk.
            RelaxedSkin weapon;
            if (!weapon.load(pack, errors[t])) return;
            SkinInput input;
            for (int frame = 0; frame < 50; ++frame)
                if (!weapon.update(input, errors[t])) return;
            last[t] = weapon.frame().models.at(0).transform[12];
        });
    // Joining comes before the checks, because it is what makes the results of the threads visible
    // here.
    for (auto& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < last.size(); ++t) {
        EXPECT_EQ(errors[t], "") << t;
        EXPECT_EQ(last[t], 50.0f) << t;
    }
}

TEST(ScriptedWeapon, LinksOutOfThePackAreRefused) {
    quarrion::testing::TempDir dir;
    testing::write_kv6(dir, "outside.kv6", make_box(1, 1, 1, {1, 1, 1, 255}));
    // The path itself looks harmless, with no ".." and no leading slash. It is the link's target
    // that lies outside, so the check has to follow links and cannot rely on the text.
    const auto pack =
        write_pack(dir, "void NativeTick(const SkinInput &in i) {}",
                   R"([{"name": "linked", "path": "models/linked.kv6", "kind": "model"}])");
    // This has to come after write_pack, which creates the models directory, and before load,
    // which resolves the path.
    std::filesystem::create_symlink(dir / "outside.kv6", dir / "pack/models/linked.kv6");
    RelaxedSkin weapon;
    std::string error;
    EXPECT_FALSE(weapon.load(pack, error));
    EXPECT_EQ(error, "Skin resource path leaves its pack: linked");
}

TEST(ScriptedWeapon, TruncatedAndRandomDescriptionsGiveMessages) {
    quarrion::testing::TempDir dir;
    const auto pack = write_pack(dir, moving_skin);
    // Kept in memory because the file is overwritten in every round.
    const std::string good = quarrion::testing::read_file(pack);
    std::mt19937 random(99);
    for (std::size_t round = 0; round < 300; ++round) {
        std::string text = good;
        if (round < good.size()) {
            text.resize(round);  // every truncation
        } else {
            for (int flips = 0; flips < 3; ++flips)
                text[random() % text.size()] = static_cast<char>(random());
        }
        // Only the description is damaged; the script and the models beside it stay valid.
        quarrion::testing::write_file(pack, text);
        RelaxedSkin weapon;
        std::string error;
        // Loading may go either way, but a refusal without a message would leave the user with
        // nothing to act on.
        if (!weapon.load(pack, error)) {
            EXPECT_FALSE(error.empty()) << round;
            continue;
        }
        SkinInput input;
        input.ammo = 1;
        weapon.update(input, error);
    }
}

TEST(ScriptedWeapon, ScriptErrorsStopTheFrame) {
    struct Case {
        std::string script;
        const char* error_part;
    };
    // Frames of 16,000 bytes fill the script stack before the call depth limit.
    std::string big_frame = "int big(int n) { ";
    // Each local needs its own name to compile, and 2000 doubles of 8 bytes make up the 16,000.
    // The recursion has no end, so the frames pile up until the stack is full.
    for (int v = 0; v < 2000; ++v)
        big_frame += "double v" + std::to_string(v) + " = n; ";
    big_frame += "return big(n + 1); } void NativeTick(const SkinInput &in i) { big(0); }";
    // These scripts compile and go wrong only when they run. In the last one four kept arrays come
    // to 64,000,000 bytes, just under 64 MiB (67,108,864), so the fifth frame at the latest must
    // fail.
    const Case cases[] = {
        // Resource 1 is a sound, resource 0 a model.
        {"void NativeTick(const SkinInput &in i) { DrawModel(1, 0,0,0, 0,0,0, 1); }",
         "names no model resource"},
        {"void NativeTick(const SkinInput &in i) { PlaySound(0, 1, 1); }",
         "names no sound resource"},
        {"void NativeTick(const SkinInput &in i) { array<float> m(3); DrawModelMatrix(0, m); }",
         "needs 16 numbers"},
        {"int deep(int n) { return deep(n + 1) + 1; } void NativeTick(const SkinInput &in i) { "
         "deep(0); }",
         "Skin exceeded its call depth limit in NativeTick at line 1"},
        {big_frame, "Stack overflow"},
        // 80 MB in one array, then 16 MB a frame kept: both beyond a skin's 64 MiB.
        {"void NativeTick(const SkinInput &in i) { array<int> big(20000000); big[1] = 2; }",
         "Skin exceeded its memory limit in NativeTick"},
        {"array<array<int>@> kept; void NativeTick(const SkinInput &in i) { "
         "kept.insertLast(array<int>(4000000)); }",
         "Skin exceeded its memory limit"},
    };
    for (const Case& c : cases) {
        quarrion::testing::TempDir dir;
        RelaxedSkin weapon;
        std::string error;
        // Loading must succeed here, or the test would prove nothing about errors at run time.
        ASSERT_TRUE(weapon.load(write_pack(dir, c.script), error)) << error;
        // Most cases fail in the first frame; the ten frames leave room for the one that gathers
        // memory from frame to frame.
        EXPECT_TRUE(stops_within(weapon, 10, error)) << c.script;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.script << ": " << error;
    }
}

TEST(ScriptedWeapon, GrowingStringsStopAtTheMemoryLimit) {
    struct Case {
        const char* what;
        const char* script;
        const char* error_part;
    };
    const Case cases[] = {
        {"doubling each line", R"(
void NativeTick(const SkinInput &in i) {
    string s = "x";
    for (int n = 0; n < 100; n++)
        s = s + s;
})",
         "Skin exceeded its memory limit in NativeTick at line 5"},
        {"appending to itself", R"(
string kept = "abcdefgh";
void NativeTick(const SkinInput &in i) {
    for (int n = 0; n < 100; n++)
        kept += kept;
})",
         "Skin exceeded its memory limit"},
        {"one huge resize",
         "void NativeTick(const SkinInput &in i) { string s; s.resize(4000000000); }",
         "Skin exceeded its memory limit in NativeTick at line 1"},
        {"many copies in an array", R"(
void NativeTick(const SkinInput &in i) {
    string s;
    s.resize(1000000);
    array<string> copies(1000, s);
})",
         "Skin exceeded its memory limit in NativeTick"},
        {"a little each frame, kept", R"(
array<string> kept;
void NativeTick(const SkinInput &in i) {
    string s;
    s.resize(3000000);
    kept.insertLast(s);
})",
         "Skin exceeded its memory limit"},
    };
    for (const Case& c : cases) {
        quarrion::testing::TempDir dir;
        RelaxedSkin weapon;
        std::string error;
        ASSERT_TRUE(weapon.load(write_pack(dir, c.script), error)) << c.what << ": " << error;
        EXPECT_TRUE(stops_within(weapon, 10, error)) << c.what;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.what << ": " << error;
    }
    // Globals that grow without bound are stopped while the skin loads.
    quarrion::testing::TempDir dir;
    RelaxedSkin weapon;
    std::string error;
    // The initialiser of the global calls grow during load, and its loop can end only through the
    // limit.
    EXPECT_FALSE(weapon.load(write_pack(dir, R"(
string grow() { string s = "ab"; while (true) s += s; return s; }
string big = grow();
void NativeTick(const SkinInput &in i) {})"),
                             error));
    // The whole message is compared: a failure while loading names no function or line, unlike one
    // in NativeTick.
    EXPECT_EQ(error, "Skin exceeded its memory limit");
}

// Strings returned by value and calls on temporaries land wherever the script
// engine's stack puts them; the test build's checkers watch every access.
TEST(ScriptedWeapon, StringsWorkInScripts) {
    struct Case {
        const char* what;
        const char* check;  // defines bool what()
    };
    // Worked by hand, "cut" turns "hello world" into "hello, world", then drops seven characters
    // to leave "world", whose first byte is 119. "into" inserts "ab" into itself at 1 for "aabb"
    // and doubles it to eight characters, so substr(10) starts past the end and is empty, while
    // substr(6, 9) stops at the end with "bb".
    const Case cases[] = {
        {"joins", "bool joins() { string a = \"bo\"; a += \"dy\"; return ResourceIndex(a) == 0; }"},
        {"numbers",
         "bool numbers() { string t = \"n=\"; t += 3; t += 1.5; t += true; return t == "
         "\"n=31.5true\"; }"},
        {"parts",
         "bool parts() { string s = \"hello world\"; return s.length() == 11 && s.findFirst(\"o\") "
         "== 4 && s.findLast(\"o\") == 7 && s.findFirst(\"z\") == -1; }"},
        {"cut",
         "bool cut() { string s = \"hello world\"; s.insert(5, \",\"); s.erase(0, 7); return s == "
         "\"world\" && s[0] == 119 && !s.isEmpty(); }"},
        {"parsed",
         "bool parsed() { return parseInt(\"42\") == 42 && parseInt(\"ff\", 16) == 255 && "
         "parseFloat(\"2.5\") == 2.5; }"},
        {"ordered",
         "bool ordered() { string t = \"a\"; return t < \"b\" && t > \"\" && t != \"b\"; }"},
        {"listed",
         "bool listed() { array<string> words(1, \"x\"); words.insertLast(\"yy\"); return "
         "words[1].length() == 2; }"},
        {"temporaries",
         "bool temporaries() { int a = 1; string s = \"q\"; string t = (s + s).substr(1) + 5; "
         "return (\"a\" == \"a\") && (s + s).length() == 2 && t == \"q5\" && "
         "(\"ab\" + true) == \"abtrue\" && 1.5 + \"x\" == \"1.5x\" && \"a\" < \"b\"; }"},
        {"into",
         "bool into() { string s = \"ab\"; s.insert(1, s); s += s; return s == \"aabbaabb\" && "
         "s.substr(10).isEmpty() && s.substr(6, 9) == \"bb\"; }"},
        {"sliced",
         "bool sliced() { string s = \"hello world\"; s = s.substr(6); return s == \"world\"; }"},
    };
    std::string error;
    for (const Case& c : cases) {
        quarrion::testing::TempDir dir;
        RelaxedSkin weapon;
        // A script has no return value to hand back, so it reports through the frame: one model is
        // drawn if the check holds and none if it fails. The case's name doubles as the function
        // called here.
        const std::string script = std::string(c.check) +
                                   " void NativeTick(const SkinInput &in i) { if (" + c.what +
                                   "()) DrawModel(0, 1, 0, 0, 0, 0, 0, 1); }";
        ASSERT_TRUE(weapon.load(write_pack(dir, script), error)) << c.what << ": " << error;
        ASSERT_TRUE(weapon.update({}, error)) << c.what << ": " << error;
        EXPECT_EQ(weapon.frame().models.size(), 1u) << c.what;
    }
    // An index past the end is a script error, not a read past the string.
    quarrion::testing::TempDir dir2;
    RelaxedSkin outside;
    // For a string of two characters the valid indices are 0 and 1, so 2 is the first that must
    // fail.
    ASSERT_TRUE(outside.load(
        write_pack(dir2, "void NativeTick(const SkinInput &in i) { string s = \"ab\"; s[2] = 1; }"),
        error))
        << error;
    EXPECT_FALSE(outside.update({}, error));
    EXPECT_NE(error.find("Out of range"), std::string::npos) << error;
}

TEST(ScriptedWeapon, VariantsReachTheScriptAndModelsTakeTheTeamColour) {
    quarrion::testing::TempDir dir;
    // Option gives the script number of the chosen entry, or -1 for an option that does not exist.
    // Both are sent out as x and y of the model.
    const std::string script = R"(
void NativeTick(const SkinInput &in i) {
    DrawModel(0, float(Option("sight")), float(Option("absent")), 0, 0, 0, 0, 1);
})";
    // Starts with a comma because it is pasted in behind the resource array.
    const std::string variants =
        R"(, "variants": [{"id": "sight", "label": "Sight", "default": "dot",
        "choices": [{"id": "dot", "label": "Dot", "script": 0},
                    {"id": "scope", "label": "Scope", "script": 7, "zoom": 4}]}])";
    const auto pack = write_pack(dir, script, "", variants);
    RelaxedSkin weapon;
    std::string error;
    // The third argument picks "scope" over the default "dot". Scope's script number 7 and zoom 4
    // below prove that the pick took effect, since dot would give 0.
    ASSERT_TRUE(weapon.load(pack, error, {{"sight", "scope"}})) << error;
    EXPECT_EQ(weapon.variant().zoom, 4.0);
    EXPECT_EQ(weapon.variant().choices.at("sight"), "scope");
    ASSERT_TRUE(weapon.update({}, error)) << error;
    EXPECT_EQ(weapon.frame().models[0].transform[12], 7.0f);
    EXPECT_EQ(weapon.frame().models[0].transform[13], -1.0f);

    const VxlColor team{1, 2, 3, 255};
    const ChunkMesh body = weapon.model_mesh(0, team, nullptr);
    EXPECT_FALSE(body.vertices.empty());
    // The box itself was written with 100 in its colour channels, so a vertex with 1 and 3 must
    // have taken them from the team colour.
    bool painted = false;
    for (const ChunkVertex& v : body.vertices)
        painted = painted || (v.color0[0] == 1 && v.color0[2] == 3);
    EXPECT_TRUE(painted);
    // Asking for the mesh of something that is no model, or does not exist, gives an empty mesh
    // and no error.
    EXPECT_TRUE(weapon.model_mesh(1, team, nullptr).vertices.empty());   // a sound
    EXPECT_TRUE(weapon.model_mesh(99, team, nullptr).vertices.empty());  // out of range
    ClassModelOverrides overrides;
    // Resource 3 is marked as a lower arm, so the player's own part of that name may stand in for
    // it.
    overrides.parts.emplace("arm_lower", make_box(2, 2, 2, {9, 9, 9, 255}));
    // The pack's arm is a 1 by 1 by 3 box: 2 + 6 + 6 = 14 faces of four vertices, 56 in all. The
    // override is 2 by 2 by 2 and has 24 faces, so 96 vertices show that it was used.
    EXPECT_EQ(weapon.model_mesh(3, team, nullptr).vertices.size(), (2u * 1 + 2u * 3 + 2u * 3) * 4);
    EXPECT_EQ(weapon.model_mesh(3, team, &overrides).vertices.size(), 24u * 4);
}

std::string repeat(const std::string& part, int times) {
    std::string text;
    for (int n = 0; n < times; ++n)
        text += part;
    return text;
}

TEST(ScriptedWeapon, DeepNestingIsRefusedBeforeCompiling) {
    struct Case {
        const char* what;
        std::string script;  // the deep part starts on line 3
        const char* error;   // empty: compiles
    };
    const std::string head = "int a = 0;\nvoid NativeTick(const SkinInput &in i) {\n";
    const std::string tail = "\n}";
    const Case cases[] = {
        {"parentheses", head + "a = " + repeat("(", 4000) + "1" + repeat(")", 4000) + ";" + tail,
         "Skin script nests too deeply at line 3: more than 128 levels"},
        {"braces", head + repeat("{", 60000) + repeat("}", 60000) + tail,
         "Skin script nests too deeply at line 3"},
        {"statements without braces", head + repeat("if (true) ", 20000) + "a = 1;" + tail,
         "Skin script nests too deeply at line 3"},
        {"an else-if chain",
         head + "if (a == 0) {}" + repeat("\nelse if (a == 1) { a = 2; }", 8000) + tail,
         "Skin script nests too deeply at line 66"},
        {"chained assignments", head + repeat("a = ", 50000) + "1;" + tail,
         "Skin script nests too deeply at line 3"},
        {"chained conditions", head + "a = " + repeat("a == 1 ? 1 : ", 15000) + "1;" + tail,
         "Skin script nests too deeply at line 3"},
        {"type arguments", head + repeat("array<", 30) + "int" + repeat(">", 30) + " x;" + tail,
         "Skin script nests type arguments too deeply at line 3: more than 8 levels"},
        {"within the limits",
         head + "a = " + repeat("(", 100) + "1" + repeat(")", 100) + ";\nif (a == 0) {}" +
             repeat("\nelse if (a == 1) { a = 2; }", 50) + "\narray<array<array<int>>> x;" +
             "\nint b = a < 2 ? 1 : 0;" + tail,
         ""},
        {"brackets in text and comments",
         head + "string s = \"" + repeat("(", 300) + "\\\"" + repeat("{", 300) + "\";\n// " +
             repeat("[", 300) + "\n/* " + repeat("{", 300) + " */ string h = \"\"\"" +
             repeat("(", 300) + "\"\"\";" + tail,
         ""},
    };
    for (const Case& c : cases) {
        quarrion::testing::TempDir dir;
        RelaxedSkin weapon;
        std::string error;
        const bool loaded = weapon.load(write_pack(dir, c.script), error);
        if (*c.error == '\0') {
            EXPECT_TRUE(loaded) << c.what << ": " << error;
            continue;
        }
        EXPECT_FALSE(loaded) << c.what;
        // Compares the start of the message, so a case may leave out the part that follows the
        // line number.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
    }
}

TEST(ScriptedWeapon, LiveScriptObjectsStopAtTheMemoryLimit) {
    struct Case {
        const char* what;
        const char* script;
    };
    // In the first script head keeps the newest object and each object keeps the one before it, so
    // nothing is freed between frames. A hundred frames would reach a million objects, and the
    // memory limit has to act before that. The second asks for more than a million at once.
    const Case cases[] = {
        // Past a million, the script library's reference counts abort the process.
        {"ten thousand kept a frame", R"(
class Link { int value; Link@ next; }
Link@ head;
void NativeTick(const SkinInput &in i) {
    for (int n = 0; n < 10000; n++) { Link l; @l.next = head; @head = l; }
})"},
        {"a million objects in one array", R"(
class Link { int value; }
void NativeTick(const SkinInput &in i) { array<Link> all(1000001); })"},
    };
    for (const Case& c : cases) {
        quarrion::testing::TempDir dir;
        RelaxedSkin weapon;
        std::string error;
        ASSERT_TRUE(weapon.load(write_pack(dir, c.script), error)) << c.what << ": " << error;
        // 200 frames would be two million objects, so the skin has ample time to reach the limit.
        EXPECT_TRUE(stops_within(weapon, 200, error)) << c.what;
        EXPECT_EQ(error.rfind("Skin exceeded its memory limit in NativeTick", 0), 0u)
            << c.what << ": " << error;
        // The skin stores the same message that the failing update returned.
        EXPECT_EQ(weapon.failure(), error) << c.what;
    }
}

TEST(ScriptedWeapon, ASlowCallStopsAtTheDeadline) {
    // Each insertAt moves two megabytes; the line budget alone would allow
    // about a hundred thousand of them in one call.
    quarrion::testing::TempDir dir;
    // The plain class on purpose: RelaxedSkin would raise the very deadline that is tested here.
    ScriptedWeapon weapon;
    std::string error;
    // The 500,000 numbers are a global, so they are created during load and do not count towards
    // the time measured below. Inserting at the front shifts them all.
    ASSERT_TRUE(weapon.load(write_pack(dir, R"(
array<int> values(500000);
void NativeTick(const SkinInput &in i) {
    while (true) values.insertAt(0, 1);
})"),
                            error))
        << error;
    // A steady clock is not moved by changes to the system time.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(weapon.update({}, error));
    EXPECT_EQ(error, "Skin exceeded its execution budget");
    // A generous bound that shows the call was cut off, without depending on the speed of the
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_FALSE(weapon.update({}, error));  // and it stays stopped
    EXPECT_EQ(error,
              "Skin is disabled after an earlier failure: Skin exceeded its execution budget");
}

TEST(ScriptedWeapon, EndlessRecursionStopsAtTheCallDepthLimit) {
    quarrion::testing::TempDir dir;
    RelaxedSkin weapon;
    std::string error;
    ASSERT_TRUE(weapon.load(
        write_pack(dir, "void f() { f(); }\nvoid NativeTick(const SkinInput &in i) { f(); }"),
        error))
        << error;
    EXPECT_FALSE(weapon.update({}, error));
    EXPECT_EQ(error, "Skin exceeded its call depth limit in NativeTick at line 1");
}

// The motion object remembers the sway between calls, so the order of the three steps matters.
TEST(ScriptedWeaponMotion, SmoothsAndScalesTheSway) {
    ScriptedWeaponMotion motion;
    SkinInput input;
    input.dt = 0.1f;
    input.sx = 1.0f;
    motion.apply(input, 0.5f);
    EXPECT_FLOAT_EQ(input.sx, 0.5f);  // a tenth of a second catches up fully
    SkinInput half;
    half.dt = 0.05f;
    half.sx = 0.0f;
    // The remembered sway is the unscaled 1, not the 0.5 handed out before: the scale is applied
    // after smoothing. Had the scaled value been kept, the result would be 0.5 * 0.4 = 0.2.
    motion.apply(half, 1.0f);
    EXPECT_FLOAT_EQ(half.sx, 0.4f);  // 1 + (0 - 1) * 0.6
    SkinInput still;
    // The new target of 5 must be ignored, since a step without time cannot move the sway.
    still.sx = 5.0f;
    motion.apply(still, 1.0f);  // no time passed: the sway stays
    EXPECT_FLOAT_EQ(still.sx, 0.4f);
}

}  // namespace
}  // namespace quarrion::world
