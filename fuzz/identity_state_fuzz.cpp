// Feeds arbitrary bytes to the identity service as its state file and checks
// that what it takes from the file keeps the account rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "fuzz/scratch_folder.h"
#include "network/online/emberline_identity_service.h"
#include "network/online/secret_store.h"

// Writes the input to a state file in a scratch folder shared by all runs of the process, builds a
// service on it and inspects the account and queue folder it reports.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const quarrion::fuzzing::ScratchFolder scratch("identity_state_fuzz");
    const std::filesystem::path state = scratch.folder / "launcher_state.json";
    // Clears a sibling left by an earlier input, so that runs do not affect each other.
    std::filesystem::remove(std::filesystem::path(state).concat(".bad"));
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the service is built.
    std::ofstream(state, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    quarrion::network::EmberlineIdentityConfig config;
    config.api_base = "http://127.0.0.1:9";
    config.state_path = state;
    config.secrets = std::make_shared<quarrion::network::MemorySecretStore>();
    const quarrion::network::EmberlineIdentityService service(config);
    const std::optional<quarrion::network::EmberlineAccount> account = service.cached_account();
    if (account && (account->nickname.empty() || account->nickname.front() == '~')) std::abort();
    const std::filesystem::path queue = service.hosted_results_directory();
    // The queue must sit directly under this folder: a name such as "../x" would make the parent
    // "hosted-results/.." and abort.
    if (!queue.empty() && queue.parent_path() != scratch.folder / "hosted-results") std::abort();
    return 0;
}
