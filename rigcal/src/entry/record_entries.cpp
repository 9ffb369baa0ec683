// Exported making and releasing of the calibration record.
#include "record.h"
#include "rigcal/lmtc.h"

extern "C" void LMTC_TriLocateMemory(_allConfigureParameters config, _tagParameters** record) {
    if (record == nullptr) return;
    *record = rigcal::makeRecord(config);
}

extern "C" void LMTC_TriReleaseMemory(_tagParameters* record) {
    if (record != nullptr) rigcal::releaseRecord(record);
}
