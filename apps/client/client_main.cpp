#include "apps/client/client_main.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/client/build_info.h"
#include "apps/client/client_guard.h"
#include "apps/client/client_output.h"
#include "apps/client/graphical_startup.h"
#include "assets/retail_game.h"
#include "core/allocator_policy.h"
#include "core/application.h"
#include "core/command_line.h"
#include "core/headless_module.h"
#include "core/runtime_limits.h"
#include "platform/steam/steam_networking.h"

namespace quarrion::client {
namespace {

void write(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

int run_headless(core::Application& application) {
    auto module = std::make_unique<headless::HeadlessModule>();
    const headless::HeadlessModule& counter = *module;
    if (!application.add_module(std::move(module))) {
        write_error_line("failed to register headless runtime");
        return exit_failure;
    }
    const int result = application.run();
    if (result != 0) {
        write_error_line("runtime failed with code " + std::to_string(result));
        return exit_failure;
    }
    const std::string line = std::string(build_info::program_name) +
                             " headless bootstrap completed " +
                             std::to_string(counter.ticks_observed()) + " tick(s)\n";
    write(stdout, line);
    std::fflush(stdout);
    return exit_ok;
}

int run_client_unguarded(int argc, char** argv) {
    // Map loads reuse the memory of the last one, and the workers share a
    // few arenas; where the allocator cannot be told, it keeps its own habits.
    core::keep_freed_memory(core::runtime_limits::kept_freed_memory_bytes);
    core::share_allocator_arenas(core::runtime_limits::allocator_arenas);
    std::vector<std::string_view> arguments;
    if (argc > 1) {
        arguments.reserve(static_cast<std::size_t>(argc - 1));
        for (int i = 1; i < argc; ++i)
            arguments.emplace_back(argv[i], std::strlen(argv[i]));
    }

    const core::ParseResult parsed = core::parse_command_line(arguments);
    if (!parsed.options) {
        write_error_line(parsed.error);
        write(stderr, core::command_line_usage());
        std::fflush(stderr);
        return exit_usage;
    }
    const core::LaunchOptions& options = *parsed.options;

    if (options.action == core::LaunchAction::help) {
        write(stdout, core::command_line_usage());
        std::fflush(stdout);
        return exit_ok;
    }
    if (options.action == core::LaunchAction::version) {
        const std::string line = std::string(build_info::program_name) + " " +
                                 std::string(build_info::version) + " (" +
                                 std::string(build_info::profile) + ")\n";
        write(stdout, line);
        std::fflush(stdout);
        return exit_ok;
    }

    // A plain graphical start runs paced until a module stops it; a headless
    // run keeps what was parsed (one unpaced tick by default).
    core::RuntimeConfig runtime = options.runtime;
    if (!options.headless && !options.explicit_run_length) {
        runtime.paced = true;
        runtime.tick_limit.reset();
    }
    // Steamworks reads its app id from the environment. It is written here,
    // before any thread can walk the environment; a later fallback to the
    // example app only replaces the values, under the environment lock.
    if (!options.headless) platform::set_steam_app_environment(assets::retail_game::steam_app_id);
    core::Application application(runtime);
    if (options.headless) return run_headless(application);
    return run_graphical(options, application);
}

}  // namespace

int run_client(int argc, char** argv) {
    return run_guarded([&] { return run_client_unguarded(argc, argv); });
}

}  // namespace quarrion::client
