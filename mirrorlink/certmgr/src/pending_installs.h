// Installs whose retrieval thread has not begun its work yet. An uninstall that takes the
// install lock before such a thread withdraws them, so that the retrieval it overtook writes
// nothing for the application that is gone. Every call holds the install lock.
#pragma once

#include <stdint.h>

#include "mlcert/cert_mgr_retrieval.h"

namespace mlcert {

CertPendingInstalls* NewPendingInstalls();
void DeletePendingInstalls(CertPendingInstalls* pending);
// Notes the install that `info` hands to its retrieval thread. False when out of memory.
bool AddPendingInstall(CertPendingInstalls* pending, const InstallAppInfo* info);
// Called by the retrieval thread once it holds the install lock (or when its thread could not
// be started): forgets info, and says whether an uninstall withdrew it in the meantime.
bool TakeWithdrawnInstall(CertPendingInstalls* pending, const InstallAppInfo* info);
// Withdraws every pending install of the application.
void WithdrawPendingInstalls(CertPendingInstalls* pending, uint32_t app_id);

}  // namespace mlcert
