#include "certmgr_env.h"

#include <cutils/properties.h>
#include <openssl/ocsp.h>
#include <time.h>

#include <cstdlib>

#include "osal_testing/clock_step.h"

namespace mlcert_test {
namespace {

const char kXmlDir[] = "/data/misc/mirrorlinkserver/cert_mgr/xml/";
const char kCertDir[] = "/data/misc/mirrorlinkserver/cert_mgr/certs/";

long RealNow() {
    return static_cast<long>(time(nullptr));
}

}  // namespace

void Events::Record(uint32_t event, void* data, void* user) {
    auto* self = static_cast<Events*>(user);
    // An event without data keeps app_id and status at 0 and the path empty.
    Event recorded{event, 0, 0, ""};
    if (data != nullptr) {
        const CertEventInfo* info = static_cast<const CertEventInfo*>(data);
        recorded.app_id = info->app_id;
        recorded.status = info->status;
        recorded.path = info->chain_path;
    }
    std::lock_guard<std::mutex> hold(self->lock_);
    self->events_.push_back(recorded);
    self->changed_.notify_all();
}

bool Events::WaitFor(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(20),
                             [&] { return events_.size() >= count; });
}

std::vector<Event> Events::Take() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<Event> taken;
    // Swapping empties the list, so the next WaitFor counts from zero again.
    taken.swap(events_);
    return taken;
}

CertmgrEnv::CertmgrEnv() : pki(RealNow()), now_(RealNow()) {
    // The manager reads the fake clock from here on; StepSeconds moves it forward.
    osal::testing::StartFakeClockAt(now_);
    root.WriteFile(std::string(kXmlDir) + "retrieval_attr.xml", "<appList></appList>");
    root.WriteFile(std::string(kXmlDir) + "revocation_attr.xml", "<appList></appList>");
    CertToIssue ca;
    ca.name = "Test MirrorLink Root";
    ca.ca = true;
    // Validity is given in seconds: 3650 days is 315,360,000 s. The intermediate below gets 3000
    // days, so it ends before the root does.
    ca.not_after = 3650L * 24 * 3600;
    root_ca = pki.Issue(ca, nullptr);
    CertToIssue inter;
    inter.name = "Test ACMS Intermediate";
    inter.ca = true;
    // A path length of 0 lets the intermediate issue application certificates but no further CA.
    inter.path_length = 0;
    inter.not_after = 3000L * 24 * 3600;
    intermediate = pki.Issue(inter, root_ca.get());
    root.WriteFile(std::string(kCertDir) + "ccc.crt", root_ca->Pem());
    root_file = root.Path(std::string(kCertDir) + "ccc.crt");
    root.WriteFile("/data/misc/mirrorlinkserver/files/certs/.keep", "");
    property_set("vendor.mls.acms.host", acms.HostPort().c_str());
}

CertmgrEnv::~CertmgrEnv() {
    // The manager is shut down while the fake clock still runs, before StopFakeClock.
    if (handle != nullptr) mls_cert_mgr_deinit(handle);
    osal::testing::StopFakeClock();
}

std::shared_ptr<Issued> CertmgrEnv::AppCert(const std::string& app_identifier,
                                            const std::string& entity, CertToIssue wanted) {
    // Only empty fields get defaults, so a caller's own name, app info or OCSP address is kept.
    if (wanted.name.empty()) wanted.name = "app " + app_identifier;
    if (wanted.app_info.empty()) wanted.app_info = AppInfoXml(app_identifier, entity);
    if (wanted.ocsp_url.empty()) wanted.ocsp_url = ocsp.Url();
    return pki.Issue(wanted, intermediate.get());
}

std::string CertmgrEnv::ChainText(const Issued& leaf) const {
    return intermediate->Pem() + leaf.Pem();
}

std::string CertmgrEnv::StoreChain(uint32_t app_id, const Issued& leaf) const {
    char name[32];
    // The file is named by the application id in hexadecimal: id 255 gives "0xff.crt".
    snprintf(name, sizeof(name), "0x%x.crt", app_id);
    root.WriteFile(std::string(kCertDir) + name, ChainText(leaf));
    return root.Path(std::string(kCertDir) + name);
}

void CertmgrEnv::AnswerGood(const std::string& query, const std::string& rgrace,
                            const std::string& nrgrace) {
    OcspScript script;
    script.query_hours = query;
    script.rgrace_hours = rgrace;
    script.nrgrace_hours = nrgrace;
    Answer(script);
}

void CertmgrEnv::Answer(OcspScript script) {
    // Without a signer of its own, the answer is signed by the intermediate, the issuer of every
    // AppCert leaf.
    if (script.signer == nullptr) script.signer = intermediate.get();
    ocsp.Script(script);
}

void CertmgrEnv::MarkFirstConnection() {
    CertAttributeStore* store = nullptr;
    // The store is opened just for this one update and closed again.
    cert_mgr_parsing_utils_init(&store);
    cert_mgr_update_first_connection_status(store, 1);
    cert_mgr_parsing_utils_deinit(store);
}

std::shared_ptr<Issued> CertmgrEnv::AppCertAskingOpenssl(
    const std::string& app_identifier, char state, int requests,
    std::unique_ptr<OpensslResponder>* responder) {
    int port = FreePort();
    CertToIssue wanted;
    wanted.ocsp_url = "http://127.0.0.1:" + std::to_string(port) + "/";
    auto leaf = AppCert(app_identifier, "ACMS", wanted);
    // openssl ocsp looks up the leaf's serial in this index. The intermediate's file serves as
    // both the CA and the responder signer, together with the intermediate's key.
    std::string index = pki.Write("index.txt", IndexLine(state, leaf->serial(), app_identifier));
    std::string ca = pki.Write("ca.pem", {intermediate.get()});
    std::string key = pki.Write("ca.key", intermediate->KeyPem());
    // The empty "other" leaves out -rother, and the responder quits after `requests` requests.
    responder->reset(new OpensslResponder(port, index, ca, ca, key, "", requests));
    return leaf;
}

std::string RevocationState(CertAttributeStore* store, uint32_t app_id) {
    RevocationAttributes entry{};
    // A nonzero return means there is no entry; otherwise both status values index the text tables
    // the store uses.
    if (cert_mgr_get_revocation_attribute(store, app_id, &entry) != 0) return "none";
    return std::string(asMLSCertMgrOcspStatus[entry.ocspStatus].text) + " " +
           asMLSCertMgrRevocationStatus[entry.revocationStatus].text;
}

void StepSeconds(long seconds) {
    osal::testing::StepClockSeconds(seconds);
}

}  // namespace mlcert_test
