/*
 * Works out a revocation step without touching the store. NinetyPercentSeconds turns a period into
 * its limit. NextRevocationState moves QUERY through RGRACE, NRGRACE and 6M to FAIL by the time
 * since the period began. DecideOnAnswer turns an OCSP result into the entry to write and the
 * store action, which schedule.cpp then applies.
 */
#include "revocation_state.h"

#include "mlcert/cert_mgr_attributes.h"
#include "mlcert/cert_mgr_ocsp.h"
#include "mlcert/cert_mgr_schedule.h"

namespace mlcert {

int64_t NinetyPercentSeconds(uint32_t hours) {
    uint64_t seconds = static_cast<uint64_t>(hours) * 3600;
    // For example, 1 h is 3600 s, which × 0.9f gives 3240 s.
    return static_cast<int64_t>(static_cast<float>(seconds) * 0.9f);
}

uint32_t NextRevocationState(uint32_t state, int64_t elapsed, const Limits& limits) {
    // The state once RGRACE's limit is passed: NRGRACE while elapsed stays within the NRGRACE
    // limit, 6M beyond it.
    uint32_t later = elapsed > limits.nrgrace ? REVOCATION_STATUS_6M : REVOCATION_STATUS_NRGRACE;
    switch (state) {
        // With limits 3240, 6480 and 9720, an elapsed of 3000 stays QUERY, 5000 gives RGRACE, 8000
        // NRGRACE and 10000 6M. A single call can therefore skip states.
        case REVOCATION_STATUS_QUERY:
            if (elapsed <= limits.query) return REVOCATION_STATUS_QUERY;
            if (elapsed <= limits.rgrace) return REVOCATION_STATUS_RGRACE;
            return later;
        case REVOCATION_STATUS_RGRACE:
            return elapsed <= limits.rgrace ? static_cast<uint32_t>(REVOCATION_STATUS_RGRACE)
                                            : later;
        case REVOCATION_STATUS_NRGRACE:
            return later;
        case REVOCATION_STATUS_6M:
            // 6M is left only for FAIL, once elapsed reaches the six-month limit. FAIL and any
            // other state come back unchanged.
            return elapsed < MLS_CERT_MGR_SIX_MONTH_LIMIT ? REVOCATION_STATUS_6M
                                                          : REVOCATION_STATUS_FAIL;
        default:
            return state;
    }
}

AnswerDecision DecideOnAnswer(uint32_t answer, const RevocationAttributes& entry,
                              const uint32_t periods[3], uint64_t now, uint32_t state_before) {
    // Starts from a copy of the entry with the kWrite action, so an answer that sets nothing else
    // writes the entry back unchanged.
    AnswerDecision d = {AnswerAction::kWrite, entry, false, 0, nullptr, false};
    bool developer = entry.appType == APP_TYPE_DEVELOPER;
    switch (answer) {
        case E_MLS_CERT_MGR_VALIDATION_SUCCESS:
            d.entry.ocspStatus = OCSP_STATUS_OK;
            d.entry.revocationStatus = REVOCATION_STATUS_QUERY;
            // A good answer starts a new period. Later steps measure elapsed from firstOcspTime,
            // so the state restarts against the QUERY limit.
            d.entry.firstOcspTime = now;
            d.entry.ocspTime = now;
            d.entry.queryPeriod = periods[0];
            d.entry.rgracePeriod = periods[1];
            d.entry.nrgracePeriod = periods[2];
            // Only the first good answer, given while the state was still NONE, tells the host the
            // certificate was parsed.
            d.parsed = state_before == REVOCATION_STATUS_NONE;
            break;
        case E_MLS_CERT_MGR_OCSP_RESPONSE_TRY_LATER:
        case E_MLS_CERT_MGR_OCSP_RESPONSE_NONCE_FAILURE:
        case E_MLS_CERT_MGR_OCSP_RESPONSE_VERIFY_FAILURE:
        case E_MLS_CERT_MGR_OCSP_RESPONSE_INTERNAL_ERROR: {
            // An answer that is no answer: a developer's application loses its certification,
            // an ACMS one keeps it until its grace runs out.
            bool internal = answer == E_MLS_CERT_MGR_OCSP_RESPONSE_INTERNAL_ERROR;
            d.note = developer  ? "DEVELOPER APP!! Set OCSP status as NOT_OK!!"
                     : internal ? "ACMS APP!! Set OCSP status as INTERNAL_ERROR!!"
                                : "ACMS APP!! Set OCSP status as OK!!";
            d.entry.ocspStatus = developer  ? OCSP_STATUS_NOT_OK
                                 : internal ? OCSP_STATUS_INTERNAL_ERROR
                                            : OCSP_STATUS_OK;
            d.entry.ocspTime = now;
            break;
        }
        case E_MLS_CERT_MGR_OCSP_CERT_STATUS_REVOKED:
            d.action = AnswerAction::kWriteRevoked;
            d.entry.ocspStatus = OCSP_STATUS_REVOKED;
            d.entry.ocspTime = now;
            break;
        case E_MLS_CERT_MGR_VALIDATION_FAILURE:
            d.action = AnswerAction::kRemove;
            d.result = E_MLS_CERT_MGR_VALIDATION_FAILURE;
            break;
        case E_MLS_CERT_MGR_OCSP_RESPONSE_ERROR:
            d.action = AnswerAction::kRemoveBoth;
            d.result = E_MLS_CERT_MGR_OCSP_RESPONSE_ERROR;
            break;
        default:
            d.unexpected = true;
            break;
    }
    return d;
}

}  // namespace mlcert
