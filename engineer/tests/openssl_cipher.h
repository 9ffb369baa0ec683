// Ciphertext made by the openssl command-line tool, the peer that enciphers engineering
// commands: AES-128-CFB with the key doubling as initial vector.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace engineer_test {

std::string ToHex(const uint8_t* bytes, size_t n);

// Enciphers `clear` with `openssl enc -aes-128-cfb` (a scratch file goes in `scratchDir`) and
// gives the ciphertext in lower-case hexadecimal.
std::string OpensslEncipherHex(const std::string& scratchDir, const std::array<uint8_t, 16>& key,
                               const std::string& clear);

}  // namespace engineer_test
