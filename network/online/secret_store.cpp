/*
 * Keeps secrets by key, either in the desktop's Secret Service through libsecret or in a map in
 * memory. The first call of default_secret_store probes the service and fixes the choice for the
 * rest of the process. Both stores replace on put and treat erasing an absent key as success, so
 * callers need not know which one they have. The memory store overwrites old values before it lets
 * go of them.
 */
#include "network/online/secret_store.h"

#include <libsecret/secret.h>
#include <sodium.h>

#include "core/diagnostic.h"
#include "core/environment_lock.h"

namespace quarrion::network {

namespace {

// Static because libsecret receives a pointer to it. The schema's name and the "entry" attribute
// identify stored items, so changing either would leave existing secrets unfound.
const SecretSchema* identity_schema() {
    static const SecretSchema schema = {
        "org.quarrion.Identity",
        SECRET_SCHEMA_NONE,
        {{"entry", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

// Owns the GError that a libsecret call may set, so that every return path frees it.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error != nullptr) g_error_free(error);
    }
};

}  // namespace

// clear() alone would leave the characters in the buffer, and a plain memset there could be
// optimized away; sodium_memzero is not.
void wipe_secret(std::string& text) {
    if (!text.empty()) sodium_memzero(text.data(), text.size());
    text.clear();
}

// Returns null when no service can be reached, which makes default_secret_store fall back to
// memory.
std::unique_ptr<LibsecretStore> LibsecretStore::connect() {
    // Without a session bus GLib would try to launch one; there is no
    // Secret Service to find then.
    const std::optional<std::string> bus = core::environment_value("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || bus->empty()) return nullptr;
    ErrorHolder failure;
    SecretService* service =
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &failure.error);
    if (service == nullptr || failure.error != nullptr) {
        if (service != nullptr) g_object_unref(service);
        return nullptr;
    }
    // The connection was only a probe: the methods below go through libsecret's password
    // functions, which find the service themselves.
    g_object_unref(service);
    return std::unique_ptr<LibsecretStore>(new LibsecretStore());
}

bool LibsecretStore::put(std::string_view key, std::string_view secret) {
    const std::string entry(key);
    // The length is passed explicitly and the binary calls are used, so a secret may contain zero
    // bytes.
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()),
                                          "application/octet-stream");
    ErrorHolder failure;
    const gboolean stored = secret_password_store_binary_sync(
        identity_schema(), SECRET_COLLECTION_DEFAULT, "Quarrion identity secret", value, nullptr,
        &failure.error, "entry", entry.c_str(), nullptr);
    secret_value_unref(value);
    return stored && failure.error == nullptr;
}

SecretLookup LibsecretStore::get(std::string_view key) {
    const std::string entry(key);
    ErrorHolder failure;
    SecretValue* value = secret_password_lookup_binary_sync(
        identity_schema(), nullptr, &failure.error, "entry", entry.c_str(), nullptr);
    SecretLookup lookup;
    // Three outcomes: an error sets failed, a found value fills secret, and a missing entry leaves
    // both unset. Callers can thus tell "not stored" from "could not ask".
    if (failure.error != nullptr) {
        lookup.failed = true;
    } else if (value != nullptr) {
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        lookup.secret.emplace(bytes, length);
    }
    if (value != nullptr) secret_value_unref(value);  // libsecret wipes its own copy
    return lookup;
}

bool LibsecretStore::erase(std::string_view key) {
    const std::string entry(key);
    ErrorHolder failure;
    // The call's own result says whether something was removed. It is ignored, since an entry that
    // was not there is no error; only failure.error counts.
    secret_password_clear_sync(identity_schema(), nullptr, &failure.error, "entry", entry.c_str(),
                               nullptr);
    return failure.error == nullptr;
}

MemorySecretStore::~MemorySecretStore() {
    for (auto& [key, secret] : entries)
        wipe_secret(secret);
}

bool MemorySecretStore::put(std::string_view key, std::string_view secret) {
    const std::lock_guard lock(mutex);
    std::string& slot = entries[std::string(key)];
    // Wiped before the assignment, because a longer secret can make the string reallocate and free
    // its old buffer with the characters still in it.
    wipe_secret(slot);
    slot.assign(secret);
    return true;
}

SecretLookup MemorySecretStore::get(std::string_view key) {
    const std::lock_guard lock(mutex);
    const auto found = entries.find(std::string(key));
    if (found == entries.end()) return {};
    return {found->second, false};
}

bool MemorySecretStore::erase(std::string_view key) {
    const std::lock_guard lock(mutex);
    const auto found = entries.find(std::string(key));
    if (found == entries.end()) return true;
    // Must precede erase, which frees the string without overwriting it.
    wipe_secret(found->second);
    entries.erase(found);
    return true;
}

std::shared_ptr<SecretStore> default_secret_store() {
    // Initialized once, even when several threads call at the same time. A Secret Service that
    // starts later is not picked up until the program runs again.
    static const std::shared_ptr<SecretStore> store = []() -> std::shared_ptr<SecretStore> {
        if (std::unique_ptr<LibsecretStore> desktop = LibsecretStore::connect()) return desktop;
        // What stays and what goes: the state file keeps the account (an
        // offline guest starts from it again), the secrets do not.
        core::diagnostic("identity",
                         "no Secret Service answered: the session token and the guest key are "
                         "kept in memory and end with the program; the account is written to "
                         "the identity state file (launcher_state.json), so an offline guest is "
                         "used again at the next start, while a signed-in account must sign in "
                         "again and a new guest sign-in makes a new guest key");
        return std::make_shared<MemorySecretStore>();
    }();
    return store;
}

}  // namespace quarrion::network
