/*
 * Drives a join as a small state machine that moves on by polling the runtime and the client. The
 * steps run relays, tunnel, hello and joined, and a failure in the tunnel or hello step leads to
 * failed; both end states are final. step_start times the relay wait first and the hello wait
 * later.
 */
#include "frontend/match/steam_join_task.h"

#include "core/diagnostic.h"
#include "platform/steam/steam_networking.h"

namespace quarrion::frontend {

SteamJoinTask::SteamJoinTask(std::uint64_t host_steam_id, std::chrono::seconds connect_timeout,
                             Clock::time_point now)
    : host_steam_id(host_steam_id), connect_timeout(connect_timeout), step_start(now) {}

SteamJoinStep SteamJoinTask::fail(platform::SteamP2PClient& client, std::string reason) {
    failure = reason.empty() ? std::string("the Steam host did not answer") : std::move(reason);
    core::diagnostic("steam", "joining " + std::to_string(host_steam_id) + " failed: " + failure);
    client.stop();
    return current = SteamJoinStep::failed;
}

SteamJoinStep SteamJoinTask::advance(platform::SteamNetworkingRuntime& runtime,
                                     platform::SteamP2PClient& client, Clock::time_point now) {
    switch (current) {
        case SteamJoinStep::relays: {
            const platform::SteamRelayStatus relays = runtime.relay_status();
            // Running out of time here is not a failure: at 14 s the step stays, at 15 s the
            // tunnel is tried anyway, in the same tick.
            if (relays.available)
                core::diagnostic("steam", "relay network ready: " + relays.detail);
            else if (now - step_start < relay_wait)
                return current;
            else
                core::diagnostic("steam", "the relay network is still unavailable after waiting");
            current = SteamJoinStep::tunnel;
            [[fallthrough]];
        }
        case SteamJoinStep::tunnel: {
            platform::SteamP2PClientConfig config;
            config.host_steam_id = host_steam_id;
            config.connect_timeout = connect_timeout;
            std::string error;
            if (!client.start(runtime, config, error)) return fail(client, std::move(error));
            // Restarts the clock, so that time spent on relays does not count against the hello
            // wait.
            step_start = now;
            return current = SteamJoinStep::hello;
        }
        case SteamJoinStep::hello: {
            // Asked before running(), so a hello that has arrived counts even if the client has
            // since stopped. An empty identity still joins.
            if (std::optional<std::string> hello = client.host_hello()) {
                identity = std::move(*hello);
                port = client.local_port();
                core::diagnostic("steam", identity.empty()
                                              ? std::string("the host needs no Tindervale identity")
                                              : "the host asks for a ticket for " + identity);
                return current = SteamJoinStep::joined;
            }
            if (!client.running()) return fail(client, client.last_error());
            if (now - step_start >= hello_wait) {
                // Called before last_error is read for the reason; should that be empty, fail puts
                // in its own text.
                client.fail_hello_wait();
                return fail(client, client.last_error());
            }
            return current;
        }
        case SteamJoinStep::joined:
        case SteamJoinStep::failed:
            return current;
    }
    return current;
}

}  // namespace quarrion::frontend
