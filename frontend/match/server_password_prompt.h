#pragma once
#include <string>
#include <string_view>

namespace quarrion::frontend {

struct EndpointPassword {
    std::string endpoint;  // the text to parse as the server endpoint
    std::string password;  // decoded; empty when there is none
};

// Takes "ADDRESS?password=VALUE" apart, VALUE percent-encoded. A malformed
// password part leaves the whole text as the endpoint, for the endpoint
// parser to refuse with its own message. Never fails.
EndpointPassword split_endpoint_password(std::string_view text);

}  // namespace quarrion::frontend
