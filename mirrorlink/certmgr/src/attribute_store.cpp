// The two attribute files. Every operation holds its file's lock from the load to the write,
// and an update (old entry out, new one in) is one such step. A write changes the parsed
// document and writes all of it, through a synced temporary file and a rename so that a
// reader or a crash never sees half a file, and only once its text is known to read back.
//
// Parsing is what costs (ixml takes milliseconds for a full file, and a revocation step reads
// its file several times over), so each file's last document is kept with the exact text it
// stands for: an operation still reads the file, and parses it only when the text differs.
#include <inttypes.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include <platform/fs.h>

#include "attribute_replace.h"
#include "log.h"
#include "mlcert/cert_mgr_attributes.h"
#include "mutex_hold.h"
#include "oxel_osal_mem.h"
#include "settings.h"
#include "store_limits.h"
#include "store_text.h"
#include "xml_doc.h"

namespace mlcert {

// A file's text and the document it parses to; empty when nothing is known. Guarded by the
// file's mutex.
struct ParsedText {
    std::string text;
    Document doc;
};

// The same with every entry the document holds, once a read of all of them found each whole:
// a revocation step reads all entries before its writes and again after them, and the status
// queries between steps read them too.
template <typename Record>
struct ParsedFile : ParsedText {
    bool listed = false;
    std::vector<Record> entries;
};

}  // namespace mlcert

struct CertAttributeStore {
    oxel_osal_mutex* retrieval = nullptr;
    oxel_osal_mutex* revocation = nullptr;
    mlcert::ParsedFile<RetrievalAttributes> retrieval_parsed;
    mlcert::ParsedFile<RevocationAttributes> revocation_parsed;
};

namespace mlcert {
namespace {

enum class Kind { kU32, kU64, kEnum };

struct Field {
    const char* tag;
    Kind kind;
    const MLSCertMgrEnumRow* table;
    uint32_t rows;
    size_t offset;
};

#define U32_FIELD(type, name) \
    { #name, Kind::kU32, nullptr, 0, offsetof(type, name) }
#define U64_FIELD(type, name) \
    { #name, Kind::kU64, nullptr, 0, offsetof(type, name) }
#define ENUM_FIELD(type, name, table) \
    { #name, Kind::kEnum, table, sizeof(table) / sizeof(table[0]), offsetof(type, name) }

const Field kRetrievalFields[] = {
    U32_FIELD(RetrievalAttributes, appID),
    ENUM_FIELD(RetrievalAttributes, appType, asMLSCertMgrAppType),
    ENUM_FIELD(RetrievalAttributes, getStatus, asMLSCertMgrGetStatus),
    ENUM_FIELD(RetrievalAttributes, validationStatus, asMLSCertMgrValidationStatus),
    U64_FIELD(RetrievalAttributes, getTime),
    U32_FIELD(RetrievalAttributes, queryPeriod),
};

const Field kRevocationFields[] = {
    U32_FIELD(RevocationAttributes, appID),
    ENUM_FIELD(RevocationAttributes, appType, asMLSCertMgrAppType),
    ENUM_FIELD(RevocationAttributes, ocspStatus, asMLSCertMgrOcspStatus),
    ENUM_FIELD(RevocationAttributes, revocationStatus, asMLSCertMgrRevocationStatus),
    U64_FIELD(RevocationAttributes, firstOcspTime),
    U64_FIELD(RevocationAttributes, ocspTime),
    U32_FIELD(RevocationAttributes, queryPeriod),
    U32_FIELD(RevocationAttributes, rgracePeriod),
    U32_FIELD(RevocationAttributes, nrgracePeriod),
};

template <typename Record>
struct Schema;
template <>
struct Schema<RetrievalAttributes> {
    static const Field* fields() { return kRetrievalFields; }
    static size_t count() { return sizeof(kRetrievalFields) / sizeof(Field); }
    static std::string path() { return RetrievalFilePath(); }
    static oxel_osal_mutex* lock(CertAttributeStore* s) { return s->retrieval; }
    static ParsedFile<RetrievalAttributes>* parsed(CertAttributeStore* s) {
        return &s->retrieval_parsed;
    }
};
template <>
struct Schema<RevocationAttributes> {
    static const Field* fields() { return kRevocationFields; }
    static size_t count() { return sizeof(kRevocationFields) / sizeof(Field); }
    static std::string path() { return RevocationFilePath(); }
    static oxel_osal_mutex* lock(CertAttributeStore* s) { return s->revocation; }
    static ParsedFile<RevocationAttributes>* parsed(CertAttributeStore* s) {
        return &s->revocation_parsed;
    }
};

std::string IdText(uint32_t app_id) {
    return std::to_string(app_id);
}

std::string FieldText(const Field& field, const void* record) {
    const char* base = static_cast<const char*>(record) + field.offset;
    switch (field.kind) {
        case Kind::kU64:
            return std::to_string(*reinterpret_cast<const uint64_t*>(base));
        case Kind::kEnum: {
            uint32_t value = *reinterpret_cast<const uint32_t*>(base);
            return field.table[value < field.rows ? value : 0].text;
        }
        case Kind::kU32:
        default:
            return std::to_string(*reinterpret_cast<const uint32_t*>(base));
    }
}

void SetField(const Field& field, const char* text, void* record) {
    char* base = static_cast<char*>(record) + field.offset;
    switch (field.kind) {
        case Kind::kU64:
            *reinterpret_cast<uint64_t*>(base) = strtoull(text, nullptr, 0);
            break;
        case Kind::kEnum:
            *reinterpret_cast<uint32_t*>(base) =
                cert_mgr_get_EnumIndex(field.table, text, field.rows);
            break;
        case Kind::kU32:
            *reinterpret_cast<uint32_t*>(base) = static_cast<uint32_t>(strtoul(text, nullptr, 0));
            break;
    }
}

// Fills record from the first element of each field's tag below entry, as
// cert_mgr_fetch_data_from_xml finds them, in one walk of the entry instead of one per field
// (a status query reads every entry, and a revocation step makes two). A missing element
// leaves its field 0. True when every field was filled.
bool ReadEntry(const Field* fields, size_t count, IXML_Node* entry, void* record) {
    const size_t kMaxFields = 16;  // more than either schema has
    bool seen[kMaxFields] = {};
    bool filled[kMaxFields] = {};
    if (count > kMaxFields) count = kMaxFields;
    size_t left = count;
    for (IXML_Node* at = entry; at != nullptr && left > 0; at = NextInTree(entry, at)) {
        if (at->nodeType != eELEMENT_NODE) continue;
        const char* name = at->nodeName;
        for (size_t f = 0; f < count; ++f) {
            if (seen[f] || strcmp(name, fields[f].tag) != 0) continue;
            seen[f] = true;
            --left;
            const char* text = TextOf(at);
            if (text == nullptr) continue;
            SetField(fields[f], text, record);
            filled[f] = true;
        }
    }
    bool whole = true;
    for (size_t f = 0; f < count; ++f) {
        if (!filled[f]) {
            MLCERT_LOG(OXEL_LOG_DETAIL, OXEL_OSAL_TAG, "Not able to get textnode for tag -- %s",
                       fields[f].tag);
            whole = false;
        }
    }
    return whole;
}

// Parses the text of an attribute file; null when it is beyond the store's limits or not XML.
Document ParseStoreText(const std::string& text) {
    if (!WithinStoreLimits(text)) {
        STORE_LOGE("Attribute file of %zu bytes is beyond the store's limits", text.size());
        return Document();
    }
    return ParseXml(text);
}

// Reads an attribute file into *file and parses it, unless last holds the document of the
// same text, which is then taken over. False (logged) when the file is missing, too large or
// not XML.
template <typename Record>
bool LoadDocument(const std::string& path, ParsedFile<Record>* last, ParsedFile<Record>* file) {
    // One byte past the limit tells a file at the limit from a larger one.
    if (platform::ReadFileBytes(path, &file->text, kMaxStoreFileBytes + 1) < 0) {
        STORE_LOGE("Xml Not Found");
        return false;
    }
    if (last->doc && last->text == file->text) {
        file->doc = std::move(last->doc);
        file->listed = last->listed;
        file->entries = std::move(last->entries);
    } else {
        file->doc = ParseStoreText(file->text);
    }
    *last = ParsedFile<Record>();
    if (!file->doc) {
        STORE_LOGE("Xml Not Found");
        return false;
    }
    return true;
}

// The list element that entries are added to, or null (logged) when the document has none.
IXML_Node* ListOf(IXML_Document* doc) {
    IXML_Node* list = FirstElement(reinterpret_cast<IXML_Node*>(doc), "appList");
    if (list == nullptr) STORE_LOGE("Xml Not Found");
    return list;
}

// The app's appID element, or null. *code receives 3 when the document holds no appID
// element, 1 when none matches.
IXML_Node* FindId(IXML_Document* doc, uint32_t app_id, uint32_t* code) {
    // One walk that stops at the match: every write looks its entry up first.
    IXML_Node* root = reinterpret_cast<IXML_Node*>(doc);
    std::string wanted = IdText(app_id);
    bool any = false;
    for (IXML_Node* at = root; at != nullptr; at = NextInTree(root, at)) {
        if (at->nodeType != eELEMENT_NODE || strcmp(at->nodeName, "appID") != 0) continue;
        any = true;
        const char* text = TextOf(at);
        if (text == nullptr) {
            STORE_LOGE("Not able to get the APPID");
            continue;
        }
        if (wanted == text) {
            *code = CERT_STORE_OK;
            return at;
        }
    }
    if (!any) {
        STORE_LOGE("Node List is empty for appId Tag");
        *code = CERT_STORE_NO_ENTRIES;
        return nullptr;
    }
    *code = CERT_STORE_NOT_FOUND;
    return nullptr;
}

// The entry an appID element belongs to, which reads take its fields from and removal takes
// out: the appInfo that holds it below the list, or the appID alone when none does (a store
// edited by hand), never the list or anything above it.
IXML_Node* EntryHolding(IXML_Node* id) {
    for (IXML_Node* node = ixmlNode_getParentNode(id);
         node != nullptr && ixmlNode_getNodeType(node) == eELEMENT_NODE;
         node = ixmlNode_getParentNode(node)) {
        const char* name = ixmlNode_getNodeName(node);
        if (strcmp(name, "appInfo") == 0) return node;
        if (strcmp(name, "appList") == 0) break;
    }
    return id;
}

// Takes the app's entry out of the document. The result is FindId's code (0: taken out).
uint32_t RemoveEntry(IXML_Document* doc, uint32_t app_id) {
    uint32_t code = 0;
    IXML_Node* id = FindId(doc, app_id, &code);
    if (id == nullptr) return code;
    IXML_Node* entry = EntryHolding(id);
    IXML_Node* removed = nullptr;
    if (ixmlNode_removeChild(ixmlNode_getParentNode(entry), entry, &removed) == IXML_SUCCESS) {
        ixmlNode_free(removed);
    }
    return CERT_STORE_OK;
}

// Appends an empty element named tag to parent; null when ixml could not make it.
IXML_Node* AddElement(IXML_Document* doc, IXML_Node* parent, const char* tag) {
    IXML_Element* element = nullptr;
    if (ixmlDocument_createElementEx(doc, tag, &element) != IXML_SUCCESS) return nullptr;
    IXML_Node* node = reinterpret_cast<IXML_Node*>(element);
    if (ixmlNode_appendChild(parent, node) != IXML_SUCCESS) {
        ixmlNode_free(node);
        return nullptr;
    }
    return node;
}

// Appends an element named tag holding text to parent; null when ixml could not make it.
IXML_Node* AddTextElement(IXML_Document* doc, IXML_Node* parent, const char* tag,
                          const std::string& text) {
    IXML_Node* node = AddElement(doc, parent, tag);
    if (node == nullptr) return nullptr;
    IXML_Node* text_node = nullptr;
    if (ixmlDocument_createTextNodeEx(doc, text.c_str(), &text_node) == IXML_SUCCESS &&
        ixmlNode_appendChild(node, text_node) != IXML_SUCCESS) {
        ixmlNode_free(text_node);
    }
    return node;
}

// ixml's text of doc with "\n" line ends (it ends its lines with "\r\n") and without the last
// line end.
std::string IxmlText(IXML_Document* doc) {
    std::string text = NodeText(reinterpret_cast<IXML_Node*>(doc));
    size_t kept = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') text[kept++] = text[i];
    }
    text.resize(kept);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Writes the whole of file->doc over path, ending at its closing tag, when the text reads
// back as a store file; otherwise the file stays as it was. On success file holds the
// written text and its document.
//
// A document in the form the store writes (see PrintPlainDocument) parses back to itself by
// construction, since every element name in it was parsed or is the store's own and the text
// is escaped. Anything else is printed by ixml and read back before it is written, and the
// document read back is the one kept: ixml writes nothing of an element after a text that has
// siblings, and drops a text of white space when it reads one, so the file can hold less than
// the changed document.
uint32_t WriteDocument(const std::string& path, ParsedText* file) {
    std::string text;
    XmlShape shape;
    bool plain = PrintPlainDocument(file->doc.get(), file->text.size(), &text, &shape);
    if (!plain) text = IxmlText(file->doc.get());
    if (text.empty()) {
        STORE_LOGE(" Domstring is null!!!! ");
        return CERT_STORE_NO_TEXT;
    }
    Document read_back;
    bool readable = plain ? WithinStoreLimits(text.size(), shape)
                          : WithinStoreLimits(text) && (read_back = ParseXml(text));
    if (!readable) {
        STORE_LOGE("New attribute file text does not read back, not written");
        return CERT_STORE_WRITE_FAILED;
    }
    if (platform::WriteFileAtomic(path, text) != 0) {
        STORE_LOGE("FP is null");
        return CERT_STORE_WRITE_FAILED;
    }
    file->text = std::move(text);
    if (read_back) file->doc = std::move(read_back);
    return CERT_STORE_OK;
}

// The attribute file of Record taken under its lock and parsed: the start of every
// operation. The lock is held for the object's life, so from the load to the last write. A
// document that was only read, or was written, is kept for the next operation; one changed
// but not written is dropped.
template <typename Record>
class LockedFile {
  public:
    explicit LockedFile(CertAttributeStore* store)
        : hold_(Schema<Record>::lock(store)),
          last_(Schema<Record>::parsed(store)),
          loaded_(LoadDocument(Schema<Record>::path(), last_, &file_)) {}
    ~LockedFile() {
        if (loaded_ && !changed_) *last_ = std::move(file_);
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    // False (logged) when the file is missing, too large or not XML: CERT_STORE_NO_XML.
    bool loaded() const { return loaded_; }
    // The document to read.
    IXML_Document* doc() const { return file_.doc.get(); }
    // The document to change; it is kept afterwards only when Write succeeds.
    IXML_Document* edit() {
        changed_ = true;
        file_.listed = false;
        file_.entries.clear();
        return file_.doc.get();
    }
    // Every entry of the document when a read of all of them found each whole; null otherwise.
    const std::vector<Record>* entries() const { return file_.listed ? &file_.entries : nullptr; }
    // Keeps the entries read from the unchanged document for the next reads.
    void KeepEntries(std::vector<Record>&& entries) {
        if (changed_) return;
        file_.entries = std::move(entries);
        file_.listed = true;
    }
    uint32_t Write() {
        uint32_t rc = WriteDocument(Schema<Record>::path(), &file_);
        if (rc == CERT_STORE_OK) changed_ = false;
        return rc;
    }

  private:
    MutexHold hold_;
    ParsedFile<Record>* last_;
    ParsedFile<Record> file_;
    bool loaded_;
    bool changed_ = false;
};

// replace_only: a record whose entry is no longer in the file is not written (code 1), so a
// writer without the install lock cannot bring back an application that was removed.
template <typename Record>
uint32_t Update(CertAttributeStore* store, const Record* record, bool replace_only = false) {
    using S = Schema<Record>;
    if (store == nullptr || record == nullptr) {
        STORE_LOGE("Invalid argument passed!!!");
        return CERT_STORE_BAD_ARGUMENT;
    }
    LockedFile<Record> file(store);
    if (!file.loaded()) return CERT_STORE_NO_XML;
    IXML_Node* list = ListOf(file.doc());
    if (list == nullptr) return CERT_STORE_NO_XML;
    if (RemoveEntry(file.edit(), record->appID) != CERT_STORE_OK && replace_only) {
        STORE_LOGE("Specified Appid Not Found");
        return CERT_STORE_NOT_FOUND;
    }
    IXML_Node* info = AddElement(file.edit(), list, "appInfo");
    if (info == nullptr) {
        STORE_LOGE(" Domstring is null!!!! ");
        return CERT_STORE_NO_TEXT;
    }
    for (size_t i = 0; i < S::count(); ++i) {
        const Field& field = S::fields()[i];
        AddTextElement(file.edit(), info, field.tag, FieldText(field, record));
    }
    return file.Write();
}

template <typename Record>
uint32_t Remove(CertAttributeStore* store, uint32_t app_id) {
    if (store == nullptr || app_id == 0) {
        STORE_LOGE("Invalid APPID");
        return CERT_STORE_BAD_ARGUMENT;
    }
    LockedFile<Record> file(store);
    if (!file.loaded()) return CERT_STORE_NO_XML;
    uint32_t code = RemoveEntry(file.edit(), app_id);
    if (code != CERT_STORE_OK) {
        if (code == CERT_STORE_NOT_FOUND) STORE_LOGE("Specified Appid Not Found");
        return code;
    }
    return file.Write();
}

template <typename Record, typename List>
uint32_t ReadAll(CertAttributeStore* store, List* list) {
    using S = Schema<Record>;
    if (store == nullptr || list == nullptr) {
        STORE_LOGE("Input parameter is NULL");
        return CERT_STORE_BAD_ARGUMENT;
    }
    LockedFile<Record> file(store);
    if (!file.loaded()) return CERT_STORE_NO_XML;
    const std::vector<Record>* kept = file.entries();
    if (kept != nullptr) {
        list->count = static_cast<uint32_t>(kept->size());
        for (size_t i = 0; i < kept->size(); ++i) list->entries[i] = (*kept)[i];
        return CERT_STORE_OK;
    }
    std::vector<IXML_Node*> ids = ElementsNamed(reinterpret_cast<IXML_Node*>(file.doc()), "appID");
    unsigned long count = ids.size();
    if (count == 0) {
        STORE_LOGE("Node List is empty for appId Tag");
        return CERT_STORE_NO_ENTRIES;
    }
    // Only a read that had nothing to tell is kept, so a later read from the kept entries
    // logs what this one would.
    bool whole = true;
    if (count > CERT_STORE_MAX_ENTRIES) {
        STORE_LOGE("%lu entries, reading the first %d", count, CERT_STORE_MAX_ENTRIES);
        count = CERT_STORE_MAX_ENTRIES;
        whole = false;
    }
    std::vector<Record> entries(count);
    for (unsigned long i = 0; i < count; ++i) {
        IXML_Node* id = ids[i];
        if (TextOf(id) == nullptr) {
            STORE_LOGE("Not able to get the APPID for nodecnt %lu", i);
            return CERT_STORE_EMPTY_ELEMENT;
        }
        memset(&entries[i], 0, sizeof(Record));
        if (!ReadEntry(S::fields(), S::count(), EntryHolding(id), &entries[i])) whole = false;
    }
    list->count = static_cast<uint32_t>(count);
    for (unsigned long i = 0; i < count; ++i) list->entries[i] = entries[i];
    if (whole) file.KeepEntries(std::move(entries));
    return CERT_STORE_OK;
}

template <typename Record>
uint32_t ReadOne(CertAttributeStore* store, uint32_t app_id, Record* record) {
    using S = Schema<Record>;
    if (store == nullptr || record == nullptr) {
        STORE_LOGE("Input parameter is NULL");
        return CERT_STORE_BAD_ARGUMENT;
    }
    if (app_id == 0) {
        STORE_LOGE("Invalid APPID:%u", app_id);
        return CERT_STORE_BAD_ARGUMENT;
    }
    LockedFile<Record> file(store);
    if (!file.loaded()) return CERT_STORE_NO_XML;
    uint32_t code = 0;
    IXML_Node* id = FindId(file.doc(), app_id, &code);
    if (id == nullptr) {
        if (code == CERT_STORE_NOT_FOUND) {
            STORE_LOGE("Specified Appid Not Found");
            return CERT_STORE_READ_MISSING;
        }
        return code;
    }
    Record read;
    memset(&read, 0, sizeof(read));
    ReadEntry(S::fields(), S::count(), EntryHolding(id), &read);
    *record = read;
    return CERT_STORE_OK;
}

}  // namespace

uint32_t ReplaceRevocationEntry(CertAttributeStore* store, const RevocationAttributes* entry) {
    return Update(store, entry, true);
}

}  // namespace mlcert

extern "C" {

uint32_t cert_mgr_parsing_utils_init(CertAttributeStore** store) {
    if (store == nullptr) return MLS_CERT_MGR_BAD_ARGUMENT;
    auto* made = new (std::nothrow) CertAttributeStore;
    if (made == nullptr) {
        STORE_LOGE("memory allocation failed");
        return MLS_CERT_MGR_NO_MEMORY;
    }
    if (oxel_osal_mutex_create(&made->retrieval) != 0) {
        STORE_LOGE("Retreival mutex create failed!!!");
        delete made;
        return MLS_CERT_MGR_FAILURE;
    }
    if (oxel_osal_mutex_create(&made->revocation) != 0) {
        STORE_LOGE("Revocation mutex create failed!!!");
        oxel_osal_mutex_destroy(made->retrieval);
        delete made;
        return MLS_CERT_MGR_FAILURE;
    }
    *store = made;
    return MLS_CERT_MGR_SUCCESS;
}

uint32_t cert_mgr_parsing_utils_deinit(CertAttributeStore* store) {
    if (store == nullptr) {
        STORE_LOGE("Invalid params passed!!!");
        return MLS_CERT_MGR_BAD_ARGUMENT;
    }
    oxel_osal_mutex_destroy(store->retrieval);
    oxel_osal_mutex_destroy(store->revocation);
    delete store;
    return MLS_CERT_MGR_SUCCESS;
}

uint32_t cert_mgr_update_retrieval_attributes(CertAttributeStore* store,
                                              const RetrievalAttributes* entry) {
    return mlcert::Update(store, entry);
}

uint32_t cert_mgr_update_revocation_attributes(CertAttributeStore* store,
                                               const RevocationAttributes* entry) {
    return mlcert::Update(store, entry);
}

uint32_t cert_mgr_remove_retrieval_attributes(CertAttributeStore* store, uint32_t appID) {
    return mlcert::Remove<RetrievalAttributes>(store, appID);
}

uint32_t cert_mgr_remove_revocation_attributes(CertAttributeStore* store, uint32_t appID) {
    return mlcert::Remove<RevocationAttributes>(store, appID);
}

uint32_t cert_mgr_get_retrieval_attributes(CertAttributeStore* store,
                                           RetrievalAttributeList* list) {
    return mlcert::ReadAll<RetrievalAttributes>(store, list);
}

uint32_t cert_mgr_get_revocation_attributes(CertAttributeStore* store,
                                            RevocationAttributeList* list) {
    return mlcert::ReadAll<RevocationAttributes>(store, list);
}

uint32_t cert_mgr_get_retrieval_attribute(CertAttributeStore* store, uint32_t appID,
                                          RetrievalAttributes* entry) {
    return mlcert::ReadOne(store, appID, entry);
}

uint32_t cert_mgr_get_revocation_attribute(CertAttributeStore* store, uint32_t appID,
                                           RevocationAttributes* entry) {
    return mlcert::ReadOne(store, appID, entry);
}

uint32_t cert_mgr_update_first_connection_status(CertAttributeStore* store, uint8_t connected) {
    if (store == nullptr) {
        STORE_LOGE("Invalid argument passed!!!");
        return CERT_STORE_BAD_ARGUMENT;
    }
    mlcert::LockedFile<RevocationAttributes> file(store);
    if (!file.loaded()) return CERT_STORE_NO_XML;
    IXML_Node* list = mlcert::ListOf(file.doc());
    if (list == nullptr) return CERT_STORE_NO_XML;
    if (mlcert::AddTextElement(file.edit(), list, "firstConnection",
                               connected ? "TRUE" : "FALSE") == nullptr) {
        STORE_LOGE(" Domstring is null!!!! ");
        return CERT_STORE_NO_TEXT;
    }
    return file.Write();
}

uint32_t cert_mgr_get_first_connection_status(CertAttributeStore* store, uint8_t* connected) {
    if (store == nullptr || connected == nullptr) {
        STORE_LOGE("Invalid argument passed!!!");
        return CERT_STORE_BAD_ARGUMENT;
    }
    mlcert::LockedFile<RevocationAttributes> file(store);
    if (!file.loaded()) return CERT_STORE_NO_XML;
    IXML_Node* mark =
        mlcert::FirstElement(reinterpret_cast<IXML_Node*>(file.doc()), "firstConnection");
    if (mark == nullptr) {
        STORE_LOGE("Node List is empty for firstConnection Tag");
        return CERT_STORE_NO_ENTRIES;
    }
    const char* text = mlcert::TextOf(mark);
    if (text == nullptr) {
        STORE_LOGE("Not able to get the firstConnection Tag");
        return CERT_STORE_EMPTY_ELEMENT;
    }
    *connected = strcmp(text, "TRUE") == 0 ? 1 : 0;
    return CERT_STORE_OK;
}

}  // extern "C"
