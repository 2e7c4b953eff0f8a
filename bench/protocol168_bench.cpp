// Protocol 168 figures: the map transfer of a generated 512 x 512 map
// (inflate, rebuild and load) beside plain zlib inflate of the same bytes, and
// WorldUpdate decoding of 32 players. The allocator keeps freed memory as the
// client asks it to, so each run reuses the pages of the last.
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/allocator_policy.h"
#include "core/runtime_limits.h"
#include "network/protocol168/connection/map_transfer.h"
#include "network/protocol168/packets/world_update.h"
#include "world/map/vxl_map.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

void put_u32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Rolling terrain with a few coloured cells under the surface, and an
// overhang (a second span) in one column out of seven.
Bytes generated_map_records() {
    Bytes records;
    records.reserve(512u * 512u * 40u);
    for (std::uint32_t y = 0; y < 512; ++y) {
        for (std::uint32_t x = 0; x < 512; ++x) {
            put_u32(records, x);
            put_u32(records, y);
            const double h = 180.0 + 25.0 * std::sin(x * 0.031) * std::cos(y * 0.027) +
                             8.0 * std::sin((x + 2 * y) * 0.11);
            const auto top = static_cast<std::uint8_t>(std::clamp(h, 20.0, 236.0));
            const auto colour = [&](std::uint32_t z) {
                const std::uint8_t shade = static_cast<std::uint8_t>(0x60 + (z & 0x1F));
                return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(40 + (x & 63)),
                                                   static_cast<std::uint8_t>(90 + (y & 63)),
                                                   static_cast<std::uint8_t>(30 + ((x ^ y) & 31)),
                                                   shade};
            };
            if ((x * 7 + y) % 7 == 0 && top > 40) {
                // An overhang of three cells 12 above the surface, then the ground.
                const std::uint8_t over = static_cast<std::uint8_t>(top - 12);
                records.insert(records.end(), {4, over, static_cast<std::uint8_t>(over + 2), 0});
                for (std::uint32_t z = over; z <= over + 2u; ++z) {
                    const auto c = colour(z);
                    records.insert(records.end(), c.begin(), c.end());
                }
                records.insert(records.end(), {0, top, static_cast<std::uint8_t>(top + 2), top});
            } else {
                records.insert(records.end(), {0, top, static_cast<std::uint8_t>(top + 2), 0});
            }
            for (std::uint32_t z = top; z <= top + 2u; ++z) {
                const auto c = colour(z);
                records.insert(records.end(), c.begin(), c.end());
            }
        }
    }
    return records;
}

Bytes compress(const Bytes& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    Bytes out(size);
    compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 6);
    out.resize(size);
    return out;
}

constexpr int runs = 7;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Work>
double median_ms(int count, Work work) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(ms_since(start));
    }
    return median(std::move(times));
}

// Minor page faults of this process so far: first touches of fresh memory.
long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

Bytes world_update_packet(int players) {
    Bytes out{2};
    put_u32(out, 1234);
    out.push_back(static_cast<std::uint8_t>(players));
    out.push_back(0);
    for (int p = 0; p < players; ++p) {
        out.push_back(static_cast<std::uint8_t>(p));
        for (int i = 0; i < 9; ++i) {
            const float value = 100.0f + static_cast<float>(p * 9 + i);
            std::uint32_t bits = 0;
            std::memcpy(&bits, &value, 4);
            put_u32(out, bits);
        }
        out.insert(out.end(), {0, 0});
        put_u32(out, static_cast<std::uint32_t>(p * 10));
        out.insert(out.end(), {100, 0, 0x21, 0x10, 0, 2, 255, 0x00, 0x19, 0, 0, 0, 0});
    }
    out.insert(out.end(), {0, 0, 0, 0});  // no entities, no turrets
    return out;
}

}  // namespace

int main() {
    using namespace quarrion;
    // As the client does at start-up, before anything large is allocated.
    const bool kept = core::keep_freed_memory(core::runtime_limits::kept_freed_memory_bytes);
    const Bytes records = generated_map_records();
    const Bytes compressed = compress(records);
    std::printf("map records: %zu bytes, compressed %zu bytes\n", records.size(),
                compressed.size());

    const double inflate_ms = median_ms(runs, [&] {
        Bytes out(records.size());
        uLongf size = static_cast<uLongf>(out.size());
        uncompress(out.data(), &size, compressed.data(), static_cast<uLong>(compressed.size()));
    });
    std::string error;
    // The handshake's path as one piece: inflate, decode_full_map_records
    // (rebuild inside the inflated buffer, load) and the map's release. Runs
    // of the same path step by step alternate with it, so both meet the same
    // memory and their parts add up to the whole.
    std::vector<double> whole_ms, steps_ms, faults;
    std::array<std::vector<double>, 4> step_ms;  // inflate, rebuild, load, release
    double first_ms = 0;
    for (int run = 0; run < runs; ++run) {
        const long faults_before = minor_faults();
        const auto start = Clock::now();
        {
            auto inflated = network::inflate_map(compressed, error);
            const auto map = inflated
                                 ? network::decode_full_map_records(std::move(*inflated), error)
                                 : std::nullopt;
            if (!map) std::printf("map transfer failed: %s\n", error.c_str());
        }
        whole_ms.push_back(ms_since(start));
        faults.push_back(static_cast<double>(minor_faults() - faults_before));
        if (run == 0) first_ms = whole_ms.back();

        std::array<Clock::time_point, 5> at{};
        at[0] = Clock::now();
        {
            auto inflated = network::inflate_map(compressed, error);
            at[1] = Clock::now();
            network::rebuild_full_map_vxl_in_place(*inflated, error);
            at[2] = Clock::now();
            world::VxlLoadResult loaded = world::VxlMap::load(*inflated);
            inflated.reset();  // decode_full_map_records drops the buffer on return
            at[3] = Clock::now();
            loaded.map.reset();
        }
        at[4] = Clock::now();
        for (std::size_t i = 0; i < 4; ++i)
            step_ms[i].push_back(
                std::chrono::duration<double, std::milli>(at[i + 1] - at[i]).count());
        steps_ms.push_back(std::chrono::duration<double, std::milli>(at[4] - at[0]).count());
    }
    const double whole = median(whole_ms);
    std::printf("plain zlib inflate:                    %8.2f ms\n", inflate_ms);
    std::printf("map transfer inflate+rebuild+load:     %8.2f ms = %.2fx inflate\n", whole,
                whole / inflate_ms);
    std::printf(
        "  step by step in the same runs: inflate %.2f + rebuild %.2f + load %.2f + "
        "release %.2f ms (runs of %.2f ms)\n",
        median(step_ms[0]), median(step_ms[1]), median(step_ms[2]), median(step_ms[3]),
        median(steps_ms));
    std::printf("  first run %.2f ms; %.0f page faults a run; freed memory kept for reuse: %s\n",
                first_ms, median(faults), kept ? "yes, as the client asks" : "no");

    const Bytes update = world_update_packet(32);
    constexpr int packets = 100'000;
    std::size_t rows = 0;
    const auto start = Clock::now();
    for (int i = 0; i < packets; ++i) {
        const auto result = network::decode_world_update_weapon_rows(update);
        const auto tail = network::decode_world_update_tail(update, result.tail_offset);
        rows += result.rows.size() + tail.entities.size();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("WorldUpdate of 32 players: %d packets in %.3f s = %.0f packets/s (%zu rows)\n",
                packets, seconds, packets / seconds, rows);
    return 0;
}
