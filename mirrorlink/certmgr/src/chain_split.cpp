// Splitting a downloaded chain into one file per certificate.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <platform/fs.h>

#include "chain_parts.h"
#include "log.h"
#include "mlcert/cert_mgr_retrieval.h"
#include "oxel_osal_mem.h"

namespace {

const char kBegin[] = "BEGIN CERTIFICATE";
const char kEnd[] = "END CERTIFICATE";
const size_t kMaxChainBytes = 16 * 1024 * 1024;

// Whether path is a regular file (not a link) that holds exactly part already: each
// revocation step splits the same chain again, and a write costs two syncs.
bool AlreadyHolds(const char* path, const std::string& part) {
    struct stat info;
    if (lstat(path, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<size_t>(info.st_size) != part.size()) {
        return false;
    }
    std::string current;
    return platform::ReadFileBytes(path, &current, part.size() + 1) ==
               static_cast<ssize_t>(part.size()) &&
           current == part;
}

// Puts one part in place through a temporary file and a rename, so that a link standing at
// the part's path is replaced, never written through. A part that cannot be written whole
// leaves nothing at its path: an older part there would pass for this chain's certificate.
void WritePart(const char* path, const std::string& part) {
    if (AlreadyHolds(path, part) || platform::WriteFileAtomic(path, part) == 0) return;
    int error = errno;
    UTILS_LOGE("Error in opening the file");
    UTILS_LOGE("Part %s not written: %s", path, strerror(error));
    unlink(path);
}

}  // namespace

namespace mlcert {

SplitFailure DivideChain(const char* chainPath, CertChainParts* parts) {
    parts->count = 0;
    struct stat info;
    if (stat(chainPath, &info) != 0) {
        UTILS_LOGE("Error in checking the status of the file");
        return SplitFailure::kNoChainFile;
    }
    if (info.st_size < 1) {
        UTILS_LOGE("File %s has invalid size", chainPath);
        return SplitFailure::kEmptyChainFile;
    }
    std::string text;
    ssize_t got = platform::ReadFileBytes(chainPath, &text, kMaxChainBytes);
    if (got < 0) {
        UTILS_LOGE("Error in opening the file");
        return SplitFailure::kNoChainFile;
    }
    if (got != info.st_size) {
        UTILS_LOGE("The whole size(%d) of the file was not read(%d)",
                   static_cast<int>(info.st_size), static_cast<int>(got));
    }
    text.resize(strnlen(text.c_str(), text.size()));  // the file is read as a C text
    bool out_of_memory = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t begin = text.find(kBegin, at);
        if (begin == std::string::npos) {
            UTILS_LOGD("No more %s", kBegin);
            break;
        }
        size_t start = begin;
        while (start > at && text[start - 1] == '-') --start;
        size_t end = text.find(kEnd, start);
        if (end == std::string::npos) {
            UTILS_LOGE("No %s", kEnd);
            break;
        }
        end += strlen(kEnd);
        while (end < text.size() && text[end] == '-') ++end;
        if (parts->count == CERT_CHAIN_MAX_PARTS) {
            UTILS_LOGE("More than %d certificates, the rest is ignored", CERT_CHAIN_MAX_PARTS);
            break;
        }
        uint32_t number = parts->count + 1;
        char path[CERT_CHAIN_PATH_BYTES];
        snprintf(path, sizeof(path), "%s_%u", chainPath, number);
        std::string part = text.substr(start, CERT_CHAIN_PART_BYTES);
        WritePart(path, part);
        char* copy = static_cast<char*>(oxel_osal_mem_malloc(CERT_CHAIN_PATH_BYTES));
        if (copy == nullptr) {
            UTILS_LOGE("Error in allocating memory");
            out_of_memory = true;
            break;
        }
        memcpy(copy, path, sizeof(path));
        parts->parts[parts->count] = copy;
        parts->count = number;
        at = end;
    }
    if (parts->count > 0) return SplitFailure::kNone;
    return out_of_memory ? SplitFailure::kNoMemory : SplitFailure::kNoCertificate;
}

}  // namespace mlcert

extern "C" {

uint32_t cert_mgr_divide_x509_cert_chain(const char* chainPath, CertChainParts* parts) {
    if (chainPath == nullptr || parts == nullptr) {
        UTILS_LOGE("Invalid input patameters passed");
        return 0;
    }
    mlcert::DivideChain(chainPath, parts);
    return 0;
}

void cert_mgr_free_cert_chain_parts(CertChainParts* parts) {
    if (parts == nullptr) return;
    for (uint32_t i = 0; i < parts->count && i < CERT_CHAIN_MAX_PARTS; ++i) {
        oxel_osal_mem_free(parts->parts[i]);
        parts->parts[i] = nullptr;
    }
    parts->count = 0;
}

}  // extern "C"
