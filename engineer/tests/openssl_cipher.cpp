/*
 * Produces reference ciphertext: writes the clear text to a scratch file, runs the openssl
 * command-line tool over it through popen, and turns the tool's raw output into lower-case
 * hexadecimal with ToHex. Failures are recorded with gtest expectations, so a failed fopen or
 * popen fails the test and the function gives an empty string instead of stopping.
 */
#include "openssl_cipher.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace engineer_test {

// Each byte becomes two digits, high nibble first: 0xA5 gives "a5", so n bytes give 2n characters.
std::string ToHex(const uint8_t* bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

std::string OpensslEncipherHex(const std::string& scratchDir, const std::array<uint8_t, 16>& key,
                               const std::string& clear) {
    std::string in = scratchDir + "/clear.bin";
    FILE* f = fopen(in.c_str(), "wb");
    EXPECT_NE(f, nullptr) << in;
    if (f == nullptr) return {};
    fwrite(clear.data(), 1, clear.size(), f);
    fclose(f);
    std::string hexKey = ToHex(key.data(), key.size());
    std::string command = "openssl enc -aes-128-cfb -K " + hexKey + " -iv " + hexKey + " -in " + in;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) return {};
    std::string cipher;
    int c;
    while ((c = fgetc(pipe)) != EOF) cipher += static_cast<char>(c);
    EXPECT_EQ(pclose(pipe), 0) << command;
    // CFB works as a stream mode with no padding, so the ciphertext must be exactly as long as the
    // clear text.
    EXPECT_EQ(cipher.size(), clear.size());
    return ToHex(reinterpret_cast<const uint8_t*>(cipher.data()), cipher.size());
}

}  // namespace engineer_test
