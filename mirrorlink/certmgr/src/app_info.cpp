// The application-information XML carried in certificates: identifier, entity and the
// platform and runtime blacklists.
#include <string.h>

#include <string>

#include "log.h"
#include "mlcert/cert_mgr_validation.h"
#include "oxel_osal_string.h"
#include "settings.h"
#include "xml_doc.h"

namespace {

// Lets FirstElement search from the parsed document itself as the root node.
IXML_Node* AsNode(IXML_Document* doc) {
    return reinterpret_cast<IXML_Node*>(doc);
}

// Copies text into *out (when out is not null). False when memory ran out.
bool CopyOut(const char* text, char** out) {
    // A null out means the caller does not want the item, and a null text leaves *out untouched.
    // Both count as success, so only a failed copy is an error.
    if (out == nullptr || text == nullptr) return true;
    *out = oxel_osal_string_duplicate_string(text);
    return *out != nullptr;
}

}  // namespace

extern "C" {

// Takes the text of the first appIdentifier element, then the text of the first name element whose
// parent is an entity element.
uint32_t mls_cert_mgr_get_appIdentifier_entity(const char* appInfo, char** appIdentifier,
                                               char** entity) {
    if (appInfo == nullptr) return MLS_CERT_MGR_FAILURE;
    mlcert::Document doc = mlcert::ParseXml(appInfo);
    if (!doc) {
        MGR_LOGE("Failed to load document !!!");
        return MLS_CERT_MGR_FAILURE;
    }
    MGR_LOGD("Get App-identifier!!");
    IXML_Node* identifier = mlcert::FirstElement(AsNode(doc.get()), "appIdentifier");
    if (identifier == nullptr) {
        MGR_LOGE("Failed to get the applistEntry element !!!!");
        return MLS_CERT_MGR_FAILURE;
    }
    const char* identifier_text = mlcert::TextOf(identifier);
    // A missing text is only logged: *appIdentifier stays untouched and the entity search still
    // runs.
    if (identifier_text == nullptr) MGR_LOGE("Not able to get First child!!!");
    if (!CopyOut(identifier_text, appIdentifier)) return MLS_CERT_MGR_NO_MEMORY;

    MGR_LOGD("Get entity name!!");
    mlcert::NodeList names(ixmlDocument_getElementsByTagName(doc.get(), "name"));
    unsigned long count = names ? ixmlNodeList_length(names.get()) : 0;
    // No name elements at all is still success. The identifier already copied stays with the
    // caller, and *entity is untouched.
    if (count == 0) {
        MGR_LOGE("Failed to get the applistEntry element !!!!");
        return MLS_CERT_MGR_SUCCESS;
    }
    for (unsigned long i = 0; i < count; ++i) {
        IXML_Node* name = ixmlNodeList_item(names.get(), i);
        IXML_Node* parent = ixmlNode_getParentNode(name);
        // Name elements under any other parent are skipped. If none sits under entity, *entity
        // stays untouched and the result is still success.
        if (parent == nullptr || strcmp(ixmlNode_getNodeName(parent), "entity") != 0) continue;
        if (!CopyOut(mlcert::TextOf(name), entity)) return MLS_CERT_MGR_NO_MEMORY;
        break;
    }
    return MLS_CERT_MGR_SUCCESS;
}

// Runs four steps in order: platform blacklist, runtime blacklist, platformID, runtimeID. A
// blacklist hit or a wrong id returns its CERT_VALID code at once. A missing element or text only
// sets result to MLS_CERT_MGR_FAILURE, which a later step that finds its element sets back to
// success. The runtimeID step never sets it back.
uint32_t mls_cert_mgr_validate_blacklist_versions(CertmgrHandle* handle, const char* appInfo) {
    if (handle == nullptr || appInfo == nullptr) return MLS_CERT_MGR_BAD_ARGUMENT;
    mlcert::Document doc = mlcert::ParseXml(appInfo);
    if (!doc) {
        MGR_LOGE("Failed to load xml!!!");
        return MLS_CERT_MGR_FAILURE;
    }
    IXML_Node* root = AsNode(doc.get());
    uint32_t result = MLS_CERT_MGR_SUCCESS;

    IXML_Node* platforms = mlcert::FirstElement(root, "blacklistedPlatformVersions");
    if (platforms == nullptr) {
        MGR_LOGE("Failed to get the blacklistedPlatformVersions element !!!!");
        result = MLS_CERT_MGR_FAILURE;
    } else {
        const char* text = mlcert::TextOf(platforms);
        // A substring search: the list matches when the SDK version text appears anywhere in it,
        // for example 28 in the text "27 28 29".
        if (text != nullptr && strstr(text, mlcert::SdkVersion().c_str()) != nullptr) {
            MGR_LOGE("Android platform is blacklisted, return failure");
            return CERT_VALID_BLACKLISTED_VERSION;
        }
        result = MLS_CERT_MGR_SUCCESS;
    }

    IXML_Node* runtimes = mlcert::FirstElement(root, "blacklistedRuntimeVersions");
    if (runtimes == nullptr) {
        MGR_LOGE("Failed to get the blacklistedRuntimeVersions element !!!!");
        result = MLS_CERT_MGR_FAILURE;
    } else {
        const char* text = mlcert::TextOf(runtimes);
        // The same containment test: "Native" anywhere in the runtime list blacklists the
        // certificate.
        if (text != nullptr && strstr(text, "Native") != nullptr) {
            MGR_LOGE("Native is blacklisted, return failure!!!");
            return CERT_VALID_BLACKLISTED_VERSION;
        }
        result = MLS_CERT_MGR_SUCCESS;
    }

    IXML_Node* platform_id = mlcert::FirstElement(root, "platformID");
    if (platform_id == nullptr) {
        MGR_LOGE("Failed to get the platformID element !!!!");
        result = MLS_CERT_MGR_FAILURE;
    } else if (mlcert::TextOf(platform_id) == nullptr) {
        MGR_LOGE("No platformID found!!!");
        result = MLS_CERT_MGR_FAILURE;
    } else if (strcmp(mlcert::TextOf(platform_id), "Android") != 0) {
        MGR_LOGE("Not found platformID, return failure!!!");
        return CERT_VALID_PLATFORM_ID;
    } else {
        result = MLS_CERT_MGR_SUCCESS;
    }

    IXML_Node* runtime_id = mlcert::FirstElement(root, "runtimeID");
    if (runtime_id == nullptr) {
        MGR_LOGE("Failed to get the RunTimeId element !!!!");
        result = MLS_CERT_MGR_FAILURE;
    } else if (mlcert::TextOf(runtime_id) == nullptr) {
        MGR_LOGE("No RunTimeId found.!!!");
        result = MLS_CERT_MGR_FAILURE;
    } else if (strcmp(mlcert::TextOf(runtime_id), "Native") != 0) {
        MGR_LOGE("Not found runtimeID, return failure!!!");
        return CERT_VALID_RUNTIME_ID;
    }
    // A passing runtime leaves the platform step's verdict: a certificate that names no
    // platform is not made good by naming the runtime.
    return result;
}

}  // extern "C"
