// The status query behind mls_cert_mgr_get_app_status, telling also whether the application
// has a revocation entry at all.
#pragma once

#include <stdint.h>

#include "mlcert/cert_mgr_types.h"

namespace mlcert {

// The application's status as mls_cert_mgr_get_app_status gives it. *listed says whether its
// revocation entry is there: false when the store has no entry of it (or none at all), true
// also when the store could not be read (its status is then unknown, not gone).
uint32_t AppStatus(CertmgrHandle* handle, uint32_t app_id, bool* listed);

}  // namespace mlcert
