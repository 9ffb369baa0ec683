// Reading the MirrorLink items of an application certificate.
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>
#include <stdlib.h>
#include <string.h>

#include <string>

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

bool Give(char** out, const std::string& text) {
    if (out == nullptr) return true;
    char* copy = oxel_osal_string_duplicate_string(text.c_str());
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
    mlcert::Cert cert;
    if (mlcert::LoadDerOrPem(certPath, &cert) != mlcert::LoadResult::kOk) {
        MGR_LOGE("Failed to load pem file!!!");
        return MLS_CERT_MGR_FAILURE;
    }
    int count = X509_get_ext_count(cert.get());
    if (count <= 0) {
        MGR_LOGE("invalid certificate!!!");
        return MLS_CERT_MGR_FAILURE;
    }
    bool have_app_info = false;
    std::string app_info;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        X509_EXTENSION* ext = X509_get_ext(cert.get(), i);
        std::string name = mlcert::ExtensionName(X509_EXTENSION_get_object(ext), 4096);
        if (name == kAppInfoOid) {
            if (appInfo != nullptr && !have_app_info) {
                app_info = mlcert::ExtensionText(ext);
                have_app_info = true;
            }
        } else if (name == kDeveloperIdOid) {
            ok = Give(developerId, mlcert::ExtensionText(ext));
        } else if (name == kServerIdsOid) {
            ok = Give(serverIds, mlcert::ExtensionText(ext));
        } else if (name == kManufacturersOid) {
            ok = Give(manufacturers, mlcert::ExtensionText(ext));
        } else if (name == "Authority Information Access") {
            if (ocspUrl == nullptr) continue;
            std::string url = FirstOcspUrl(cert.get());
            if (url.empty()) {
                MGR_LOGE("Authority info url not found!!");
            } else {
                ok = Give(ocspUrl, url);
            }
        } else {
            MGR_LOGD("Invalid Extension !!!!");
        }
    }
    if (!ok) return MLS_CERT_MGR_NO_MEMORY;
    if (!have_app_info) {
        if (appInfo != nullptr) MGR_LOGD("Actual certi is NULL!!!");
        return MLS_CERT_MGR_SUCCESS;
    }
    char* copy = oxel_osal_string_duplicate_string(app_info.c_str());
    if (copy == nullptr) return MLS_CERT_MGR_NO_MEMORY;
    uint32_t rc = mls_cert_mgr_remove_dot(copy);
    if (rc != 0) {
        MGR_LOGE("Removing dots from xml failed !!!");
        free(copy);
        return rc;
    }
    *appInfo = copy;
    return MLS_CERT_MGR_SUCCESS;
}

}  // extern "C"
