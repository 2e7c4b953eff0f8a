#pragma once
#include <cstdint>

namespace quarrion::stand_in {

// A UDP socket bound on 127.0.0.1 at a port the system picks, with a pipe
// whose write end wakes the thread serving it: false when any of it failed
// (the descriptors made so far are left for the caller to close).
bool open_loopback_udp(int& socket_descriptor, int (&wake)[2], std::uint16_t& port);

}  // namespace quarrion::stand_in
