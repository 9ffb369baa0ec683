// Telling the host: the callback events and the status comparison of a step.
#pragma once

#include <string>

#include "mlcert/cert_mgr_types.h"

namespace mlcert {

void SendAppListUpdate(CertmgrHandle* handle);
// PARSE_CERTIFICATE for the application whose own certificate is chain_part.
void SendCertificateParsed(CertmgrHandle* handle, const std::string& chain_part, uint32_t app_id,
                           bool developer);
// Compares the status before a step with the one now: UPDATE_APPLIST when it changed, then
// CERTIFICATE_STATUS_CHANGED when it went down (1 to 2 or 3, 2 to 3). chain_part is filled
// into the event only when the same step sent PARSE_CERTIFICATE (else empty).
void CompareStatus(CertmgrHandle* handle, uint32_t app_id, uint32_t before,
                   const std::string& chain_part, bool developer);
// CompareStatus after a step that kept the application's revocation entry: nothing is sent
// once the entry is gone, because an uninstall removed it beside a step that runs without the
// install lock (the zero-query-period thread) and the host hears nothing more of it.
void CompareStatusWhileListed(CertmgrHandle* handle, uint32_t app_id, uint32_t before,
                              const std::string& chain_part, bool developer);
// Whether the application still has its revocation entry (true also when the store cannot
// be read: that is no uninstall).
bool StillListed(CertmgrHandle* handle, uint32_t app_id);

}  // namespace mlcert
