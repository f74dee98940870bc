// ZIP archives written byte by byte, for archives no archiver library writes: an
// entry may repeat another's name.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kravin::test {

// Bitwise reflected CRC-32, as ZIP uses. Subtracting the low bit from 0u gives a mask of all ones
// or zero, so the polynomial is XORed in only when the shifted-out bit was 1. Empty data gives 0.
inline std::uint32_t zipCrc32(const std::string& data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A ZIP of stored (uncompressed) entries, name and content, in order.
inline std::vector<unsigned char> storedZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::vector<unsigned char> out, central;
    // Appends value little-endian, keeping only its low bytes; for example, 20 with 2 bytes gives
    // 14 00.
    const auto le = [](std::vector<unsigned char>& v, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) v.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    for (const auto& [name, data] : entries) {
        // The local header's offset, which the central directory entry points back to.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = zipCrc32(data), size = static_cast<std::uint32_t>(data.size());
        const auto nameSize = static_cast<std::uint32_t>(name.size());
        // Local header: signature, version 20, flags 0, method 0 (stored), and time and date 0.
        le(out, 0x04034b50, 4), le(out, 20, 2), le(out, 0, 2), le(out, 0, 2), le(out, 0, 4);
        // The compressed and uncompressed sizes are equal because entries are stored.
        le(out, crc, 4), le(out, size, 4), le(out, size, 4), le(out, nameSize, 2), le(out, 0, 2);
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), data.begin(), data.end());
        le(central, 0x02014b50, 4), le(central, 20, 2), le(central, 20, 2), le(central, 0, 2), le(central, 0, 2);
        le(central, 0, 4), le(central, crc, 4), le(central, size, 4), le(central, size, 4);
        // Name length, then zero extra, comment, disk, internal and external attributes.
        le(central, nameSize, 2), le(central, 0, 2), le(central, 0, 2), le(central, 0, 2), le(central, 0, 2);
        le(central, 0, 4), le(central, offset, 4);
        central.insert(central.end(), name.begin(), name.end());
    }
    // Where the central directory begins, which the end record must give.
    const auto start = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    const auto count = static_cast<std::uint32_t>(entries.size());
    // End record with disk numbers 0; counts are written in 2 bytes, so only their low 16 bits are
    // kept.
    le(out, 0x06054b50, 4), le(out, 0, 2), le(out, 0, 2), le(out, count, 2), le(out, count, 2);
    le(out, static_cast<std::uint32_t>(central.size()), 4), le(out, start, 4), le(out, 0, 2);
    return out;
}

}  // namespace kravin::test
