// Reading the MirrorLink items of an application certificate.
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>
#include <stdlib.h>
#include <string.h>

#include <optional>
#include <string>

#include "cert_items.h"
#include "extension_text.h"
#include "log.h"
#include "mirrorlink_oids.h"
#include "mlcert/cert_mgr_validation.h"
#include "oxel_osal_string.h"
#include "x509_files.h"

namespace {

using mlcert::kAppInfoOid;
using mlcert::kDeveloperIdOid;
using mlcert::kManufacturersOid;
using mlcert::kServerIdsOid;

// Hands a copy of an item out (the caller frees it); an item the certificate lacks, or a null
// output, leaves the output untouched. False when memory ran out.
bool Give(char** out, const std::optional<std::string>& text) {
    if (out == nullptr || !text) return true;
    char* copy = oxel_osal_string_duplicate_string(text->c_str());
    if (copy == nullptr) return false;
    *out = copy;
    return true;
}

// The certificate's first OCSP address, or "".
std::string FirstOcspUrl(X509* cert) {
    mlcert::StringStack urls(X509_get1_ocsp(cert));
    if (!urls || sk_OPENSSL_STRING_num(urls.get()) <= 0) return std::string();
    return sk_OPENSSL_STRING_value(urls.get(), 0);
}

}  // namespace

namespace mlcert {

uint32_t ReadCertItems(X509* cert, CertItems* items) {
    int count = X509_get_ext_count(cert);
    if (count <= 0) {
        MGR_LOGE("invalid certificate!!!");
        return MLS_CERT_MGR_FAILURE;
    }
    for (int i = 0; i < count; ++i) {
        X509_EXTENSION* ext = X509_get_ext(cert, i);
        std::string name = ExtensionName(X509_EXTENSION_get_object(ext), 4096);
        if (name == kAppInfoOid) {
            if (!items->app_info) items->app_info = ExtensionText(ext);
        } else if (name == kDeveloperIdOid) {
            items->developer_id = ExtensionText(ext);
        } else if (name == kServerIdsOid) {
            items->server_ids = ExtensionText(ext);
        } else if (name == kManufacturersOid) {
            items->manufacturers = ExtensionText(ext);
        } else if (name == "Authority Information Access") {
            std::string url = FirstOcspUrl(cert);
            if (url.empty()) {
                MGR_LOGE("Authority info url not found!!");
            } else {
                items->ocsp_url = url;
            }
        } else {
            MGR_LOGD("Invalid Extension !!!!");
        }
    }
    if (!items->app_info) {
        MGR_LOGD("Actual certi is NULL!!!");
        return MLS_CERT_MGR_SUCCESS;
    }
    // The dots that stand for the extension's unprintable header bytes go before the XML is
    // parsed (the text holds no zero byte, so its end is its C end).
    std::string& text = *items->app_info;
    if (mls_cert_mgr_remove_dot(&text[0]) != 0) MGR_LOGE("Removing dots from xml failed !!!");
    return MLS_CERT_MGR_SUCCESS;
}

uint32_t ReadCertItems(const LoadedCert& cert, CertItems* items) {
    if (!cert.cert) {
        MGR_LOGE("Failed to load pem file!!!%s", cert.reason.c_str());
        return MLS_CERT_MGR_FAILURE;
    }
    return ReadCertItems(cert.cert.get(), items);
}

}  // namespace mlcert

extern "C" {

uint32_t mls_cert_mgr_remove_dot(char* text) {
    if (text == nullptr) {
        MGR_LOGE("Null certi buffer passed!!");
        return MLS_CERT_MGR_FAILURE;
    }
    // A dot goes when the next character is a dot or '<' and the next bracket after it
    // opens a tag: the text it stands in runs up to a tag, not into one. Walking backwards
    // knows both at once, so each character is looked at once; the next character's value
    // is taken before it may have become a space.
    char next_bracket = '\0';
    char next = '\0';
    for (size_t i = strlen(text); i-- > 0;) {
        char here = text[i];
        if (here == '<' || here == '>') {
            next_bracket = here;
        } else if (here == '.' && next_bracket == '<' && (next == '.' || next == '<')) {
            text[i] = ' ';
        }
        next = here;
    }
    return MLS_CERT_MGR_SUCCESS;
}

uint32_t mls_cert_mgr_parse_app_certificate(CertmgrHandle* handle, const char* certPath,
                                            char** appInfo, char** developerId, char** ocspUrl,
                                            char** serverIds, char** manufacturers) {
    if (handle == nullptr) return MLS_CERT_MGR_BAD_ARGUMENT;
    if (certPath == nullptr) return MLS_CERT_MGR_FAILURE;
    mlcert::CertItems items;
    uint32_t rc = mlcert::ReadCertItems(mlcert::LoadDerOrPem(certPath), &items);
    if (rc != 0) return rc;
    bool ok = Give(developerId, items.developer_id) && Give(serverIds, items.server_ids) &&
              Give(manufacturers, items.manufacturers) && Give(ocspUrl, items.ocsp_url) &&
              Give(appInfo, items.app_info);
    return ok ? MLS_CERT_MGR_SUCCESS : MLS_CERT_MGR_NO_MEMORY;
}

}  // extern "C"
