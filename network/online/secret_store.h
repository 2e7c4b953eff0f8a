#pragma once
// Where the identity service keeps its secrets (the session token, the guest
// seed): the desktop's Secret Service when one answers, else the process's
// memory, so that nothing secret ever reaches a file.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quarrion::network {

// One look-up: the secret, no entry, or a store that could not answer.
struct SecretLookup {
    std::optional<std::string> secret;
    bool failed = false;  // the store could not be asked; the entry may exist
};

// Entries are named by a key of the caller's; values are bytes. Any call may
// refuse (false, or a failed look-up) when the store cannot be used.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual bool put(std::string_view key, std::string_view secret) = 0;
    virtual SecretLookup get(std::string_view key) = 0;
    virtual bool erase(std::string_view key) = 0;
    // True when entries outlive the process.
    virtual bool persistent() const = 0;
};

// The Secret Service on the session bus (libsecret), default collection.
class LibsecretStore final : public SecretStore {
public:
    // Empty when no Secret Service answers.
    static std::unique_ptr<LibsecretStore> connect();
    bool put(std::string_view key, std::string_view secret) override;
    SecretLookup get(std::string_view key) override;
    bool erase(std::string_view key) override;
    bool persistent() const override { return true; }

private:
    LibsecretStore() = default;
};

// Entries live until the process ends; wiped when replaced or erased.
class MemorySecretStore final : public SecretStore {
public:
    ~MemorySecretStore() override;
    bool put(std::string_view key, std::string_view secret) override;
    SecretLookup get(std::string_view key) override;
    bool erase(std::string_view key) override;
    bool persistent() const override { return false; }

private:
    std::mutex mutex;
    std::unordered_map<std::string, std::string> entries;
};

// The process's one store: the Secret Service when it answers at the first
// call, else memory, which is said once in a diagnostic line.
std::shared_ptr<SecretStore> default_secret_store();

// Overwrites the text's bytes with zeros and empties it.
void wipe_secret(std::string& text);

}  // namespace quarrion::network
