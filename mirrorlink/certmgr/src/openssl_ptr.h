// The one way the manager owns OpenSSL objects: a std::unique_ptr whose deleter is the
// object's own free function, so every path out of a function releases what it made and no
// function frees by hand.
#pragma once

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/http.h>
#include <openssl/ocsp.h>
#include <openssl/safestack.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace mlcert {

template <typename T, void (*Free)(T*)>
struct OpensslFree {
    void operator()(T* object) const { Free(object); }
};

// A stack of certificates that does not own them (they belong to their Cert owners).
struct CertStackFree {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};
// Texts OpenSSL allocated for the caller (URL parts).
struct OpensslTextFree {
    void operator()(char* text) const { OPENSSL_free(text); }
};
// A list of texts with the texts (X509_get1_ocsp).
struct StringStackFree {
    void operator()(STACK_OF(OPENSSL_STRING) * stack) const { X509_email_free(stack); }
};

using Cert = std::unique_ptr<X509, OpensslFree<X509, X509_free>>;
using Store = std::unique_ptr<X509_STORE, OpensslFree<X509_STORE, X509_STORE_free>>;
using StoreContext =
    std::unique_ptr<X509_STORE_CTX, OpensslFree<X509_STORE_CTX, X509_STORE_CTX_free>>;
// BIO_free_all: a connect BIO or a file BIO alone, or a chain of them.
using Bio = std::unique_ptr<BIO, OpensslFree<BIO, BIO_free_all>>;
using OcspRequest = std::unique_ptr<OCSP_REQUEST, OpensslFree<OCSP_REQUEST, OCSP_REQUEST_free>>;
using OcspResponse = std::unique_ptr<OCSP_RESPONSE, OpensslFree<OCSP_RESPONSE, OCSP_RESPONSE_free>>;
using OcspBasic = std::unique_ptr<OCSP_BASICRESP, OpensslFree<OCSP_BASICRESP, OCSP_BASICRESP_free>>;
using OcspCertId = std::unique_ptr<OCSP_CERTID, OpensslFree<OCSP_CERTID, OCSP_CERTID_free>>;
using HttpRequest =
    std::unique_ptr<OSSL_HTTP_REQ_CTX, OpensslFree<OSSL_HTTP_REQ_CTX, OSSL_HTTP_REQ_CTX_free>>;
using CertStack = std::unique_ptr<STACK_OF(X509), CertStackFree>;
using OpensslText = std::unique_ptr<char, OpensslTextFree>;
using StringStack = std::unique_ptr<STACK_OF(OPENSSL_STRING), StringStackFree>;

}  // namespace mlcert
