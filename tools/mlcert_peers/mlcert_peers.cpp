// The peers of libmlcert for the demonstration, under VENDOR_ROOT: lays out the certificate
// folders and attribute files, makes a PKI (a MirrorLink root and an ACMS intermediate) with
// two applications, serves the ACMS server and an OCSP responder that answers good with the
// MirrorLink periods (168, 720 and 2160 hours). The second application's OCSP address is the
// `openssl ocsp` responder the demonstration runs on OCSP_PORT, whose key and index files are
// written to DIR. Runs until SIGTERM or SIGINT.
//
// Usage: mlcert_peers DIR OCSP_PORT
#include <cutils/properties.h>
#include <openssl/pem.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <fstream>
#include <string>

#include "support/acms_server.h"
#include "support/ocsp_responder.h"
#include "support/openssl_responder.h"
#include "support/test_pki.h"

namespace {

// Both start with '/' and are appended directly to VENDOR_ROOT, e.g. ROOT + kCertDir + "ccc.crt".
const char kCertDir[] = "/data/misc/mirrorlinkserver/cert_mgr/certs/";
const char kXmlDir[] = "/data/misc/mirrorlinkserver/cert_mgr/xml/";

void WriteText(const std::string& path, const std::string& text) {
    // A temporary stream writes the whole text; a file that cannot be opened is skipped without
    // any message.
    std::ofstream(path) << text;
}

}  // namespace

constexpr char kUsage[] =
    "usage: VENDOR_ROOT=ROOT mlcert_peers DIR OCSP_PORT\n"
    "Lays out libmlcert's folders and attribute files under ROOT, writes a test PKI to DIR,\n"
    "serves an ACMS server and an OCSP responder on the loopback until SIGTERM or SIGINT, and\n"
    "creates DIR/ready once they answer.\n";

int main(int argc, char** argv) {
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3 || getenv("VENDOR_ROOT") == nullptr) {
        fprintf(stderr, "mlcert_peers: %s\n%s",
                argc != 3 ? "takes DIR and OCSP_PORT" : "VENDOR_ROOT is not set", kUsage);
        return 2;
    }
    std::string dir = argv[1];
    std::string root = getenv("VENDOR_ROOT");
    std::string openssl_url = "http://127.0.0.1:" + std::string(argv[2]) + "/";
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // The signals are blocked before any server is started, so threads created later inherit the
    // mask and SIGTERM or SIGINT reaches only the sigwait at the end instead of killing the
    // process.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    using mlcert_test::CertToIssue;
    mlcert_test::TestPki pki(static_cast<long>(time(nullptr)));
    CertToIssue ca;
    ca.name = "Demo MirrorLink Root";
    ca.ca = true;
    // Lifetimes are in seconds: 3650 days is 315,360,000 s for the root, 3000 days for the
    // intermediate.
    ca.not_after = 3650L * 24 * 3600;
    auto root_ca = pki.Issue(ca, nullptr);
    CertToIssue inter;
    inter.name = "Demo ACMS Intermediate";
    inter.ca = true;
    // A path length of 0 lets the intermediate sign only end-entity certificates, the two
    // applications below.
    inter.path_length = 0;
    inter.not_after = 3000L * 24 * 3600;
    auto intermediate = pki.Issue(inter, root_ca.get());

    mlcert_test::OcspResponder ocsp;
    mlcert_test::OcspScript good;
    // The in-process responder signs its answers with the intermediate and reports the three
    // MirrorLink periods; only navigation points at it, while music points at the openssl
    // responder on OCSP_PORT.
    good.signer = intermediate.get();
    good.query_hours = "168";
    good.rgrace_hours = "720";
    good.nrgrace_hours = "2160";
    ocsp.Script(good);

    CertToIssue navigation;
    navigation.name = "com.demo.navigation";
    navigation.app_info = mlcert_test::AppInfoXml("com.demo.navigation", "ACMS");
    navigation.ocsp_url = ocsp.Url();
    auto nav = pki.Issue(navigation, intermediate.get());
    CertToIssue music;
    music.name = "com.demo.music";
    music.app_info = mlcert_test::AppInfoXml("com.demo.music", "ACMS");
    music.ocsp_url = openssl_url;
    auto mus = pki.Issue(music, intermediate.get());

    mlcert_test::AcmsServer acms;
    // Certificate requests get 400 with an empty body; each application request gets the chain
    // intermediate followed by its leaf, in PEM.
    acms.AnswerCertificates(400, "");
    acms.AnswerApplication("com.demo.navigation", intermediate->Pem() + nav->Pem());
    acms.AnswerApplication("com.demo.music", intermediate->Pem() + mus->Pem());

    // The root is installed as ccc.crt, and both attribute files start with an empty appList.
    WriteText(root + kCertDir + "ccc.crt", root_ca->Pem());
    WriteText(root + kXmlDir + "retrieval_attr.xml", "<appList></appList>");
    WriteText(root + kXmlDir + "revocation_attr.xml", "<appList></appList>");
    // This property tells libmlcert where the ACMS server listens.
    property_set("vendor.mls.acms.host", acms.HostPort().c_str());

    WriteText(dir + "/ca.crt", intermediate->Pem());
    FILE* key = fopen((dir + "/ca.key").c_str(), "w");
    // The intermediate's certificate, key and index files are what `openssl ocsp` needs to sign
    // for music; the 'V' and 'R' index lines for music's serial let the demonstration answer good
    // or revoked.
    PEM_write_PrivateKey(key, intermediate->key(), nullptr, nullptr, 0, nullptr, nullptr);
    fclose(key);
    WriteText(dir + "/index_good.txt",
              mlcert_test::IndexLine('V', mus->serial(), "com.demo.music"));
    WriteText(dir + "/index_revoked.txt",
              mlcert_test::IndexLine('R', mus->serial(), "com.demo.music"));
    printf("ACMS server %s, OCSP responders %s and %s\n", acms.HostPort().c_str(),
           ocsp.Url().c_str(), openssl_url.c_str());
    fflush(stdout);
    // The ready file is written last, so its presence means the files, property and servers are
    // all in place.
    WriteText(dir + "/ready", "");

    int signal_number = 0;
    // Blocks until SIGTERM or SIGINT, then reports which ACMS targets were requested and how many
    // OCSP requests our responder served.
    sigwait(&stop, &signal_number);
    printf("ACMS requests:\n");
    for (const std::string& target : acms.Targets()) printf("  GET %s\n", target.c_str());
    printf("OCSP requests to our responder: %d\n", ocsp.requests());
    return 0;
}
