/*
 * Wraps the C heap and memory mapping. The heap calls return or free plain malloc memory. The copy
 * and fill calls return null for a null pointer instead of touching memory. The ION helpers map
 * and unmap a shared buffer's descriptor.
 */
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include "oxel_osal_mem.h"

extern "C" {

void* oxel_osal_mem_malloc(size_t size) {
    // Size 0 gives null here instead of whatever malloc returns for zero bytes.
    return size == 0 ? nullptr : malloc(size);
}

void oxel_osal_mem_free(void* buffer) {
    free(buffer);
}

void* oxel_osal_mem_realloc(void* buffer, size_t size) {
    return realloc(buffer, size);
}

void* oxel_osal_memset(void* buffer, int value, size_t size) {
    return buffer == nullptr ? nullptr : memset(buffer, value, size);
}

void* oxel_osal_memcpy(void* destination, const void* source, size_t size) {
    if (destination == nullptr || source == nullptr) return nullptr;
    return memcpy(destination, source, size);
}

void* oxel_osal_mem_ion_get_virtual_addr(void* address, size_t length, int32_t ion_fd) {
    if (length == 0 || ion_fd < 0) return nullptr;
    // MAP_SHARED makes writes reach the shared buffer itself. address is only a hint, since
    // MAP_FIXED is not set, and the mapping starts at offset 0.
    void* mapped = mmap(address, length, PROT_READ | PROT_WRITE, MAP_SHARED, ion_fd, 0);
    return mapped == MAP_FAILED ? nullptr : mapped;
}

uint32_t oxel_osal_mem_ion_release_virtual_addr(void* address, size_t length) {
    if (address == nullptr || length == 0) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    // munmap must be given the address and length that the mapping was made with.
    return munmap(address, length) == 0 ? OXEL_OSAL_SUCCESS : OXEL_OSAL_ERROR_FAILURE;
}

}  // extern "C"
