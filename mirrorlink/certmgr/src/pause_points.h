// The seam through which the manager's tests stop a thread at a named point of its work, so
// that an entry point can run inside a window that is otherwise microseconds wide (an
// uninstall between the two writes of a pair). Production code never installs a hook; with none
// installed (the default) a point costs one atomic load.
#pragma once

#include <stdint.h>

namespace mlcert {

enum class PausePoint {
    kRetrievalBeforeLock,        // a retrieval thread, before it takes the install lock
    kQueryBeforeSplit,           // a revocation query, before it splits the chain (no lock held)
    kAnswerWritten,              // an OCSP answer's entry written back, the host not yet told
    kRevokedBetweenWrites,       // a revoked answer's revocation entry written, its retrieval
                                 // entry not yet (the removal lock held)
    kManufacturerBetweenWrites,  // a blacklisted application's retrieval entry written, its
                                 // revocation entry not yet removed
};

// Called on the thread that reached `point` for application app_id; the thread goes on when
// it returns. Setting a hook (null included) waits until no thread is inside the previous one,
// so its context may be destroyed as soon as the call returns; a hook that blocks must be let
// go before it is replaced.
using PauseHook = void (*)(PausePoint point, uint32_t app_id, void* context);
void SetPauseHook(PauseHook hook, void* context);

// Calls the installed hook, if any.
void ReachPausePoint(PausePoint point, uint32_t app_id);

}  // namespace mlcert
