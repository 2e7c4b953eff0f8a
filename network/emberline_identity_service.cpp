/*
 * Creates the identity service through a factory that tests the configured API base before the
 * constructor runs, so a refused base gives a null service and an error text.
 */
#include "network/emberline_identity_service.h"

#include <utility>

namespace quarrion::network {

namespace {

bool is_loopback_host(std::string_view authority) {
    const std::size_t end = authority.find_first_of("/?#");
    authority = authority.substr(0, end);
    // The bracketed form is tested before the cut at the first colon, which would leave only "["
    // of it.
    if (authority.starts_with("[::1]")) return authority.size() == 5 || authority[5] == ':';
    const std::string_view host = authority.substr(0, authority.find(':'));
    return host == "localhost" || host.starts_with("127.");
}

}  // namespace

bool is_allowed_identity_api_base(std::string_view base) {
    if (base.starts_with("https://")) return base.size() > 8;
    if (base.starts_with("http://")) return is_loopback_host(base.substr(7));
    return false;
}

EmberlineIdentityServiceResult EmberlineIdentityService::create(EmberlineIdentityConfig config) {
    if (!is_allowed_identity_api_base(config.api_base))
        return {nullptr, "Tindervale identity API must use HTTPS or loopback HTTP"};
    // The constructor is private, so std::make_shared could not call it; hence the plain new.
    return {
        std::shared_ptr<EmberlineIdentityService>(new EmberlineIdentityService(std::move(config))),
        {}};
}

EmberlineIdentityService::EmberlineIdentityService(EmberlineIdentityConfig config)
    : configuration(std::move(config)) {}

}  // namespace quarrion::network
