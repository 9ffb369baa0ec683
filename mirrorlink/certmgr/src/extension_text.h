// Texts and names of certificate and OCSP extensions, as the manager reads them.
#pragma once

#include <openssl/x509.h>

#include <string>

namespace mlcert {

// What OpenSSL prints for an extension it knows; for others the raw value octets, each byte
// outside the printable range shown as '.'. One trailing line break is cut, and the text
// ends at a zero byte.
std::string ExtensionText(X509_EXTENSION* ext);
// The long name of an identifier OpenSSL knows, else its dotted numbers (cut to max_bytes).
std::string ExtensionName(const ASN1_OBJECT* object, size_t max_bytes);

}  // namespace mlcert
