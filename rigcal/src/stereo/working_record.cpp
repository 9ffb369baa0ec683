// Records of the verifications.
#include "working_record.h"

#include <new>

namespace rigcal {

// The allocator's failure shows only as the record staying null, which becomes std::bad_alloc;
// otherwise RecordPtr releases it through LMTC_TriReleaseMemory.
RecordPtr verificationRecord(int cols, int rows) {
    _allConfigureParameters config{};
    config.cornerCols = cols;
    config.cornerRows = rows;
    config.boardNum = 4;
    _tagParameters* record = nullptr;
    LMTC_TriLocateMemory(config, &record);
    if (record == nullptr) throw std::bad_alloc();
    return RecordPtr(record);
}

}  // namespace rigcal
