// Turns an engineering command written as hexadecimal text into clear text. TranslateCommand
// rejects an empty command, reads the key line of the secrecy configuration (GetRc4Key) and folds
// it to 16 bytes (FoldKey). It then checks the command length, decodes the hex (DecodeHex),
// deciphers the bytes (Decipher) and cuts the result at its first zero byte. Every failure yields
// an empty string, so a caller cannot tell a failure from a command that deciphers to nothing.
#define LOG_TAG "VurnEngineerService"

#include "command_translation.h"

#include <log/log.h>
#include <openssl/evp.h>
#include <platform/root.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engineer_settings.h"

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

namespace {

// Prefix for this file's log lines, so they read as coming from translateCommand.
constexpr char kCaller[] = "translateCommand";
constexpr char kKeyName[] = "rc4_key";

// Characters that are not hex digits map to 0 rather than failing, so "zz" decodes to 0x00; for
// example 'B' gives 11.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// Lets unique_ptr free the OpenSSL context on every return path of Decipher.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// AES-128-CFB128 deciphering with the key as initial vector. False when the cipher cannot be
// set up or run.
bool Decipher(const std::array<uint8_t, 16>& key, const std::vector<uint8_t>& in,
              std::vector<uint8_t>* out) {
    // If EVP_CIPHER_CTX_new fails, `ctx` is null and the `||` skips the init call, so no null
    // context reaches OpenSSL.
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cfb128(), nullptr, key.data(), key.data()) != 1) {
        ALOGE("%s set encrypt key failed,ret = %d", kCaller, -1);
        return false;
    }
    // CFB is a stream mode with no padding, so the clear text is exactly as long as the input;
    // sizing `out` to the input therefore leaves room for everything Update writes.
    out->assign(in.size(), 0);
    // An empty input returns an empty output without calling Update on the data pointer of an
    // empty vector.
    if (in.empty()) return true;
    int written = 0;
    int final_len = 0;
    if (EVP_DecryptUpdate(ctx.get(), out->data(), &written, in.data(),
                          static_cast<int>(in.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out->data() + written, &final_len) != 1) {
        return false;
    }
    // For this stream mode `final_len` is 0, so the size normally stays at `in.size()`.
    out->resize(static_cast<size_t>(written + final_len));
    return true;
}

}  // namespace

std::optional<std::string> GetRc4Key() {
    // The "e" in the mode opens the file close-on-exec; the path is resolved under the platform
    // root.
    FILE* file = fopen(platform::RootPath(kSecrecyConfigFile).c_str(), "re");
    if (file == nullptr) {
        ALOGE("open key file fail (%d): %s", errno, strerror(errno));
        return std::nullopt;
    }
    std::optional<std::string> key;
    // fgets reads at most 1023 characters per call, so a longer line arrives in several pieces,
    // and each piece is tested as if it were a line.
    char line[1024];
    while (fgets(line, sizeof(line), file) != nullptr) {
        const char* eq = strchr(line, '=');
        if (eq == nullptr) continue;
        // The name must be exactly the text before '=': "rc4_key2=" fails the length test, a
        // different 7-letter name fails strncmp, and surrounding spaces are not trimmed.
        if (static_cast<size_t>(eq - line) != strlen(kKeyName) ||
            strncmp(line, kKeyName, strlen(kKeyName)) != 0) {
            continue;
        }
        std::string value(eq + 1);
        // Only a trailing '\n' is removed, so a "\r\n" line ending leaves '\r' as the last key
        // character.
        if (!value.empty() && value.back() == '\n') value.pop_back();
        key = value;
        break;
    }
    fclose(file);
    return key;
}

std::array<uint8_t, 16> FoldKey(const std::string& keyText) {
    std::array<uint8_t, 16> key{};
    // Example: a 40-character key gives n = 2, byte i is text[2i] ^ text[2i+1], and characters 32
    // to 39 are never used.
    size_t n = keyText.size() / key.size();
    for (size_t i = 0; i < key.size() && n > 0; ++i) {
        for (size_t j = 0; j < n; ++j) key[i] ^= static_cast<uint8_t>(keyText[i * n + j]);
    }
    return key;
}

std::vector<uint8_t> DecodeHex(const std::string& text) {
    // strnlen stops at an embedded zero byte; "abc" gives length 3, so 1 byte is decoded and the
    // odd 'c' is dropped.
    size_t length = strnlen(text.c_str(), text.size());
    std::vector<uint8_t> bytes(length / 2);
    for (size_t k = 0; k < bytes.size(); ++k) {
        // Example: "4f" gives 16 * 4 + 15 = 79.
        bytes[k] = static_cast<uint8_t>(16 * HexValue(text[2 * k]) + HexValue(text[2 * k + 1]));
    }
    return bytes;
}

std::string TranslateCommand(const std::string& hexCommand) {
    if (hexCommand.empty()) {
        ALOGE("%s invalid cmd", kCaller);
        return {};
    }
    std::optional<std::string> keyText = GetRc4Key();
    if (!keyText) {
        ALOGE("%s generate cipher failed, ret=%d", kCaller, -1);
        return {};
    }
    std::array<uint8_t, 16> key = FoldKey(*keyText);
    // The secrecy file is read before this check, so an over-long command still opens it; only
    // characters before a zero byte are counted.
    if (strnlen(hexCommand.c_str(), hexCommand.size()) > kMaxCommandHexLength) {
        ALOGE("%s command longer than %zu characters", kCaller, kMaxCommandHexLength);
        return {};
    }
    std::vector<uint8_t> clear;
    if (!Decipher(key, DecodeHex(hexCommand), &clear)) return {};
    // Cuts the clear text at its first zero byte: bytes "ab\0cd" give "ab", and with no zero byte
    // the whole text is kept.
    size_t end = 0;
    while (end < clear.size() && clear[end] != 0) ++end;
    return std::string(clear.begin(), clear.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
