// The library's own threads of one handle (retrieval and zero-query-period threads): started
// through here, reaped once finished, and all joined before the handle is released.
#pragma once

#include <stdint.h>

#include "mlcert/cert_mgr_types.h"
#include "oxel_osal_thread.h"

namespace mlcert {

CertThreadList* NewThreadList();
// Joins every thread still known and releases the list.
void JoinAndDeleteThreadList(CertThreadList* list);
// Starts entry(argument) on a new thread of the handle. 0, or the thread service's code.
uint32_t StartThread(CertmgrHandle* handle, oxel_osal_thread_entry entry, void* argument);

}  // namespace mlcert
