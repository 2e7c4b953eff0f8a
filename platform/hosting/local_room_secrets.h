#pragma once
// The two secrets of a hosted room, made afresh for every host start: the
// admin password and the creator token, which reach the server only through
// its private config.toml; and the chat line with which the hosting player
// claims the room.
#include <cstddef>
#include <string>
#include <string_view>

namespace quarrion::platform {

// A random text of `length` characters over `alphabet` (1 to 256 bytes),
// every character equally likely, from the system's cryptographic random
// source. Empty for an empty or longer alphabet, or when the source fails.
std::string generate_local_server_secret(std::size_t length, std::string_view alphabet);

// 16 characters without look-alikes (no l, I, O, 0 or 1).
std::string generate_local_room_admin_password();
// 32 ASCII letters and digits.
std::string generate_local_room_creator_token();
// 12 to 64 ASCII letters and digits.
bool valid_local_room_admin_password(std::string_view text);
// 24 to 128 ASCII letters and digits.
bool valid_local_room_creator_token(std::string_view text);

// "/claimhost " and the token for the first claim, "/admin " and the
// password for later ones (or when the token is not valid); empty when
// neither secret fits.
std::string local_room_admin_command(std::string_view creator_token,
                                     std::string_view admin_password, bool host_claimed);

}  // namespace quarrion::platform
