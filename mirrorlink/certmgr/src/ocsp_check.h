// The OCSP check on a certificate and its issuer already loaded, so that a validation or
// revocation step reads their files once. cert_mgr_check_x509_revocation loads its two files
// and calls it.
#pragma once

#include <stdint.h>

#include "x509_files.h"

namespace mlcert {

// cert_mgr_check_x509_revocation's result, logs and periods for cert, issued by issuer. A null
// cert, issuer or periods is the missing argument (1); a failed load gives the check's 2 or 3.
uint32_t CheckRevocation(const LoadedCert* cert, const LoadedCert* issuer, uint32_t* periods,
                         const char* ocsp_url);

}  // namespace mlcert
