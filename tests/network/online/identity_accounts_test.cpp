// Accounts, guests, the state file and its secrets against a loopback
// service. The same program runs under a Secret Service (a keyring started
// for the run) and without a session bus, on the memory store.
#include <sodium.h>
#include <sys/stat.h>

#include <atomic>
#include <future>

#include "network/online/secret_store.h"
#include "tests/network/online/identity_fixture.h"
#include "tests/support/full_disk.h"
#include "tests/support/permissions.h"

namespace quarrion::network {
namespace {

using testing::IdentityFixture;

// The guest of the all-zero seed, worked out with libsodium directly.
std::string zero_seed_public_key() {
    unsigned char seed[crypto_sign_SEEDBYTES] = {};
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(public_key, secret_key, seed);
    // The length macro counts the terminating zero, so the buffer can be returned as a C string.
    // The 32-byte key gives 43 characters in the URL-safe alphabet without padding.
    char text[sodium_base64_ENCODED_LEN(crypto_sign_PUBLICKEYBYTES,
                                        sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, public_key, sizeof public_key,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return text;
}

// A seed slot as the state file holds it before the store takes over: the prefix, then padded
// base64. 32 bytes make 44 characters, since ten groups of three give 40 and the last two bytes
// give three and one pad.
std::string portable_zero_seed() {
    return "portable:" + std::string(44 - 1, 'A') + "=";
}

TEST(IdentitySecretStore, TheExpectedStoreAnswers) {
    const std::shared_ptr<SecretStore> store = default_secret_store();
    // Set to "1" for the run that has a keyring. Unset or with another value, the store must
    // report that it does not persist.
    const std::optional<std::string> expected = core::environment_value("QUARRION_EXPECT_KEYRING");
    EXPECT_EQ(store->persistent(), expected && *expected == "1");
    // The process id keeps two runs that share one keyring from overwriting or erasing each
    // other's entry.
    const std::string key = "store:test-" + std::to_string(::getpid());
    // The explicit length is needed because the string would otherwise end at the zero byte. The
    // store has to return all three bytes.
    ASSERT_TRUE(store->put(key, std::string("a\0b", 3)));
    EXPECT_EQ(store->get(key).secret, std::string("a\0b", 3));
    EXPECT_TRUE(store->erase(key));
    // An erased key gives no secret and no failure. Callers rely on that difference: a missing
    // secret may be replaced, one that could not be read may not.
    const SecretLookup gone = store->get(key);
    EXPECT_FALSE(gone.secret);
    EXPECT_FALSE(gone.failed);
}

TEST(IdentityGuest, OfflineGuestFromAPortableSeed) {
    IdentityFixture fixture;
    fixture.write_state(nlohmann::json{{"version", 1},
                                       {"foreign", {{"kept", true}}},
                                       {"secrets", {{"guest_seed", portable_zero_seed()}}}}
                            .dump());
    fixture.server.set_routes({{"/api/auth/guest/challenge", IdentityFixture::route("", 503)}});
    const auto client = fixture.service();
    const EmberlineAuthResult guest = client->guest_login();
    // The guest's names come from the first eight characters of the encoded public key. The
    // nickname keeps their case, while the local id raises ASCII letters and leaves digits, '-'
    // and '_' as they are.
    const std::string tag = zero_seed_public_key().substr(0, 8);
    std::string upper = tag;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    EXPECT_EQ(guest.error, "offline_guest");
    EXPECT_EQ(guest.message,
              "Tindervale is temporarily unavailable (HTTP 503). Retrying automatically.");
    ASSERT_TRUE(guest.account);
    EXPECT_EQ(guest.account->nickname, "Guest-" + tag);
    EXPECT_EQ(guest.account->legacy_id, "LOCAL-" + upper);
    EXPECT_TRUE(guest.account->offline);
    // The key sent with the challenge shows that the seed in the file was used and no new one was
    // made.
    const nlohmann::json sent =
        nlohmann::json::parse(std::string(fixture.server.requests().at(0)["body"]));
    EXPECT_EQ(sent["public_key"], zero_seed_public_key());

    // The file: owner-only, indented by two, sorted, no final line feed,
    // the foreign member kept and the portable seed gone.
    const std::string text = fixture.state_text();
    struct stat info {};
    ASSERT_EQ(::stat(fixture.state.c_str(), &info), 0);
    // The mask drops the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const nlohmann::json written = nlohmann::json::parse(text);
    // nlohmann::json keeps object keys sorted, so equality with its own dump proves the order and
    // the indentation at once.
    EXPECT_EQ(text, written.dump(2));
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(written["foreign"]["kept"], true);
    EXPECT_EQ(text.find("portable:"), std::string::npos);
    EXPECT_TRUE(std::string(written["secrets"]["guest_seed"]).starts_with("store:"));

    // The same seed makes the same guest after a restart.
    const auto again = fixture.service();
    // Asked before this service sends a request, so the account has to come from the state file.
    // The login after it derives the guest again from the seed, whose slot now points into the
    // store.
    EXPECT_EQ(again->cached_account(), guest.account);
    EXPECT_EQ(again->guest_login().account, guest.account);
}

TEST(IdentityGuest, SignedGuestPassesTheServersCheck) {
    IdentityFixture fixture;
    fixture.server.set_routes({{"/api/auth/guest/challenge", {{"script", "guest_challenge"}}},
                               {"/api/auth/guest/complete",
                                {{"script", "guest_complete"},
                                 {"body", IdentityFixture::session("guest-token-1").dump()}}}});
    const auto client = fixture.service();
    const EmberlineAuthResult guest = client->guest_login();
    EXPECT_EQ(guest.message, "");
    ASSERT_TRUE(guest.account);
    EXPECT_FALSE(guest.account->offline);
    EXPECT_TRUE(client->has_online_session());
    // The token may be kept in the secret store only, so its text must not turn up in the file.
    const std::string text = fixture.state_text();
    EXPECT_EQ(text.find("guest-token-1"), std::string::npos);
    // A second sign-in on this device sends the same key.
    client->guest_login();
    const std::vector<nlohmann::json> log = fixture.server.requests();
    // Each sign-in sends a challenge and then a completion, so entries 0 and 2 are the two
    // challenges. The assertion also guards the indexing below.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(nlohmann::json::parse(std::string(log[0]["body"]))["public_key"],
              nlohmann::json::parse(std::string(log[2]["body"]))["public_key"]);
    // A challenge refused below 500 is no offline guest.
    fixture.server.set_routes({{"/api/auth/guest/challenge", IdentityFixture::route("", 403)}});
    const EmberlineAuthResult refused = client->guest_login();
    EXPECT_EQ(refused.error, "http_error");
    EXPECT_FALSE(refused.account);
}

TEST(IdentitySession, SurvivesARestartAndSignsOut) {
    IdentityFixture fixture;
    {
        // The inner block destroys this client before the next one is built, so nothing held in
        // its memory can carry the session over.
        const auto client = fixture.service();
        fixture.sign_in(*client, "token-restart");
    }
    const std::string text = fixture.state_text();
    EXPECT_EQ(text.find("token-restart"), std::string::npos);
    const auto client = fixture.service();
    EXPECT_TRUE(client->has_online_session());
    ASSERT_TRUE(client->cached_account());
    EXPECT_EQ(client->cached_account()->legacy_id, "77");
    fixture.server.set_routes({{"/api/auth/logout", IdentityFixture::route("{}")}});
    EXPECT_EQ(client->logout().message, "");
    EXPECT_FALSE(client->has_online_session());
    EXPECT_FALSE(client->cached_account());
    const nlohmann::json after = nlohmann::json::parse(fixture.state_text());
    EXPECT_FALSE(after.contains("account"));
    EXPECT_FALSE(after["secrets"].contains("access_token"));
    // A further service proves that the sign-out reached what is kept between runs, not just the
    // client that performed it.
    EXPECT_FALSE(fixture.service()->has_online_session());
}

TEST(IdentitySession, CheckKeepsTheSessionUnlessRefused) {
    struct Case {
        int status;
        bool kept;
    };
    // Only 401 and 403 are a verdict on the token. 429, 408 and 503 say nothing about it, so
    // signing the user out for them would lose a good session.
    const Case cases[] = {{429, true}, {408, true}, {503, true}, {401, false}, {403, false}};
    for (const Case& c : cases) {
        IdentityFixture fixture;
        const auto client = fixture.service();
        fixture.sign_in(*client, "token-check",
                        {{"/api/auth/me", IdentityFixture::route("", c.status)}});
        const EmberlineAuthResult checked = client->refresh();
        EXPECT_EQ(client->has_online_session(), c.kept) << c.status;
        // A check that fails without a verdict stays silent: the message is empty exactly when the
        // session is kept.
        EXPECT_EQ(checked.message.empty(), c.kept) << c.status;
        // A new service must agree, so a refused session has to be dropped from the kept state as
        // well as from memory.
        EXPECT_EQ(fixture.service()->has_online_session(), c.kept) << c.status;
    }
}

TEST(IdentitySession, QueriesAnswerWhileASignInWaits) {
    IdentityFixture fixture;
    fixture.server.set_routes(
        {{"/api/auth/login",
          {{"status", 200}, {"body", IdentityFixture::session("t-slow").dump()}, {"delay", 5}}}});
    EmberlineIdentityConfig patient = fixture.config();
    // Well above the server's delay of five seconds, so the sign-in waits for its answer and does
    // not time out.
    patient.timeout = std::chrono::seconds(60);
    const auto client = std::make_unique<EmberlineIdentityService>(patient);
    // Were the queries waiting for the sign-in, they would see its session.
    auto signing_in = std::async(std::launch::async, [&] { return client->login("ann", "pw"); });
    // From here the login is known to be waiting on the network, which is the moment at which the
    // queries must not block.
    ASSERT_TRUE(fixture.server.wait_for_request("/api/auth/login"));
    EXPECT_FALSE(client->has_online_session());
    EXPECT_FALSE(client->cached_account());
    // A zero wait only reads the state of the future. It shows that both queries returned while
    // the login was still running, without which the two checks above would prove little.
    EXPECT_EQ(signing_in.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_EQ(signing_in.get().message, "");
    EXPECT_TRUE(client->has_online_session());
}

TEST(IdentityStateFile, AnUnreadableFileIsMovedAside) {
    // Each text is refused on its own ground: a newer version, broken JSON, a version that is not
    // a number, and a size one byte past 65,536. The last fills those 65,536 bytes exactly, 32,768
    // opening and 32,768 closing brackets, so the size check lets it through and its depth has to
    // be caught.
    const std::string cases[] = {
        R"({"version":2,"account":{"nickname":"Newer"}})",
        "{not json",
        R"({"version":"1"})",
        std::string(65'537, ' '),
        std::string(32'768, '[') + std::string(32'768, ']'),  // the cap, nested past the limit
    };
    for (const std::string& text : cases) {
        IdentityFixture fixture;
        fixture.write_state(text);
        fixture.server.set_routes({{"/api/auth/guest/challenge", IdentityFixture::route("", 503)}});
        const auto client = fixture.service();
        EXPECT_FALSE(client->cached_account());
        // The login makes the service write a fresh state file. The checks follow it, so they hold
        // whether the old file is moved on loading or just before this write.
        client->guest_login();
        std::filesystem::path aside = fixture.state;
        // += extends the file name itself, where /= would add a path component.
        aside += ".bad";
        std::ifstream in(aside, std::ios::binary);
        const std::string kept((std::istreambuf_iterator<char>(in)), {});
        // The file set aside must match byte for byte, so that a newer program or a person can
        // still recover it.
        EXPECT_EQ(kept, text);
        EXPECT_EQ(nlohmann::json::parse(fixture.state_text())["version"], 1);
    }
}

TEST(IdentityStateFile, AFileThatCannotBeOpenedIsMovedAside) {
    IdentityFixture fixture;
    // The content is valid, so only the failure to open the file can be the reason for moving it.
    const std::string text = R"({"version":1,"account":{"nickname":"Kept"}})";
    fixture.write_state(text);
    // Renaming needs rights on the directory, not on the file, so a file with no permissions can
    // still be moved aside.
    std::filesystem::permissions(fixture.state, std::filesystem::perms::none);
    fixture.server.set_routes({{"/api/auth/guest/challenge", IdentityFixture::route("", 503)}});
    {
        // Root passes over permission bits, so in a run as root the mode alone would not keep the
        // file from being opened.
        const testing::ObeyPermissionBits obey;
        const auto client = fixture.service();
        EXPECT_FALSE(client->cached_account());
        client->guest_login();
    }
    std::filesystem::path aside = fixture.state;
    aside += ".bad";
    // A rename keeps the mode, so the moved file has to be made readable before its text can be
    // compared.
    std::filesystem::permissions(aside, std::filesystem::perms::owner_read);
    std::ifstream in(aside, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), text);
    EXPECT_EQ(nlohmann::json::parse(fixture.state_text())["version"], 1);
}

TEST(IdentityStateFile, SessionBelongsToItsApiBase) {
    struct Case {
        std::string base_suffix;  // appended to the service's own base
        std::string token_slot;
        bool session;
    };
    // Trailing slashes on the base do not matter, so the first case keeps its session. The second
    // has no token after the prefix, the third lacks the padding that base64 needs, and the fourth
    // belongs to another base.
    const Case cases[] = {
        {"//", "portable:dG9rZW4=", true},
        {"", "portable:", false},
        {"", "portable:dG9rZW4", false},
        {":1", "portable:dG9rZW4=", false},
    };
    for (const Case& c : cases) {
        IdentityFixture fixture;
        fixture.write_state(nlohmann::json{
            {"version", 1},
            {"api_base", fixture.server.url("") + c.base_suffix},
            {"account", IdentityFixture::session("")["account"]},
            {"secrets", {{"access_token", c.token_slot}, {"guest_seed", portable_zero_seed()}}}}
                                .dump());
        const auto client = fixture.service();
        EXPECT_EQ(client->has_online_session(), c.session) << c.base_suffix << c.token_slot;
        // An unusable token costs the session but not the cached account. Only a different base
        // hides the account too.
        EXPECT_EQ(client->cached_account().has_value(), c.base_suffix != ":1");
        // Looked at before guest_login(), whose own write could otherwise hide that reading the
        // token had failed to move it.
        if (c.session) {
            // A portable token is moved into the store at its first read.
            const nlohmann::json migrated = nlohmann::json::parse(fixture.state_text());
            EXPECT_TRUE(std::string(migrated["secrets"]["access_token"]).starts_with("store:"));
            EXPECT_EQ(fixture.state_text().find("dG9rZW4"), std::string::npos);
        }
        fixture.server.set_routes({{"/api/auth/guest/challenge", IdentityFixture::route("", 503)}});
        client->guest_login();
        const nlohmann::json written = nlohmann::json::parse(fixture.state_text());
        EXPECT_TRUE(std::string(written["secrets"]["guest_seed"]).starts_with("store:"));
        // Covers the cases without a session as well: a token slot that was refused must not stay
        // in the file in portable form.
        EXPECT_EQ(fixture.state_text().find("portable:"), std::string::npos);
    }
}

TEST(IdentityStateFile, TwoStatePathsKeepTheirOwnTokens) {
    IdentityFixture first;
    const auto one = first.service();
    first.sign_in(*one, "token-first");
    IdentityFixture second;
    const auto two = second.service();
    second.sign_in(*two, "token-second");
    for (IdentityFixture* fixture : {&first, &second}) {
        // Both fixtures are alive but the environment holds a single state path, so it is pointed
        // at each file before a service is built for it.
        core::set_environment_value("ZHQ_EMBERLINE_STATE_PATH", fixture->state.string());
        // With a 503 the session survives the check, and the request still shows which token was
        // read.
        fixture->server.set_routes({{"/api/auth/me", IdentityFixture::route("", 503)}});
        fixture->service()->refresh();
        const nlohmann::json checked = fixture->server.requests().back();
        // Had both state files used one key in the store, the second sign-in would have replaced
        // the first token, and both services would send "token-second".
        EXPECT_EQ(IdentityFixture::header(checked, "Authorization"),
                  fixture == &first ? "Bearer token-first" : "Bearer token-second");
    }
}

TEST(IdentityStateFile, FailedSignOutRewriteStartsSignedOut) {
    IdentityFixture fixture;
    {
        const auto client = fixture.service();
        fixture.sign_in(*client, "token-ro", {{"/api/auth/logout", IdentityFixture::route("{}")}});
        // Saving writes a temporary file beside the state file, so a directory without write
        // permission makes the rewrite fail while the old file stays readable.
        std::filesystem::permissions(
            fixture.state.parent_path(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        const testing::ObeyPermissionBits obey;
        const EmberlineAuthResult out = client->logout();
        EXPECT_EQ(out.error, "state_write_failed");
        EXPECT_EQ(out.message, "Signed out, but could not update the protected state.");
    }
    // Write access comes back first, so that the new service meets an ordinary directory.
    std::filesystem::permissions(fixture.state.parent_path(), std::filesystem::perms::owner_all);
    // The state file could not be rewritten and still describes the old sign-in, so what keeps
    // this start signed out has to lie outside that file.
    EXPECT_FALSE(fixture.service()->has_online_session());
}

// A store that cannot be asked, as a locked keyring answers.
class UnansweringStore final : public SecretStore {
public:
    bool put(std::string_view, std::string_view) override { return false; }
    // No secret, with the failure flag set. A key that is merely absent leaves the flag clear.
    SecretLookup get(std::string_view) override { return {std::nullopt, true}; }
    bool erase(std::string_view) override { return false; }
    bool persistent() const override { return true; }
};

TEST(IdentityGuest, AnUnreadableSeedIsKept) {
    IdentityFixture fixture;
    const std::string slot = "store:0123456789abcdef0123456789abcdef";
    fixture.write_state(nlohmann::json{{"version", 1}, {"secrets", {{"guest_seed", slot}}}}.dump());
    EmberlineIdentityConfig config = fixture.config();
    config.secrets = std::make_shared<UnansweringStore>();
    EmberlineIdentityService client(config);
    const EmberlineAuthResult guest = client.guest_login();
    EXPECT_EQ(guest.error, "secret_unavailable");
    EXPECT_EQ(guest.message, "Could not read the protected guest identity.");
    // The slot has to stay as it was. Taking the unanswered read for a missing seed would put a
    // new key in its place, and the guest's identity would be lost once the keyring is unlocked.
    EXPECT_EQ(nlohmann::json::parse(fixture.state_text())["secrets"]["guest_seed"], slot);
    // The login ends before the challenge, since without the seed there is no public key to send.
    EXPECT_TRUE(fixture.server.requests().empty());
}

// A memory store whose writes wait until the test lets them go, as a Secret
// Service that is slow to answer the D-Bus call.
class StallingStore final : public SecretStore {
public:
    // The first call reports that a write has begun, and a call made before the release blocks
    // here. A promise can be set only once and a second set_value() would throw, so the exchange
    // lets just one call through. After the release the future stays ready and later writes pass
    // straight on.
    bool put(std::string_view key, std::string_view secret) override {
        if (!signalled.exchange(true)) entered.set_value();
        released.wait();
        return memory.put(key, secret);
    }
    // Reads and erasures do not wait, so a stall in the test can come only from a write.
    SecretLookup get(std::string_view key) override { return memory.get(key); }
    bool erase(std::string_view key) override { return memory.erase(key); }
    bool persistent() const override { return false; }

    std::promise<void> entered;
    std::promise<void> release;
    // Built from release, and members are initialised in the order of declaration, so it has to
    // stay below it.
    std::shared_future<void> released = release.get_future().share();

private:
    // Atomic because put() may be called from more than one thread.
    std::atomic<bool> signalled = false;
    MemorySecretStore memory;
};

TEST(IdentityAccounts, TheFrameIsNotHeldWhileTheStoreIsSlow) {
    IdentityFixture fixture;
    fixture.server.set_routes(
        {{"/api/auth/login", IdentityFixture::route(IdentityFixture::session("t-stall"))}});
    EmberlineIdentityConfig config = fixture.config();
    const auto store = std::make_shared<StallingStore>();
    config.secrets = store;
    EmberlineIdentityService client(config);
    auto signing_in = std::async(std::launch::async, [&] { return client.login("ann", "pw"); });
    // Once this returns, the login has its answer from the server and is held inside put().
    store->entered.get_future().wait();
    // What the frame thread asks each frame answers while the store is busy.
    auto frame = std::async(std::launch::async, [&] {
        return std::pair(client.has_online_session(), client.cached_account().has_value());
    });
    const bool answered = frame.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Released before the results are collected: frame.get() and the futures' destructors wait for
    // their tasks, which could not finish while put() is blocked.
    store->release.set_value();
    EXPECT_TRUE(answered);
    // The new session must not be visible until its secrets are stored, so both answers are still
    // false.
    EXPECT_EQ(frame.get(), std::pair(false, false));
    EXPECT_EQ(signing_in.get().message, "");
    EXPECT_TRUE(client.has_online_session());
    EXPECT_EQ(client.cached_account()->nickname, "Ann");
}

TEST(IdentityAccounts, ARegistrationThatCannotBeSavedStillHandsOutItsRecoveryCode) {
    // The service makes the account and takes the name; the disk under the
    // state file is full, so the session cannot be kept on this machine.
    testing::FullDisk disk;
    IdentityFixture fixture;
    EmberlineIdentityConfig config = fixture.config();
    config.state_path = disk / "launcher_state.json";
    // The secrets go to memory, so the full disk can fail nothing but the state file.
    config.secrets = std::make_shared<MemorySecretStore>();
    EmberlineIdentityService client(config);
    // Gives the client a session and the disk a complete state file, against which the failed save
    // is compared.
    fixture.sign_in(client, "token-before");
    const std::string before = testing::read_file(config.state_path);
    ASSERT_FALSE(before.empty());

    nlohmann::json made = IdentityFixture::session("token-new", "acct2", "Newcomer");
    made["recovery_code"] = "QR7K-2M9D-XW4P-81HC";
    fixture.server.set_routes({{"/api/auth/register", IdentityFixture::route(made)}});
    // Filled only now, since the sign-in above still had to be saved.
    disk.fill();
    EmberlineAuthResult out = client.register_account("Newcomer", "ember-walk-2026-x");
    disk.release();
    EXPECT_EQ(out.error, "state_write_failed");
    EXPECT_EQ(out.recovery_code, "QR7K-2M9D-XW4P-81HC") << out.message;
    // The account exists on the server, but without a saved session the result must not present it
    // as signed in.
    EXPECT_FALSE(out.account);
    EXPECT_TRUE(out.message.starts_with(
        "Your account was created, but the session could not be saved. Could not save the "
        "protected launcher session: cannot write a temporary file beside "))
        << out.message;
    EXPECT_TRUE(out.message.ends_with(" Keep the recovery code, then sign in again."))
        << out.message;
    EXPECT_EQ(testing::read_file(config.state_path), before) << "the old file stays whole";
    // The half-written temporary has to be removed too, or it would go on taking space on a disk
    // that is already full.
    EXPECT_TRUE(testing::atomic_write_temporaries(config.state_path).empty());
    // The earlier sign-in is no longer active in this client either, although its state file is
    // untouched.
    EXPECT_FALSE(client.has_online_session());

    // A sign-in that fails the same way has no code to keep.
    fixture.server.set_routes(
        {{"/api/auth/login", IdentityFixture::route(IdentityFixture::session("token-new"))}});
    disk.fill();
    out = client.login("Newcomer", "ember-walk-2026-x");
    disk.release();
    EXPECT_EQ(out.error, "state_write_failed");
    EXPECT_TRUE(out.message.starts_with("Could not save the protected launcher session: "))
        << out.message;
}

TEST(IdentityAccounts, UsernameAndPasswordRules) {
    // Names have 3 to 24 characters, begin with a letter and go on with ASCII letters, digits or
    // underscores. The accented name is three bytes long, so its length would pass and its bytes
    // are what is refused.
    const std::pair<std::string, bool> names[] = {
        {"ab", false},
        {"abc", true},
        {std::string(24, 'a'), true},
        {std::string(25, 'a'), false},
        {"_ab", false},
        {"1ab", false},
        {"a b", false},
        {"a-b", false},
        {"a\xC3\xA9", false},
        {"A_9", true},
    };
    for (const auto& [name, valid] : names)
        EXPECT_EQ(valid_emberline_username(name), valid) << name;
    struct Case {
        std::string password;
        std::string username;
        bool valid;
    };
    // Passwords have 12 to 256 bytes and no zero byte, which the 13-byte entry shows.
    // "PassWord1234" is long enough yet refused, while a password that merely begins with
    // "password" passes. The username may not occur in any letter case, and an empty one must be
    // skipped, since an empty string is found in every password.
    const Case passwords[] = {
        {std::string(11, 'x'), "", false},
        {std::string(12, 'x'), "", true},
        {std::string(256, 'x'), "", true},
        {std::string(257, 'x'), "", false},
        {std::string("xxxxxx\0xxxxxx", 13), "", false},
        {"PassWord1234", "", false},
        {"password12345", "", true},
        {"my-ANN-password", "ann", false},
        {"my-ann-password", "", true},
    };
    for (const Case& c : passwords)
        EXPECT_EQ(valid_emberline_registration_password(c.password, c.username), c.valid)
            << c.password;
    IdentityFixture fixture;
    const auto client = fixture.service();
    // Both calls fail on the local rules before a request is sent. Login applies the name rule but
    // not the password length, as "pw" signs in elsewhere in these tests.
    EXPECT_EQ(client->login("1ann", "pw").error, "invalid_credentials");
    EXPECT_EQ(client->register_account("ann", "short").error, "invalid_password");
    EXPECT_TRUE(fixture.server.requests().empty());
}

}  // namespace
}  // namespace quarrion::network
