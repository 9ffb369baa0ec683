// Revocation steps at the grace boundaries, to the second, with the wall clock stepped.
#include <cutils/properties.h>
#include <gtest/gtest.h>
#include <openssl/ocsp.h>

#include "mlcert/cert_mgr_schedule.h"
#include "mlcert/mls_cert_mgr.h"
#include "revocation_state.h"
#include "support/certmgr_env.h"
#include "support/openssl_responder.h"

namespace mlcert_test {
namespace {

const long kQueryLimit = 544320;    // 90% of 168 hours
const long kRgraceLimit = 2332800;  // 90% of 720 hours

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
    for (const Case& c : cases) {
        EXPECT_EQ(mlcert::NextRevocationState(c.state, c.elapsed, limits), c.next)
            << c.state << " after " << c.elapsed;
    }
}

class Schedule : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(mls_cert_mgr_init(&env_.handle, Events::Record, &env_.events), 0u);
        env_.MarkFirstConnection();
        leaf_ = env_.AppCert("com.example.grace", "ACMS");
        chain_ = env_.StoreChain(kApp, *leaf_);
        // A second application keeps the revocation file from ever being empty.
        RevocationAttributes other = Entry(0, 0);
        other.appID = kApp + 1;
        ASSERT_EQ(cert_mgr_update_revocation_attributes(env_.handle->store, &other), 0u);
    }

    // An ACMS entry in QUERY, stored, whose period began `begun` seconds ago and whose last
    // answer came `answered` seconds ago.
    RevocationAttributes Entry(long begun, long answered) {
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
        EXPECT_EQ(cert_mgr_update_revocation_attributes(env_.handle->store, &entry), 0u);
        return entry;
    }
    uint32_t Step(RevocationAttributes* entry) {
        return mls_cert_mgr_perform_revocation(env_.handle, chain_.c_str(), entry);
    }

    static const uint32_t kApp = 0x30;
    CertmgrEnv env_;
    std::shared_ptr<Issued> leaf_;
    std::string chain_;
};

TEST_F(Schedule, RecentAnswerHoldsQueryToTheSecond) {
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
    RevocationAttributes entry = Entry(kQueryLimit, kQueryLimit);
    EXPECT_EQ(Step(&entry), 0u);
    EXPECT_EQ(entry.revocationStatus, static_cast<uint32_t>(REVOCATION_STATUS_QUERY));
    EXPECT_EQ(entry.ocspTime, static_cast<uint64_t>(env_.now()));
    EXPECT_EQ(entry.firstOcspTime, static_cast<uint64_t>(env_.now() - kQueryLimit));
    StepSeconds(1);
    EXPECT_EQ(Step(&entry), 0u);
    EXPECT_EQ(entry.revocationStatus, static_cast<uint32_t>(REVOCATION_STATUS_RGRACE));
    EXPECT_EQ(env_.ocsp.requests(), 1);  // the second step was not due
}

TEST_F(Schedule, AcmsDownHoldsTheStateAndAGoodAnswerResetsIt) {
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
    EXPECT_EQ(events[1].status, BASE_CERITIFIED);
    EXPECT_EQ(mls_cert_mgr_get_app_status(env_.handle, kApp), BASE_CERITIFIED);
}

TEST_F(Schedule, UnreachableResponderRemovesTheEntry) {
    CertToIssue wanted;
    wanted.ocsp_url = "http://127.0.0.1:" + std::to_string(FreePort()) + "/";
    auto leaf = env_.AppCert("com.example.gone", "ACMS", wanted);
    chain_ = env_.StoreChain(kApp, *leaf);
    RevocationAttributes entry = Entry(kQueryLimit, kQueryLimit);
    EXPECT_EQ(Step(&entry), 1u);
    RevocationAttributes stored{};
    EXPECT_NE(cert_mgr_get_revocation_attribute(env_.handle->store, kApp, &stored), 0u);
    std::vector<Event> events = env_.events.Take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].status, NON_CERTIFIED);
}

}  // namespace
}  // namespace mlcert_test
