/*
 * Thin wrappers over the C string functions that accept null arguments. The copy and the
 * concatenation are bounded by the destination's size and end terminated within it whenever that
 * size is nonzero.
 */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "oxel_osal_string.h"

extern "C" {

// Returns what vsnprintf returns: the length the full text would have needed. A result of size or
// more means the output was cut, and a null format gives -1 with nothing written.
int oxel_osal_snprintf(char* buffer, size_t size, const char* format, ...) {
    if (format == nullptr) return -1;
    va_list args;
    va_start(args, format);
    int length = vsnprintf(buffer, size, format, args);
    va_end(args);
    return length;
}

size_t oxel_osal_string_get_length(const char* text) {
    return text == nullptr ? 0 : strlen(text);
}

char* oxel_osal_string_num_copy(char* destination, const char* source, size_t destination_size) {
    if (destination == nullptr || destination_size == 0) return destination;
    // At most destination_size - 1 bytes are taken and the terminator is always written, so with
    // size 4 the source "hello" becomes "hel". A null source leaves an empty string.
    size_t length = source == nullptr ? 0 : strnlen(source, destination_size - 1);
    if (length > 0) memmove(destination, source, length);
    destination[length] = '\0';
    return destination;
}

char* oxel_osal_string_num_concatenate(char* destination, const char* source,
                                       size_t destination_size) {
    if (destination == nullptr || destination_size == 0 || source == nullptr) return destination;
    size_t used = strnlen(destination, destination_size);
    // A destination with no terminator within its size is cut at its last byte, and nothing is
    // appended.
    if (used >= destination_size) {
        destination[destination_size - 1] = '\0';
        return destination;
    }
    // The room left is size - 1 - used: with size 8 and "abc" already held, 4 bytes of "hello"
    // fit, giving "abchell".
    size_t length = strnlen(source, destination_size - 1 - used);
    memmove(destination + used, source, length);
    destination[used + length] = '\0';
    return destination;
}

int oxel_osal_string_compare(const char* first, const char* second) {
    // Null on either side gives -1, even when both are null.
    if (first == nullptr || second == nullptr) return -1;
    return strcmp(first, second);
}

char* oxel_osal_string_search_string(const char* text, const char* needle) {
    if (text == nullptr || needle == nullptr) return nullptr;
    return const_cast<char*>(strstr(text, needle));
}

char* oxel_osal_string_duplicate_string(const char* text) {
    // The copy comes from strdup and is released with free.
    return text == nullptr ? nullptr : strdup(text);
}

}  // extern "C"
