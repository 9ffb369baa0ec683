// A revocation write that never creates an entry.
#pragma once

#include <stdint.h>

#include "mlcert/cert_mgr_attributes.h"

namespace mlcert {

// Writes the entry of the record's app id like cert_mgr_update_revocation_attributes, but only
// while the revocation file still holds one (looked up under the file's lock): otherwise
// nothing is written and the result is CERT_STORE_NOT_FOUND.
uint32_t ReplaceRevocationEntry(CertAttributeStore* store, const RevocationAttributes* entry);

}  // namespace mlcert
