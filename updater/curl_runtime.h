#pragma once
// The process's one start of libcurl and its one search for the system's CA
// bundle. Every libcurl user of both programs goes through these, so the
// start runs once however many threads fetch at the same time.
#include <cstdint>
#include <string>

namespace quarrion::updater {

// Starts libcurl with all of its global features the first time any thread
// asks; the outcome stays fixed for the life of the process. True when
// libcurl is ready for handles.
bool curl_ready();

// How many times the global start has run in this process: 0 before the
// first curl_ready(), then 1.
std::uint64_t curl_start_count();

// The CA file to hand to OpenSSL-family TLS back ends, which do not always
// find the distribution's bundle on their own; empty for other back ends or
// when no known bundle file exists. Searched once.
const std::string& system_ca_bundle();

}  // namespace quarrion::updater
