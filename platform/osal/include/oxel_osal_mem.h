// Memory. oxel_osal_mem_malloc and oxel_osal_mem_realloc are the C heap's malloc and
// realloc, so a buffer they return may be released with oxel_osal_mem_free or free().
#pragma once

#include "oxel_osal_types.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Null on failure (and for size 0).
void* oxel_osal_mem_malloc(size_t size);
void oxel_osal_mem_free(void* buffer);
// As realloc: null on failure, with buffer left as it was.
void* oxel_osal_mem_realloc(void* buffer, size_t size);
void* oxel_osal_memset(void* buffer, int value, size_t size);
void* oxel_osal_memcpy(void* destination, const void* source, size_t size);

// Maps length bytes of the shared (ION) buffer behind descriptor ion_fd, readable and
// writable. address is a placement hint, normally 0. Null on failure. The mapping stays
// valid after the descriptor is closed; release it with oxel_osal_mem_ion_release_virtual_addr.
void* oxel_osal_mem_ion_get_virtual_addr(void* address, size_t length, int32_t ion_fd);
uint32_t oxel_osal_mem_ion_release_virtual_addr(void* address, size_t length);

#ifdef __cplusplus
}
#endif
