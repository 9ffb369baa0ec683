/*
 * Stores system properties as one file per key under /data/property, moved under the test root by
 * RootPath, and implements the cutils get and set calls on those files. Keys are checked before
 * any path is built: only letters, digits and ._-@: are allowed, with no leading or trailing dot
 * and no "..". A value holds at most PROPERTY_VALUE_MAX - 1 bytes. Readers treat an empty value
 * like a missing one and fall back to the caller's default.
 */
#include <cutils/properties.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fs.h"
#include "platform/root.h"

namespace {

const char kPropertyDir[] = "/data/property";
// Leaves one byte of a PROPERTY_VALUE_MAX buffer for the terminator.
const size_t kValueBytes = PROPERTY_VALUE_MAX - 1;

bool KeyCharOk(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' ||
           c == '@' || c == ':';
}

std::string PropertyFile(const char* key) {
    return platform::RootPath(kPropertyDir) + "/" + key;
}

// The stored value, or "" when the key is unset or invalid.
std::string ReadValue(const char* key) {
    std::string value;
    if (!property_key_is_valid(key)) return value;
    // Reads at most kValueBytes. A read failure is treated like an unset key.
    if (platform::ReadFileBytes(PropertyFile(key), &value, kValueBytes) < 0) value.clear();
    // A value never holds a terminator; stop at one if a stray file has it.
    value.resize(strnlen(value.c_str(), value.size()));
    return value;
}

int CopyOut(char* out, const char* text) {
    // out must hold PROPERTY_VALUE_MAX bytes, and longer text is cut to kValueBytes. A null text,
    // such as a null default, gives an empty string and a return of 0.
    size_t len = text ? strnlen(text, kValueBytes) : 0;
    if (len) memcpy(out, text, len);
    out[len] = '\0';
    return static_cast<int>(len);
}

}  // namespace

extern "C" {

int property_key_is_valid(const char* key) {
    if (key == nullptr || key[0] == '\0' || key[0] == '.') return 0;
    size_t len = strlen(key);
    // len is at least 1 here, because an empty key was rejected above.
    if (key[len - 1] == '.' || strstr(key, "..") != nullptr) return 0;
    for (size_t i = 0; i < len; ++i) {
        if (!KeyCharOk(key[i])) return 0;
    }
    return 1;
}

int property_get(const char* key, char* value, const char* default_value) {
    std::string stored = ReadValue(key);
    // An empty stored value counts as unset, so the default wins.
    if (!stored.empty()) return CopyOut(value, stored.c_str());
    return CopyOut(value, default_value);
}

int property_set(const char* key, const char* value) {
    if (!property_key_is_valid(key)) return -1;
    std::string text = value ? value : "";
    // Overlong values are refused rather than truncated, unlike reads.
    if (text.size() > kValueBytes) return -1;
    std::string dir = platform::RootPath(kPropertyDir);
    // The folder is created on every set, so the first set needs no setup.
    if (platform::MakeDirs(dir, 0755) != 0) return -1;
    return platform::WriteFileAtomic(PropertyFile(key), text) == 0 ? 0 : -1;
}

int64_t property_get_int64(const char* key, int64_t default_value) {
    std::string text = ReadValue(key);
    if (text.empty()) return default_value;
    char* end = nullptr;
    errno = 0;
    // Base 0 accepts decimal, 0x hex and leading-0 octal: "0x10" gives 16 and "010" gives 8.
    // Trailing text such as "12abc" or an out-of-range number gives the default.
    intmax_t parsed = strtoimax(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0') return default_value;
    return static_cast<int64_t>(parsed);
}

int32_t property_get_int32(const char* key, int32_t default_value) {
    int64_t parsed = property_get_int64(key, default_value);
    // For example, "3000000000" parses as int64 but falls outside int32, so the default is
    // returned.
    if (parsed < INT32_MIN || parsed > INT32_MAX) return default_value;
    return static_cast<int32_t>(parsed);
}

int8_t property_get_bool(const char* key, int8_t default_value) {
    std::string text = ReadValue(key);
    // Only exact lowercase spellings count. "True" or an unset key returns the default.
    if (text == "1" || text == "y" || text == "yes" || text == "on" || text == "true") return 1;
    if (text == "0" || text == "n" || text == "no" || text == "off" || text == "false") return 0;
    return default_value;
}

}  // extern "C"
