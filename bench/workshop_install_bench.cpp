// A 64 MiB Workshop item installed into a maps folder (the container read,
// every file staged and synced, then renamed into place) against one plain
// write and fsync of the same bytes, in the same run and folder.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/best_of.h"
#include "platform/steam/workshop_sync.h"

namespace {

using namespace quarrion;
namespace fs = std::filesystem;

bool plain_write_and_sync(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return done == bytes.size() && synced;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/quarrion-workshop-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) return 1;
    const fs::path maps = fs::path(made) / "maps";
    fs::create_directories(maps);

    // A map that fills the 64 MiB item limit with its container's 16 header
    // bytes and a small sidecar.
    const std::string sidecar = R"({"title":"Bench","tags":["ctf"]})";
    std::vector<std::uint8_t> map(platform::workshop_limits::max_item_bytes - 16 - sidecar.size());
    for (std::size_t i = 0; i < map.size(); ++i)
        map[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    const std::vector<std::uint8_t> item = platform::build_zhq_container(
        map, std::vector<std::uint8_t>(sidecar.begin(), sidecar.end()));

    std::string error;
    bool ok = true;
    const double plain =
        bench::best_of(5, [&] { ok = plain_write_and_sync(maps / "plain.bin", item) && ok; });
    std::uint32_t version = 0;
    const double install = bench::best_of(5, [&] {
        ok = platform::install_workshop_map(maps, 42, ++version, item, {}, error).has_value() && ok;
    });
    // The copying reader alone, for comparison: the install reads views.
    const double parse = bench::best_of(
        5, [&] { ok = platform::parse_zhq_container(item, error).has_value() && ok; });
    if (!ok) {
        std::fprintf(stderr, "workshop_install_bench: %s\n", error.c_str());
        fs::remove_all(made);
        return 1;
    }
    std::printf(
        "install_workshop_map of a %zu-byte item: %.1f ms, %.2f x one plain write and fsync of "
        "the same bytes (%.1f ms); the copying container reader alone %.1f ms\n",
        item.size(), install * 1e3, install / plain, plain * 1e3, parse * 1e3);
    fs::remove_all(made);
    return 0;
}
