/*
 * Builds the certificate manager's file paths and reads its switches from system properties. Every
 * path goes through platform::RootPath, and the property-backed values are read again on each
 * call, so a changed property takes effect at the next use.
 */
#include "settings.h"

#include <cutils/properties.h>
#include <platform/root.h>

#include <cstdio>

#ifndef MLCERT_SERVER_ID
// Fallback identity, used only when the build does not define MLCERT_SERVER_ID.
#define MLCERT_SERVER_ID "100000000000001"
#endif

namespace mlcert {

const char kAcmsHostProperty[] = "vendor.mls.acms.host";
const char kAcmsHostDefault[] = "acms.localdomain";
const char kConformanceProperty[] = "vendor.mls.test.conformance";
const char kSdkVersionProperty[] = "ro.build.version.sdk";
const char kOcspDeadlineProperty[] = "vendor.mls.ocsp.deadline_ms";
const char kServerId[] = MLCERT_SERVER_ID;

namespace {

const char kCertFolder[] = "/data/misc/mirrorlinkserver/cert_mgr/certs/";
const char kXmlFolder[] = "/data/misc/mirrorlinkserver/cert_mgr/xml/";
const int64_t kOcspDeadlineDefaultMs = 30 * 1000;
// A day: a deadline beyond it is no bound worth the name.
const int64_t kOcspDeadlineMaxMs = 24 * 3600 * 1000;

std::string IdFileName(uint32_t app_id) {
    char name[32];
    // Lower-case hex without padding: app id 255 gives "0xff.crt", and the largest id, 0xffffffff,
    // needs 15 bytes with the NUL, well inside the buffer.
    snprintf(name, sizeof(name), "0x%x.crt", app_id);
    return name;
}

std::string Property(const char* key, const char* default_value) {
    char value[PROPERTY_VALUE_MAX];
    // property_get copies default_value when the key is unset.
    property_get(key, value, default_value);
    return value;
}

}  // namespace

std::string AcmsHost() {
    return Property(kAcmsHostProperty, kAcmsHostDefault);
}

std::string RetrievalFilePath() {
    return platform::RootPath(std::string(kXmlFolder) + "retrieval_attr.xml");
}

std::string RevocationFilePath() {
    return platform::RootPath(std::string(kXmlFolder) + "revocation_attr.xml");
}

std::string XmlFolder() {
    return platform::RootPath(kXmlFolder);
}

std::string CertFolder() {
    return platform::RootPath(kCertFolder);
}

std::string ChainPath(uint32_t app_id) {
    return platform::RootPath(kCertFolder + IdFileName(app_id));
}

std::string SelfCertPath(uint32_t app_id) {
    // Unlike ChainPath, this lies outside kCertFolder, under files/certs.
    return platform::RootPath("/data/misc/mirrorlinkserver/files/certs/" + IdFileName(app_id));
}

std::string RootCertPath() {
    // Only the exact value "enable" selects cts.crt; unset or any other text gives ccc.crt.
    bool conformance = Property(kConformanceProperty, "") == "enable";
    return platform::RootPath(std::string(kCertFolder) + (conformance ? "cts.crt" : "ccc.crt"));
}

std::string SdkVersion() {
    return Property(kSdkVersionProperty, "0");
}

int64_t OcspDeadlineMs() {
    int64_t value = property_get_int64(kOcspDeadlineProperty, kOcspDeadlineDefaultMs);
    // Zero, negative values and values above one day fall back to 30000: 90000 stays 90000, while
    // 100000000 gives 30000.
    return value > 0 && value <= kOcspDeadlineMaxMs ? value : kOcspDeadlineDefaultMs;
}

}  // namespace mlcert
