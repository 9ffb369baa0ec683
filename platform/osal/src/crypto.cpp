/*
 * Forwards memory-BIO calls to OpenSSL, and returns null or -1 for a null method, BIO or buffer
 * instead of calling into the library.
 */
#include <openssl/bio.h>

#include "oxel_osal_crypto.h"

extern "C" {

const BIO_METHOD* oxel_osal_crypto_bio_s_mem(void) {
    return BIO_s_mem();
}

BIO* oxel_osal_crypto_bio_new(const BIO_METHOD* method) {
    return method == nullptr ? nullptr : BIO_new(method);
}

int oxel_osal_crypto_bio_read(BIO* bio, void* buffer, int length) {
    if (bio == nullptr || buffer == nullptr) return -1;
    return BIO_read(bio, buffer, length);
}

}  // extern "C"
