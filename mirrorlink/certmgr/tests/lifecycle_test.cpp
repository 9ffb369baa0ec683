// Applications through the entry points: install, certification, revocation, uninstall.
#include <gtest/gtest.h>
#include <openssl/ocsp.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <log/log_capture.h>
#include <platform/wait_until.h>

#include "mlcert/cert_mgr_retrieval.h"
#include "mlcert/cert_mgr_schedule.h"
#include "mlcert/mls_cert_mgr.h"
#include "osal_testing/thread_sleep.h"
#include "support/certmgr_env.h"
#include "support/thread_pauses.h"

namespace mlcert_test {
namespace {

const long kQueryLimit = 544320;  // 90% of 168 hours
const std::string kCertDir = "/data/misc/mirrorlinkserver/cert_mgr/certs/";

class Lifecycle : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(mls_cert_mgr_init(&env_.handle, Events::Record, &env_.events), 0u);
        ASSERT_EQ(mls_cert_mgr_update_ml_connection_status(env_.handle, 1), 0u);
    }

    // Installs app `id` whose ACMS chain is certified by a good answer with `periods`.
    void InstallCertified(uint32_t id, const std::string& identifier, bool periods,
                          CertToIssue wanted = CertToIssue()) {
        auto leaf = env_.AppCert(identifier, "ACMS", wanted);
        env_.acms.AnswerCertificates(200, env_.ChainText(*leaf));
        if (periods) {
            env_.AnswerGood("168", "720", "2160");
        } else {
            env_.AnswerGood();
        }
        std::string info = AppInfoXml(identifier, "ACMS");
        ASSERT_EQ(mls_cert_mgr_app_installed(env_.handle, id, 1, info.c_str(), nullptr), 0u);
        ASSERT_TRUE(env_.events.WaitFor(2));
        std::vector<Event> events = env_.events.Take();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].code, PARSE_CERTIFICATE);
        EXPECT_EQ(events[0].app_id, id);
        char part[32];
        snprintf(part, sizeof(part), "0x%x.crt_2", id);
        EXPECT_EQ(events[0].path,
                  env_.root.Path("/data/misc/mirrorlinkserver/cert_mgr/certs/") + part);
        EXPECT_EQ(events[1].code, UPDATE_APPLIST);
    }

    // Joins the library's threads (deinit) and makes the handle again.
    void Restart() {
        ASSERT_EQ(mls_cert_mgr_deinit(env_.handle), 0u);
        env_.handle = nullptr;
        ASSERT_EQ(mls_cert_mgr_init(&env_.handle, Events::Record, &env_.events), 0u);
        ASSERT_EQ(mls_cert_mgr_update_ml_connection_status(env_.handle, 1), 0u);
    }

    // Neither entry of the application, nor a file of it in the certificate folder.
    void ExpectNothingOf(uint32_t id, const std::string& label) {
        RetrievalAttributes retrieval{};
        RevocationAttributes revocation{};
        EXPECT_NE(cert_mgr_get_retrieval_attribute(env_.handle->store, id, &retrieval), 0u)
            << label;
        EXPECT_NE(cert_mgr_get_revocation_attribute(env_.handle->store, id, &revocation), 0u)
            << label;
        EXPECT_NE(mls_cert_mgr_get_app_status(env_.handle, id), DRIVE_CERTIFIED) << label;
        char name[32];
        snprintf(name, sizeof(name), "0x%x.crt", id);
        for (const std::string& file :
             {std::string(name), std::string(name) + "_1", std::string(name) + "_2"}) {
            EXPECT_EQ(access(env_.root.Path(kCertDir + file).c_str(), F_OK), -1)
                << label << ": " << file;
        }
    }

    // Brings installed application id, certified at install, back to revocation state NONE as
    // a head unit can: its maker, which the application's certificate blacklists, sends it back
    // to validation, where the responder says "try later". Validation writes the entry at NONE
    // with no periods, so the zero-query-period thread queries it next and takes its next good
    // answer for its first.
    void BackToNone(uint32_t id, const std::string& maker) {
        ASSERT_EQ(mlcert_set_mirrorlink_client_manufacture(env_.handle, maker.c_str()), 0u);
        OcspScript later;
        later.response_status = OCSP_RESPONSE_STATUS_TRYLATER;
        env_.Answer(later);
        certi_mgr_retrieval_cb(env_.handle);
        ASSERT_EQ(RevocationState(env_.handle->store, id), "NOT_OK NONE");
        RevocationAttributes entry{};
        ASSERT_EQ(cert_mgr_get_revocation_attribute(env_.handle->store, id, &entry), 0u);
        ASSERT_EQ(entry.queryPeriod, 0u);
        ASSERT_TRUE(env_.events.Take().empty());
    }

    void ExpectRevokedEvents(uint32_t id) {
        ASSERT_TRUE(env_.events.WaitFor(2));
        std::vector<Event> events = env_.events.Take();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].code, UPDATE_APPLIST);
        EXPECT_EQ(events[1].code, CERTIFICATE_STATUS_CHANGED);
        EXPECT_EQ(events[1].app_id, id);
        EXPECT_EQ(events[1].status, NON_CERTIFIED);
        EXPECT_EQ(mls_cert_mgr_get_app_status(env_.handle, id), NON_CERTIFIED);
    }

    CertmgrEnv env_;
};

TEST_F(Lifecycle, InstalledApplicationIsCertifiedAndListed) {
    InstallCertified(0x21, "com.example.nav", true);
    EXPECT_EQ(mls_cert_mgr_get_app_status(env_.handle, 0x21), DRIVE_CERTIFIED);
    uint32_t list[MLS_APP_LIST_WORDS];
    ASSERT_EQ(mls_cert_mgr_get_app_list(env_.handle, list), 0u);
    EXPECT_EQ(list[510], 1u);
    EXPECT_EQ(list[511], 0u);
    EXPECT_EQ(list[0], 0x21u);
    std::vector<std::string> asked = env_.acms.CertificateRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0],
              "/obtainCertificate.html?certificateVersion=1.0&platformID=Android&runtimeID=Native"
              "&appID=com.example.nav");
    EXPECT_NE(env_.handle->timer_framework, nullptr);
}

TEST_F(Lifecycle, RevokedThroughTheZeroQueryPeriodThread) {
    InstallCertified(0x22, "com.example.zero", false);
    OcspScript revoked;
    revoked.cert_status = V_OCSP_CERTSTATUS_REVOKED;
    env_.Answer(revoked);
    ASSERT_EQ(mls_cert_mgr_zero_query_period_revocation(env_.handle), 0u);
    ExpectRevokedEvents(0x22);
    // A revoked entry is never queried again.
    int asked = env_.ocsp.requests();
    ASSERT_EQ(mls_cert_mgr_zero_query_period_revocation(env_.handle), 0u);
    ASSERT_EQ(mls_cert_mgr_deinit(env_.handle), 0u);  // joins the thread
    env_.handle = nullptr;
    EXPECT_EQ(env_.ocsp.requests(), asked);
}

TEST_F(Lifecycle, RevokedThroughManualRevocationPastTheQueryLimit) {
    InstallCertified(0x23, "com.example.manual", true);
    OcspScript revoked;
    revoked.cert_status = V_OCSP_CERTSTATUS_REVOKED;
    env_.Answer(revoked);
    StepSeconds(kQueryLimit - 1);
    ASSERT_EQ(mls_cert_mgr_perform_manual_revocation(env_.handle), 0u);
    EXPECT_EQ(env_.ocsp.requests(), 1);  // only the install's query: not due yet
    EXPECT_EQ(mls_cert_mgr_get_app_status(env_.handle, 0x23), DRIVE_CERTIFIED);
    StepSeconds(2);
    ASSERT_EQ(mls_cert_mgr_perform_manual_revocation(env_.handle), 0u);
    ExpectRevokedEvents(0x23);
}

TEST_F(Lifecycle, RevokedAtTheFirstQueryIsNeverCertified) {
    std::unique_ptr<OpensslResponder> responder;
    auto leaf = env_.AppCertAskingOpenssl("com.example.revoked", 'R', 1, &responder);
    ASSERT_TRUE(responder->listening());
    env_.acms.AnswerCertificates(200, env_.ChainText(*leaf));
    std::string info = AppInfoXml("com.example.revoked", "ACMS");
    ASSERT_EQ(mls_cert_mgr_app_installed(env_.handle, 0x27, 1, info.c_str(), nullptr), 0u);
    Restart();                                // the retrieval has run to its end
    EXPECT_TRUE(env_.events.Take().empty());  // no PARSE_CERTIFICATE, no list change
    EXPECT_EQ(RevocationState(env_.handle->store, 0x27), "REVOKED NONE");
    RetrievalAttributes retry{};
    ASSERT_EQ(cert_mgr_get_retrieval_attribute(env_.handle->store, 0x27, &retry), 0u);
    EXPECT_EQ(retry.getStatus, static_cast<uint32_t>(GET_STATUS_NONE));
    EXPECT_EQ(mls_cert_mgr_get_app_status(env_.handle, 0x27), NON_CERTIFIED);
}

// The host may uninstall an application while the retrieval its install started still waits
// for the install lock: the uninstall wins, and nothing of the application is written after
// it returned (no entry, no certificate file, no event, no download).
TEST_F(Lifecycle, UninstallRightAfterInstallWinsOverItsRetrieval) {
    auto leaf = env_.AppCert("com.example.brief", "ACMS");
    env_.acms.AnswerCertificates(200, env_.ChainText(*leaf));
    env_.AnswerGood("168", "720", "2160");
    std::string info = AppInfoXml("com.example.brief", "ACMS");
    platform::log::LogCapture capture;
    {
        ThreadPauses pauses;
        pauses.Hold(mlcert::PausePoint::kRetrievalBeforeLock);
        ASSERT_EQ(mls_cert_mgr_app_installed(env_.handle, 0x61, 1, info.c_str(), nullptr), 0u);
        ASSERT_TRUE(pauses.WaitUntilReached(mlcert::PausePoint::kRetrievalBeforeLock))
            << "the retrieval thread never started";
        ASSERT_EQ(mls_cert_mgr_app_uninstalled(env_.handle, 0x61), 0u);
        pauses.Release(mlcert::PausePoint::kRetrievalBeforeLock);
        Restart();  // the retrieval has run to its end
        EXPECT_FALSE(pauses.held_too_long());
    }
    EXPECT_TRUE(
        capture.Contains("I CERT_MGR: App 0x61 was uninstalled before its retrieval began"));
    EXPECT_TRUE(env_.acms.CertificateRequests().empty());
    EXPECT_TRUE(env_.events.Take().empty());
    ExpectNothingOf(0x61, "app 0x61");
}

// The zero-query-period thread runs without the install lock: an uninstall while it waits for
// the OCSP answer stays done, whatever the answer, and the host hears nothing more of it (also
// not from the answers that remove the entry themselves).
TEST_F(Lifecycle, UninstallDuringAZeroPeriodQueryIsNotUndone) {
    struct Case {
        const char* name;
        int response_status;
        int cert_status;
    };
    const Case cases[] = {
        {"good", OCSP_RESPONSE_STATUS_SUCCESSFUL, V_OCSP_CERTSTATUS_GOOD},
        {"revoked", OCSP_RESPONSE_STATUS_SUCCESSFUL, V_OCSP_CERTSTATUS_REVOKED},
        {"unknown certificate", OCSP_RESPONSE_STATUS_SUCCESSFUL, V_OCSP_CERTSTATUS_UNKNOWN},
        {"unauthorized", OCSP_RESPONSE_STATUS_UNAUTHORIZED, V_OCSP_CERTSTATUS_GOOD},
    };
    uint32_t id = 0x70;
    for (const Case& c : cases) {
        InstallCertified(++id, "com.example.held", false);
        OcspScript script;
        script.response_status = c.response_status;
        script.cert_status = c.cert_status;
        env_.Answer(script);
        env_.ocsp.Hold(true);
        int asked = env_.ocsp.requests();
        ASSERT_EQ(mls_cert_mgr_zero_query_period_revocation(env_.handle), 0u);
        ASSERT_TRUE(env_.ocsp.WaitForRequests(asked + 1)) << c.name;
        ASSERT_EQ(mls_cert_mgr_app_uninstalled(env_.handle, id), 0u);
        env_.ocsp.Hold(false);
        Restart();  // the thread has written what it was going to
        EXPECT_TRUE(env_.events.Take().empty()) << c.name;
        ExpectNothingOf(id, c.name);
    }
}

// The zero-query-period thread tells the host nothing of an application uninstalled during its
// step, wherever in the step the uninstall falls: after the answer's write, before the split
// (which then finds no chain), or while the ACMS connectivity check waits for the server
// (which then refuses it). After the answer's write also for an entry back at revocation state
// NONE, whose good answer is its first again and would bring PARSE_CERTIFICATE.
TEST_F(Lifecycle, UninstallDuringAZeroPeriodStepSilencesTheHost) {
    struct Case {
        const char* name;
        bool at_point;  // else during the connectivity check
        mlcert::PausePoint point;
        bool back_at_none;  // the entry went back to NONE after its good answer at install
    };
    const Case cases[] = {
        {"after the answer's write", true, mlcert::PausePoint::kAnswerWritten, false},
        {"after the answer's write, back at NONE", true, mlcert::PausePoint::kAnswerWritten, true},
        {"before the split", true, mlcert::PausePoint::kQueryBeforeSplit, false},
        {"during the ACMS check", false, mlcert::PausePoint::kQueryBeforeSplit, false},
    };
    const std::string maker = "Zenith Cars";
    uint32_t id = 0x90;
    for (const Case& c : cases) {
        CertToIssue wanted;
        if (c.back_at_none) wanted.manufacturers = maker;
        InstallCertified(++id, "com.example.silent", false, wanted);
        if (c.back_at_none) {
            ASSERT_NO_FATAL_FAILURE(BackToNone(id, maker)) << c.name;
        }
        env_.AnswerGood();
        ThreadPauses pauses;
        size_t checks = env_.acms.checks();
        if (c.at_point) {
            pauses.Hold(c.point);
        } else {
            env_.acms.HoldChecks(true, true);
        }
        ASSERT_EQ(mls_cert_mgr_zero_query_period_revocation(env_.handle), 0u);
        if (c.at_point) {
            ASSERT_TRUE(pauses.WaitUntilReached(c.point)) << c.name;
        } else {
            ASSERT_TRUE(env_.acms.WaitForChecks(checks + 1)) << c.name;
        }
        ASSERT_EQ(mls_cert_mgr_app_uninstalled(env_.handle, id), 0u);
        pauses.Release(c.point);
        env_.acms.HoldChecks(false, !c.at_point);
        Restart();  // the thread has told the host what it was going to
        env_.acms.HoldChecks(false);
        EXPECT_FALSE(pauses.held_too_long()) << c.name;
        EXPECT_TRUE(env_.events.Take().empty()) << c.name;
        ExpectNothingOf(id, c.name);
    }
}

// Whether thread tid ended or sleeps on a lock (it cannot go on before the test lets it).
bool EndedOrBlocked(pid_t tid, const std::atomic<bool>* done = nullptr) {
    return platform::WaitUntil(
        [&] {
            return (done != nullptr && done->load()) || osal::testing::WaitUntilExited(tid, 0) ||
                   osal::testing::WaitUntilAsleepIn(tid, {SYS_futex}, 0);
        },
        std::chrono::seconds(20));
}

// An uninstall while a revoked answer's step holds its entries between the revocation write and
// the retrieval write waits for the pair: afterwards there is no entry and no file of it. (The
// host may hear of the revocation: the step ended before the uninstall began.)
TEST_F(Lifecycle, UninstallBetweenTheRevokedPairWaitsForIt) {
    InstallCertified(0xa1, "com.example.pair", false);
    OcspScript revoked;
    revoked.cert_status = V_OCSP_CERTSTATUS_REVOKED;
    env_.Answer(revoked);
    ThreadPauses pauses;
    pauses.Hold(mlcert::PausePoint::kRevokedBetweenWrites);
    ASSERT_EQ(mls_cert_mgr_zero_query_period_revocation(env_.handle), 0u);
    ASSERT_TRUE(pauses.WaitUntilReached(mlcert::PausePoint::kRevokedBetweenWrites));
    std::atomic<pid_t> tid{0};
    std::atomic<bool> done{false};
    std::thread uninstall([&] {
        tid = osal::testing::CurrentTid();
        mls_cert_mgr_app_uninstalled(env_.handle, 0xa1);
        done = true;
    });
    ASSERT_TRUE(platform::WaitUntil([&] { return tid.load() != 0; }, std::chrono::seconds(20)));
    EXPECT_TRUE(EndedOrBlocked(tid, &done)) << "the uninstall neither returned nor waited";
    pauses.Release(mlcert::PausePoint::kRevokedBetweenWrites);
    uninstall.join();
    Restart();
    EXPECT_FALSE(pauses.held_too_long());
    ExpectNothingOf(0xa1, "revoked pair");
}

// Blacklisting the head unit's maker moves an application back to retrieval in two writes; the
// zero-query-period thread's revoked pair between them would leave a retrieval entry that never
// retries (query period 0). It comes before or after them, never between.
TEST_F(Lifecycle, BlacklistingBesideARevokedZeroPeriodStepLeavesItsRetry) {
    CertToIssue wanted;
    wanted.manufacturers = "Zenith Cars";
    InstallCertified(0xb1, "com.example.maker", false, wanted);
    OcspScript revoked;
    revoked.cert_status = V_OCSP_CERTSTATUS_REVOKED;
    env_.Answer(revoked);
    ThreadPauses pauses;
    pauses.Hold(mlcert::PausePoint::kManufacturerBetweenWrites);
    std::atomic<uint32_t> result{~0u};
    std::thread maker(
        [&] { result = mlcert_set_mirrorlink_client_manufacture(env_.handle, "Zenith Cars"); });
    ASSERT_TRUE(pauses.WaitUntilReached(mlcert::PausePoint::kManufacturerBetweenWrites));
    ASSERT_EQ(mls_cert_mgr_zero_query_period_revocation(env_.handle), 0u);
    pid_t zero = 0;
    ASSERT_TRUE(pauses.WaitUntilReached(mlcert::PausePoint::kQueryBeforeSplit, &zero));
    EXPECT_TRUE(EndedOrBlocked(zero)) << "the zero-period step neither ended nor waited";
    pauses.Release(mlcert::PausePoint::kManufacturerBetweenWrites);
    maker.join();
    EXPECT_EQ(result.load(), 0u);
    Restart();
    EXPECT_FALSE(pauses.held_too_long());
    RevocationAttributes gone{};
    EXPECT_NE(cert_mgr_get_revocation_attribute(env_.handle->store, 0xb1, &gone), 0u);
    RetrievalAttributes back{};
    ASSERT_EQ(cert_mgr_get_retrieval_attribute(env_.handle->store, 0xb1, &back), 0u);
    EXPECT_EQ(back.getStatus, static_cast<uint32_t>(GET_STATUS_OK));
    EXPECT_EQ(back.queryPeriod, 60u);
}

TEST_F(Lifecycle, ManualRevocationSkipsZeroPeriodEntries) {
    InstallCertified(0x24, "com.example.skip", false);
    ASSERT_EQ(mls_cert_mgr_perform_manual_revocation(env_.handle), 0u);
    EXPECT_EQ(env_.ocsp.requests(), 1);
}

TEST_F(Lifecycle, UninstallDeletesExactlyTheApplicationsFiles) {
    const char* names[] = {"0x1.crt",    "0x1.crt_1", "0x1.crt_2", "0x10.crt",
                           "0x10.crt_1", "0x1f.crt",  "0x1.crt_x"};
    for (const char* name : names) {
        env_.root.WriteFile(std::string("/data/misc/mirrorlinkserver/cert_mgr/certs/") + name, "x");
    }
    ASSERT_EQ(mls_cert_mgr_app_uninstalled(env_.handle, 1), 0u);
    for (const char* name : names) {
        bool gone =
            env_.root.ReadFile(std::string("/data/misc/mirrorlinkserver/cert_mgr/certs/") + name)
                .empty();
        bool own = std::string(name) == "0x1.crt" || std::string(name).rfind("0x1.crt_", 0) == 0;
        bool numbered = own && std::string(name) != "0x1.crt_x";
        EXPECT_EQ(gone, std::string(name) == "0x1.crt" || numbered) << name;
    }
}

TEST_F(Lifecycle, LastUninstallReleasesTheTimersAndAnInstallMakesThemAgain) {
    InstallCertified(0x25, "com.example.timers", true);
    ASSERT_NE(env_.handle->timer_framework, nullptr);
    ASSERT_EQ(mls_cert_mgr_app_uninstalled(env_.handle, 0x25), 0u);
    EXPECT_EQ(env_.handle->timer_framework, nullptr);
    EXPECT_EQ(mls_cert_mgr_get_app_status(env_.handle, 0x25), 0u);  // no entries at all
    InstallCertified(0x26, "com.example.again", true);
    EXPECT_NE(env_.handle->timer_framework, nullptr);
}

struct AcmsCase {
    int status;
    const char* body;
    bool kept;
    uint32_t get_status;
    uint32_t validation_status;
    uint32_t query_minutes;
};

TEST_F(Lifecycle, AcmsAnswersDecideTheNextTry) {
    const AcmsCase cases[] = {
        {500, "801", true, GET_STATUS_NOT_OK, VALIDATION_STATUS_1HR, 80},
        {500, "0x321", true, GET_STATUS_NOT_OK, VALIDATION_STATUS_1HR, 80},
        {500, "800", true, GET_STATUS_NOT_OK, VALIDATION_STATUS_QUERY, 60},
        {500, "850", true, GET_STATUS_NOT_OK, VALIDATION_STATUS_QUERY, 60},
        {500, "750", true, GET_STATUS_NONE, VALIDATION_STATUS_NONE, 60},  // unchanged
        {500, "950", false, 0, 0, 0},
        {500, "", false, 0, 0, 0},
        {400, "x", false, 0, 0, 0},
        {404, "x", false, 0, 0, 0},
    };
    uint32_t id = 0x100;
    size_t asked = 0;
    for (const AcmsCase& c : cases) {
        env_.acms.AnswerCertificates(c.status, c.body);
        std::string info = AppInfoXml("com.example.acms id", "ACMS");
        ASSERT_EQ(mls_cert_mgr_app_installed(env_.handle, ++id, 1, info.c_str(), nullptr), 0u);
        ASSERT_TRUE(env_.acms.WaitForCertificateRequests(++asked));
    }
    ASSERT_EQ(mls_cert_mgr_deinit(env_.handle), 0u);  // joins the retrieval threads
    env_.handle = nullptr;
    CertAttributeStore* store = nullptr;
    ASSERT_EQ(cert_mgr_parsing_utils_init(&store), 0u);
    id = 0x100;
    for (const AcmsCase& c : cases) {
        RetrievalAttributes entry{};
        uint32_t rc = cert_mgr_get_retrieval_attribute(store, ++id, &entry);
        std::string label = std::to_string(c.status) + "/" + c.body;
        EXPECT_EQ(rc == 0, c.kept) << label;
        if (!c.kept || rc != 0) continue;
        EXPECT_EQ(entry.getStatus, c.get_status) << label;
        EXPECT_EQ(entry.validationStatus, c.validation_status) << label;
        EXPECT_EQ(entry.queryPeriod, c.query_minutes) << label;
    }
    cert_mgr_parsing_utils_deinit(store);
    for (const std::string& target : env_.acms.CertificateRequests()) {
        EXPECT_NE(target.find("&appID=com.example.acms%20id"), std::string::npos) << target;
    }
}

}  // namespace
}  // namespace mlcert_test

namespace mlcert_test {
namespace {

// The retrieval timer's step: an entry waiting after an ACMS "try later" is tried again only
// past 75% of its query period.
TEST_F(Lifecycle, RetrievalTimerWaitsFor75PercentOfTheQueryPeriod) {
    const uint32_t id = 0x40;
    // The application's own certificate names it for the download.
    CertToIssue self;
    self.name = "self";
    self.app_info = AppInfoXml("com.example.later", "ACMS");
    auto own = env_.pki.Issue(self, nullptr);
    env_.root.WriteFile("/data/misc/mirrorlinkserver/files/certs/0x40.crt", own->Pem());
    RetrievalAttributes entry = {id,
                                 APP_TYPE_ACMS,
                                 GET_STATUS_NOT_OK,
                                 VALIDATION_STATUS_QUERY,
                                 static_cast<uint64_t>(env_.now() - 44 * 60),
                                 60};
    ASSERT_EQ(cert_mgr_update_retrieval_attributes(env_.handle->store, &entry), 0u);
    env_.acms.AnswerCertificates(500, "801");
    certi_mgr_retrieval_cb(env_.handle);
    EXPECT_TRUE(env_.acms.CertificateRequests().empty());
    StepSeconds(2 * 60);
    certi_mgr_retrieval_cb(env_.handle);
    ASSERT_EQ(env_.acms.CertificateRequests().size(), 1u);
    EXPECT_NE(env_.acms.CertificateRequests()[0].find("appID=com.example.later"),
              std::string::npos);
    RetrievalAttributes stored{};
    ASSERT_EQ(cert_mgr_get_retrieval_attribute(env_.handle->store, id, &stored), 0u);
    EXPECT_EQ(stored.validationStatus, static_cast<uint32_t>(VALIDATION_STATUS_1HR));
    EXPECT_EQ(stored.queryPeriod, 80u);
    EXPECT_EQ(stored.getTime, static_cast<uint64_t>(env_.now() + 2 * 60));
}

// A head unit whose maker a developer certificate blacklists takes the application off.
TEST_F(Lifecycle, BlacklistedManufacturerSendsTheApplicationBackToRetrieval) {
    CertToIssue wanted;
    wanted.manufacturers = "Acme Motors, Zenith Cars";
    auto leaf = env_.AppCert("com.example.dev", "ACMS", wanted);
    env_.StoreChain(0x50, *leaf);
    RevocationAttributes entry = {
        0x50, APP_TYPE_DEVELOPER, OCSP_STATUS_OK, REVOCATION_STATUS_QUERY, 1, 1, 168, 720, 2160};
    ASSERT_EQ(cert_mgr_update_revocation_attributes(env_.handle->store, &entry), 0u);
    ASSERT_EQ(mlcert_set_mirrorlink_client_manufacture(env_.handle, "Volta"), 0u);
    EXPECT_EQ(mls_cert_mgr_get_app_status(env_.handle, 0x50), DRIVE_CERTIFIED);
    ASSERT_EQ(mlcert_set_mirrorlink_client_manufacture(env_.handle, "Zenith Cars"), 0u);
    RevocationAttributes gone{};
    EXPECT_NE(cert_mgr_get_revocation_attribute(env_.handle->store, 0x50, &gone), 0u);
    RetrievalAttributes back{};
    ASSERT_EQ(cert_mgr_get_retrieval_attribute(env_.handle->store, 0x50, &back), 0u);
    EXPECT_EQ(back.getStatus, static_cast<uint32_t>(GET_STATUS_OK));
    EXPECT_EQ(back.validationStatus, static_cast<uint32_t>(VALIDATION_STATUS_NONE));
    EXPECT_EQ(back.appType, static_cast<uint32_t>(APP_TYPE_DEVELOPER));
    EXPECT_TRUE(env_.events.Take().empty());  // no callback here
}

}  // namespace
}  // namespace mlcert_test
