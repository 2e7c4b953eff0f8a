#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quarrion::frontend {

// The masked entry field of the loading screen while the server asks for a
// password. It holds the only copy of what the player typed, at most 64 bytes
// without control bytes, and overwrites it with zeros whenever it lets go of
// it (the room for 64 bytes is reserved at open, so it never moves).
class ServerPasswordPromptModel {
public:
    static constexpr std::string_view hint_key = "SERVER_PASSWORD_PROMPT";
    static constexpr std::string_view wrong_key = "SERVER_PASSWORD_WRONG";
    static constexpr std::size_t max_bytes = 64;

    ServerPasswordPromptModel() = default;
    ~ServerPasswordPromptModel() { wipe(); }
    ServerPasswordPromptModel(const ServerPasswordPromptModel&) = delete;
    ServerPasswordPromptModel& operator=(const ServerPasswordPromptModel&) = delete;

    void wipe();
    void open(bool wrong_password);
    void close();
    // One "*" per code point typed.
    std::string masked() const;
    // Typed or pasted text, taken whole or not at all.
    bool append_text(std::string_view text);
    bool erase_character();
    // The password, once one was typed; the prompt closes.
    std::optional<std::string> submit();

    bool is_open() const { return open_; }
    bool wrong_password() const { return wrong_password_; }
    bool empty() const { return entered_text_.empty(); }

private:
    std::string entered_text_;
    bool open_ = false;
    bool wrong_password_ = false;
};

struct EndpointPassword {
    std::string endpoint;  // the text to parse as the server endpoint
    std::string password;  // decoded; empty when there is none
};

// Takes "ADDRESS?password=VALUE" apart, VALUE percent-encoded. A malformed
// password part leaves the whole text as the endpoint, for the endpoint
// parser to refuse with its own message. Never fails.
EndpointPassword split_endpoint_password(std::string_view text);

}  // namespace quarrion::frontend
