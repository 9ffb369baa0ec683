// Text helpers. Every bounded function takes the whole size of the destination buffer,
// terminator included, and always leaves a terminated text when that size is above 0.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// vsnprintf's rules: truncates, returns the length the whole text would have had.
int oxel_osal_snprintf(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Length of text; 0 for null.
size_t oxel_osal_string_get_length(const char* text);
// Copies source into destination, cut to destination_size - 1 bytes. Returns destination.
char* oxel_osal_string_num_copy(char* destination, const char* source, size_t destination_size);
// Appends source to the text in destination, the whole cut to destination_size - 1 bytes.
// Returns destination.
char* oxel_osal_string_num_concatenate(char* destination, const char* source,
                                       size_t destination_size);
// 0 when both texts are equal, else strcmp's sign. A null text equals nothing (not even null).
int oxel_osal_string_compare(const char* first, const char* second);
// The first place where needle occurs in text, or null (also for null arguments).
char* oxel_osal_string_search_string(const char* text, const char* needle);
// A copy made with oxel_osal_mem_malloc (the caller frees it), or null.
char* oxel_osal_string_duplicate_string(const char* text);

#ifdef __cplusplus
}
#endif
