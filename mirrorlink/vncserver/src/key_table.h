// The key symbols a session supports, as data, with the rules that read and change it:
// the mapping rule of Event Mapping Requests and the routing of client KeyEvents.
#pragma once

#include "vdsrv/vdsrv.h"

namespace vdsrv {

constexpr int kKeyRows = 354;

struct KeyRange {
    uint32_t first, last;  // inclusive
};
// The five ranges in table order; rows follow them without gaps.
extern const KeyRange kKeyRanges[5];
constexpr KeyRange kDeviceKeys{0x30000200, 0x300002FE};
constexpr KeyRange kMultimediaKeys{0x30000400, 0x30000409};

void FillKeyTable(KeySymbolEntry rows[kKeyRows]);
// First row holding key, or -1.
int FindKeyRow(const KeySymbolEntry rows[kKeyRows], uint32_t key);

enum class MapOutcome {
    NotInTable,      // result 0, nothing changed
    TargetZero,      // the current mapping is reported
    OutsideContext,  // a device or multimedia key aimed outside its own range: unchanged
    InvalidTarget,   // a target outside the five ranges: unchanged
    Mapped,          // the row now maps onto the target
};
struct MapResult {
    MapOutcome outcome;
    int row;           // -1 when not in the table
    uint32_t mapping;  // the row's mapping after the rule (0 when not in the table)
};
// Applies the mapping rule and changes the row when it allows.
MapResult MapKey(KeySymbolEntry rows[kKeyRows], uint32_t key, uint32_t target);

enum class KeyRoute { Application, HardKey, Dropped };
// X11 and Unicode keys go to the application as they are; 0x3000xxxx keys go through
// the table; anything else is dropped.
KeyRoute RouteKey(uint32_t key);

}  // namespace vdsrv
