#include "tests/support/fake_local_server.h"

#include "tests/support/temp_dir.h"

namespace quarrion::testing {

void write_fake_local_server(const std::filesystem::path& folder, std::string_view body) {
    namespace fs = std::filesystem;
    fs::create_directories(folder / "_internal");
    fs::create_directories(folder / "maps");
    const fs::path program = folder / "Quarrion";
    write_file(program, "#!/bin/sh\n" + std::string(body));
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
}

std::string ready_fake_server_body() {
    // $2 is the config.toml the client wrote.
    return R"sh(port=$(sed -n 's/^port = //p' "$2")
mode=$(sed -n 's/^default_mode = "\(.*\)"$/\1/p' "$2")
echo "fake server on UDP $port"
printf '{"schema_version":1,"session":"%s","port":%s,"mode":"%s","state":"ready"}' \
  "$ZHQ_NATIVE_HOST_SESSION" "$port" "$mode" > "$ZHQ_NATIVE_HOST_STATUS.tmp"
mv "$ZHQ_NATIVE_HOST_STATUS.tmp" "$ZHQ_NATIVE_HOST_STATUS"
read line
printf '%s\n' "$line" > control-line
)sh";
}

}  // namespace quarrion::testing
