// The MirrorLink items of an application certificate, read once from the loaded certificate
// and passed to every check of a step. mls_cert_mgr_parse_app_certificate reads a file and
// hands copies of these out.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>

#include "x509_files.h"

namespace mlcert {

struct CertItems {
    std::optional<std::string> app_info;  // the first such extension, dots removed
    std::optional<std::string> developer_id;
    std::optional<std::string> ocsp_url;  // the first OCSP address
    std::optional<std::string> server_ids;
    std::optional<std::string> manufacturers;
};

// Reads cert's items, logged as the parser logs them: 0, or MLS_CERT_MGR_FAILURE for a
// certificate without extensions ("invalid certificate!!!").
uint32_t ReadCertItems(X509* cert, CertItems* items);
// The same for a loaded certificate file; one that did not load gives MLS_CERT_MGR_FAILURE
// ("Failed to load pem file!!!" with its reason).
uint32_t ReadCertItems(const LoadedCert& cert, CertItems* items);

}  // namespace mlcert
