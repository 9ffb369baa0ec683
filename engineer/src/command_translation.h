// Deciphering of engineering commands that arrive as hexadecimal text.
//
// The key is folded at run time from the "rc4_key" line of the secrecy configuration file, and
// the text is deciphered with AES-128 in CFB mode (128-bit feedback), the initial vector being
// the key itself: the peer that enciphers relies on both.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

// A command of more hexadecimal characters than this is refused (1024 bytes once decoded).
inline constexpr size_t kMaxCommandHexLength = 2048;

// The value of the first "rc4_key=" line of the secrecy configuration file, without its
// trailing line break; nothing when the file cannot be opened or has no such line.
std::optional<std::string> GetRc4Key();

// Folds the key text into 16 bytes: with n = length / 16, byte i is the exclusive-or of the n
// characters from i * n; a text shorter than 16 gives all zeros, the tail beyond 16 * n is unused.
std::array<uint8_t, 16> FoldKey(const std::string& keyText);

// Decodes hexadecimal text up to its first zero byte, two characters per byte (an odd last one
// is ignored, characters that are not hexadecimal digits count as 0).
std::vector<uint8_t> DecodeHex(const std::string& text);

// The clear command (up to its first zero byte), or an empty text on any failure.
std::string TranslateCommand(const std::string& hexCommand);

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
