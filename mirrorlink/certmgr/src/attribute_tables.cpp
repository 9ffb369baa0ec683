/*
 * Tables that pair each enum value of the attribute files with its text, the lookup from text back
 * to a value, and a fetch of one tag's text. Each table lists its rows in value order, so a row's
 * index is its value: the attribute store writes an enum field as the text of that row and reads
 * it back as the index this lookup returns.
 */
#include <string.h>

#include "log.h"
#include "mlcert/cert_mgr_attributes.h"
#include "oxel_osal_string.h"
#include "xml_doc.h"

extern "C" {

const MLSCertMgrEnumRow asMLSCertMgrAppType[4] = {
    {0, "NONE"}, {1, "ACMS"}, {2, "DEVELOPER"}, {3, "MEMBER"}};
const MLSCertMgrEnumRow asMLSCertMgrGetStatus[3] = {{0, "NONE"}, {1, "OK"}, {2, "NOT_OK"}};
const MLSCertMgrEnumRow asMLSCertMgrValidationStatus[3] = {{0, "NONE"}, {1, "1HR"}, {2, "QUERY"}};
const MLSCertMgrEnumRow asMLSCertMgrOcspStatus[5] = {
    {0, "NONE"}, {1, "OK"}, {2, "NOT_OK"}, {3, "REVOKED"}, {4, "INTERNAL_ERROR"}};
const MLSCertMgrEnumRow asMLSCertMgrRevocationStatus[6] = {
    {0, "NONE"}, {1, "QUERY"}, {2, "RGRACE"}, {3, "NRGRACE"}, {4, "6M"}, {5, "FAIL"}};

// Null input and unknown text both give 0, the "NONE" row, so an unreadable value reads as NONE;
// "RGRACE" in the revocation status table gives 2.
uint32_t cert_mgr_get_EnumIndex(const MLSCertMgrEnumRow* table, const char* text, uint32_t rows) {
    if (table == nullptr || text == nullptr) return 0;
    for (uint32_t i = 0; i < rows; ++i) {
        if (strcmp(table[i].text, text) == 0) return i;
    }
    return 0;
}

// Returns a copy of the text of the first element named tag found from node, which the caller
// frees, or null (logged) when there is no such element or it has no text.
char* cert_mgr_fetch_data_from_xml(IXML_Node* node, const char* tag) {
    const char* text = mlcert::TextOf(mlcert::FirstElement(node, tag));
    if (text == nullptr) {
        MLCERT_LOG(OXEL_LOG_DETAIL, OXEL_OSAL_TAG, "Not able to get textnode for tag -- %s",
                   tag != nullptr ? tag : "");
        return nullptr;
    }
    return oxel_osal_string_duplicate_string(text);
}

}  // extern "C"
