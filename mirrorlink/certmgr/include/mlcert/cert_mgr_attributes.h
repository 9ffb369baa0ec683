// The attribute store: per-application state in two XML files under
// /data/misc/mirrorlinkserver/cert_mgr/xml/ (retrieval_attr.xml, revocation_attr.xml).
//
// Both files must exist and start as "<appList></appList>"; the library creates neither.
// Each update is one step under the file's lock: the application's old entry is dropped,
// the new one appended, and the file replaced through a temporary file and a rename.
#pragma once

#include "cert_mgr_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Store results.
#define CERT_STORE_OK 0u
#define CERT_STORE_NOT_FOUND 1u      // remove: no entry with the id
#define CERT_STORE_NO_TEXT 2u        // the new element could not be turned into text
#define CERT_STORE_NO_ENTRIES 3u     // no appID (or firstConnection) element
#define CERT_STORE_NO_XML 4u         // the file is missing or is not XML
#define CERT_STORE_READ_MISSING 5u   // single read: no entry with the id
#define CERT_STORE_WRITE_FAILED 6u   // the file could not be written
#define CERT_STORE_EMPTY_ELEMENT 7u  // an element without text where text is needed
#define CERT_STORE_BAD_ARGUMENT 8u

// Room of a list read; a file holding more entries gives the first ones.
#define CERT_STORE_MAX_ENTRIES 256

typedef struct MLSCertMgrEnumRow {
    int32_t value;
    char text[256];
} MLSCertMgrEnumRow;

enum { APP_TYPE_NONE = 0, APP_TYPE_ACMS = 1, APP_TYPE_DEVELOPER = 2, APP_TYPE_MEMBER = 3 };
enum { GET_STATUS_NONE = 0, GET_STATUS_OK = 1, GET_STATUS_NOT_OK = 2 };
enum { VALIDATION_STATUS_NONE = 0, VALIDATION_STATUS_1HR = 1, VALIDATION_STATUS_QUERY = 2 };
enum {
    OCSP_STATUS_NONE = 0,
    OCSP_STATUS_OK = 1,
    OCSP_STATUS_NOT_OK = 2,
    OCSP_STATUS_REVOKED = 3,
    OCSP_STATUS_INTERNAL_ERROR = 4
};
enum {
    REVOCATION_STATUS_NONE = 0,
    REVOCATION_STATUS_QUERY = 1,
    REVOCATION_STATUS_RGRACE = 2,
    REVOCATION_STATUS_NRGRACE = 3,
    REVOCATION_STATUS_6M = 4,
    REVOCATION_STATUS_FAIL = 5
};

VENDOR_EXPORT extern const MLSCertMgrEnumRow asMLSCertMgrAppType[4];
VENDOR_EXPORT extern const MLSCertMgrEnumRow asMLSCertMgrGetStatus[3];
VENDOR_EXPORT extern const MLSCertMgrEnumRow asMLSCertMgrValidationStatus[3];
VENDOR_EXPORT extern const MLSCertMgrEnumRow asMLSCertMgrOcspStatus[5];
VENDOR_EXPORT extern const MLSCertMgrEnumRow asMLSCertMgrRevocationStatus[6];

typedef struct RetrievalAttributes {
    uint32_t appID;
    uint32_t appType;
    uint32_t getStatus;
    uint32_t validationStatus;
    uint64_t getTime;      // seconds since 1970
    uint32_t queryPeriod;  // minutes
} RetrievalAttributes;

typedef struct RevocationAttributes {
    uint32_t appID;
    uint32_t appType;
    uint32_t ocspStatus;
    uint32_t revocationStatus;
    uint64_t firstOcspTime;  // start of the current revocation period, seconds since 1970
    uint64_t ocspTime;       // last OCSP answer
    uint32_t queryPeriod;    // hours
    uint32_t rgracePeriod;   // hours
    uint32_t nrgracePeriod;  // hours
} RevocationAttributes;

typedef struct RetrievalAttributeList {
    uint32_t count;
    RetrievalAttributes entries[CERT_STORE_MAX_ENTRIES];
} RetrievalAttributeList;

typedef struct RevocationAttributeList {
    uint32_t count;
    RevocationAttributes entries[CERT_STORE_MAX_ENTRIES];
} RevocationAttributeList;

typedef struct CertAttributeStore CertAttributeStore;
struct _IXML_Node;

// 0, MLS_CERT_MGR_BAD_ARGUMENT, MLS_CERT_MGR_NO_MEMORY or MLS_CERT_MGR_FAILURE.
VENDOR_EXPORT uint32_t cert_mgr_parsing_utils_init(CertAttributeStore** store);
VENDOR_EXPORT uint32_t cert_mgr_parsing_utils_deinit(CertAttributeStore* store);

// Write the record's entry, replacing the application's earlier one (store results).
VENDOR_EXPORT uint32_t cert_mgr_update_retrieval_attributes(CertAttributeStore* store,
                                                            const RetrievalAttributes* entry);
VENDOR_EXPORT uint32_t cert_mgr_update_revocation_attributes(CertAttributeStore* store,
                                                             const RevocationAttributes* entry);
VENDOR_EXPORT uint32_t cert_mgr_remove_retrieval_attributes(CertAttributeStore* store,
                                                            uint32_t appID);
VENDOR_EXPORT uint32_t cert_mgr_remove_revocation_attributes(CertAttributeStore* store,
                                                             uint32_t appID);
// Read every entry; a file without entries reads as CERT_STORE_NO_ENTRIES.
VENDOR_EXPORT uint32_t cert_mgr_get_retrieval_attributes(CertAttributeStore* store,
                                                         RetrievalAttributeList* list);
VENDOR_EXPORT uint32_t cert_mgr_get_revocation_attributes(CertAttributeStore* store,
                                                          RevocationAttributeList* list);
VENDOR_EXPORT uint32_t cert_mgr_get_retrieval_attribute(CertAttributeStore* store, uint32_t appID,
                                                        RetrievalAttributes* entry);
VENDOR_EXPORT uint32_t cert_mgr_get_revocation_attribute(CertAttributeStore* store, uint32_t appID,
                                                         RevocationAttributes* entry);
// Appends a firstConnection element ("TRUE" for non-zero); reads the first one.
VENDOR_EXPORT uint32_t cert_mgr_update_first_connection_status(CertAttributeStore* store,
                                                               uint8_t connected);
VENDOR_EXPORT uint32_t cert_mgr_get_first_connection_status(CertAttributeStore* store,
                                                            uint8_t* connected);

// Index of the first row whose text equals text; 0 when none does.
VENDOR_EXPORT uint32_t cert_mgr_get_EnumIndex(const MLSCertMgrEnumRow* table, const char* text,
                                              uint32_t rows);
// A copy (oxel_osal_mem_malloc) of the text of the first element named tag below node, or
// null.
VENDOR_EXPORT char* cert_mgr_fetch_data_from_xml(struct _IXML_Node* node, const char* tag);

#ifdef __cplusplus
}
#endif
