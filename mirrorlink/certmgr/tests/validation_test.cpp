// Chain, signature and date checks of validation, each verdict compared with
// `openssl verify` at the same instant.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include <cutils/properties.h>
#include <log/log_capture.h>

#include "mlcert/cert_mgr_validation.h"
#include "support/certmgr_env.h"

namespace mlcert_test {
namespace {

const long kDay = 24 * 3600;

// openssl's verdict on leaf under root with the chain's certificates as intermediates.
bool OpensslAccepts(const std::string& root, const std::string& chain, const std::string& leaf,
                    long at) {
    // -no-CApath and -no-CAstore keep the system trust stores out, so root is the only anchor.
    // -attime makes openssl judge dates at the same instant the manager's clock is moved to.
    // Output is discarded because only the exit status counts.
    std::string command = "openssl verify -no-CApath -no-CAstore -CAfile '" + root +
                          "' -untrusted '" + chain + "' -attime " + std::to_string(at) + " '" +
                          leaf + "' >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

struct ChainCase {
    const char* name;
    uint32_t expected;    // 88: every check passed (no first connection yet)
    bool openssl_agrees;  // false only for the tolerated critical MirrorLink extensions
};

// Each test gets a fresh CertmgrEnv and an initialized manager handle, whose events are recorded
// into env_.events for later checks.
class Validation : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(mls_cert_mgr_init(&env_.handle, Events::Record, &env_.events), 0u);
    }

    // Validates a chain of `certs` (the last being the application's) stored for app 1.
    uint32_t Validate(const std::vector<const Issued*>& certs, long step = 0) {
        std::string text;
        for (const Issued* cert : certs) text += cert->Pem();
        // The whole chain, PEMs in order, is stored as app 1's certificate file. The leaf alone
        // goes into a separate file for openssl, which takes the rest from chain_path_ as
        // untrusted certificates.
        env_.root.WriteFile("/data/misc/mirrorlinkserver/cert_mgr/certs/0x1.crt", text);
        chain_path_ = env_.root.Path("/data/misc/mirrorlinkserver/cert_mgr/certs/0x1.crt");
        leaf_path_ = env_.pki.Write("leaf.pem", {certs.back()});
        // The step stays in effect, so the next Validate starts from the moved clock. After 3 *
        // kDay, every later call is judged three days past the start.
        if (step != 0) StepSeconds(step);
        RetrievalAttributes entry = {1, APP_TYPE_ACMS, GET_STATUS_OK, VALIDATION_STATUS_1HR, 0, 60};
        return mls_cert_mgr_perform_validation_and_revocation(env_.handle, chain_path_.c_str(),
                                                              &entry);
    }
    // env_.now() stays at the start while the manager's clock is stepped, so callers add the same
    // step to the instant they pass here.
    bool Openssl(long at) const {
        return OpensslAccepts(env_.root_file, chain_path_, leaf_path_, at);
    }

    CertmgrEnv env_;
    std::string chain_path_, leaf_path_;
};

TEST_F(Validation, GoodChainPassesEveryCertificateCheck) {
    auto leaf = env_.AppCert("com.example.good", "ACMS");
    EXPECT_EQ(Validate({env_.intermediate.get(), leaf.get()}), CERT_VALID_NO_FIRST_CONNECTION);
    EXPECT_TRUE(Openssl(env_.now()));
}

TEST_F(Validation, AcceptedChainGoesOnToTheOcspAnswer) {
    // After the first connection an accepted chain is asked about at its responder (here
    // `openssl ocsp`): a good answer moves the application into the revocation file.
    env_.MarkFirstConnection();
    std::unique_ptr<OpensslResponder> responder;
    auto leaf = env_.AppCertAskingOpenssl("com.example.asked", 'V', 1, &responder);
    ASSERT_TRUE(responder->listening());
    // App 1's retrieval attributes are stored first, so that their removal after a good answer can
    // be seen.
    RetrievalAttributes waiting = {1, APP_TYPE_ACMS, GET_STATUS_OK, VALIDATION_STATUS_1HR, 0, 60};
    ASSERT_EQ(cert_mgr_update_retrieval_attributes(env_.handle->store, &waiting), 0u);
    EXPECT_EQ(Validate({env_.intermediate.get(), leaf.get()}), CERT_VALID_OK);
    EXPECT_TRUE(Openssl(env_.now()));
    EXPECT_EQ(RevocationState(env_.handle->store, 1), "OK QUERY");
    RetrievalAttributes gone{};
    // A nonzero return means app 1 has no retrieval attributes left.
    EXPECT_NE(cert_mgr_get_retrieval_attribute(env_.handle->store, 1, &gone), 0u);
    // Exactly two events, in order: the parse of app 1's certificate, then the application list
    // update.
    std::vector<Event> events = env_.events.Take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, PARSE_CERTIFICATE);
    EXPECT_EQ(events[0].app_id, 1u);
    EXPECT_EQ(events[1].code, UPDATE_APPLIST);
}

TEST_F(Validation, ChildSignedByALeafKeyIsRefused) {
    // Whoever holds an application key could sign a "child" that every link check accepts.
    auto leaf = env_.AppCert("com.example.parent", "ACMS");
    CertToIssue wanted;
    wanted.name = "child";
    wanted.app_info = AppInfoXml("com.example.child", "ACMS");
    wanted.ocsp_url = env_.ocsp.Url();
    // The child is signed with the leaf's key, and the leaf is a non-CA certificate. The child
    // sits last in the chain, so it is the one being validated.
    auto child = env_.pki.Issue(wanted, leaf.get());
    EXPECT_EQ(Validate({env_.intermediate.get(), leaf.get(), child.get()}),
              CERT_VALID_CHAIN_REFUSED);
    EXPECT_FALSE(Openssl(env_.now()));
}

TEST_F(Validation, IntermediateOutOfItsDatesIsRefused) {
    CertToIssue inter;
    inter.name = "short-lived intermediate";
    inter.ca = true;
    // Valid from day 10 to day 20 after the base time, so it is not yet valid at the base time.
    inter.not_before = 10 * kDay;  // not yet valid now
    inter.not_after = 20 * kDay;
    auto late = env_.pki.Issue(inter, env_.root_ca.get());
    CertToIssue wanted;
    wanted.name = "app";
    wanted.app_info = AppInfoXml("com.example.dates", "ACMS");
    wanted.ocsp_url = env_.ocsp.Url();
    // The leaf stays valid to day 100, outlasting the intermediate, so only the intermediate's
    // dates decide the verdicts below.
    wanted.not_after = 100 * kDay;
    auto leaf = env_.pki.Issue(wanted, late.get());
    EXPECT_EQ(Validate({late.get(), leaf.get()}), CERT_VALID_CHAIN_REFUSED);
    EXPECT_FALSE(Openssl(env_.now()));
    // Expired: 30 days on the intermediate is past, the leaf still in its dates.
    EXPECT_EQ(Validate({late.get(), leaf.get()}, 30 * kDay), CERT_VALID_CHAIN_REFUSED);
    EXPECT_FALSE(Openssl(env_.now() + 30 * kDay));
    // Inside both: accepted at day 15.
    StepSeconds(-15 * kDay);
    EXPECT_EQ(Validate({late.get(), leaf.get()}), CERT_VALID_NO_FIRST_CONNECTION);
    EXPECT_TRUE(Openssl(env_.now() + 15 * kDay));
}

TEST_F(Validation, LeafOutOfItsDatesKeeps84) {
    CertToIssue wanted;
    wanted.not_after = 2 * kDay;
    auto leaf = env_.AppCert("com.example.expiring", "ACMS", wanted);
    // At day 3 the leaf is past its 2-day end. The leaf's own dates give CERT_VALID_CERTIFICATE,
    // not the chain refusal that an intermediate's dates give.
    EXPECT_EQ(Validate({env_.intermediate.get(), leaf.get()}, 3 * kDay), CERT_VALID_CERTIFICATE);
    EXPECT_FALSE(Openssl(env_.now() + 3 * kDay));
}

TEST_F(Validation, WrongRootAndNonCaIssuerAreRefused) {
    CertToIssue other_root;
    other_root.name = "Other Root";
    other_root.ca = true;
    auto stranger = env_.pki.Issue(other_root, nullptr);
    CertToIssue inter;
    inter.name = "Stranger Intermediate";
    inter.ca = true;
    auto stranger_inter = env_.pki.Issue(inter, stranger.get());
    CertToIssue wanted;
    wanted.name = "app";
    wanted.app_info = AppInfoXml("com.example.stranger", "ACMS");
    wanted.ocsp_url = env_.ocsp.Url();
    auto leaf = env_.pki.Issue(wanted, stranger_inter.get());
    // The stranger root is left out of the stored chain, so the chain ends at an issuer that
    // env_.root_ca never signed.
    EXPECT_EQ(Validate({stranger_inter.get(), leaf.get()}), CERT_VALID_CHAIN_REFUSED);
    EXPECT_FALSE(Openssl(env_.now()));

    CertToIssue not_ca;
    not_ca.name = "Not A CA";
    auto plain = env_.pki.Issue(not_ca, env_.root_ca.get());
    // Reuses wanted from above, so only the issuer differs: it is signed by the right root but
    // issued with CA:FALSE.
    auto under_plain = env_.pki.Issue(wanted, plain.get());
    EXPECT_EQ(Validate({plain.get(), under_plain.get()}), CERT_VALID_CHAIN_REFUSED);
    EXPECT_FALSE(Openssl(env_.now()));
}

TEST_F(Validation, ARefusedChainLogsOpensslsReason) {
    CertToIssue not_ca;
    not_ca.name = "Not A CA";
    auto plain = env_.pki.Issue(not_ca, env_.root_ca.get());
    CertToIssue wanted;
    wanted.name = "app";
    wanted.app_info = AppInfoXml("com.example.reason", "ACMS");
    wanted.ocsp_url = env_.ocsp.Url();
    auto under_plain = env_.pki.Issue(wanted, plain.get());
    CertToIssue other_root;
    other_root.name = "Other Root";
    other_root.ca = true;
    auto stranger = env_.pki.Issue(other_root, nullptr);
    auto under_stranger = env_.pki.Issue(wanted, stranger.get());
    struct Case {
        const char* name;
        std::vector<const Issued*> chain;
        const char* line;  // the failure's own text, OpenSSL's reason after it
    };
    // Each refusal logs a fixed failure text followed by OpenSSL's reason. Here the stranger root
    // itself is in the chain, so the reason is a self-signed certificate that the trust store does
    // not hold.
    const Case cases[] = {
        {"issuer not a CA",
         {plain.get(), under_plain.get()},
         "E CERT_MGR: Verify trustchain failed!!!: invalid CA certificate"},
        {"another root",
         {stranger.get(), under_stranger.get()},
         "E CERT_MGR: Verify trustchain failed!!!: self-signed certificate"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so log lines from one case cannot satisfy the next.
        platform::log::LogCapture capture;
        EXPECT_EQ(Validate(c.chain), CERT_VALID_CHAIN_REFUSED) << c.name;
        EXPECT_TRUE(capture.Contains(c.line)) << c.name;
    }
}

TEST_F(Validation, TheApplicationCertificateAloneHasNoIssuerToCheck) {
    CertToIssue wanted;
    wanted.name = "app";
    wanted.app_info = AppInfoXml("com.example.alone", "ACMS");
    wanted.ocsp_url = env_.ocsp.Url();
    auto under_root = env_.pki.Issue(wanted, env_.root_ca.get());
    platform::log::LogCapture capture;
    // The root accepts it, but no part stands for its issuer: no link to check, no one to ask
    // the responder about.
    EXPECT_EQ(Validate({under_root.get()}), CERT_VALID_SIGNATURE);
    EXPECT_TRUE(Openssl(env_.now()));
    EXPECT_TRUE(capture.Contains("E CERT_MGR: signature failed!!!"));
    // The responder was never asked: its request count is still 0.
    EXPECT_EQ(env_.ocsp.requests(), 0);
}

TEST_F(Validation, OnlyTheMirrorLinkExtensionsReadMayBeCritical) {
    struct Case {
        const char* name;
        bool read_ones_critical;  // application information, developer ID, server IDs and
                                  // manufacturers
        const char* other_critical;
        uint32_t expected;
    };
    const Case cases[] = {
        // The one intended difference from openssl, which does not know them.
        {"read extensions", true, "", CERT_VALID_NO_FIRST_CONNECTION},
        {"unread under the MirrorLink arc", false, "1.3.6.1.4.1.41577.9.9",
         CERT_VALID_CHAIN_REFUSED},
        {"OCSP response period", false, "1.3.6.1.4.1.41577.1.1", CERT_VALID_CHAIN_REFUSED},
        {"below a read one", true, "1.3.6.1.4.1.41577.2.1.1", CERT_VALID_CHAIN_REFUSED},
        {"outside the arc", false, "1.2.3.4", CERT_VALID_CHAIN_REFUSED},
    };
    // Every case has at least one critical extension unknown to OpenSSL (either the read ones or
    // critical_oid), so openssl refuses each case, while the manager accepts only the first.
    for (const Case& c : cases) {
        CertToIssue wanted;
        wanted.mirrorlink_critical = c.read_ones_critical;
        wanted.developer_id = "dev";
        // The server IDs are the manager's own, so that check passes and only criticality decides
        // the verdict.
        wanted.server_ids = mls_cert_mgr_get_server_id();
        wanted.manufacturers = "Acme Motors";
        wanted.critical_oid = c.other_critical;
        auto leaf = env_.AppCert("com.example.critical", "ACMS", wanted);
        EXPECT_EQ(Validate({env_.intermediate.get(), leaf.get()}), c.expected) << c.name;
        EXPECT_FALSE(Openssl(env_.now())) << c.name;
    }
}

TEST_F(Validation, PlatformRuntimeAndServerChecks) {
    struct Case {
        std::string extra;
        uint32_t expected;
    };
    // Sets the platform version the manager reads to 29. A list naming 29 blacklists it, and a
    // list naming only 27 does not.
    property_set("ro.build.version.sdk", "29");
    const Case cases[] = {
        {"<blacklistedPlatformVersions>28,29</blacklistedPlatformVersions>",
         CERT_VALID_BLACKLISTED_VERSION},
        {"<blacklistedRuntimeVersions>Native</blacklistedRuntimeVersions>",
         CERT_VALID_BLACKLISTED_VERSION},
        {"<blacklistedPlatformVersions>27</blacklistedPlatformVersions>",
         CERT_VALID_NO_FIRST_CONNECTION},
    };
    for (const Case& c : cases) {
        CertToIssue wanted;
        // AppInfoXml puts the extra element before "</appInfo>" and pads the text.
        wanted.app_info = AppInfoXml("com.example.bl", "ACMS", c.extra);
        auto leaf = env_.AppCert("com.example.bl", "ACMS", wanted);
        EXPECT_EQ(Validate({env_.intermediate.get(), leaf.get()}), c.expected) << c.extra;
    }
}

TEST_F(Validation, BlacklistCheckKeepsEveryStepsFailure) {
    struct Case {
        const char* app_info;
        uint32_t expected;
    };
    property_set("ro.build.version.sdk", "29");
    const Case cases[] = {
        // A passing runtime does not make up for a missing or empty platform.
        {"<runtimeID>Native</runtimeID>", MLS_CERT_MGR_FAILURE},
        {"<platformID></platformID><runtimeID>Native</runtimeID>", MLS_CERT_MGR_FAILURE},
        {"<platformID>Android</platformID>", MLS_CERT_MGR_FAILURE},
        {"<platformID>Android</platformID><runtimeID/>", MLS_CERT_MGR_FAILURE},
        {"<runtimeID>Java</runtimeID>", CERT_VALID_RUNTIME_ID},
        {"<platformID>Other</platformID><runtimeID>Native</runtimeID>", CERT_VALID_PLATFORM_ID},
        // No blacklist element names nothing blacklisted.
        {"<platformID>Android</platformID><runtimeID>Native</runtimeID>", MLS_CERT_MGR_SUCCESS},
        {"<blacklistedPlatformVersions>27</blacklistedPlatformVersions>"
         "<platformID>Android</platformID><runtimeID>Native</runtimeID>",
         MLS_CERT_MGR_SUCCESS},
        {"<blacklistedPlatformVersions>28,29</blacklistedPlatformVersions>",
         CERT_VALID_BLACKLISTED_VERSION},
        {"<blacklistedRuntimeVersions>Native</blacklistedRuntimeVersions>"
         "<platformID>Android</platformID>",
         CERT_VALID_BLACKLISTED_VERSION},
    };
    for (const Case& c : cases) {
        // Each case is wrapped in an appInfo element and checked directly, without a certificate.
        // A blacklist match gives its code even where platformID is missing, which would otherwise
        // fail.
        std::string xml = std::string("<appInfo>") + c.app_info + "</appInfo>";
        EXPECT_EQ(mls_cert_mgr_validate_blacklist_versions(env_.handle, xml.c_str()), c.expected)
            << c.app_info;
    }
    // A null handle is refused before the text is read.
    EXPECT_EQ(mls_cert_mgr_validate_blacklist_versions(nullptr, "<appInfo/>"),
              MLS_CERT_MGR_BAD_ARGUMENT);
}

TEST(DotRemoval, HeaderDotsGoAndTextDotsStay) {
    // A dot followed by another dot or by '<' becomes a space, and the length is kept. "..."
    // before <a> and "1.." before </b> lose every dot, while "x.y" keeps its dot because 'y'
    // follows it.
    char text[] = "...<a>x.y</a>..<b>1..</b>";
    ASSERT_EQ(mls_cert_mgr_remove_dot(text), 0u);
    EXPECT_STREQ(text, "   <a>x.y</a>  <b>1  </b>");
    EXPECT_EQ(mls_cert_mgr_remove_dot(nullptr), MLS_CERT_MGR_FAILURE);
}

// Dot removal as first written: at each '<', the text since the last '>' is scanned again.
void RemoveDotsByRescanning(std::string& text) {
    // Start of the text since the last '>', which is rescanned at every '<'.
    size_t segment = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '>') {
            segment = i + 1;
        } else if (text[i] == '<') {
            for (size_t j = segment; j < i; ++j) {
                char next = j + 1 < text.size() ? text[j + 1] : '\0';
                // Left to right: in "..<" the first dot sees the second still a dot and is
                // replaced, then the second sees '<' and is replaced too.
                if (text[j] == '.' && (next == '.' || next == '<')) text[j] = ' ';
            }
        }
    }
}

TEST(DotRemoval, OnePassMatchesTheRescanningForm) {
    // A fixed seed makes every run test the same 20000 texts, so a failing round number can be
    // reproduced.
    std::mt19937 random(7919);
    // Dots appear twice, so they come twice as often as the other characters. sizeof minus 1
    // leaves out the terminating NUL.
    const char alphabet[] = "..<>a ";
    for (int round = 0; round < 20000; ++round) {
        // Lengths from 0 to 39. For length 0, &text[0] still points at the string's NUL
        // terminator.
        std::string text(random() % 40, ' ');
        for (char& c : text) c = alphabet[random() % (sizeof(alphabet) - 1)];
        std::string expected = text;
        RemoveDotsByRescanning(expected);
        ASSERT_EQ(mls_cert_mgr_remove_dot(&text[0]), 0u);
        ASSERT_EQ(text, expected) << "round " << round;
    }
}

}  // namespace
}  // namespace mlcert_test
