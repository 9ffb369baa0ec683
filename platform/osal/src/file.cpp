/*
 * Wraps stdio so that null arguments give the call's failure value (null, 0 or EOF), and deletes
 * every entry of one folder whose name contains a given text. The deletion goes on past an entry
 * it cannot remove and reports failure once at the end.
 */
#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "oxel_osal_file.h"

extern "C" {

FILE* oxel_osal_fopen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    return fopen(path, mode);
}

size_t oxel_osal_fread(void* buffer, size_t item_size, size_t count, FILE* stream) {
    if (buffer == nullptr || stream == nullptr) return 0;
    return fread(buffer, item_size, count, stream);
}

size_t oxel_osal_fwrite(const void* buffer, size_t item_size, size_t count, FILE* stream) {
    if (buffer == nullptr || stream == nullptr) return 0;
    return fwrite(buffer, item_size, count, stream);
}

int oxel_osal_fclose(FILE* stream) {
    return stream == nullptr ? EOF : fclose(stream);
}

uint32_t oxel_osal_remove_files(const char* folder, const char* text) {
    if (folder == nullptr || text == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    int dir_fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return OXEL_OSAL_ERROR_FAILURE;
    // On success fdopendir takes over dir_fd and closedir below closes it, so only the failure
    // path closes the descriptor by hand.
    DIR* dir = fdopendir(dir_fd);
    if (dir == nullptr) {
        close(dir_fd);
        return OXEL_OSAL_ERROR_FAILURE;
    }
    uint32_t result = OXEL_OSAL_SUCCESS;
    while (struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        // unlinkat with flag 0 does not remove directories, so a matching subfolder stays in place
        // and makes the result a failure.
        if (strstr(entry->d_name, text) == nullptr) continue;
        // Relative to the open folder: a name can never reach outside it.
        if (unlinkat(dir_fd, entry->d_name, 0) != 0) result = OXEL_OSAL_ERROR_FAILURE;
    }
    closedir(dir);
    return result;
}

}  // extern "C"
