// Files. Paths are used as given: callers form fixed system paths with platform::RootPath.
#pragma once

#include "oxel_osal_types.h"

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// A C stream (fopen's modes), or null with errno set.
FILE* oxel_osal_fopen(const char* path, const char* mode);
// Counts of whole items done, as fread and fwrite.
size_t oxel_osal_fread(void* buffer, size_t item_size, size_t count, FILE* stream);
size_t oxel_osal_fwrite(const void* buffer, size_t item_size, size_t count, FILE* stream);
int oxel_osal_fclose(FILE* stream);
// Deletes the entries of folder (not below it) whose names contain text; symbolic links are
// removed, never followed. 0, or OXEL_OSAL_ERROR_FAILURE when the folder cannot be read or an
// entry cannot be removed (the others are removed all the same).
uint32_t oxel_osal_remove_files(const char* folder, const char* text);

#ifdef __cplusplus
}
#endif
