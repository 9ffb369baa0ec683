// The OCSP check against the real `openssl ocsp` responder and against our own responder for
// the answers `openssl ocsp` cannot give.
#include <gtest/gtest.h>
#include <openssl/ocsp.h>
#include <openssl/pem.h>

#include <chrono>
#include <future>
#include <string>

#include <cutils/properties.h>
#include <log/log_capture.h>

#include "mlcert/cert_mgr_ocsp.h"
#include "mlcert/cert_mgr_validation.h"
#include "oxel_osal_mem.h"
#include "support/certmgr_env.h"
#include "support/held_lookup.h"
#include "support/openssl_responder.h"

namespace mlcert_test {
namespace {

class Ocsp : public ::testing::Test {
  protected:
    // Checks leaf (issued by the intermediate) at url; periods land in periods_.
    uint32_t Check(const Issued& leaf, const char* url) {
        std::string cert = env_.pki.Write("leaf.pem", {&leaf});
        std::string issuer = env_.pki.Write("issuer.pem", {env_.intermediate.get()});
        periods_[0] = periods_[1] = periods_[2] = 0;
        return cert_mgr_check_x509_revocation(cert.c_str(), issuer.c_str(), periods_, url);
    }
    std::shared_ptr<Issued> Leaf(const std::string& url) {
        CertToIssue wanted;
        wanted.ocsp_url = url;
        return env_.AppCert("com.example.ocsp", "ACMS", wanted);
    }

    CertmgrEnv env_;
    uint32_t periods_[3] = {0, 0, 0};
};

struct RealCase {
    const char* name;
    char state;
    bool rogue_signer;
    bool delegated_signer;
    uint32_t expected;
};

TEST_F(Ocsp, RealResponderGoodRevokedAndForeignSignature) {
    const RealCase cases[] = {
        {"good", 'V', false, false, E_MLS_CERT_MGR_VALIDATION_SUCCESS},
        {"revoked", 'R', false, false, E_MLS_CERT_MGR_OCSP_CERT_STATUS_REVOKED},
        {"foreign signer", 'R', true, false, E_MLS_CERT_MGR_OCSP_RESPONSE_VERIFY_FAILURE},
        {"delegated signer", 'V', false, true, E_MLS_CERT_MGR_VALIDATION_SUCCESS},
    };
    CertToIssue wanted_rogue;
    wanted_rogue.name = "rogue";
    wanted_rogue.ca = true;
    auto rogue = env_.pki.Issue(wanted_rogue, nullptr);
    CertToIssue wanted_delegate;
    wanted_delegate.name = "ocsp signer";
    wanted_delegate.ocsp_signing = true;
    auto delegate = env_.pki.Issue(wanted_delegate, env_.intermediate.get());
    for (const RealCase& c : cases) {
        int port = FreePort();
        std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
        auto leaf = Leaf(url);
        std::string index =
            env_.pki.Write("index.txt", IndexLine(c.state, leaf->serial(), "app com.example.ocsp"));
        const Issued* signer = c.rogue_signer       ? rogue.get()
                               : c.delegated_signer ? delegate.get()
                                                    : env_.intermediate.get();
        std::string signer_pem = env_.pki.Write("signer.pem", {signer});
        std::string key_pem = env_.pki.Write("signer.key", signer->KeyPem());
        std::string ca = env_.pki.Write("ca.pem", {env_.intermediate.get()});
        std::string other = c.delegated_signer ? ca : "";
        OpensslResponder responder(port, index, ca, signer_pem, key_pem, other, 1);
        ASSERT_TRUE(responder.listening()) << c.name;
        EXPECT_EQ(Check(*leaf, url.c_str()), c.expected) << c.name;
        EXPECT_EQ(periods_[0], 0u) << c.name;  // openssl's answers carry no periods
    }
}

TEST_F(Ocsp, PeriodsComeOnlyFromVerifiedAnswers) {
    auto leaf = Leaf(env_.ocsp.Url());
    env_.AnswerGood("168", "720", "2160");
    EXPECT_EQ(Check(*leaf, env_.ocsp.Url().c_str()), E_MLS_CERT_MGR_VALIDATION_SUCCESS);
    EXPECT_EQ(periods_[0], 168u);
    EXPECT_EQ(periods_[1], 720u);
    EXPECT_EQ(periods_[2], 2160u);

    CertToIssue wanted_rogue;
    wanted_rogue.name = "rogue";
    auto rogue = env_.pki.Issue(wanted_rogue, nullptr);
    OcspScript forged;
    forged.signer = rogue.get();
    forged.query_hours = "1";
    forged.cert_status = V_OCSP_CERTSTATUS_REVOKED;
    env_.Answer(forged);
    EXPECT_EQ(Check(*leaf, env_.ocsp.Url().c_str()), E_MLS_CERT_MGR_OCSP_RESPONSE_VERIFY_FAILURE);
    EXPECT_EQ(periods_[0], 0u);
}

// The line that reports a failure starts with its own text; OpenSSL's reason follows it.
std::string ReasonAfter(const platform::log::LogCapture& capture, const std::string& text) {
    for (const std::string& line : capture.Lines()) {
        if (line.compare(0, text.size(), text) == 0) return line.substr(text.size());
    }
    return "(no line " + text + ")";
}

TEST_F(Ocsp, ARefusedAnswerLogsOpensslsReason) {
    auto leaf = Leaf(env_.ocsp.Url());
    CertToIssue wanted_rogue;
    wanted_rogue.name = "rogue";
    auto rogue = env_.pki.Issue(wanted_rogue, nullptr);
    OcspScript forged;
    forged.signer = rogue.get();
    env_.Answer(forged);
    platform::log::LogCapture capture;
    EXPECT_EQ(Check(*leaf, env_.ocsp.Url().c_str()), E_MLS_CERT_MGR_OCSP_RESPONSE_VERIFY_FAILURE);
    // OpenSSL's own words: which check refused the answer and why.
    std::string reason =
        ReasonAfter(capture, "E CERT_UTILS: Error validating Certificate signature!!");
    EXPECT_EQ(reason.compare(0, 8, ": error:"), 0) << reason;
    EXPECT_NE(reason.find("OCSP routines::certificate verify error"), std::string::npos) << reason;
    EXPECT_NE(reason.find("self-signed certificate"), std::string::npos) << reason;
}

TEST_F(Ocsp, StatusesNonceAndUnknownCertificate) {
    struct Case {
        int response_status;
        int cert_status;
        bool nonce;
        bool wrong_nonce;
        uint32_t expected;
        uint32_t query_read;  // periods come only with a verified answer carrying the nonce
    };
    const Case cases[] = {
        {OCSP_RESPONSE_STATUS_TRYLATER, 0, true, false, E_MLS_CERT_MGR_OCSP_RESPONSE_TRY_LATER, 0},
        {OCSP_RESPONSE_STATUS_INTERNALERROR, 0, true, false,
         E_MLS_CERT_MGR_OCSP_RESPONSE_INTERNAL_ERROR, 0},
        {OCSP_RESPONSE_STATUS_MALFORMEDREQUEST, 0, true, false, E_MLS_CERT_MGR_OCSP_RESPONSE_ERROR,
         0},
        {OCSP_RESPONSE_STATUS_SIGREQUIRED, 0, true, false, E_MLS_CERT_MGR_OCSP_RESPONSE_ERROR, 0},
        {OCSP_RESPONSE_STATUS_UNAUTHORIZED, 0, true, false, E_MLS_CERT_MGR_OCSP_RESPONSE_ERROR, 0},
        {OCSP_RESPONSE_STATUS_SUCCESSFUL, V_OCSP_CERTSTATUS_UNKNOWN, true, false,
         E_MLS_CERT_MGR_VALIDATION_FAILURE, 5},
        {OCSP_RESPONSE_STATUS_SUCCESSFUL, V_OCSP_CERTSTATUS_GOOD, false, false,
         E_MLS_CERT_MGR_OCSP_RESPONSE_NONCE_FAILURE, 0},
        // A nonce other than the request's is no better than none (a replayed answer).
        {OCSP_RESPONSE_STATUS_SUCCESSFUL, V_OCSP_CERTSTATUS_GOOD, true, true,
         E_MLS_CERT_MGR_OCSP_RESPONSE_NONCE_FAILURE, 0},
    };
    auto leaf = Leaf(env_.ocsp.Url());
    for (const Case& c : cases) {
        OcspScript script;
        script.response_status = c.response_status;
        script.cert_status = c.cert_status;
        script.nonce = c.nonce;
        script.wrong_nonce = c.wrong_nonce;
        script.query_hours = "5";
        env_.Answer(script);
        EXPECT_EQ(Check(*leaf, env_.ocsp.Url().c_str()), c.expected) << c.response_status;
        EXPECT_EQ(periods_[0], c.query_read) << c.response_status;
    }
}

TEST_F(Ocsp, UrlsAndAResponderThatResets) {
    auto leaf = Leaf(env_.ocsp.Url());
    env_.AnswerGood();
    EXPECT_EQ(Check(*leaf, "https://127.0.0.1:1/"), E_MLS_CERT_MGR_VALIDATION_FAILURE);
    EXPECT_EQ(env_.ocsp.requests(), 0);
    // No URL: the ACMS server's "/OCSP" is asked (it is no responder here).
    EXPECT_EQ(Check(*leaf, nullptr), E_MLS_CERT_MGR_VALIDATION_FAILURE);
    bool asked = false;
    for (const std::string& target : env_.acms.Targets()) asked = asked || target == "/OCSP";
    EXPECT_TRUE(asked);
    // A reset while the request is written or read must not end the process (SIGPIPE).
    OcspScript reset;
    reset.reset = true;
    env_.Answer(reset);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Check(*leaf, env_.ocsp.Url().c_str()), E_MLS_CERT_MGR_VALIDATION_FAILURE);
    }
}

TEST_F(Ocsp, TheWholeExchangeIsBoundedInTimeAndSize) {
    auto leaf = Leaf(env_.ocsp.Url());
    // A good answer a byte every 10 ms: no single wait is long, the whole is past the deadline.
    property_set("vendor.mls.ocsp.deadline_ms", "1500");
    OcspScript drip;
    drip.drip_ms = 10;
    drip.query_hours = "5";
    env_.Answer(drip);
    EXPECT_EQ(Check(*leaf, env_.ocsp.Url().c_str()), E_MLS_CERT_MGR_VALIDATION_FAILURE);
    EXPECT_EQ(periods_[0], 0u);
    // Header lines without end at full speed: cut off at the size bound, long before the
    // default deadline would let gigabytes through.
    property_set("vendor.mls.ocsp.deadline_ms", "");
    OcspScript flood;
    flood.endless_headers = true;
    env_.Answer(flood);
    EXPECT_EQ(Check(*leaf, env_.ocsp.Url().c_str()), E_MLS_CERT_MGR_VALIDATION_FAILURE);
    // The bound is 1 MiB; the rest sat in the two sockets' buffers.
    EXPECT_LT(env_.ocsp.sent(), 64u * 1024 * 1024);
    // A good answer behind header lines: heard within the bound, refused past it.
    struct Filler {
        size_t bytes;
        uint32_t expected;
    };
    const Filler fillers[] = {
        {512 * 1024, E_MLS_CERT_MGR_VALIDATION_SUCCESS},
        {1024 * 1024 + 1024, E_MLS_CERT_MGR_VALIDATION_FAILURE},
    };
    for (const Filler& f : fillers) {
        OcspScript behind;
        behind.header_filler = f.bytes;
        behind.query_hours = "5";
        env_.Answer(behind);
        EXPECT_EQ(Check(*leaf, env_.ocsp.Url().c_str()), f.expected) << f.bytes;
    }
    // The same responder answering at once is heard.
    env_.AnswerGood("5");
    EXPECT_EQ(Check(*leaf, env_.ocsp.Url().c_str()), E_MLS_CERT_MGR_VALIDATION_SUCCESS);
    EXPECT_EQ(periods_[0], 5u);
}

// The deadline bounds the responder's host-name lookup too: a resolver that does not answer
// ends the check at the deadline, and a name that resolves in time is asked.
TEST_F(Ocsp, TheDeadlineBoundsTheHostLookup) {
    const std::string name = "held.lookup.test";
    std::string url = env_.ocsp.Url();
    url.replace(url.find("127.0.0.1"), 9, name);
    auto leaf = Leaf(url);
    env_.AnswerGood("5");
    property_set("vendor.mls.ocsp.deadline_ms", "1000");
    {
        HeldLookup held(name);
        auto check = std::async(std::launch::async, [&] { return Check(*leaf, url.c_str()); });
        ASSERT_TRUE(held.WaitUntilAsked()) << "the name was never looked up";
        // Far past the deadline, and still well before the held lookup gives up by itself.
        bool ended = check.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        bool still_held = held.waiting() > 0;
        held.Release();
        EXPECT_TRUE(ended) << "the check waited for the lookup past its deadline";
        EXPECT_TRUE(still_held);
        EXPECT_EQ(check.get(), E_MLS_CERT_MGR_VALIDATION_FAILURE);
        EXPECT_EQ(env_.ocsp.requests(), 0);
        // Let go, the name resolves (to loopback) at once.
        EXPECT_EQ(Check(*leaf, url.c_str()), E_MLS_CERT_MGR_VALIDATION_SUCCESS);
        EXPECT_EQ(periods_[0], 5u);
    }
    property_set("vendor.mls.ocsp.deadline_ms", "");
}

TEST_F(Ocsp, TheFirstOcspAddressIsTaken) {
    CertToIssue wanted;
    wanted.ocsp_url = env_.ocsp.Url() + ",OCSP;URI:http://127.0.0.1:1/second";
    auto leaf = env_.AppCert("com.example.two", "ACMS", wanted);
    std::string path = env_.pki.Write("two.pem", {leaf.get()});
    ASSERT_EQ(mls_cert_mgr_init(&env_.handle, nullptr, nullptr), 0u);
    char* url = nullptr;
    ASSERT_EQ(mls_cert_mgr_parse_app_certificate(env_.handle, path.c_str(), nullptr, nullptr, &url,
                                                 nullptr, nullptr),
              0u);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(std::string(url), env_.ocsp.Url());
    oxel_osal_mem_free(url);
}

}  // namespace
}  // namespace mlcert_test
