/*
 * Builds the key symbol table from five fixed ranges, remaps table keys under range rules, and
 * sorts incoming key codes into application, hard-key or dropped routes.
 */
#include "key_table.h"

#include <initializer_list>

namespace vdsrv {

const KeyRange kKeyRanges[5] = {{0x30000000, 0x3000003F},
                                {0x30000100, 0x3000010C},
                                kDeviceKeys,
                                {0x30000300, 0x3000030B},
                                kMultimediaKeys};

namespace {
bool In(const KeyRange& r, uint32_t key) {
    return key >= r.first && key <= r.last;
}
bool InAnyRange(uint32_t key) {
    for (const KeyRange& r : kKeyRanges) {
        if (In(r, key)) return true;
    }
    return false;
}
}  // namespace

void FillKeyTable(KeySymbolEntry rows[kKeyRows]) {
    int row = 0;
    for (const KeyRange& r : kKeyRanges) {
        // Rows fill range by range, each key unmapped; filling stops at kKeyRows, and rows past
        // the ranges' total keep what they held.
        for (uint32_t key = r.first; key <= r.last && row < kKeyRows; ++key) rows[row++] = {key, 0};
    }
}

int FindKeyRow(const KeySymbolEntry rows[kKeyRows], uint32_t key) {
    for (int i = 0; i < kKeyRows; ++i) {
        if (rows[i].key == key) return i;
    }
    return -1;
}

MapResult MapKey(KeySymbolEntry rows[kKeyRows], uint32_t key, uint32_t target) {
    int row = FindKeyRow(rows, key);
    if (row < 0) return {MapOutcome::NotInTable, -1, 0};
    KeySymbolEntry& entry = rows[row];
    if (target == 0) return {MapOutcome::TargetZero, row, entry.mapped};
    if (!InAnyRange(target)) return {MapOutcome::InvalidTarget, row, entry.mapped};
    // A key in the device or multimedia range may map only within that same range; keys of the
    // other ranges may map into any range.
    for (const KeyRange& own : {kDeviceKeys, kMultimediaKeys}) {
        if (In(own, key) && !In(own, target))
            return {MapOutcome::OutsideContext, row, entry.mapped};
    }
    entry.mapped = target;
    return {MapOutcome::Mapped, row, target};
}

KeyRoute RouteKey(uint32_t key) {
    if ((key >= 0x20 && key <= 0xFF0D) || (key >= 0x01000100 && key <= 0x0110FFFF))
        return KeyRoute::Application;
    // Example: 0x30000105 lies outside both application spans and its top 16 bits are 0x3000, so
    // it routes as a hard key.
    if ((key >> 16) == 0x3000) return KeyRoute::HardKey;
    return KeyRoute::Dropped;
}

}  // namespace vdsrv
