#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <platform/fs.h>
#include <platform/sync_watch.h>
#include <platform/temp_root.h>

#include "mlcert/cert_mgr_attributes.h"
#include "mlcert/mls_cert_mgr.h"
#include "store_limits.h"
#include "store_text.h"
#include "xml_doc.h"

namespace {

const char kXmlDir[] = "/data/misc/mirrorlinkserver/cert_mgr/xml/";
const char kCertDir[] = "/data/misc/mirrorlinkserver/cert_mgr/certs/";
const char kRetrieval[] = "/data/misc/mirrorlinkserver/cert_mgr/xml/retrieval_attr.xml";
const char kRevocation[] = "/data/misc/mirrorlinkserver/cert_mgr/xml/revocation_attr.xml";

class AttributeStore : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root_.WriteFile(kRetrieval, "<appList></appList>"));
        ASSERT_TRUE(root_.WriteFile(kRevocation, "<appList></appList>"));
        ASSERT_EQ(cert_mgr_parsing_utils_init(&store_), 0u);
    }
    void TearDown() override { EXPECT_EQ(cert_mgr_parsing_utils_deinit(store_), 0u); }

    size_t Count(const std::string& path, const std::string& text) const {
        std::string file = root_.ReadFile(path);
        size_t count = 0;
        for (size_t at = file.find(text); at != std::string::npos; at = file.find(text, at + 1)) {
            ++count;
        }
        return count;
    }
    // Reads the revocation file with a store of its own, which parses it anew.
    uint32_t ReadAsNew(RevocationAttributeList* list) const {
        CertAttributeStore* fresh = nullptr;
        if (cert_mgr_parsing_utils_init(&fresh) != 0) return MLS_CERT_MGR_FAILURE;
        uint32_t rc = cert_mgr_get_revocation_attributes(fresh, list);
        cert_mgr_parsing_utils_deinit(fresh);
        return rc;
    }
    bool XmllintAccepts(const std::string& path) const {
        std::string command = "xmllint --noout '" + root_.Path(path) + "' 2>/dev/null";
        return system(command.c_str()) == 0;
    }

    platform::TempRoot root_;
    CertAttributeStore* store_ = nullptr;
};

void ExpectSame(const RetrievalAttributes& a, const RetrievalAttributes& b) {
    EXPECT_EQ(a.appID, b.appID);
    EXPECT_EQ(a.appType, b.appType);
    EXPECT_EQ(a.getStatus, b.getStatus);
    EXPECT_EQ(a.validationStatus, b.validationStatus);
    EXPECT_EQ(a.getTime, b.getTime);
    EXPECT_EQ(a.queryPeriod, b.queryPeriod);
}

void ExpectSame(const RevocationAttributes& a, const RevocationAttributes& b) {
    EXPECT_EQ(a.appID, b.appID);
    EXPECT_EQ(a.appType, b.appType);
    EXPECT_EQ(a.ocspStatus, b.ocspStatus);
    EXPECT_EQ(a.revocationStatus, b.revocationStatus);
    EXPECT_EQ(a.firstOcspTime, b.firstOcspTime);
    EXPECT_EQ(a.ocspTime, b.ocspTime);
    EXPECT_EQ(a.queryPeriod, b.queryPeriod);
    EXPECT_EQ(a.rgracePeriod, b.rgracePeriod);
    EXPECT_EQ(a.nrgracePeriod, b.nrgracePeriod);
}

RevocationAttributes Revocation(uint32_t id) {
    return RevocationAttributes{id,
                                APP_TYPE_ACMS,
                                OCSP_STATUS_INTERNAL_ERROR,
                                REVOCATION_STATUS_NRGRACE,
                                1700000000123ull,
                                17000000001ull,
                                4294967295u,
                                720,
                                2160};
}

// A revocation entry at its widest, as the store writes it.
std::string WidestRevocationEntry(uint32_t id) {
    return "<appInfo><appID>" + std::to_string(id) +
           "</appID><appType>DEVELOPER</appType><ocspStatus>INTERNAL_ERROR</ocspStatus>"
           "<revocationStatus>NRGRACE</revocationStatus><firstOcspTime>170000000012345"
           "</firstOcspTime><ocspTime>170000000012345</ocspTime><queryPeriod>4294967"
           "</queryPeriod><rgracePeriod>4294967</rgracePeriod><nrgracePeriod>4294967"
           "</nrgracePeriod></appInfo>";
}

std::string Repeated(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

TEST_F(AttributeStore, EntriesRoundTripAtFullWidth) {
    RetrievalAttributeList empty{};
    EXPECT_EQ(cert_mgr_get_retrieval_attributes(store_, &empty), CERT_STORE_NO_ENTRIES);

    RetrievalAttributes retrieval{4294967295u,           APP_TYPE_DEVELOPER, GET_STATUS_NOT_OK,
                                  VALIDATION_STATUS_1HR, 1700000000ull,      12345678u};
    ASSERT_EQ(cert_mgr_update_retrieval_attributes(store_, &retrieval), 0u);
    RetrievalAttributeList list{};
    ASSERT_EQ(cert_mgr_get_retrieval_attributes(store_, &list), 0u);
    ASSERT_EQ(list.count, 1u);
    ExpectSame(list.entries[0], retrieval);

    RevocationAttributes first = Revocation(0x10), second = Revocation(12345678);
    second.ocspStatus = OCSP_STATUS_REVOKED;
    ASSERT_EQ(cert_mgr_update_revocation_attributes(store_, &first), 0u);
    ASSERT_EQ(cert_mgr_update_revocation_attributes(store_, &second), 0u);
    RevocationAttributes one{};
    ASSERT_EQ(cert_mgr_get_revocation_attribute(store_, 12345678, &one), 0u);
    ExpectSame(one, second);
    // Id 1 is not id 12345678's prefix match, and not 0x10 written as 16.
    EXPECT_EQ(cert_mgr_get_revocation_attribute(store_, 1, &one), CERT_STORE_READ_MISSING);
    EXPECT_EQ(cert_mgr_get_revocation_attribute(store_, 0, &one), CERT_STORE_BAD_ARGUMENT);
    EXPECT_EQ(root_.ReadFile(kRevocation).find("<appID>16</appID>") != std::string::npos, true);
    EXPECT_TRUE(XmllintAccepts(kRevocation));
}

TEST_F(AttributeStore, RewritingAnIdLeavesOneEntryAtTheEnd) {
    RevocationAttributes a = Revocation(1), b = Revocation(2);
    ASSERT_EQ(cert_mgr_update_revocation_attributes(store_, &a), 0u);
    ASSERT_EQ(cert_mgr_update_revocation_attributes(store_, &b), 0u);
    a.revocationStatus = REVOCATION_STATUS_QUERY;
    ASSERT_EQ(cert_mgr_update_revocation_attributes(store_, &a), 0u);
    EXPECT_EQ(Count(kRevocation, "<appID>1</appID>"), 1u);
    RevocationAttributeList list{};
    ASSERT_EQ(cert_mgr_get_revocation_attributes(store_, &list), 0u);
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.entries[0].appID, 2u);
    EXPECT_EQ(list.entries[1].appID, 1u);
    EXPECT_EQ(list.entries[1].revocationStatus, static_cast<uint32_t>(REVOCATION_STATUS_QUERY));
    std::string file = root_.ReadFile(kRevocation);
    EXPECT_EQ(file.substr(file.size() - 10), "</appList>");
}

TEST_F(AttributeStore, RemovingTheLastEntryLeavesAListThatTakesNewOnes) {
    RetrievalAttributes entry{7, APP_TYPE_ACMS, GET_STATUS_OK, VALIDATION_STATUS_QUERY, 5, 60};
    ASSERT_EQ(cert_mgr_update_retrieval_attributes(store_, &entry), 0u);
    EXPECT_EQ(cert_mgr_remove_retrieval_attributes(store_, 8), CERT_STORE_NOT_FOUND);
    EXPECT_EQ(cert_mgr_remove_retrieval_attributes(store_, 0), CERT_STORE_BAD_ARGUMENT);
    ASSERT_EQ(cert_mgr_remove_retrieval_attributes(store_, 7), 0u);
    EXPECT_EQ(cert_mgr_remove_retrieval_attributes(store_, 7), CERT_STORE_NO_ENTRIES);
    RetrievalAttributeList list{};
    EXPECT_EQ(cert_mgr_get_retrieval_attributes(store_, &list), CERT_STORE_NO_ENTRIES);
    entry.appID = 9;
    ASSERT_EQ(cert_mgr_update_retrieval_attributes(store_, &entry), 0u);
    ASSERT_EQ(cert_mgr_get_retrieval_attributes(store_, &list), 0u);
    EXPECT_EQ(list.count, 1u);
    EXPECT_EQ(list.entries[0].appID, 9u);
    EXPECT_TRUE(XmllintAccepts(kRetrieval));
}

TEST_F(AttributeStore, UnknownTextsMissingElementsAndBrokenFiles) {
    ASSERT_TRUE(root_.WriteFile(kRevocation,
                                "<appList><appInfo><appID>5</appID><ocspStatus>MAYBE</ocspStatus>"
                                "<queryPeriod>0x10</queryPeriod></appInfo></appList>"));
    RevocationAttributes one{};
    ASSERT_EQ(cert_mgr_get_revocation_attribute(store_, 5, &one), 0u);
    EXPECT_EQ(one.ocspStatus, 0u);    // no row matches: NONE
    EXPECT_EQ(one.queryPeriod, 16u);  // numbers read with base 0
    EXPECT_EQ(one.rgracePeriod, 0u);  // missing element
    ASSERT_TRUE(root_.WriteFile(kRevocation, "<appList><appInfo><appID/></appInfo></appList>"));
    RevocationAttributeList list{};
    list.count = 77;
    EXPECT_EQ(cert_mgr_get_revocation_attributes(store_, &list), CERT_STORE_EMPTY_ELEMENT);
    EXPECT_EQ(list.count, 77u);  // untouched
    ASSERT_TRUE(root_.WriteFile(kRevocation, "not xml"));
    EXPECT_EQ(cert_mgr_get_revocation_attributes(store_, &list), CERT_STORE_NO_XML);
    RevocationAttributes entry = Revocation(3);
    EXPECT_EQ(cert_mgr_update_revocation_attributes(store_, &entry), CERT_STORE_NO_XML);
    EXPECT_EQ(cert_mgr_update_revocation_attributes(store_, nullptr), CERT_STORE_BAD_ARGUMENT);
}

TEST_F(AttributeStore, WritesThatFailReportFailureAndKeepTheFile) {
    RetrievalAttributes entry{7, APP_TYPE_ACMS, GET_STATUS_OK, VALIDATION_STATUS_QUERY, 5, 60};
    ASSERT_EQ(cert_mgr_update_retrieval_attributes(store_, &entry), 0u);
    std::string before = root_.ReadFile(kRetrieval);
    // Root ignores file modes; a file-size limit makes the write itself fail.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    sighandler_t old = signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = {1, saved.rlim_max};
    setrlimit(RLIMIT_FSIZE, &tiny);
    uint32_t removed = cert_mgr_remove_retrieval_attributes(store_, 7);
    entry.appID = 8;
    uint32_t updated = cert_mgr_update_retrieval_attributes(store_, &entry);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old);
    EXPECT_EQ(removed, CERT_STORE_WRITE_FAILED);
    EXPECT_EQ(updated, CERT_STORE_WRITE_FAILED);
    EXPECT_EQ(root_.ReadFile(kRetrieval), before);
    // What the failed writes changed in memory is not what the file holds: reads go by the
    // file.
    RetrievalAttributes read{};
    EXPECT_EQ(cert_mgr_get_retrieval_attribute(store_, 7, &read), 0u);
    EXPECT_EQ(cert_mgr_get_retrieval_attribute(store_, 8, &read), CERT_STORE_READ_MISSING);
}

TEST_F(AttributeStore, WritesKeepTheFilesModeAndLeaveNothingBeside) {
    // The host may keep the files private; a write must not open them to everyone.
    ASSERT_EQ(chmod(root_.Path(kRevocation).c_str(), 0600), 0);
    ASSERT_EQ(chmod(root_.Path(kRetrieval).c_str(), 0640), 0);
    RevocationAttributes revocation = Revocation(3);
    ASSERT_EQ(cert_mgr_update_revocation_attributes(store_, &revocation), 0u);
    RetrievalAttributes retrieval{7, APP_TYPE_ACMS, GET_STATUS_OK, VALIDATION_STATUS_QUERY, 5, 60};
    ASSERT_EQ(cert_mgr_update_retrieval_attributes(store_, &retrieval), 0u);
    ASSERT_EQ(cert_mgr_remove_retrieval_attributes(store_, 7), 0u);
    struct stat st;
    ASSERT_EQ(stat(root_.Path(kRevocation).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(stat(root_.Path(kRetrieval).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(platform::RemoveWriteLeftovers(root_.Path(kXmlDir)), 0);
}

TEST(CertmgrInit, RemovesWhatACrashLeftBesideTheStoresAndTheCertificates) {
    platform::TempRoot root;
    ASSERT_TRUE(root.WriteFile(kRetrieval, "<appList></appList>"));
    ASSERT_TRUE(root.WriteFile(kRevocation, "<appList></appList>"));
    // Temporary files of writes that a power cut stopped before their rename.
    const std::string left[] = {
        std::string(kRevocation) + ".tmp.Ab12Cd",
        std::string(kRetrieval) + ".tmp.zzzzzz",
        std::string(kCertDir) + "0xa1.crt.tmp.q1W2e3",
        std::string(kCertDir) + "0xa1.crt_2.tmp.R4t5Y6",
    };
    const std::string kept[] = {
        std::string(kCertDir) + "0xa1.crt",
        std::string(kCertDir) + "0xa1.crt_2",
        std::string(kCertDir) + "ccc.crt",
        std::string(kXmlDir) + "notes.tmp.txt",
    };
    for (const std::string& path : left) ASSERT_TRUE(root.WriteFile(path, "<appList>"));
    for (const std::string& path : kept) ASSERT_TRUE(root.WriteFile(path, "kept"));
    CertmgrHandle* handle = nullptr;
    ASSERT_EQ(mls_cert_mgr_init(&handle, nullptr, nullptr), 0u);
    for (const std::string& path : left) {
        EXPECT_EQ(access(root.Path(path).c_str(), F_OK), -1) << path;
    }
    for (const std::string& path : kept) EXPECT_EQ(root.ReadFile(path), "kept") << path;
    EXPECT_EQ(mls_cert_mgr_deinit(handle), 0u);
}

TEST_F(AttributeStore, AnUpdateWhoseFolderCannotBeSyncedIsReportedDone) {
    platform::SyncWatch watch;
    watch.FailFolderSyncs(EINVAL);
    RevocationAttributes written = Revocation(3);
    EXPECT_EQ(cert_mgr_update_revocation_attributes(store_, &written), 0u);
    RevocationAttributes read{};
    ASSERT_EQ(cert_mgr_get_revocation_attribute(store_, 3, &read), 0u);
    ExpectSame(read, written);
    EXPECT_EQ(Count(kRevocation, "<appID>3</appID>"), 1u);
}

TEST_F(AttributeStore, ASecondHandleStartingMidWriteLeavesTheWriteItsTemporaryFile) {
    RetrievalAttributes written{7, APP_TYPE_ACMS, GET_STATUS_OK, VALIDATION_STATUS_QUERY, 5, 60};
    uint32_t rc = MLS_CERT_MGR_FAILURE;
    platform::SyncWatch watch;
    watch.HoldFileSyncs("/retrieval_attr.xml.tmp.");
    ASSERT_TRUE(watch.Start([&] { rc = cert_mgr_update_retrieval_attributes(store_, &written); }));
    CertmgrHandle* second = nullptr;
    EXPECT_EQ(mls_cert_mgr_init(&second, nullptr, nullptr), 0u);
    watch.Finish();
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(Count(kRetrieval, "<appID>7</appID>"), 1u);
    if (second != nullptr) {
        EXPECT_EQ(mls_cert_mgr_deinit(second), 0u);
    }
}

TEST_F(AttributeStore, ConcurrentWritersOfOneIdLeaveExactlyOneEntry) {
    std::vector<std::thread> writers;
    for (uint32_t t = 0; t < 8; ++t) {
        writers.emplace_back([this, t] {
            for (uint32_t i = 0; i < 5; ++i) {
                RevocationAttributes entry = Revocation(42);
                entry.queryPeriod = t * 100 + i;
                EXPECT_EQ(cert_mgr_update_revocation_attributes(store_, &entry), 0u);
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    EXPECT_EQ(Count(kRevocation, "<appID>42</appID>"), 1u);
    EXPECT_TRUE(XmllintAccepts(kRevocation));
}

TEST_F(AttributeStore, ConcurrentWritersOfDistinctIdsKeepEveryEntry) {
    // Each write loads, changes and replaces the whole file: without the file's lock two
    // writers load the same text and the later rename drops the other's entry.
    std::vector<std::thread> writers;
    for (uint32_t t = 0; t < 8; ++t) {
        writers.emplace_back([this, t] {
            for (uint32_t i = 0; i < 5; ++i) {
                RevocationAttributes entry = Revocation(100 + t * 5 + i);
                EXPECT_EQ(cert_mgr_update_revocation_attributes(store_, &entry), 0u);
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    RevocationAttributeList list{};
    ASSERT_EQ(cert_mgr_get_revocation_attributes(store_, &list), 0u);
    EXPECT_EQ(list.count, 40u);
    for (uint32_t id = 100; id < 140; ++id) {
        EXPECT_EQ(Count(kRevocation, "<appID>" + std::to_string(id) + "</appID>"), 1u) << id;
    }
}

TEST_F(AttributeStore, RemovingAnEntryKeepsTheRestOfTheFile) {
    // Edited by hand: an appID straight under the list, and one below another element.
    ASSERT_TRUE(
        root_.WriteFile(kRevocation,
                        "<appList><firstConnection>TRUE</firstConnection><appID>5</appID>"
                        "<appInfo><appID>6</appID><ocspStatus>REVOKED</ocspStatus></appInfo>"
                        "<appInfo><extra><appID>7</appID></extra><appType>DEVELOPER"
                        "</appType></appInfo></appList>"));
    // Each reads as its own entry: 5 has nothing but its id, 7 the fields of its appInfo.
    RevocationAttributes read{};
    ASSERT_EQ(cert_mgr_get_revocation_attribute(store_, 5, &read), 0u);
    EXPECT_EQ(read.appID, 5u);
    EXPECT_EQ(read.ocspStatus, static_cast<uint32_t>(OCSP_STATUS_NONE));
    ASSERT_EQ(cert_mgr_get_revocation_attribute(store_, 7, &read), 0u);
    EXPECT_EQ(read.appType, static_cast<uint32_t>(APP_TYPE_DEVELOPER));
    ASSERT_EQ(cert_mgr_remove_revocation_attributes(store_, 5), 0u);
    ASSERT_EQ(cert_mgr_remove_revocation_attributes(store_, 7), 0u);
    EXPECT_EQ(Count(kRevocation, "DEVELOPER"), 0u);  // 7's whole entry went
    uint8_t connected = 0;
    ASSERT_EQ(cert_mgr_get_first_connection_status(store_, &connected), 0u);
    EXPECT_EQ(connected, 1);
    RevocationAttributeList list{};
    ASSERT_EQ(cert_mgr_get_revocation_attributes(store_, &list), 0u);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.entries[0].appID, 6u);
    EXPECT_EQ(list.entries[0].ocspStatus, static_cast<uint32_t>(OCSP_STATUS_REVOKED));
    EXPECT_TRUE(XmllintAccepts(kRevocation));

    // The whole document is written, not only the list.
    ASSERT_TRUE(root_.WriteFile(kRevocation,
                                "<store><appList><appInfo><appID>8</appID></appInfo></appList>"
                                "<kept/></store>"));
    ASSERT_EQ(cert_mgr_remove_revocation_attributes(store_, 8), 0u);
    EXPECT_EQ(Count(kRevocation, "<kept"), 1u);
}

TEST_F(AttributeStore, AnyWellFormedListTakesNewEntries) {
    const char* const files[] = {
        "<appList/>",
        "<appList  />",
        "<?xml version=\"1.0\"?>\n<appList>\n</appList>\n\n",
        "<appList></appList><!-- a note after the list -->",
        "<appList>\n  <firstConnection>FALSE</firstConnection>\n</appList>",
    };
    for (const char* file : files) {
        ASSERT_TRUE(root_.WriteFile(kRevocation, file));
        RevocationAttributes entry = Revocation(3);
        ASSERT_EQ(cert_mgr_update_revocation_attributes(store_, &entry), 0u) << file;
        entry.appID = 4;
        ASSERT_EQ(cert_mgr_update_revocation_attributes(store_, &entry), 0u) << file;
        ASSERT_EQ(cert_mgr_update_first_connection_status(store_, 1), 0u) << file;
        RevocationAttributeList list{};
        ASSERT_EQ(cert_mgr_get_revocation_attributes(store_, &list), 0u) << file;
        ASSERT_EQ(list.count, 2u) << file;
        EXPECT_EQ(list.entries[0].appID, 3u) << file;
        EXPECT_EQ(list.entries[1].appID, 4u) << file;
        uint8_t connected = 9;
        EXPECT_EQ(cert_mgr_get_first_connection_status(store_, &connected), 0u) << file;
        EXPECT_TRUE(XmllintAccepts(kRevocation)) << file;
        EXPECT_EQ(Count(kRevocation, "\r"), 0u) << file;  // plain line ends
    }
}

TEST_F(AttributeStore, HandWrittenTextAndSectionsAreWrittenSoTheyReadBack) {
    // Text that needs escaping, a CDATA section and attributes, kept through writes: each
    // written file must read back (the next write and read find it) and be XML to xmllint.
    const char* const files[] = {
        "<appList><note>a &lt;b&gt; &amp; \"q\" 'a' ]]&gt; \t end</note></appList>",
        "<appList><note><![CDATA[<appID>9</appID> ]] > &amp;]]></note></appList>",
        "<appList><note kind=\"a&amp;b\" other='&lt;\"&gt;'>x</note></appList>",
    };
    for (const char* file : files) {
        ASSERT_TRUE(root_.WriteFile(kRevocation, file));
        for (uint32_t id = 3; id <= 5; ++id) {
            RevocationAttributes entry = Revocation(id);
            ASSERT_EQ(cert_mgr_update_revocation_attributes(store_, &entry), 0u) << file;
        }
        ASSERT_EQ(cert_mgr_remove_revocation_attributes(store_, 4), 0u) << file;
        RevocationAttributeList list{};
        ASSERT_EQ(cert_mgr_get_revocation_attributes(store_, &list), 0u) << file;
        ASSERT_EQ(list.count, 2u) << file;  // the section's text stays text, no entry 9
        EXPECT_EQ(list.entries[0].appID, 3u) << file;
        EXPECT_EQ(list.entries[1].appID, 5u) << file;
        EXPECT_TRUE(XmllintAccepts(kRevocation)) << file;
        EXPECT_EQ(Count(kRevocation, "<note"), 1u) << file;
        RevocationAttributeList again{};
        EXPECT_EQ(ReadAsNew(&again), 0u) << file;
        EXPECT_EQ(again.count, 2u) << file;
    }
}

TEST_F(AttributeStore, ReadsAfterAWriteGoByWhatTheFileHolds) {
    // Documents whose written text parses to less than they hold: ixml writes nothing of an
    // element after a text that has siblings, and drops a text of white space when it reads
    // one back. Reads after the write must see what the file holds, as a fresh store does.
    const char* const files[] = {
        "<appList><appInfo><appID>1</appID></appInfo>text<appInfo><appID>2</appID></appInfo>"
        "</appList>",
        "<appList><appInfo><appID>&#32;&#9;</appID></appInfo></appList>",
    };
    for (const char* file : files) {
        ASSERT_TRUE(root_.WriteFile(kRevocation, file));
        RevocationAttributes written = Revocation(3);
        ASSERT_EQ(cert_mgr_update_revocation_attributes(store_, &written), 0u) << file;
        RevocationAttributeList kept{}, anew{};
        EXPECT_EQ(ReadAsNew(&anew), cert_mgr_get_revocation_attributes(store_, &kept)) << file;
        EXPECT_EQ(kept.count, anew.count) << file;
        for (uint32_t i = 0; i < kept.count && i < anew.count; ++i) {
            EXPECT_EQ(kept.entries[i].appID, anew.entries[i].appID) << file << " " << i;
        }
    }
}

TEST_F(AttributeStore, FirstConnectionMarkIsAppendedAndTheFirstOneCounts) {
    uint8_t connected = 9;
    EXPECT_EQ(cert_mgr_get_first_connection_status(store_, &connected), CERT_STORE_NO_ENTRIES);
    ASSERT_EQ(cert_mgr_update_first_connection_status(store_, 1), 0u);
    ASSERT_EQ(cert_mgr_get_first_connection_status(store_, &connected), 0u);
    EXPECT_EQ(connected, 1);
    ASSERT_EQ(cert_mgr_update_first_connection_status(store_, 0), 0u);
    ASSERT_EQ(cert_mgr_get_first_connection_status(store_, &connected), 0u);
    EXPECT_EQ(connected, 1);
    // Entries written afterwards live beside the mark.
    RevocationAttributes entry = Revocation(3);
    ASSERT_EQ(cert_mgr_update_revocation_attributes(store_, &entry), 0u);
    ASSERT_EQ(cert_mgr_get_first_connection_status(store_, &connected), 0u);
    EXPECT_EQ(connected, 1);
    EXPECT_TRUE(XmllintAccepts(kRevocation));
}

TEST_F(AttributeStore, AFullStoreReadsAndFilesFarBeyondItAreRefused) {
    std::string entries = "<firstConnection>TRUE</firstConnection>";
    for (uint32_t id = 1; id <= 256; ++id) entries += WidestRevocationEntry(id);
    std::string full = "<appList>" + entries + "</appList>";
    ASSERT_TRUE(root_.WriteFile(kRevocation, full));
    RevocationAttributeList list{};
    ASSERT_EQ(cert_mgr_get_revocation_attributes(store_, &list), 0u);
    EXPECT_EQ(list.count, 256u);
    RevocationAttributes extra = Revocation(257);
    EXPECT_EQ(cert_mgr_update_revocation_attributes(store_, &extra), 0u);

    // Padding between the tags costs the parser nothing but is still bounded in bytes.
    std::string at_limit = full;
    at_limit.insert(at_limit.size() - 10, mlcert::kMaxStoreFileBytes - full.size(), '\n');
    ASSERT_TRUE(root_.WriteFile(kRevocation, at_limit));
    EXPECT_EQ(cert_mgr_get_revocation_attributes(store_, &list), 0u);

    // A full store of either kind is within the node limit (and only a little below it).
    std::string retrieval = "<appList>";
    for (uint32_t id = 1; id <= 256; ++id) {
        retrieval += "<appInfo><appID>" + std::to_string(id) +
                     "</appID><appType>DEVELOPER</appType><getStatus>NOT_OK</getStatus>"
                     "<validationStatus>QUERY</validationStatus><getTime>170000000012345"
                     "</getTime><queryPeriod>4294967</queryPeriod></appInfo>";
    }
    retrieval += "</appList>";
    EXPECT_LE(mlcert::MeasureXml(full).nodes, mlcert::kMaxStoreNodes);
    EXPECT_GE(mlcert::MeasureXml(full).nodes * 5 / 4, mlcert::kMaxStoreNodes);
    EXPECT_LE(mlcert::MeasureXml(retrieval).nodes, mlcert::kMaxStoreNodes);

    // Each limit exactly: a file at it reads, one a step past it is refused. Nesting and
    // attributes are limited as documented (16 each), written here as numbers so that a changed
    // limit shows.
    const size_t kNodes = mlcert::kMaxStoreNodes;
    const size_t kDepth = 16;  // appList and appID included
    const size_t kAttributes = 16;
    auto nested = [](size_t depth, const std::string& open) {
        return "<appList>" + Repeated(open, depth - 2) + "<appID>1</appID>" +
               Repeated("</x>", depth - 2) + "</appList>";
    };
    auto attributes = [](size_t count) {
        std::string list;
        for (size_t i = 0; i < count; ++i) list += " a" + std::to_string(i) + "=''";
        return "<appList><appInfo" + list + "><appID>1</appID></appInfo></appList>";
    };
    struct Case {
        const char* name;
        std::string file;
    };
    const Case read[] = {
        {"nesting at the limit", nested(kDepth, "<x>")},
        {"attributes at the limit", attributes(kAttributes)},
        {"siblings at the limit",
         "<appList>" + Repeated("<appID>1</appID>", kNodes - 1) + "</appList>"},
    };
    for (const Case& c : read) {
        ASSERT_TRUE(root_.WriteFile(kRevocation, c.file));
        EXPECT_EQ(cert_mgr_get_revocation_attributes(store_, &list), 0u) << c.name;
    }
    const Case refused[] = {
        {"a byte too many", "<appList>\n" + at_limit.substr(9)},
        {"siblings", "<appList>" + Repeated("<appID>1</appID>", kNodes) + "</appList>"},
        {"attributes", attributes(kAttributes + 1)},
        {"nesting", nested(kDepth + 1, "<x>")},
        // A closing tag inside a comment, a CDATA section or a processing instruction
        // closes nothing: the nesting is as deep as without it.
        {"closing tags in comments", nested(kDepth + 1, "<x><!-- </x> -->")},
        {"closing tags in CDATA", nested(kDepth + 1, "<x><![CDATA[</x>]]>")},
        {"closing tags in instructions", nested(kDepth + 1, "<x><?pi </x> ?>")},
        // The parser looks for the end of a comment or an instruction from its '<': "<!-->"
        // and "<?>" are whole, and the elements after them are built.
        {"siblings after \"<!-->\"",
         "<appList><!-->" + WidestRevocationEntry(1) + Repeated("<b/>", kNodes) + "</appList>"},
        {"siblings after \"<?>\"",
         "<appList><?>" + WidestRevocationEntry(1) + Repeated("<b/>", kNodes) + "</appList>"},
        {"a declaration", "<!DOCTYPE appList><appList><appID>1</appID></appList>"},
        // ixml ends a CDATA section at a control character or a byte of 0x80 and above, then
        // steps over three bytes and reads on as markup: past the end of the text here, and
        // through siblings far past the limit (which take it seconds to build) there.
        {"a CDATA section cut at the end", "<r>x<![CDATA[a\x01"},
        {"siblings behind a cut CDATA section",
         "<appList><![CDATA[a\x80xx" + Repeated("<b/>", 60000) + "</appList>"},
        // ixml refuses text after the root element, but keeps the node it made of it.
        {"text after the root", "<appList>" + WidestRevocationEntry(1) + "</appList>x"},
    };
    for (const Case& c : refused) {
        ASSERT_TRUE(root_.WriteFile(kRevocation, c.file));
        list.count = 77;
        EXPECT_EQ(cert_mgr_get_revocation_attributes(store_, &list), CERT_STORE_NO_XML) << c.name;
        EXPECT_EQ(list.count, 77u) << c.name;
        EXPECT_EQ(cert_mgr_update_revocation_attributes(store_, &extra), CERT_STORE_NO_XML)
            << c.name;
        EXPECT_EQ(root_.ReadFile(kRevocation), c.file) << c.name;
    }
}

TEST_F(AttributeStore, IdsWithoutEntriesUpToTheLimitReadAsTheirOwn) {
    // Each id is looked up in its own entry, not searched for through the whole list.
    std::string ids;
    for (size_t id = 1; id < mlcert::kMaxStoreNodes; ++id) {
        ids += "<appID>" + std::to_string(id) + "</appID>";
    }
    ASSERT_TRUE(root_.WriteFile(kRevocation, "<appList>" + ids + "</appList>"));
    RevocationAttributeList list{};
    ASSERT_EQ(cert_mgr_get_revocation_attributes(store_, &list), 0u);
    ASSERT_EQ(list.count, 256u);
    for (uint32_t i = 0; i < list.count; ++i) EXPECT_EQ(list.entries[i].appID, i + 1);
    ASSERT_EQ(cert_mgr_remove_revocation_attributes(store_, 5), 0u);
    ASSERT_EQ(cert_mgr_get_revocation_attributes(store_, &list), 0u);
    EXPECT_EQ(list.entries[4].appID, 6u);
}

TEST_F(AttributeStore, AWriteWhoseResultWouldNotReadBackFails) {
    // Entries of two nodes each, five nodes below the limit: a written entry (ten nodes) would
    // take the file past it.
    const size_t kEntries = (mlcert::kMaxStoreNodes - 5) / 2;
    std::string file =
        "<appList>" + Repeated("<appInfo><appID>1</appID></appInfo>", kEntries) + "</appList>";
    ASSERT_TRUE(root_.WriteFile(kRevocation, file));
    RevocationAttributes entry = Revocation(2);
    EXPECT_EQ(cert_mgr_update_revocation_attributes(store_, &entry), CERT_STORE_WRITE_FAILED);
    EXPECT_EQ(root_.ReadFile(kRevocation), file);
    // A removal shrinks the file and is written.
    EXPECT_EQ(cert_mgr_remove_revocation_attributes(store_, 1), 0u);
    RevocationAttributes one{};
    EXPECT_EQ(cert_mgr_get_revocation_attribute(store_, 1, &one), 0u);
}

TEST(StoreLimits, MeasureCountsEveryNodeTheParserCouldMake) {
    struct Case {
        std::string text;
        size_t nodes;
        size_t attributes;
        size_t depth;
        bool declaration;
        bool mishandled;
    };
    const Case cases[] = {
        {"<appList></appList>", 1, 0, 1, false, false},
        {"<a><b/><c x='1' y=\"2\"></c></a>", 3, 2, 2, false, false},
        {"<a b=\"x>y=z\" c='<'/>", 2, 2, 1, false, false},  // a quoted '>' does not end the tag
        // The bodies of comments, CDATA sections and instructions are skipped whole.
        {"<a><!-- <b><c> --></a>", 2, 0, 1, false, false},
        {"<a><b><!-- </b></a> --><c/></b></a>", 4, 0, 3, false, false},
        {"<a><b><![CDATA[</b></a><c>]]><c/></b></a>", 4, 0, 3, false, false},
        {"<a><b><?pi </b></a> ?><c/></b></a>", 4, 0, 3, false, false},
        {"<a><b><!-- </b></a>", 3, 0, 2, false, false},  // to the end when it does not end
        {"<?xml version=\"1.0\"?><a/><a/>", 3, 0, 1, false, false},
        {"<!DOCTYPE a [<!ELEMENT a ANY>]><a/>", 2, 0, 1, true, false},  // skipped as ixml does
        {"<a <b <c", 3, 0, 3, false, false},
        {"no markup = none", 0, 0, 0, false, false},
        // ixml takes tab, line feed, carriage return and 0x20 to 0x7f in a CDATA section and
        // ends it at any other byte.
        {"<a><![CDATA[\t\n\r x\x7f]]></a>", 2, 0, 1, false, false},
        {"<a><![CDATA[x\x1f]]></a>", 2, 0, 1, false, true},
        {"<a><![CDATA[x\xc3\xa9]]></a>", 2, 0, 1, false, true},
        // A character reference's digits run to the end: ixml reads past it.
        {"<a>&#x41;</a>", 1, 0, 1, false, false},
        {"<a>&#x4", 1, 0, 1, false, true},
        {"<a>&#X", 1, 0, 1, false, true},
        {"<a>&#", 1, 0, 1, false, true},
        {"<a>&#12", 1, 0, 1, false, true},
        // ixml sees the text up to its first NUL, here ending in a reference.
        {std::string("<a/>\0<b/>", 9), 1, 0, 1, false, false},
        {std::string("<a>&#x4\0</a>", 12), 1, 0, 1, false, true},
        // Only blanks, comments and instructions may follow the root element.
        {"<a/> \t\r\n<!-- c --><?p?>", 3, 0, 1, false, false},
        {"<a></a>x", 1, 0, 1, false, true},
        {"<a/><![CDATA[x]]>", 2, 0, 1, false, true},
        {"x<a/>", 1, 0, 1, false, false},  // refused by ixml, which keeps nothing of it
    };
    for (const Case& c : cases) {
        mlcert::XmlShape shape = mlcert::MeasureXml(c.text);
        EXPECT_EQ(shape.nodes, c.nodes) << c.text;
        EXPECT_EQ(shape.attributes, c.attributes) << c.text;
        EXPECT_EQ(shape.depth, c.depth) << c.text;
        EXPECT_EQ(shape.declaration, c.declaration) << c.text;
        EXPECT_EQ(shape.mishandled, c.mishandled) << c.text;
    }
}

// What ixml prints for doc, with the store's "\n" line ends and without the last one.
std::string IxmlPrinted(IXML_Document* doc) {
    std::string text = mlcert::NodeText(reinterpret_cast<IXML_Node*>(doc));
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') plain += text[i];
    }
    while (!plain.empty() && plain.back() == '\n') plain.pop_back();
    return plain;
}

TEST(StoreText, PlainDocumentsPrintAsIxmlDoes) {
    struct Case {
        const char* text;
        bool plain;
    };
    const Case cases[] = {
        {"<appList/>", true},
        {"<appList><firstConnection>TRUE</firstConnection><appInfo><appID>1</appID><x/>"
         "</appInfo><appInfo><appID>2</appID></appInfo></appList>",
         true},
        {"<a><b><c><d>deep</d></c><e/></b><f>t</f></a>", true},
        {"<a><n>&lt;b&gt; &amp; &quot;q&quot; &apos;a&apos; ]]&gt; \t\n end\n</n></a>", true},
        {"<a><n>caf\xc3\xa9 &#x263A;</n></a>", true},
        {"<a><n><![CDATA[<x>]]></n></a>", false},
        {"<a><n k=\"v\">x</n></a>", false},
        {"<a><!-- ixml keeps no comment --><n>x</n></a>", true},
        {"<a><n>x</n>tail</a>", false},    // a text beside an element
        {"<a><n>x&#13;y</n></a>", false},  // a carriage return in a text
    };
    for (const Case& c : cases) {
        mlcert::Document doc = mlcert::ParseXml(c.text);
        ASSERT_TRUE(doc) << c.text;
        std::string text = "unchanged";
        mlcert::XmlShape shape;
        shape.nodes = 99;
        ASSERT_EQ(mlcert::PrintPlainDocument(doc.get(), 0, &text, &shape), c.plain) << c.text;
        if (!c.plain) {
            EXPECT_EQ(text, "unchanged") << c.text;
            EXPECT_EQ(shape.nodes, 99u) << c.text;
            continue;
        }
        EXPECT_EQ(text, IxmlPrinted(doc.get())) << c.text;
        mlcert::XmlShape measured = mlcert::MeasureXml(text);
        EXPECT_EQ(shape.nodes, measured.nodes) << c.text;
        EXPECT_EQ(shape.depth, measured.depth) << c.text;
        EXPECT_EQ(shape.attributes, measured.attributes) << c.text;
        EXPECT_FALSE(shape.declaration) << c.text;
        EXPECT_FALSE(shape.mishandled) << c.text;
    }

    // A document the store changed: elements and texts of its own added to a parsed list.
    mlcert::Document doc =
        mlcert::ParseXml("<appList><appInfo><appID>1</appID></appInfo></appList>");
    ASSERT_TRUE(doc);
    IXML_Node* list = mlcert::FirstElement(reinterpret_cast<IXML_Node*>(doc.get()), "appList");
    for (const char* value : {"2", "a<&>\"'b", " lead and trail "}) {
        IXML_Element* element = nullptr;
        IXML_Node* text_node = nullptr;
        ASSERT_EQ(ixmlDocument_createElementEx(doc.get(), "appInfo", &element), IXML_SUCCESS);
        ASSERT_EQ(ixmlNode_appendChild(list, reinterpret_cast<IXML_Node*>(element)), IXML_SUCCESS);
        ASSERT_EQ(ixmlDocument_createTextNodeEx(doc.get(), value, &text_node), IXML_SUCCESS);
        ASSERT_EQ(ixmlNode_appendChild(reinterpret_cast<IXML_Node*>(element), text_node),
                  IXML_SUCCESS);
    }
    std::string text;
    mlcert::XmlShape shape;
    ASSERT_TRUE(mlcert::PrintPlainDocument(doc.get(), 0, &text, &shape));
    EXPECT_EQ(text, IxmlPrinted(doc.get()));
    EXPECT_EQ(shape.nodes, 6u);  // the list, two elements of the parsed entry, three added
    EXPECT_EQ(shape.depth, 3u);
}

TEST(XmlDoc, ElementsNamedFindWhatIxmlsOwnSearchFinds) {
    mlcert::Document doc =
        mlcert::ParseXml("<a><b><a>1</a><c/></b><a><b/></a><c><d><b>2</b></d></c></a>");
    ASSERT_TRUE(doc);
    IXML_Node* root = reinterpret_cast<IXML_Node*>(doc.get());
    IXML_Node* inner_b = ixmlNode_getFirstChild(ixmlNode_getFirstChild(root));
    for (const char* tag : {"a", "b", "c", "d", "none"}) {
        // From the document, and from an element (which counts itself when it has the name).
        for (IXML_Node* from : {root, inner_b}) {
            mlcert::NodeList reference(
                from == root
                    ? ixmlDocument_getElementsByTagName(doc.get(), tag)
                    : ixmlElement_getElementsByTagName(reinterpret_cast<IXML_Element*>(from), tag));
            unsigned long count = reference ? ixmlNodeList_length(reference.get()) : 0;
            std::vector<IXML_Node*> found = mlcert::ElementsNamed(from, tag);
            ASSERT_EQ(found.size(), count) << tag;
            for (unsigned long i = 0; i < count; ++i) {
                EXPECT_EQ(found[i], ixmlNodeList_item(reference.get(), i)) << tag << " " << i;
            }
            EXPECT_EQ(mlcert::FirstElement(from, tag), count > 0 ? found[0] : nullptr) << tag;
        }
    }
}

TEST(AttributeTables, EnumIndexAndTexts) {
    EXPECT_EQ(cert_mgr_get_EnumIndex(asMLSCertMgrRevocationStatus, "6M", 6), 4u);
    EXPECT_EQ(cert_mgr_get_EnumIndex(asMLSCertMgrRevocationStatus, "FAIL", 5), 0u);  // rows
    EXPECT_EQ(cert_mgr_get_EnumIndex(asMLSCertMgrOcspStatus, nullptr, 5), 0u);
    EXPECT_STREQ(asMLSCertMgrValidationStatus[1].text, "1HR");
    EXPECT_EQ(asMLSCertMgrAppType[3].value, 3);
}

}  // namespace
