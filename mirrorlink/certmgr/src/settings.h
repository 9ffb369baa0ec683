// Where the certificate manager finds its files, peers and switches. Every fixed path is
// resolved under the platform root (platform::RootPath) where it is formed, since OpenSSL
// opens the root and chain files itself.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace mlcert {

// Property naming the ACMS server as "host" or "host:port"; read at each use.
extern const char kAcmsHostProperty[];
extern const char kAcmsHostDefault[];
// "enable" switches the root certificate to the conformance-test one.
extern const char kConformanceProperty[];
extern const char kSdkVersionProperty[];

// Milliseconds one whole OCSP exchange (connect, request, answer) may take; a value that is
// not a positive number gives the default, 30 s. Read at each exchange.
extern const char kOcspDeadlineProperty[];
// The most an OCSP answer may bring over the connection, status line and headers included.
const size_t kOcspMaxAnswerBytes = 1024 * 1024;

// This server's identity towards the ACMS server (15 decimal digits, set at build time).
extern const char kServerId[];

std::string AcmsHost();
std::string RetrievalFilePath();
std::string RevocationFilePath();
// The folder of the two attribute files, with its trailing '/'.
std::string XmlFolder();
// The certificate folder, with its trailing '/'.
std::string CertFolder();
// "<certificate folder>0x<id>.crt": the stored chain of an application.
std::string ChainPath(uint32_t app_id);
// The application's own self-signed certificate.
std::string SelfCertPath(uint32_t app_id);
// The MirrorLink root certificate (ccc.crt, or cts.crt in conformance-test mode).
std::string RootCertPath();
// The system's SDK level text ("0" when unset).
std::string SdkVersion();
// The OCSP exchange's deadline in milliseconds (kOcspDeadlineProperty).
int64_t OcspDeadlineMs();

}  // namespace mlcert
