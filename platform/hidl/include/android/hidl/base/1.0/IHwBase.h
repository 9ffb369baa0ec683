// The transaction codes of the base operations. They lie above the range of interface
// methods (1 to IBinder::LAST_CALL_TRANSACTION), so every stub hands them to BnHwBase.
#pragma once

#include <cstdint>

#include <android/hidl/base/1.0/BnHwBase.h>
#include <android/hidl/base/1.0/BpHwBase.h>

namespace android {
namespace hidl {
namespace base {
namespace V1_0 {

enum BaseTransactionCode : uint32_t {
    kInterfaceChainCode = 0x0f000001,
    kDebugCode = 0x0f000002,
    kInterfaceDescriptorCode = 0x0f000003,
    kGetHashChainCode = 0x0f000004,
    kSetHALInstrumentationCode = 0x0f000005,  // one-way
    kPingCode = 0x0f000006,
    kGetDebugInfoCode = 0x0f000007,
    kNotifySyspropsChangedCode = 0x0f000008,  // one-way
};

}  // namespace V1_0
}  // namespace base
}  // namespace hidl
}  // namespace android
