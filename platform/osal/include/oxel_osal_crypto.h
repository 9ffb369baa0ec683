// OpenSSL memory BIOs.
#pragma once

#include <openssl/types.h>

#ifdef __cplusplus
extern "C" {
#endif

const BIO_METHOD* oxel_osal_crypto_bio_s_mem(void);
BIO* oxel_osal_crypto_bio_new(const BIO_METHOD* method);
// As BIO_read: the count read, 0 or negative when nothing was.
int oxel_osal_crypto_bio_read(BIO* bio, void* buffer, int length);

#ifdef __cplusplus
}
#endif
