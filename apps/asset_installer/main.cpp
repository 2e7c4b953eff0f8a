#include <cstdio>
#include <cstring>

// Until the installer's own work lands it only answers --help; every other
// command line is refused with status 1, which the client reads as a failed
// install.
namespace {

constexpr const char* usage_text =
    "Usage: QuarrionAssetInstaller --manifest FILE --destination FOLDER [options]\n"
    "  --help              Show this help\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    std::fputs("QuarrionAssetInstaller: not yet able to install assets\n", stderr);
    return 1;
}
