// Validation of a downloaded chain and the first OCSP query, which moves the application
// from the retrieval file to the revocation file.
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "chain_parts.h"
#include "events.h"
#include "log.h"
#include "mlcert/cert_mgr_ocsp.h"
#include "mlcert/cert_mgr_validation.h"
#include "mlcert/mls_cert_mgr.h"
#include "openssl_error.h"
#include "oxel_osal_time.h"
#include "settings.h"
#include "x509_files.h"

namespace {

struct Texts {
    char* app_info = nullptr;
    char* ocsp_url = nullptr;
    char* server_ids = nullptr;
    char* manufacturers = nullptr;
    ~Texts() {
        free(app_info);
        free(ocsp_url);
        free(server_ids);
        free(manufacturers);
    }
};

// The whole chain against the root file alone: CA flags, path lengths and the dates of every
// certificate, at the wall-clock time. *reason receives OpenSSL's reason for a refusal.
bool ChainVerifies(const mlcert::SplitChain& chain, const std::string& root, std::string* reason) {
    mlcert::Store store = mlcert::TrustStore(root);
    if (!store) {
        *reason = mlcert::OpensslReason();
        return false;
    }
    std::vector<mlcert::Cert> certs(chain.count());
    for (uint32_t i = 0; i < chain.count(); ++i) {
        if (mlcert::LoadPem(chain.part(i), &certs[i]) != mlcert::LoadResult::kOk) return false;
    }
    std::vector<X509*> untrusted;
    for (uint32_t i = 0; i + 1 < chain.count(); ++i) untrusted.push_back(certs[i].get());
    int error = mlcert::VerifyChain(store.get(), certs.back().get(), untrusted);
    if (error != X509_V_OK) {
        *reason = mlcert::VerifyReason(error);
        return false;
    }
    return true;
}

// Each part after the first is signed by the key of the part before it.
bool LinksVerify(const mlcert::SplitChain& chain) {
    for (uint32_t i = chain.count() - 1; i >= 1; --i) {
        if (cert_mgr_verify_x509_signature(chain.part(i).c_str(), chain.part(i - 1).c_str()) != 0) {
            return false;
        }
    }
    return true;
}

uint32_t CheckAcms(CertmgrHandle* handle, const std::string& leaf, Texts* texts) {
    MGR_LOGD("ACMS certitifcate!!!");
    uint32_t rc = mls_cert_mgr_parse_app_certificate(handle, leaf.c_str(), &texts->app_info,
                                                     nullptr, &texts->ocsp_url, nullptr, nullptr);
    if (rc != 0 || texts->app_info == nullptr || texts->ocsp_url == nullptr) {
        MGR_LOGE("parse_app_certificate failed!!!");
        return MLS_CERT_MGR_FAILURE;
    }
    rc = mls_cert_mgr_validate_blacklist_versions(handle, texts->app_info);
    if (rc == CERT_VALID_BLACKLISTED_VERSION || rc == CERT_VALID_PLATFORM_ID ||
        rc == CERT_VALID_RUNTIME_ID) {
        MGR_LOGE("Found blacklist_versions !!!");
        return rc;
    }
    if (rc != 0) {
        MGR_LOGE("Some Other error found!!");
        return MLS_CERT_MGR_FAILURE;
    }
    MGR_LOGD("No blacklist_versions found. !!!");
    return CERT_VALID_OK;
}

uint32_t CheckDeveloper(CertmgrHandle* handle, const std::string& leaf, Texts* texts) {
    MGR_LOGD("This is Developer app!!!");
    if (mls_cert_mgr_parse_app_certificate(handle, leaf.c_str(), nullptr, nullptr, &texts->ocsp_url,
                                           &texts->server_ids, &texts->manufacturers) != 0) {
        MGR_LOGE("parse_app_certificate failed!!!");
        return CERT_VALID_SERVER_ID;
    }
    if (texts->server_ids != nullptr) {
        if (strstr(texts->server_ids, mls_cert_mgr_get_server_id()) == nullptr) {
            MGR_LOGE("Server ID is not found, Validation fail!!");
            return CERT_VALID_SERVER_ID;
        }
        MGR_LOGD("Found server ID in certificate, continue validation!!!");
    } else {
        MGR_LOGD("Couldn't get SERVER_ID's from certificate, skip serverID validation!!");
    }
    if (texts->manufacturers != nullptr && handle->client_manufacturer[0] != '\0') {
        if (strstr(texts->manufacturers, handle->client_manufacturer) != nullptr) {
            MGR_LOGE("Manufacture Name is in the Blacklist, Validation Fail!!");
            return CERT_VALID_MANUFACTURER;
        }
        MGR_LOGD("Manufacture Name is not in the Blacklist, Validation Success!!");
    } else {
        MGR_LOGD(
            "Either Couldn't find manufactures from certificate!, or Client manufacture is "
            "not found!!");
        MGR_LOGD("So skipping manufacture validation!!!!");
    }
    return CERT_VALID_OK;
}

// Steps after the certificate checks: first connection, ACMS reachable, the OCSP query and
// the move to the revocation file.
uint32_t QueryAndStore(CertmgrHandle* handle, const mlcert::SplitChain& chain,
                       RetrievalAttributes* entry, const char* ocsp_url) {
    uint8_t connected = 0;
    if (cert_mgr_get_first_connection_status(handle->store, &connected) != 0 || !connected) {
        MGR_LOGE("First connection is not yet established !!!");
        MGR_LOGE("Skip the revocation!!!");
        return CERT_VALID_NO_FIRST_CONNECTION;
    }
    if (mls_check_acms_server_connectivity(handle) != 0) {
        MGR_LOGE("No Connection to ACMS server, so skip revocation!!!");
        return MLS_CERT_MGR_FAILURE;
    }
    if (ocsp_url == nullptr) {
        MGR_LOGE("unable to get pcAuthorityInfo!!!");
        return MLS_CERT_MGR_FAILURE;
    }
    uint32_t periods[3] = {0, 0, 0};
    uint32_t ocsp = cert_mgr_check_x509_revocation(chain.last().c_str(),
                                                   chain.before_last().c_str(), periods, ocsp_url);
    uint64_t now = oxel_osal_get_current_time();

    RevocationAttributes revocation = {
        entry->appID, entry->appType, OCSP_STATUS_NOT_OK, REVOCATION_STATUS_NONE, now, now,
        periods[0],   periods[1],     periods[2]};
    switch (ocsp) {
        case E_MLS_CERT_MGR_VALIDATION_SUCCESS:
            revocation.ocspStatus = OCSP_STATUS_OK;
            revocation.revocationStatus = REVOCATION_STATUS_QUERY;
            break;
        case E_MLS_CERT_MGR_OCSP_CERT_STATUS_REVOKED: {
            entry->getStatus = GET_STATUS_NONE;
            entry->validationStatus = VALIDATION_STATUS_NONE;
            entry->getTime = now;
            uint32_t rc = cert_mgr_update_retrieval_attributes(handle->store, entry);
            revocation.ocspStatus = OCSP_STATUS_REVOKED;
            if (cert_mgr_update_revocation_attributes(handle->store, &revocation) != 0) {
                MGR_LOGE("cert_mgr_update_revocation_attributes failed!!!");
            }
            return rc;
        }
        case E_MLS_CERT_MGR_VALIDATION_FAILURE:
        case E_MLS_CERT_MGR_OCSP_RESPONSE_ERROR:
            cert_mgr_remove_revocation_attributes(handle->store, entry->appID);
            return CERT_VALID_OCSP_FAILED;
        default:
            break;  // no good answer yet: NOT_OK, NONE
    }
    if (cert_mgr_update_revocation_attributes(handle->store, &revocation) != 0) {
        MGR_LOGE("cert_mgr_update_revocation_attributes failed!!!");
    }
    if (revocation.revocationStatus == REVOCATION_STATUS_QUERY) {
        MGR_LOGI("Giving callback!!!");
        mlcert::SendCertificateParsed(handle, chain.last(), entry->appID,
                                      entry->appType == APP_TYPE_DEVELOPER);
        MGR_LOGI("PARSE_CERTIFICATE Callback  DOne!!");
        mlcert::SendAppListUpdate(handle);
        MGR_LOGI("UPDATE_APPLIST callback DOne!!");
    } else {
        MGR_LOGD("No CALLBACK!!!");
    }
    return cert_mgr_remove_retrieval_attributes(handle->store, entry->appID);
}

}  // namespace

extern "C" {

uint32_t mls_cert_mgr_perform_validation_and_revocation(CertmgrHandle* handle,
                                                        const char* chainPath,
                                                        RetrievalAttributes* entry) {
    if (handle == nullptr || chainPath == nullptr || entry == nullptr) {
        MGR_LOGE("Invalid parameter!!!");
        return MLS_CERT_MGR_BAD_ARGUMENT;
    }
    std::string root = mlcert::RootCertPath();
    MGR_LOGD("CCC Root path: %s certificate path: %s", root.c_str(), chainPath);
    mlcert::SplitChain chain(chainPath);
    if (chain.count() == 0) {
        MGR_LOGE("No certificates");
        return CERT_VALID_CERTIFICATE;
    }
    mlcert::ForgetOpensslErrors();
    mlcert::Cert leaf;
    if (mlcert::LoadDerOrPem(chain.last(), &leaf) != mlcert::LoadResult::kOk) {
        MGR_LOGE("Failed to load pem file!!!%s", mlcert::OpensslReason().c_str());
        return CERT_VALID_CERTIFICATE;
    }
    if (cert_mgr_validate_certificate_date(leaf.get(), oxel_osal_get_current_time()) != 0) {
        MGR_LOGE("Validate_certificate_date failed!!!");
        return CERT_VALID_CERTIFICATE;
    }
    MGR_LOGD("Certificate dates are valid!!!");
    std::string refusal;
    if (cert_mgr_validate_x509_trustchain(chainPath, root.c_str()) != 0 ||
        !ChainVerifies(chain, root, &refusal)) {
        MGR_LOGE("Verify trustchain failed!!!%s", refusal.c_str());
        return CERT_VALID_CHAIN_REFUSED;
    }
    // A chain of one certificate has no issuer to check the link and to ask OCSP about.
    if (chain.count() < 2 || !LinksVerify(chain)) {
        MGR_LOGE("signature failed!!!");
        return CERT_VALID_SIGNATURE;
    }
    Texts texts;
    uint32_t rc = entry->appType == APP_TYPE_DEVELOPER
                      ? CheckDeveloper(handle, chain.last(), &texts)
                      : CheckAcms(handle, chain.last(), &texts);
    if (rc != CERT_VALID_OK) return rc;
    return QueryAndStore(handle, chain, entry, texts.ocsp_url);
}

}  // extern "C"
