/*
 * Checks which releases get planned, how urgent each one is and whether it holds up play, using
 * only values built in memory. plan_updates weighs a manifest against installed versions, saved
 * state and a policy, while plan_install follows an explicit list of names. Both yield
 * PlannedUpdate entries, which without_declined filters and blocks_play judges one at a time.
 * Skips are stored per component name, but deferrals are counted under "name@version".
 */
#include "updater/installation/update_plan.h"

#include <gtest/gtest.h>

namespace quarrion::updater {
namespace {

// The default size of 10 lies below the shared policy's limit of 100, so a release is large only
// when a test asks for it.
ComponentRelease release(std::string name, std::string version, std::uint64_t size = 10,
                         bool required = false) {
    ComponentRelease r;
    r.name = std::move(name);
    r.version = std::move(version);
    r.size = size;
    r.required = required;
    return r;
}

UpdateManifest manifest_of(std::vector<ComponentRelease> components, bool required = false) {
    UpdateManifest m;
    m.required = required;
    m.components = std::move(components);
    return m;
}

// A release is large above 100 bytes, and a large one becomes required once it has been deferred 3
// times. At 101 bytes, 2 deferrals still leave it deferrable.
const PlanPolicy policy{100, 3};

// Three releases drop out for different reasons: client 1.4.0 is newer but was skipped,
// retail_assets is not installed, and server is already at 1.0.0. The last is no news, so it
// leaves no note; comparing the whole list would catch an extra one.
TEST(PlanUpdates, NotesAndSkips) {
    const UpdateManifest m =
        manifest_of({release("client", "1.4.0"), release("retail_assets", "2.0.0"),
                     release("server", "1.0.0")});
    UpdaterState state;
    state.skipped_versions["client"] = "1.4.0";
    const UpdatePlan plan =
        plan_updates(m, {{"client", "1.3.0"}, {"server", "1.0.0"}}, state, policy);
    EXPECT_TRUE(plan.updates.empty());
    EXPECT_EQ(plan.notes,
              (std::vector<std::string>{"client 1.4.0 was rolled back before; not reinstalling",
                                        "retail_assets is not installed; offered, not forced"}));
}

// A required release is planned even if its version was skipped, and a required manifest raises a
// large update straight to required. Otherwise a skip of exactly 1.4.0 drops the update, whereas a
// skip of 1.3.5 has no effect. Large is reported separately from urgency, so a required update can
// still be large. An installed version that is just a word counts as outdated.
TEST(PlanUpdates, UrgencyTable) {
    struct Case {
        const char* what;
        std::string installed;
        std::uint64_t size;
        bool release_required;
        bool manifest_required;
        std::string skipped;
        std::uint32_t deferrals;
        bool planned;
        UpdateUrgency urgency;
        bool large;
    };
    const Case cases[] = {
        {"older installed, small", "1.3.0", 10, false, false, "", 0, true, UpdateUrgency::optional,
         false},
        {"equal installed", "1.4.0", 10, false, false, "", 0, false, {}, false},
        {"newer installed", "2.0.0", 10, false, false, "", 0, false, {}, false},
        {"installed is a word", "banana", 10, false, false, "", 0, true, UpdateUrgency::optional,
         false},
        {"exactly the limit is not large", "1.3.0", 100, false, false, "", 0, true,
         UpdateUrgency::optional, false},
        {"one byte more is large", "1.3.0", 101, false, false, "", 0, true,
         UpdateUrgency::deferrable, true},
        {"two deferrals of three", "1.3.0", 101, false, false, "", 2, true,
         UpdateUrgency::deferrable, true},
        {"three deferrals of three", "1.3.0", 101, false, false, "", 3, true,
         UpdateUrgency::required, true},
        {"release required", "1.3.0", 10, true, false, "", 0, true, UpdateUrgency::required, false},
        {"manifest required, large", "1.3.0", 500, false, true, "", 0, true,
         UpdateUrgency::required, true},
        {"skipped other version", "1.3.0", 10, false, false, "1.3.5", 0, true,
         UpdateUrgency::optional, false},
        {"skipped this version", "1.3.0", 10, false, false, "1.4.0", 0, false, {}, false},
        {"required ignores skipped", "1.3.0", 10, true, false, "1.4.0", 0, true,
         UpdateUrgency::required, false},
    };
    for (const Case& c : cases) {
        const UpdateManifest m = manifest_of(
            {release("client", "1.4.0", c.size, c.release_required)}, c.manifest_required);
        UpdaterState state;
        if (!c.skipped.empty()) state.skipped_versions["client"] = c.skipped;
        // The count belongs to this one version, so a later release starts again from none. Rows
        // with zero deferrals leave the key out, which checks that a missing entry is read as 0.
        if (c.deferrals) state.deferrals["client@1.4.0"] = c.deferrals;
        const UpdatePlan plan = plan_updates(m, {{"client", c.installed}}, state, policy);
        // ASSERT ends the test here on a wrong count, because the code below reads updates[0] and
        // would run past an empty vector.
        ASSERT_EQ(plan.updates.size(), c.planned ? 1u : 0u) << c.what;
        if (!c.planned) continue;
        const PlannedUpdate& u = plan.updates[0];
        EXPECT_EQ(u.urgency, c.urgency) << c.what;
        EXPECT_EQ(u.large, c.large) << c.what;
        EXPECT_EQ(u.deferrals, c.deferrals) << c.what;
        EXPECT_EQ(u.installed_version, c.installed) << c.what;
        EXPECT_EQ(u.release.version, "1.4.0") << c.what;
    }
}

// With no deferrals allowed, the count of 0 already reaches the limit, so 101 bytes goes straight
// to required without ever being deferrable.
TEST(PlanUpdates, NoDeferralsAllowedMakesLargeRequired) {
    const UpdateManifest m = manifest_of({release("client", "1.4.0", 101)});
    const UpdatePlan plan = plan_updates(m, {{"client", "1.0.0"}}, {}, PlanPolicy{100, 0});
    ASSERT_EQ(plan.updates.size(), 1u);
    EXPECT_EQ(plan.updates[0].urgency, UpdateUrgency::required);
}

TEST(PlanInstall, ChosenComponents) {
    const UpdateManifest m =
        manifest_of({release("client", "1.4.0", 999, true), release("server", "1.0.0")}, true);
    // The result follows the order of the request, not of the manifest, and a name the manifest
    // lacks is dropped without an error.
    const std::vector<PlannedUpdate> fresh =
        plan_install(m, {}, {"server", "missing", "client", "server"});
    ASSERT_EQ(fresh.size(), 3u);
    EXPECT_EQ(fresh[0].release.name, "server");
    EXPECT_EQ(fresh[1].release.name, "client");
    EXPECT_EQ(fresh[2].release.name, "server");  // named twice, planned twice
    // Choosing a component by name sets urgency aside: client is marked required, sits in a
    // required manifest and has size 999, yet is planned as optional and not large. No policy is
    // passed that could set a size limit.
    for (const PlannedUpdate& u : fresh) {
        EXPECT_EQ(u.urgency, UpdateUrgency::optional);
        EXPECT_FALSE(u.large);
        EXPECT_EQ(u.deferrals, 0u);
    }
    // Client already matches the manifest's 1.4.0 and falls out, while server moves from 0.9.0 to
    // 1.0.0 and carries its old version along.
    const std::vector<PlannedUpdate> partly =
        plan_install(m, {{"client", "1.4.0"}, {"server", "0.9.0"}}, {"client", "server"});
    ASSERT_EQ(partly.size(), 1u);
    EXPECT_EQ(partly[0].release.name, "server");
    EXPECT_EQ(partly[0].installed_version, "0.9.0");
}

TEST(WithoutDeclined, KeepsRequiredAndOrder) {
    std::vector<PlannedUpdate> plan;
    plan.push_back({release("a", "1.0.0"), "", UpdateUrgency::optional, false, 0});
    plan.push_back({release("b", "1.0.0"), "", UpdateUrgency::required, false, 0});
    plan.push_back({release("c", "1.0.0"), "", UpdateUrgency::deferrable, true, 1});
    plan.push_back({release("d", "1.0.0"), "", UpdateUrgency::optional, false, 0});
    // Only "a" goes: "b" is declined too, but required updates cannot be declined. The survivors
    // keep their order.
    const std::vector<PlannedUpdate> kept = without_declined(plan, {"a", "b", "C"});
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].release.name, "b");
    EXPECT_EQ(kept[1].release.name, "c");  // byte comparison: "C" declines nothing
    EXPECT_EQ(kept[2].release.name, "d");
    EXPECT_EQ(without_declined(plan, {}).size(), 4u);
}

// Only a required update blocks play, and the component named exactly "server" is exempt. The
// comparison minds case, so "Server" gets no exemption.
TEST(BlocksPlay, Table) {
    struct Case {
        const char* name;
        UpdateUrgency urgency;
        bool blocks;
    };
    const Case cases[] = {
        {"client", UpdateUrgency::required, true},
        {"retail_assets", UpdateUrgency::required, true},
        {"server", UpdateUrgency::required, false},
        {"Server", UpdateUrgency::required, true},
        {"client", UpdateUrgency::optional, false},
        {"client", UpdateUrgency::deferrable, false},
    };
    for (const Case& c : cases) {
        const PlannedUpdate u{release(c.name, "1.0.0"), "", c.urgency, false, 0};
        EXPECT_EQ(blocks_play(u), c.blocks) << c.name;
    }
    // The pre-release suffix stays in the key, so deferrals of 1.4.0-rc.1 do not count against
    // 1.4.0.
    EXPECT_EQ(deferral_key(release("client", "1.4.0-rc.1")), "client@1.4.0-rc.1");
}

}  // namespace
}  // namespace quarrion::updater
