#pragma once
// How a social client reaches the social service: one request, stopped by
// the token, gives one answer. The social room makes one over the identity
// service for each client; a program may hand in its own (FrontendStandIns),
// so it stands apart from the room.
#include <functional>
#include <stop_token>

namespace quarrion::network {
struct EmberlineSocialRequest;
struct EmberlineSocialResult;
}  // namespace quarrion::network

namespace quarrion::frontend {

using SocialTransport = std::function<network::EmberlineSocialResult(
    const network::EmberlineSocialRequest&, std::stop_token)>;

}  // namespace quarrion::frontend
