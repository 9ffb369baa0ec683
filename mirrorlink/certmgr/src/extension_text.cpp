// The text of a certificate or OCSP extension, as the manager reads MirrorLink items: what
// OpenSSL prints for the extensions it knows, the raw value octets otherwise (bytes outside
// the printable range shown as '.').
#include "extension_text.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <string>
#include <vector>

#include "openssl_ptr.h"

namespace mlcert {

std::string ExtensionText(X509_EXTENSION* ext) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio) return std::string();
    if (X509V3_EXT_print(bio.get(), ext, 0, 0) != 1) {
        (void)BIO_reset(bio.get());
        ASN1_STRING_print(bio.get(), X509_EXTENSION_get_data(ext));
    }
    char* data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    std::string text = length > 0 ? std::string(data, length) : std::string();
    if (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return std::string(text.c_str());  // up to a zero byte, as a C text
}

std::string ExtensionName(const ASN1_OBJECT* object, size_t max_bytes) {
    int nid = OBJ_obj2nid(object);
    if (nid != NID_undef) {
        const char* name = OBJ_nid2ln(nid);
        return name != nullptr ? name : std::string();
    }
    std::vector<char> text(max_bytes, '\0');
    OBJ_obj2txt(text.data(), static_cast<int>(text.size()), object, 1);
    return text.data();
}

}  // namespace mlcert
