#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace quarrion::network {

struct EmberlineIdentityConfig {
    std::string api_base;              // HTTPS, or HTTP on a loopback host
    std::filesystem::path state_file;  // empty: the service's own default
    std::uint32_t request_timeout_ms = 5000;
    std::uint64_t max_response_bytes = 65'536;
};

class EmberlineIdentityService;

struct EmberlineIdentityServiceResult {
    std::shared_ptr<EmberlineIdentityService> service;  // present on success
    std::string error;                                  // empty on success
};

// The identity service client. Accounts, tickets and hosted results arrive
// with the online service clients; this holds the configuration the frontend
// builds it with.
class EmberlineIdentityService {
public:
    // Refuses an API base that is neither HTTPS nor loopback HTTP.
    static EmberlineIdentityServiceResult create(EmberlineIdentityConfig config);
    const EmberlineIdentityConfig& config() const { return configuration; }

private:
    explicit EmberlineIdentityService(EmberlineIdentityConfig config);
    EmberlineIdentityConfig configuration;
};

// HTTPS, or HTTP to localhost, 127.0.0.0/8 or [::1].
bool is_allowed_identity_api_base(std::string_view base);

}  // namespace quarrion::network
