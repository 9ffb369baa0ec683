/*
 * Turns OpenSSL's per-thread error queue into log text. ForgetOpensslErrors empties the queue
 * before an operation, OpensslReason drains what that operation queued, and VerifyReason gives the
 * text of a verification error code, which the queue does not hold.
 */
#include "openssl_error.h"

#include <openssl/err.h>
#include <openssl/x509.h>

namespace mlcert {

void ForgetOpensslErrors() {
    ERR_clear_error();
}

std::string OpensslReason() {
    std::string reasons;
    const char* detail = nullptr;
    int flags = 0;
    while (unsigned long code = ERR_get_error_all(nullptr, nullptr, nullptr, &detail, &flags)) {
        char text[256];
        ERR_error_string_n(code, text, sizeof(text));
        // The first reason follows ": " and later ones "; ", so errors A and B give ": A; B".
        reasons += reasons.empty() ? ": " : "; ";
        reasons += text;
        if ((flags & ERR_TXT_STRING) != 0 && detail != nullptr && detail[0] != '\0') {
            reasons += " (";
            reasons += detail;
            reasons += ")";
        }
    }
    return reasons;
}

std::string VerifyReason(int error) {
    return std::string(": ") + X509_verify_cert_error_string(error);
}

}  // namespace mlcert
