// IVelmoraRecovery across processes: two strings in, the status code and the 24-byte spresult
// with its data embedded at offset 8 out, read back strictly.
#include <gtest/gtest.h>

#include <cstring>

#include <vendor/velmora/hardware/vmrecovery/1.0/BpHwVelmoraRecovery.h>
#include <vendor/velmora/hardware/vmrecovery/1.0/IHwVelmoraRecovery.h>

#include "extension_fixture.h"

namespace extension_test {
namespace {

using recovery::BpHwVelmoraRecovery;
using recovery::IVelmoraRecovery;

class RecoveryRoundTrip : public ExtensionRemoteTest {};

TEST_F(RecoveryRoundTrip, UnwrapCarriesTwoStringsAndAnswersCodeAndResult) {
    sp<IVelmoraRecovery> service = IVelmoraRecovery::getService();
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(service->isRemote());
    // Two empty strings are equal, so they give WRONG_PASSWORD and empty data. The last pair has
    // an embedded NUL and a 2000-byte string, which gives code 3*16+2000 = 2048 and checks that
    // lengths, not terminators, travel.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"password", "blob"}, {std::string("a\0b", 3), std::string(2000, '\x7f')}};
    for (const auto& [input1, input2] : cases) {
        const KeystoreStatusCode code = answer::Unwrap(input1, input2);
        const IVelmoraRecovery::spresult expected = answer::UnwrapResult(input1, input2);
        auto proxy = Tapped<BpHwVelmoraRecovery>(
            service, [&](uint32_t c, const Parcel& request, const Parcel& reply) {
                EXPECT_EQ(c, recovery::kVelmoraRecoveryCode_unwrapSyntheticPasswordBlob);
                StrictReader in(request), out(reply);
                in.token(IVelmoraRecovery::descriptor);
                EXPECT_EQ(in.string(), input1);
                EXPECT_EQ(in.string(), input2);
                in.end();
                out.okStatus();
                EXPECT_EQ(out.u32(), static_cast<uint32_t>(code));
                size_t handle = 0;
                // This reads the struct's 24-byte top-level buffer and keeps its handle as the
                // parent for the embedded read below.
                std::vector<uint8_t> bytes = out.buffer(24, &handle);
                ASSERT_EQ(bytes.size(), 24u);
                uint64_t secureUserId;
                uint32_t count;
                // secureUserId occupies the first 8 bytes of the struct.
                memcpy(&secureUserId, bytes.data(), 8);
                memcpy(&count, bytes.data() + 8 + 8, 4);  // the vector's count after its pointer
                EXPECT_EQ(secureUserId, expected.secureUserId);
                ASSERT_EQ(count, expected.data.size());
                const void* data = nullptr;
                // The vector's data is a child buffer of the struct, at the offset of the vector's
                // pointer field, which is 8.
                EXPECT_EQ(reply.readNullableEmbeddedBuffer(count, nullptr, handle, 8, &data),
                          ::android::OK);
                // With a count of 0 the data pointer may stay null, so the bytes are compared only
                // when some exist.
                if (count > 0) {
                    ASSERT_NE(data, nullptr);
                    EXPECT_EQ(0, memcmp(data, expected.data.data(), count));
                }
                out.end();
            });
        int called = 0;
        ASSERT_TRUE(proxy
                        ->unwrapSyntheticPasswordBlob(
                            input1, input2,
                            [&](KeystoreStatusCode status, const IVelmoraRecovery::spresult& r) {
                                ++called;
                                EXPECT_EQ(status, code);
                                EXPECT_EQ(r.secureUserId, expected.secureUserId);
                                EXPECT_EQ(std::vector<uint8_t>(r.data),
                                          std::vector<uint8_t>(expected.data));
                            })
                        .isOk());
        EXPECT_EQ(called, 1);
        // One tapped transaction per call, read by a tap made fresh for each case.
        EXPECT_EQ(tap_->inspected(), 1);
    }
}

}  // namespace
}  // namespace extension_test
