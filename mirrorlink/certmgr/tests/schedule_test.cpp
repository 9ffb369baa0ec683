// Revocation steps at the grace boundaries, to the second, with the wall clock stepped.
#include <cutils/properties.h>
#include <gtest/gtest.h>
#include <openssl/ocsp.h>

#include "mlcert/cert_mgr_ocsp.h"
#include "mlcert/cert_mgr_schedule.h"
#include "mlcert/mls_cert_mgr.h"
#include "revocation_state.h"
#include "support/certmgr_env.h"
#include "support/openssl_responder.h"

namespace mlcert_test {
namespace {

// Each limit is 90% of a period given in hours, in seconds: 168 h is 604800 s, and 90% of that is
// 544320.
const long kQueryLimit = 544320;    // 90% of 168 hours
const long kRgraceLimit = 2332800;  // 90% of 720 hours

// 2000000 hours at 90% is about 6.48e9 seconds, more than a 32-bit count can hold, so a positive
// result shows the arithmetic is done in a wider type.
TEST(RevocationState, NinetyPercentLimitsAndMoves) {
    EXPECT_EQ(mlcert::NinetyPercentSeconds(168), 544320);
    EXPECT_EQ(mlcert::NinetyPercentSeconds(720), 2332800);
    EXPECT_EQ(mlcert::NinetyPercentSeconds(2160), 6998400);
    EXPECT_GT(mlcert::NinetyPercentSeconds(2000000), 0);  // beyond 32-bit seconds, no wrap
    mlcert::Limits limits = {544320, 2332800, 6998400};
    struct Case {
        uint32_t state;
        int64_t elapsed;
        uint32_t next;
    };
    // A state moves only once the elapsed seconds pass its limit: 544320 holds QUERY and 544321
    // moves it. From QUERY, elapsed time past a later limit skips straight to that later state.
    // NONE never moves.
    const Case cases[] = {
        {REVOCATION_STATUS_QUERY, 544320, REVOCATION_STATUS_QUERY},
        {REVOCATION_STATUS_QUERY, 544321, REVOCATION_STATUS_RGRACE},
        {REVOCATION_STATUS_QUERY, 2332801, REVOCATION_STATUS_NRGRACE},
        {REVOCATION_STATUS_QUERY, 6998401, REVOCATION_STATUS_6M},
        {REVOCATION_STATUS_RGRACE, 2332800, REVOCATION_STATUS_RGRACE},
        {REVOCATION_STATUS_NRGRACE, 6998400, REVOCATION_STATUS_NRGRACE},
        {REVOCATION_STATUS_6M, 14230079, REVOCATION_STATUS_6M},
        {REVOCATION_STATUS_6M, 14230080, REVOCATION_STATUS_FAIL},
        {REVOCATION_STATUS_NONE, 99999999, REVOCATION_STATUS_NONE},
    };
    // The elapsed time is measured from the start of the period, so the result depends only on the
    // state, the seconds and the limits.
    for (const Case& c : cases) {
        EXPECT_EQ(mlcert::NextRevocationState(c.state, c.elapsed, limits), c.next)
            << c.state << " after " << c.elapsed;
    }
}

// What each OCSP answer does to the entry, decided apart from the store.
TEST(RevocationState, AnswerDecisions) {
    // The fields in order are app 0x30, type ACMS, status OK, state RGRACE, first answer time 100,
    // last answer time 200, then the periods 168, 720 and 2160.
    const RevocationAttributes entry = {
        0x30, APP_TYPE_ACMS, OCSP_STATUS_OK, REVOCATION_STATUS_RGRACE, 100, 200, 168, 720, 2160};
    // These periods are what a verified answer brings. Only a success copies them into the entry,
    // as the 5 in the first case shows.
    const uint32_t periods[3] = {5, 6, 7};
    const uint64_t now = 1000;
    using mlcert::AnswerAction;
    // Each case gives the answer code and the app type, then what the decision must hold: the
    // action, the two statuses, both times, the query period and the result code passed back.
    struct Case {
        uint32_t answer;
        uint32_t app_type;
        AnswerAction action;
        uint32_t ocsp_status;
        uint32_t revocation_status;
        uint64_t first_ocsp_time;
        uint64_t ocsp_time;
        uint32_t query_period;
        uint32_t result;
    };
    // A success starts a new period: QUERY, and both times set to now. A transient answer moves
    // only ocspTime. Developer apps get NOT_OK where ACMS apps keep OK or INTERNAL_ERROR. Failures
    // remove the entry, leaving the times as they were.
    const Case cases[] = {
        {E_MLS_CERT_MGR_VALIDATION_SUCCESS, APP_TYPE_ACMS, AnswerAction::kWrite, OCSP_STATUS_OK,
         REVOCATION_STATUS_QUERY, now, now, 5, 0},
        {E_MLS_CERT_MGR_OCSP_RESPONSE_TRY_LATER, APP_TYPE_ACMS, AnswerAction::kWrite,
         OCSP_STATUS_OK, REVOCATION_STATUS_RGRACE, 100, now, 168, 0},
        {E_MLS_CERT_MGR_OCSP_RESPONSE_NONCE_FAILURE, APP_TYPE_DEVELOPER, AnswerAction::kWrite,
         OCSP_STATUS_NOT_OK, REVOCATION_STATUS_RGRACE, 100, now, 168, 0},
        {E_MLS_CERT_MGR_OCSP_RESPONSE_INTERNAL_ERROR, APP_TYPE_ACMS, AnswerAction::kWrite,
         OCSP_STATUS_INTERNAL_ERROR, REVOCATION_STATUS_RGRACE, 100, now, 168, 0},
        {E_MLS_CERT_MGR_OCSP_RESPONSE_INTERNAL_ERROR, APP_TYPE_DEVELOPER, AnswerAction::kWrite,
         OCSP_STATUS_NOT_OK, REVOCATION_STATUS_RGRACE, 100, now, 168, 0},
        {E_MLS_CERT_MGR_OCSP_CERT_STATUS_REVOKED, APP_TYPE_ACMS, AnswerAction::kWriteRevoked,
         OCSP_STATUS_REVOKED, REVOCATION_STATUS_RGRACE, 100, now, 168, 0},
        {E_MLS_CERT_MGR_VALIDATION_FAILURE, APP_TYPE_ACMS, AnswerAction::kRemove, OCSP_STATUS_OK,
         REVOCATION_STATUS_RGRACE, 100, 200, 168, E_MLS_CERT_MGR_VALIDATION_FAILURE},
        {E_MLS_CERT_MGR_OCSP_RESPONSE_ERROR, APP_TYPE_ACMS, AnswerAction::kRemoveBoth,
         OCSP_STATUS_OK, REVOCATION_STATUS_RGRACE, 100, 200, 168,
         E_MLS_CERT_MGR_OCSP_RESPONSE_ERROR},
    };
    for (const Case& c : cases) {
        RevocationAttributes before = entry;
        before.appType = c.app_type;
        // The last argument is the state before the check. Because it is RGRACE here, no case
        // counts as a first answer.
        mlcert::AnswerDecision d =
            mlcert::DecideOnAnswer(c.answer, before, periods, now, REVOCATION_STATUS_RGRACE);
        EXPECT_EQ(d.action, c.action) << c.answer;
        EXPECT_EQ(d.entry.ocspStatus, c.ocsp_status) << c.answer;
        EXPECT_EQ(d.entry.revocationStatus, c.revocation_status) << c.answer;
        EXPECT_EQ(d.entry.firstOcspTime, c.first_ocsp_time) << c.answer;
        EXPECT_EQ(d.entry.ocspTime, c.ocsp_time) << c.answer;
        EXPECT_EQ(d.entry.queryPeriod, c.query_period) << c.answer;
        EXPECT_EQ(d.result, c.result) << c.answer;
        EXPECT_FALSE(d.parsed) << c.answer;  // only a first answer is parsed
        EXPECT_FALSE(d.unexpected) << c.answer;
    }
    // The first good answer tells the host the certificate was parsed; a code the check never
    // gives writes the entry back unchanged.
    EXPECT_TRUE(mlcert::DecideOnAnswer(E_MLS_CERT_MGR_VALIDATION_SUCCESS, entry, periods, now,
                                       REVOCATION_STATUS_NONE)
                    .parsed);
    // 99 matches no case, so the entry is written back with ocspTime untouched and flagged as
    // unexpected.
    mlcert::AnswerDecision odd = mlcert::DecideOnAnswer(99, entry, periods, now, 1);
    EXPECT_TRUE(odd.unexpected);
    EXPECT_EQ(odd.action, AnswerAction::kWrite);
    EXPECT_EQ(odd.entry.ocspTime, entry.ocspTime);
}

class Schedule : public ::testing::Test {
  protected:
    void SetUp() override {
        // Events::Record collects every host notification into env_.events, so the tests can check
        // the order and status of what the host was told.
        ASSERT_EQ(mls_cert_mgr_init(&env_.handle, Events::Record, &env_.events), 0u);
        env_.MarkFirstConnection();
        leaf_ = env_.AppCert("com.example.grace", "ACMS");
        chain_ = env_.StoreChain(kApp, *leaf_);
        // A second application keeps the revocation file from ever being empty.
        RevocationAttributes other = Entry(0, 0);
        // Using a different app ID keeps this entry apart from kApp, which each test writes over
        // through Entry.
        other.appID = kApp + 1;
        ASSERT_EQ(cert_mgr_update_revocation_attributes(env_.handle->store, &other), 0u);
    }

    // An ACMS entry in QUERY, stored, whose period began `begun` seconds ago and whose last
    // answer came `answered` seconds ago.
    RevocationAttributes Entry(long begun, long answered) {
        // Both times count back from the fixture clock, so an entry built before StepSeconds ages
        // by exactly the seconds stepped.
        uint64_t now = static_cast<uint64_t>(env_.now());
        RevocationAttributes entry{kApp,
                                   APP_TYPE_ACMS,
                                   OCSP_STATUS_OK,
                                   REVOCATION_STATUS_QUERY,
                                   now - begun,
                                   now - answered,
                                   168,
                                   720,
                                   2160};
        // The entry is stored as well as returned, so Step reads the same state from the store
        // that the caller passes in.
        EXPECT_EQ(cert_mgr_update_revocation_attributes(env_.handle->store, &entry), 0u);
        return entry;
    }
    uint32_t Step(RevocationAttributes* entry) {
        // perform_revocation updates *entry in place with the new state and times, which the tests
        // read after each step.
        return mls_cert_mgr_perform_revocation(env_.handle, chain_.c_str(), entry);
    }

    // This ID names the stored chain file 0x30.crt, which one test below overwrites.
    static const uint32_t kApp = 0x30;
    CertmgrEnv env_;
    std::shared_ptr<Issued> leaf_;
    std::string chain_;
};

TEST_F(Schedule, RecentAnswerHoldsQueryToTheSecond) {
    // The answer just came, so no query is due. Only the grace clock runs, and it moves the state
    // one second past its limit.
    RevocationAttributes entry = Entry(kQueryLimit, 0);
    EXPECT_EQ(Step(&entry), 0u);
    EXPECT_EQ(entry.revocationStatus, static_cast<uint32_t>(REVOCATION_STATUS_QUERY));
    StepSeconds(1);
    EXPECT_EQ(Step(&entry), 0u);
    EXPECT_EQ(entry.revocationStatus, static_cast<uint32_t>(REVOCATION_STATUS_RGRACE));
    EXPECT_EQ(env_.ocsp.requests(), 0);
    EXPECT_TRUE(env_.events.Take().empty());  // still drive-certified
}

TEST_F(Schedule, TryLaterHoldsTheStateAndMovesOnlyTheAnswerTime) {
    OcspScript later;
    later.response_status = OCSP_RESPONSE_STATUS_TRYLATER;
    env_.Answer(later);
    // Setting the last answer a full limit back makes a query due, so the scripted TRYLATER is
    // actually fetched.
    RevocationAttributes entry = Entry(kQueryLimit, kQueryLimit);
    EXPECT_EQ(Step(&entry), 0u);
    EXPECT_EQ(entry.revocationStatus, static_cast<uint32_t>(REVOCATION_STATUS_QUERY));
    EXPECT_EQ(entry.ocspTime, static_cast<uint64_t>(env_.now()));
    EXPECT_EQ(entry.firstOcspTime, static_cast<uint64_t>(env_.now() - kQueryLimit));
    StepSeconds(1);
    EXPECT_EQ(Step(&entry), 0u);
    EXPECT_EQ(entry.revocationStatus, static_cast<uint32_t>(REVOCATION_STATUS_RGRACE));
    // The TRYLATER answer reset ocspTime, so one second later no query is due and only the
    // period's age moves the state.
    EXPECT_EQ(env_.ocsp.requests(), 1);  // the second step was not due
}

TEST_F(Schedule, AcmsDownHoldsTheStateAndAGoodAnswerResetsIt) {
    // Nothing listens on a port that was only reserved, so reaching ACMS fails before any OCSP
    // request is made.
    property_set("vendor.mls.acms.host", ("127.0.0.1:" + std::to_string(FreePort())).c_str());
    RevocationAttributes entry = Entry(kQueryLimit, kQueryLimit);
    EXPECT_EQ(Step(&entry), MLS_CERT_MGR_FAILURE);
    EXPECT_EQ(entry.revocationStatus, static_cast<uint32_t>(REVOCATION_STATUS_QUERY));
    StepSeconds(1);
    EXPECT_EQ(Step(&entry), MLS_CERT_MGR_FAILURE);
    EXPECT_EQ(entry.revocationStatus, static_cast<uint32_t>(REVOCATION_STATUS_RGRACE));
    EXPECT_EQ(env_.ocsp.requests(), 0);

    property_set("vendor.mls.acms.host", env_.acms.HostPort().c_str());
    env_.AnswerGood("168", "720", "2160");
    EXPECT_EQ(Step(&entry), 0u);
    EXPECT_EQ(entry.revocationStatus, static_cast<uint32_t>(REVOCATION_STATUS_QUERY));
    // A new period begins at the time of the good answer, which is env_.now() + 1 after the
    // one-second step.
    EXPECT_EQ(entry.firstOcspTime, static_cast<uint64_t>(env_.now() + 1));
}

TEST_F(Schedule, NonRestrictedGraceLowersTheStatusAndTellsTheHost) {
    // Into NRGRACE with ACMS answering and no query due: the host hears of it at once.
    RevocationAttributes entry = Entry(kRgraceLimit + 1, 0);
    EXPECT_EQ(Step(&entry), 0u);
    EXPECT_EQ(entry.revocationStatus, static_cast<uint32_t>(REVOCATION_STATUS_NRGRACE));
    std::vector<Event> events = env_.events.Take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, UPDATE_APPLIST);
    EXPECT_EQ(events[1].code, CERTIFICATE_STATUS_CHANGED);
    // The host first gets a refreshed app list and then the lowered status, and get_app_status
    // agrees with it.
    EXPECT_EQ(events[1].status, BASE_CERITIFIED);
    EXPECT_EQ(mls_cert_mgr_get_app_status(env_.handle, kApp), BASE_CERITIFIED);
}

TEST_F(Schedule, UnreachableResponderRemovesTheEntry) {
    CertToIssue wanted;
    // The leaf names a responder on a port where nothing listens, so the query cannot be answered.
    wanted.ocsp_url = "http://127.0.0.1:" + std::to_string(FreePort()) + "/";
    auto leaf = env_.AppCert("com.example.gone", "ACMS", wanted);
    chain_ = env_.StoreChain(kApp, *leaf);
    RevocationAttributes entry = Entry(kQueryLimit, kQueryLimit);
    EXPECT_EQ(Step(&entry), 1u);
    RevocationAttributes stored{};
    // A nonzero return from the lookup means the entry is gone from the store.
    EXPECT_NE(cert_mgr_get_revocation_attribute(env_.handle->store, kApp, &stored), 0u);
    std::vector<Event> events = env_.events.Take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].status, NON_CERTIFIED);
}

TEST_F(Schedule, AChainOfTheApplicationCertificateAloneIsNotAskedAbout) {
    // The stored chain lost its intermediate: nothing to name the issuer to the responder.
    ASSERT_TRUE(
        env_.root.WriteFile("/data/misc/mirrorlinkserver/cert_mgr/certs/0x30.crt", leaf_->Pem()));
    RevocationAttributes entry = Entry(kQueryLimit, kQueryLimit);
    EXPECT_EQ(Step(&entry), MLS_CERT_MGR_FAILURE);
    EXPECT_EQ(env_.ocsp.requests(), 0);
    // The entry stays, in its state: a later download may bring the whole chain.
    RevocationAttributes stored{};
    // The failed step leaves the stored entry as it was, still in QUERY.
    ASSERT_EQ(cert_mgr_get_revocation_attribute(env_.handle->store, kApp, &stored), 0u);
    EXPECT_EQ(stored.revocationStatus, static_cast<uint32_t>(REVOCATION_STATUS_QUERY));
}

}  // namespace
}  // namespace mlcert_test
