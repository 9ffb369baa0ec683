// The pure part of a revocation step: the 90% limits, the state move and what an OCSP answer
// does to the application's entries.
#pragma once

#include <stdint.h>

#include "mlcert/cert_mgr_attributes.h"

namespace mlcert {

// 90% of a period of hours, in seconds, through 32-bit floats as the schedule has always
// computed it (168 h: 544,320 s). Periods whose seconds do not fit 32 bits are taken at full
// width instead of wrapping.
int64_t NinetyPercentSeconds(uint32_t hours);

struct Limits {
    int64_t query;
    int64_t rgrace;
    int64_t nrgrace;
};

// The state after `elapsed` seconds since the current revocation period began.
uint32_t NextRevocationState(uint32_t state, int64_t elapsed, const Limits& limits);

enum class AnswerAction {
    kWrite,         // the revocation entry is written back as decided
    kWriteRevoked,  // written back with a retrieval entry beside it: both or neither
    kRemove,        // the revocation entry goes
    kRemoveBoth,    // the revocation and the retrieval entries go
};

struct AnswerDecision {
    AnswerAction action;
    RevocationAttributes entry;  // as it is to be written (the removals leave it as it was)
    bool parsed;                 // the first good answer: the host hears PARSE_CERTIFICATE
    uint32_t result;             // the step's result for a removal (a write's is its own)
    const char* note;            // a debug line on what was set, or null
    bool unexpected;             // an answer code the check never gives
};

// What the OCSP check's result `answer` does to `entry`, answered at `now` (seconds since
// 1970) with the periods (hours: query, restricted and non-restricted grace) a good answer
// carried; state_before is the entry's revocation state before the step.
AnswerDecision DecideOnAnswer(uint32_t answer, const RevocationAttributes& entry,
                              const uint32_t periods[3], uint64_t now, uint32_t state_before);

}  // namespace mlcert
