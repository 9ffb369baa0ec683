// Validation of a chain already split and loaded, so that retrieval, which has read the
// application certificate's items to check its identity, hands both on instead of validation
// reading the files again. mls_cert_mgr_perform_validation_and_revocation loads the chain
// and calls it.
#pragma once

#include <stdint.h>

#include "cert_items.h"
#include "chain_parts.h"
#include "mlcert/cert_mgr_attributes.h"
#include "mlcert/cert_mgr_types.h"

namespace mlcert {

// The validation result of mls_cert_mgr_perform_validation_and_revocation for the loaded
// chain. items: the items of the chain's application certificate when the caller has read
// them, else null (they are read here).
uint32_t ValidateChain(CertmgrHandle* handle, const ChainLoad& load, const CertItems* items,
                       RetrievalAttributes* entry);

}  // namespace mlcert
