#include "revocation_state.h"

#include "mlcert/cert_mgr_attributes.h"
#include "mlcert/cert_mgr_schedule.h"

namespace mlcert {

int64_t NinetyPercentSeconds(uint32_t hours) {
    uint64_t seconds = static_cast<uint64_t>(hours) * 3600;
    return static_cast<int64_t>(static_cast<float>(seconds) * 0.9f);
}

uint32_t NextRevocationState(uint32_t state, int64_t elapsed, const Limits& limits) {
    uint32_t later = elapsed > limits.nrgrace ? REVOCATION_STATUS_6M : REVOCATION_STATUS_NRGRACE;
    switch (state) {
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
            return elapsed < MLS_CERT_MGR_SIX_MONTH_LIMIT ? REVOCATION_STATUS_6M
                                                          : REVOCATION_STATUS_FAIL;
        default:
            return state;
    }
}

}  // namespace mlcert
