#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarrion::updater {

// What compresses the blocks: portable code, or the x86 SHA extensions.
enum class Sha256Engine : std::uint8_t { portable, x86_sha };

// True when this processor runs the engine; the portable one always runs.
bool sha256_engine_available(Sha256Engine engine);
// The x86 SHA extensions where the processor has them, else the portable code;
// asked of the processor once.
Sha256Engine fastest_sha256_engine();

// Incremental SHA-256 (FIPS 180-4). One hasher belongs to one thread and gives
// one digest: finish() leaves it spent.
class Sha256 {
public:
    Sha256();
    // An engine this processor cannot run gives the portable one.
    explicit Sha256(Sha256Engine engine);

    Sha256Engine engine() const;
    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view text);
    // One compression of a 64-byte block into state.
    void transform(const std::uint8_t* block64);
    std::array<std::uint8_t, 32> finish();

private:
    // Compresses whole 64-byte blocks into the state.
    using Compress = void (*)(std::uint32_t* state, const std::uint8_t* blocks,
                              std::size_t block_count);

    std::array<std::uint32_t, 8> state;
    std::array<std::uint8_t, 64> block{};
    std::uint64_t byte_count = 0;
    std::uint64_t fill = 0;
    Sha256Engine chosen;
    Compress compress;
};

// Two lower-case hex digits per byte, high nibble first.
std::string to_hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view text);
// The file's digest as 64 lower-case hex digits; empty with error set when
// the file cannot be opened or read. error is untouched on success.
std::optional<std::string> sha256_hex_file(const std::filesystem::path& file, std::string& error);
// 64 hex digits, either letter case.
bool is_sha256_hex(std::string_view text);
// Both are well-formed digests of the same value, ignoring letter case.
bool same_sha256(std::string_view a, std::string_view b);

}  // namespace quarrion::updater
