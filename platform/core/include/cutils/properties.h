// System properties.
//
// Each property is one file under <root>/data/property/ (RootPath("/data/property")),
// named by the key and holding the value bytes without a terminator. Writes replace the
// file by atomic rename, so every process and test that shares the root sees whole values.
// The folder is created with mode 0755 and the files with mode 0644 whatever the umask.
//
// Keys have no length limit but must be made of letters, digits and the characters
// '.', '_', '-', '@' and ':', must not start or end with '.' and must not contain "..":
// a key can never name a path outside the folder. Values hold at most
// PROPERTY_VALUE_MAX - 1 (91) bytes. An empty value counts as unset.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PROPERTY_KEY_MAX 32   /* kept for callers' buffers; keys may be longer */
#define PROPERTY_VALUE_MAX 92 /* a value and its terminator */

// Copies key's value into value (a buffer of PROPERTY_VALUE_MAX bytes, always terminated)
// and returns its length. When the key is unset, invalid or empty, copies default_value
// (cut to 91 bytes; "" when null) and returns that length.
int property_get(const char* key, char* value, const char* default_value);

// Sets key to value (null means ""). Returns 0, or -1 when the key is invalid, the value
// has 92 bytes or more, or the file cannot be written.
int property_set(const char* key, const char* value);

// The value read as a whole decimal (or 0x hex, 0 octal) integer in range; default_value
// when unset, malformed or out of range.
int64_t property_get_int64(const char* key, int64_t default_value);
int32_t property_get_int32(const char* key, int32_t default_value);

// 1 for "1", "y", "yes", "on", "true"; 0 for "0", "n", "no", "off", "false"; otherwise
// default_value.
int8_t property_get_bool(const char* key, int8_t default_value);

// Non-zero when key is a name property_set accepts (see above).
int property_key_is_valid(const char* key);

#ifdef __cplusplus
}
#endif
