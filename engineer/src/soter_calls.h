// Attestation key and device ID through the platform's SOTER service, looked up afresh on
// every call.
#pragma once

#include <cstdint>
#include <string>

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

// Codes the service adds to SOTER's own (0 is success, others pass through unchanged).
inline constexpr int32_t kSoterUnavailable = -10;  // no SOTER service could be obtained
// A generate, verify or device-ID call that failed in transport.
inline constexpr int32_t kSoterCallFailed = -11;
// The export delivered no result (its callback was not called, or the call failed in
// transport).
inline constexpr int32_t kSoterNoResult = -1000;

struct SoterResult {
    int32_t code;
    std::string text;  // raw key bytes, or the device ID in lower-case hexadecimal
};

int32_t SoterGenerateAttkKeyPair(uint32_t copyCount);
int32_t SoterVerifyAttkKeyPair();
// The public key bytes exactly as SOTER gave them (zero bytes included).
SoterResult SoterExportAttkPublicKey();
// The device ID as two lower-case hexadecimal digits per byte, whatever the code.
SoterResult SoterGetDeviceId();

// Two lower-case hexadecimal digits per byte, high nibble first, no separators.
std::string LowerHex(const uint8_t* bytes, size_t count);

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
