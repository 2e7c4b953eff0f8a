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

// Incremental SHA-256 (FIPS 180-4). One hasher belongs to one thread and gives
// one digest: finish() leaves it spent.
class Sha256 {
public:
    Sha256();

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view text);
    // One compression of a 64-byte block into state.
    void transform(const std::uint8_t* block64);
    std::array<std::uint8_t, 32> finish();

private:
    std::array<std::uint32_t, 8> state;
    std::array<std::uint8_t, 64> block{};
    std::uint64_t byte_count = 0;
    std::uint64_t fill = 0;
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
