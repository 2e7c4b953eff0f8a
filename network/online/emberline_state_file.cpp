// The identity state file, launcher_state.json: read once at construction,
// written whole after every change. Its secret slots name entries of the
// secret store ("store:" and a random id of their own), so that two state
// files never share an entry and the file itself holds no secret.
#include <sodium.h>

#include <fstream>
#include <system_error>

#include "core/diagnostic.h"
#include "core/environment_lock.h"
#include "core/json_nesting.h"
#include "network/online/emberline_identity_service_impl.h"
#include "network/online/secret_store.h"
#include "updater/file_util.h"

namespace quarrion::network {

namespace {

// Bounds both directions: load() sets aside a larger file and save() refuses to write a larger
// text, so save() does not produce a file the next load() would reject for its size. Exactly 65536
// bytes still passes.
constexpr std::uintmax_t max_state_bytes = 65'536;
constexpr std::string_view store_prefix = "store:";
constexpr std::string_view portable_prefix = "portable:";

// An unset variable reads as empty, so the callers treat unset and set-but-empty alike.
std::string environment_directory(const char* name) {
    std::optional<std::string> value = core::environment_value(name);
    return value ? std::move(*value) : std::string();
}

std::string new_entry_name() {
    unsigned char id[16];
    randombytes_buf(id, sizeof id);
    // Two hex digits per byte plus the terminating NUL: 16 bytes need 33 chars, and the finished
    // name is "store:" and 32 digits, 38 characters.
    char hex[sizeof id * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, id, sizeof id);
    return std::string(store_prefix) + hex;
}

// The store entry a slot names, or empty when it names none.
std::string slot_entry(const nlohmann::json& document, std::string_view name) {
    const auto secrets = document.find("secrets");
    if (secrets == document.end() || !secrets->is_object()) return {};
    std::string text = json_string(*secrets, name);
    // A slot holding portable text counts as naming no entry, so the callers that erase entries do
    // not hand that text to the store.
    return text.starts_with(store_prefix) ? text : std::string();
}

}  // namespace

// The override names the state file itself, not a directory. Without it, a HOME of /home/a gives
// "/home/a/.local/share/Zhq Emberline/launcher_state.json"; without either, the path starts at the
// current directory.
std::filesystem::path default_emberline_state_path() {
    if (std::string path = environment_directory("ZHQ_EMBERLINE_STATE_PATH"); !path.empty())
        return path;
    std::filesystem::path root;
    if (std::string home = environment_directory("HOME"); !home.empty()) {
        root = std::filesystem::path(home) / ".local" / "share";
    } else {
        std::error_code error;
        // If the current directory cannot be read, root stays empty and the result is a relative
        // path instead of an exception.
        root = std::filesystem::current_path(error);
    }
    return root / "Zhq Emberline" / "launcher_state.json";
}

// Begins with an empty version 1 document and replaces it only once every check has passed, so a
// missing or rejected file leaves a fresh identity to work with.
void EmberlineIdentityService::Impl::load() {
    document = {{"version", 1}};
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(state_path, error);
    // A file whose size cannot be read, a missing one included, is left where it is.
    if (error) return;
    // A file this client cannot read may be a newer client's, or one it may
    // read again once its permissions are mended: it is moved aside rather
    // than overwritten by the next save.
    const auto set_aside = [this](std::string_view why) {
        std::filesystem::path aside = state_path;
        // Appends to the whole name, giving "launcher_state.json.bad". The rename replaces a file
        // set aside earlier under that name.
        aside += ".bad";
        std::error_code moved;
        std::filesystem::rename(state_path, aside, moved);
        core::diagnostic("identity", moved ? "ignored " + state_path.string() + " (" +
                                                 std::string(why) + "), could not move it to " +
                                                 aside.string()
                                           : "moved " + state_path.string() + " (" +
                                                 std::string(why) + ") to " + aside.string());
    };
    if (size > max_state_bytes) return set_aside("too large");
    std::ifstream file(state_path, std::ios::binary);
    if (!file) return set_aside("cannot be opened");
    std::string text(static_cast<std::size_t>(size), '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // The file may have shrunk since its size was taken; only the bytes actually read are parsed.
    text.resize(static_cast<std::size_t>(file.gcount()));
    file.close();
    if (core::json_nesting_fault(text)) return set_aside("unreadable");
    // With exceptions off, a syntax error comes back as a discarded value, tested next. Comments
    // in the JSON count as errors too.
    nlohmann::json loaded = nlohmann::json::parse(text, nullptr, false, false);
    if (loaded.is_discarded()) return set_aside("unreadable");
    if (!loaded.is_object()) return set_aside("not an object");
    const auto version = loaded.find("version");
    // The type is tested before get(), which would throw for a string. Both "1" and 1.0 are
    // refused; only the integer 1 passes.
    if (version == loaded.end() || !version->is_number_integer() ||
        version->get<std::int64_t>() != 1)
        return set_aside("an unknown version");

    if (std::string base = json_string(loaded, "api_base"); !base.empty()) {
        while (base.ends_with('/'))
            base.pop_back();
        if (base != api_base) {
            // The session belongs to another service.
            loaded.erase("account");
            loaded.erase("session_expires_at");
            if (const std::string entry = slot_entry(loaded, "access_token"); !entry.empty())
                secrets->erase(entry);
            if (auto slots = loaded.find("secrets"); slots != loaded.end() && slots->is_object())
                slots->erase("access_token");
        }
    }
    document = std::move(loaded);
    if (const auto stored = document.find("account"); stored != document.end())
        account = account_from_json(*stored);
    // Must follow the assignment of document, because secret() looks the slot up there. For a
    // portable slot this call can also write the state file.
    if (std::optional<std::string> token = secret("access_token")) {
        if (!token->empty()) access_token = *token;
        wipe_secret(*token);
    }
}

// Writes the document as it stands in memory. The reason reaches failure only when saving fails,
// and failure may be null.
bool EmberlineIdentityService::Impl::save(std::string* failure) {
    std::string reason;
    const bool saved = [&] {
        std::error_code error;
        std::filesystem::create_directories(state_path.parent_path(), error);
        if (error) {
            reason =
                "cannot create '" + state_path.parent_path().string() + "': " + error.message();
            return false;
        }
        document["version"] = 1;
        std::string text;
        try {
            // The strict handler throws on invalid UTF-8 rather than replacing bytes, so altered
            // text is not written.
            text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
        } catch (const nlohmann::json::exception&) {
            reason = "the identity state holds text that is not UTF-8";
            return false;
        }
        if (text.size() > max_state_bytes) {
            reason = "the identity state is over its size limit";
            return false;
        }
        return updater::write_file_atomic(state_path, text, reason,
                                          updater::AtomicWriteOptions{.owner_only = true});
    }();
    if (!saved && failure != nullptr) *failure = std::move(reason);
    return saved;
}

// Drops the unreadable flag: an empty slot and a slot that cannot be read both give nullopt here.
// Use read_secret() where the difference matters.
std::optional<std::string> EmberlineIdentityService::Impl::secret(std::string_view name) {
    bool unreadable = false;
    return read_secret(name, unreadable);
}

// An empty slot gives nullopt with unreadable false; a slot with text that cannot be turned into a
// secret gives nullopt with unreadable true.
std::optional<std::string> EmberlineIdentityService::Impl::read_secret(std::string_view name,
                                                                       bool& unreadable) {
    unreadable = false;
    const auto slots = document.find("secrets");
    if (slots == document.end() || !slots->is_object()) return std::nullopt;
    const std::string text = json_string(*slots, name);
    if (text.empty()) return std::nullopt;
    // Set before decoding, so that each early return below reports a slot that has text but yields
    // nothing.
    unreadable = true;
    if (text.starts_with(store_prefix)) {
        SecretLookup lookup = secrets->get(text);
        unreadable = lookup.failed;
        return std::move(lookup.secret);
    }
    if (text.size() <= 8 || !text.starts_with(portable_prefix)) return std::nullopt;
    const std::string_view encoded = std::string_view(text).substr(portable_prefix.size());
    std::string bytes(encoded.size(), '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Base64 turns 4 characters into at most 3 bytes, so a buffer as long as the text suffices:
    // "AAEC" decodes to 3 bytes. Because end is passed, libsodium reports where it stopped instead
    // of failing on trailing characters, hence the comparison with the end of the text.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(),
                          encoded.data(), encoded.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != encoded.data() + encoded.size()) {
        wipe_secret(bytes);
        return std::nullopt;
    }
    bytes.resize(length);
    unreadable = false;
    // The portable text does not outlive its first use.
    if (store_secret(name, bytes)) save();
    return bytes;
}

// Changes the document in memory only; the caller must save() for the new slot to reach the file.
// The new entry is put first, so when the store refuses it the slot and its old entry stay as they
// were.
bool EmberlineIdentityService::Impl::store_secret(std::string_view name, std::string_view bytes) {
    const std::string entry = new_entry_name();
    if (!secrets->put(entry, bytes)) return false;
    // Taken before the slot is overwritten, since the slot is where the old entry's name is kept.
    const std::string previous = slot_entry(document, name);
    auto slots = document.find("secrets");
    if (slots == document.end() || !slots->is_object()) {
        document["secrets"] = nlohmann::json::object();
        slots = document.find("secrets");
    }
    (*slots)[std::string(name)] = entry;
    if (!previous.empty()) secrets->erase(previous);
    return true;
}

// The store entry goes first, while the slot still names it. The document is not saved here.
void EmberlineIdentityService::Impl::erase_secret(std::string_view name) {
    if (const std::string entry = slot_entry(document, name); !entry.empty()) secrets->erase(entry);
    if (auto slots = document.find("secrets"); slots != document.end() && slots->is_object())
        slots->erase(std::string(name));
}

// The mutex covers the token and account only; the document edits and the store call run after it
// is released. The caller must save() to make the sign-out last.
void EmberlineIdentityService::Impl::clear_session() {
    {
        const std::lock_guard lock(mutex);
        wipe_secret(access_token);
        account.reset();
    }
    document.erase("account");
    document.erase("session_expires_at");
    erase_secret("access_token");
}

}  // namespace quarrion::network
