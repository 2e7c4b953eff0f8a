// The public server list's reader on a list of 1 MiB with 512 rows, beside
// nlohmann-json's parse of the same bytes alone: what the row walk, the
// address checks and the de-duplication add to the JSON parse. The ratio of
// the two is printed after the table; run with --benchmark_repetitions=N to
// take the fastest of N.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "network/discovery/server_discovery.h"

namespace {

constexpr std::size_t list_bytes = 1'048'576;
constexpr int list_rows = 512;

// 512 rows of every key the reader reads, padded with white space to 1 MiB.
const std::string& server_list() {
    static const std::string body = [] {
        std::string text = R"({"value":[)";
        for (int i = 0; i < list_rows; ++i) {
            if (i > 0) text += ',';
            const std::string n = std::to_string(i);
            text += R"({"ip":"10.)" + std::to_string(i / 256) + ".0." + std::to_string(i % 256) +
                    R"(","port":27015,"identifier":"server-)" + n + R"(","queryPort":27016,)" +
                    R"("ping":)" + std::to_string(20 + i % 200) + R"(,"name":"Community server )" +
                    n + R"( \u00e9t\u00e9 edition","map":"Harbor)" + n + R"(","mode_tla":"CTF",)" +
                    R"("game_mode":"ctf","tags":["mode=1","mode=8","classic","Password",)" +
                    R"("identity=ticket-v1","region=eu"],"region":"Europe",)" +
                    R"("texture_skin":"winter","players":)" + std::to_string(i % 32) +
                    R"(,"max_players":32,"official":false,"visibility":0,)" +
                    R"("steam_host_id":"76561198000000)" + std::to_string(100 + i) +
                    R"(","human_players":)" + std::to_string(i % 16) + "}";
        }
        text += "]";
        text.append(list_bytes - text.size() - 1, ' ');
        text += "}";
        return text;
    }();
    return body;
}

void parse_public_server_list(benchmark::State& state) {
    const std::string& body = server_list();
    for (auto _ : state) {
        const quarrion::network::DiscoveryResult result =
            quarrion::network::parse_public_server_list(body, 512);
        if (result.servers.size() != list_rows) state.SkipWithError("the list lost rows");
        benchmark::DoNotOptimize(result.servers.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(parse_public_server_list)->Unit(benchmark::kMillisecond);

void nlohmann_json_parse(benchmark::State& state) {
    const std::string& body = server_list();
    for (auto _ : state) {
        const nlohmann::json document = nlohmann::json::parse(body, nullptr, true, false);
        benchmark::DoNotOptimize(&document);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(nlohmann_json_parse)->Unit(benchmark::kMillisecond);

// The console table, then the reader's processor time per list over the
// parse's: of each, the fastest repetition, as the machine is shared.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || !run.aggregate_name.empty() ||
                run.iterations == 0)
                continue;
            const double each = run.cpu_accumulated_time / static_cast<double>(run.iterations);
            const auto [kept, fresh] = seconds.emplace(run.run_name.function_name, each);
            if (!fresh) kept->second = std::min(kept->second, each);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto list = seconds.find("parse_public_server_list");
        const auto json = seconds.find("nlohmann_json_parse");
        if (list != seconds.end() && json != seconds.end() && json->second > 0)
            std::printf(
                "parse_public_server_list / nlohmann::json::parse: %.2f (%.1f ms / %.1f ms)\n",
                list->second / json->second, list->second * 1e3, json->second * 1e3);
    }

private:
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
