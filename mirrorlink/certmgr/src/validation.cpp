// Validation of a downloaded chain and the first OCSP query, which moves the application
// from the retrieval file to the revocation file.
#include <string.h>

#include <string>
#include <vector>

#include "cert_items.h"
#include "chain_parts.h"
#include "events.h"
#include "log.h"
#include "mlcert/cert_mgr_ocsp.h"
#include "mlcert/cert_mgr_validation.h"
#include "mlcert/mls_cert_mgr.h"
#include "ocsp_check.h"
#include "openssl_error.h"
#include "oxel_osal_time.h"
#include "settings.h"
#include "validate_chain.h"
#include "x509_checks.h"
#include "x509_files.h"

namespace mlcert {
namespace {

// The first part against the root alone, then the whole chain (CA flags, path lengths and
// the dates of every certificate, at the wall-clock time), both against one store of the
// root file. *reason receives OpenSSL's reason for a refusal.
bool ChainVerifies(const LoadedChain& chain, const std::string& root, std::string* reason) {
    // Every part must have loaded. The first failure's reason is copied out before any
    // verification runs.
    std::vector<X509*> certs;
    for (uint32_t i = 0; i < chain.count(); ++i) {
        if (ReportLoad(chain.part(i)) != 0) {
            *reason = chain.part(i).reason;
            return false;
        }
        certs.push_back(chain.part(i).cert.get());
    }
    Store store = TrustStore(root);
    if (!store) {
        *reason = OpensslReason();
        UTILS_LOGE("Error loading CA cert or chain file%s", reason->c_str());
        return false;
    }
    // Step one: certs.front(), the chain's first part, is verified against the root store with no
    // intermediates, so it must be issued by a root.
    if (CheckTrustChain(store.get(), certs.front(), reason) != 0) return false;
    // Step two: the last part is the leaf, and the remaining parts are the untrusted
    // intermediates. For [A, B, C], C is verified with {A, B} after A was checked alone.
    X509* leaf = certs.back();
    certs.pop_back();
    int error = VerifyChain(store.get(), leaf, certs);
    if (error != X509_V_OK) {
        *reason = VerifyReason(error);
        return false;
    }
    return true;
}

// Each part after the first is signed by the key of the part before it.
bool LinksVerify(const LoadedChain& chain) {
    // The index is unsigned, so this relies on count being at least 2, which ValidateChain checks
    // first. For three parts it checks 2 against 1, then 1 against 0, and stops at the first bad
    // link.
    for (uint32_t i = chain.count() - 1; i >= 1; --i) {
        if (CheckSignature(chain.part(i).cert.get(), chain.part(i - 1).cert.get()) != 0) {
            return false;
        }
    }
    return true;
}

// The items the caller read, or those of leaf read now; null when they cannot be read.
const CertItems* ItemsOf(X509* leaf, const CertItems* given, CertItems* read) {
    // Items the caller already read are used as given, without reading them again. Otherwise read
    // receives them, and a parse failure gives null.
    if (given != nullptr) return given;
    return ReadCertItems(leaf, read) == 0 ? read : nullptr;
}

uint32_t CheckAcms(CertmgrHandle* handle, const CertItems* items) {
    // An ACMS certificate must carry both application information and an OCSP URL; a missing one
    // is treated like a parse failure.
    if (items == nullptr || !items->app_info || !items->ocsp_url) {
        MGR_LOGE("parse_app_certificate failed!!!");
        return MLS_CERT_MGR_FAILURE;
    }
    uint32_t rc = mls_cert_mgr_validate_blacklist_versions(handle, items->app_info->c_str());
    // These three blacklist codes reach the caller unchanged; any other nonzero result becomes the
    // generic failure.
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

uint32_t CheckDeveloper(CertmgrHandle* handle, const CertItems* items) {
    if (items == nullptr) {
        MGR_LOGE("parse_app_certificate failed!!!");
        return CERT_VALID_SERVER_ID;
    }
    // The server IDs are matched as text: a substring search for this manager's server ID. A
    // certificate that lists no server IDs passes this step.
    if (items->server_ids) {
        if (strstr(items->server_ids->c_str(), mls_cert_mgr_get_server_id()) == nullptr) {
            MGR_LOGE("Server ID is not found, Validation fail!!");
            return CERT_VALID_SERVER_ID;
        }
        MGR_LOGD("Found server ID in certificate, continue validation!!!");
    } else {
        MGR_LOGD("Couldn't get SERVER_ID's from certificate, skip serverID validation!!");
    }
    // The manufacturer list is a blacklist: finding the client's name refuses the certificate. The
    // check is skipped when the certificate has no list or the client's manufacturer is empty.
    if (items->manufacturers && handle->client_manufacturer[0] != '\0') {
        if (strstr(items->manufacturers->c_str(), handle->client_manufacturer) != nullptr) {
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
uint32_t QueryAndStore(CertmgrHandle* handle, const LoadedChain& chain, RetrievalAttributes* entry,
                       const char* ocsp_url) {
    uint8_t connected = 0;
    // Revocation is checked only after the first connection has been recorded. A failed read of
    // the status counts as no first connection.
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
    // CheckRevocation fills the three periods, which go into the stored revocation record
    // unchanged.
    uint32_t periods[3] = {0, 0, 0};
    uint32_t ocsp = CheckRevocation(&chain.leaf(), chain.issuer(), periods, ocsp_url);
    uint64_t now = oxel_osal_get_current_time();

    // The record starts as NOT_OK with no revocation status, and both of its times are now; the
    // switch may raise it.
    RevocationAttributes revocation = {
        entry->appID, entry->appType, OCSP_STATUS_NOT_OK, REVOCATION_STATUS_NONE, now, now,
        periods[0],   periods[1],     periods[2]};
    switch (ocsp) {
        case E_MLS_CERT_MGR_VALIDATION_SUCCESS:
            revocation.ocspStatus = OCSP_STATUS_OK;
            revocation.revocationStatus = REVOCATION_STATUS_QUERY;
            break;
        // A revoked application stays in the retrieval file, reset to NONE with a fresh get time.
        // The revoked record is stored too, but the return value is the retrieval update's result.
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
        // On these failures the application's revocation record is removed and its retrieval entry
        // is kept.
        case E_MLS_CERT_MGR_VALIDATION_FAILURE:
        case E_MLS_CERT_MGR_OCSP_RESPONSE_ERROR:
            cert_mgr_remove_revocation_attributes(handle->store, entry->appID);
            return CERT_VALID_OCSP_FAILED;
        default:
            break;  // no good answer yet: NOT_OK, NONE
    }
    // Both a successful query and an unrecognised result reach this point. Either way the record
    // is stored, and a failed store is only logged.
    if (cert_mgr_update_revocation_attributes(handle->store, &revocation) != 0) {
        MGR_LOGE("cert_mgr_update_revocation_attributes failed!!!");
    }
    // Only an OK answer announces the parsed certificate and the updated application list. A
    // NOT_OK record is stored silently.
    if (revocation.revocationStatus == REVOCATION_STATUS_QUERY) {
        MGR_LOGI("Giving callback!!!");
        SendCertificateParsed(handle, chain.leaf_path(), entry->appID,
                              entry->appType == APP_TYPE_DEVELOPER);
        MGR_LOGI("PARSE_CERTIFICATE Callback  DOne!!");
        SendAppListUpdate(handle);
        MGR_LOGI("UPDATE_APPLIST callback DOne!!");
    } else {
        MGR_LOGD("No CALLBACK!!!");
    }
    // Past the switch the application leaves the retrieval file, and the result of that removal is
    // the function's result.
    return cert_mgr_remove_retrieval_attributes(handle->store, entry->appID);
}

}  // namespace

uint32_t ValidateChain(CertmgrHandle* handle, const ChainLoad& load, const CertItems* items,
                       RetrievalAttributes* entry) {
    std::string root = RootCertPath();
    MGR_LOGD("CCC Root path: %s certificate path: %s", root.c_str(), load.chain_path.c_str());
    // An empty load and an unloadable leaf both give CERT_VALID_CERTIFICATE, like a bad date.
    if (!load.chain) {
        MGR_LOGE("No certificates");
        return CERT_VALID_CERTIFICATE;
    }
    const LoadedChain& chain = *load.chain;
    X509* leaf = chain.leaf().cert.get();
    if (leaf == nullptr) {
        MGR_LOGE("Failed to load pem file!!!%s", chain.leaf().reason.c_str());
        return CERT_VALID_CERTIFICATE;
    }
    // Clears OpenSSL's error queue so that any reason reported below comes from this validation.
    ForgetOpensslErrors();
    // The leaf's own dates are checked first, at the OS time; ChainVerifies then checks every
    // certificate at the platform's wall-clock time.
    if (cert_mgr_validate_certificate_date(leaf, oxel_osal_get_current_time()) != 0) {
        MGR_LOGE("Validate_certificate_date failed!!!");
        return CERT_VALID_CERTIFICATE;
    }
    MGR_LOGD("Certificate dates are valid!!!");
    std::string refusal;
    if (!ChainVerifies(chain, root, &refusal)) {
        MGR_LOGE("Verify trustchain failed!!!%s", refusal.c_str());
        return CERT_VALID_CHAIN_REFUSED;
    }
    // A chain of one certificate has no issuer to check the link and to ask OCSP about.
    if (chain.count() < 2 || !LinksVerify(chain)) {
        MGR_LOGE("signature failed!!!");
        return CERT_VALID_SIGNATURE;
    }
    bool developer = entry->appType == APP_TYPE_DEVELOPER;
    MGR_LOGD(developer ? "This is Developer app!!!" : "ACMS certitifcate!!!");
    CertItems read;
    // From here items is null only when the leaf's items could not be read. Both checks refuse
    // null, so items is non-null at the URL read below.
    items = ItemsOf(leaf, items, &read);
    uint32_t rc = developer ? CheckDeveloper(handle, items) : CheckAcms(handle, items);
    if (rc != CERT_VALID_OK) return rc;
    const char* url = items->ocsp_url ? items->ocsp_url->c_str() : nullptr;
    // A developer certificate may have no OCSP URL; QueryAndStore then fails only after the
    // connection checks have passed.
    return QueryAndStore(handle, chain, entry, url);
}

}  // namespace mlcert

extern "C" {

uint32_t mls_cert_mgr_perform_validation_and_revocation(CertmgrHandle* handle,
                                                        const char* chainPath,
                                                        RetrievalAttributes* entry) {
    if (handle == nullptr || chainPath == nullptr || entry == nullptr) {
        MGR_LOGE("Invalid parameter!!!");
        return MLS_CERT_MGR_BAD_ARGUMENT;
    }
    // The exported entry has no items of its own to pass, so the application certificate's items
    // are read from the loaded leaf.
    return mlcert::ValidateChain(handle, mlcert::LoadedChain::Load(chainPath), nullptr, entry);
}

}  // extern "C"
