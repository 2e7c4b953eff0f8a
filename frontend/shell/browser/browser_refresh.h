#pragma once
// A server-list refresh: what it runs on and what it gives back. It runs on a
// thread of its own over the job's copies only; a program may hand in its own
// starter (FrontendStandIns), so these stand apart from the browser room.
#include <cstdint>
#include <functional>
#include <future>
#include <stop_token>
#include <string>
#include <vector>

#include "frontend/screens/join/server_browser_model.h"
#include "network/discovery/server_endpoint.h"

namespace quarrion::frontend {

// What a server-list refresh runs on: copies only, as it runs on its own
// thread.
struct BrowserRefreshJob {
    ServerBrowserRefreshRequest request;
    std::string server_list_url;
    std::string ca_file;  // the CA file the list's HTTPS fetch trusts; empty: the system's
    std::vector<std::uint16_t> lan_ports;
    bool lan_broadcast = true;
    std::vector<std::string> friend_servers;  // identifiers, sorted, no repeats
    std::stop_token stop;  // asked when a newer refresh or leaving the browser outdates it
};
struct BrowserRefreshOutcome {
    ServerBrowserRefreshRequest request;
    std::vector<network::DiscoveredServer> servers;
    std::string error;  // empty on success
};
// Starts a refresh and gives its future; tests script the outcomes.
using BrowserRefreshStarter = std::function<std::future<BrowserRefreshOutcome>(BrowserRefreshJob)>;

}  // namespace quarrion::frontend
