/*
 * Downloads a whole URL body into memory with libcurl. Curl is set up once per process; each call
 * then makes its own easy handle. The call limits time and body size and collects the bytes
 * through Collect into a Body. On success it hands back a malloc'd, NUL-terminated copy together
 * with the HTTP status.
 */
#include <curl/curl.h>
#include <stdlib.h>
#include <string.h>
#include <mutex>
#include <string>

#include "oxel_osal_http.h"

namespace {

struct Body {
    std::string bytes;
    bool over_cap = false;
};

// libcurl's write callback. It can run many times per transfer, and each chunk is added only while
// the running total stays within the cap. For example, with 900 bytes held and a 200-byte chunk
// under a 1000-byte cap, the chunk is refused and over_cap is set.
size_t Collect(char* data, size_t size, size_t count, void* raw) {
    Body* body = static_cast<Body*>(raw);
    size_t length = size * count;
    if (body->bytes.size() + length > OXEL_OSAL_HTTP_MAX_BODY_BYTES) {
        body->over_cap = true;
        return 0;  // makes curl stop the transfer with an error
    }
    body->bytes.append(data, length);
    return length;
}

// call_once runs curl_global_init a single time even when threads race here, and a failed init is
// remembered for every later call.
bool GlobalInit() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

}  // namespace

extern "C" uint32_t oxel_osal_http_download_file_full_with_http_response(const char* url,
                                                                         uint32_t* size,
                                                                         char** buffer,
                                                                         uint64_t* status) {
    if (url == nullptr || size == nullptr || buffer == nullptr || status == nullptr) {
        return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    }
    *buffer = nullptr;
    *size = 0;
    if (!GlobalInit()) return OXEL_OSAL_ERROR_NO_ANSWER;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return OXEL_OSAL_ERROR_NO_MEMORY;
    Body body;
    curl_easy_setopt(curl, CURLOPT_URL, url);
    // Limits the URL to http and https, so other schemes curl knows are refused.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM: callers run on many threads
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long{OXEL_OSAL_HTTP_CONNECT_TIMEOUT_MS});
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long{OXEL_OSAL_HTTP_TOTAL_TIMEOUT_MS});
    // Lets curl refuse a body that it knows up front to be too large; Collect still enforces the
    // cap when no length is announced.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE, long{OXEL_OSAL_HTTP_MAX_BODY_BYTES});
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    CURLcode rc = curl_easy_perform(curl);
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_cleanup(curl);
    // Code 0 means no response arrived. An HTTP error status such as 404 still counts as an answer
    // and returns success with that status.
    if (rc != CURLE_OK || code == 0 || body.over_cap) return OXEL_OSAL_ERROR_NO_ANSWER;
    // One byte more for a terminator, so a text body can be used as a C string; the caller
    // releases it with free or oxel_osal_mem_free.
    char* copy = static_cast<char*>(malloc(body.bytes.size() + 1));
    if (copy == nullptr) return OXEL_OSAL_ERROR_NO_MEMORY;
    memcpy(copy, body.bytes.data(), body.bytes.size());
    copy[body.bytes.size()] = '\0';
    *buffer = copy;
    *size = static_cast<uint32_t>(body.bytes.size());
    *status = static_cast<uint64_t>(code);
    return OXEL_OSAL_SUCCESS;
}
