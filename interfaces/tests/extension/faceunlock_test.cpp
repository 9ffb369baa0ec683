// IFaceUnlockNativeService across processes: the twelve methods in their alphabetical code
// order, each request and reply read back strictly (direct results, the two status-only
// replies, the one callback result), and a failed direct result at the proxy.
#include <gtest/gtest.h>

#include <vendor/velmora/faceunlock/hal/1.0/BpHwFaceUnlockNativeService.h>
#include <vendor/velmora/faceunlock/hal/1.0/IHwFaceUnlockNativeService.h>

#include "extension_fixture.h"

namespace extension_test {
namespace {

using ::android::hardware::Status;
using face::BpHwFaceUnlockNativeService;
using face::IFaceUnlockNativeService;

// Every request must begin with this interface descriptor as its token.
const char* const kToken = IFaceUnlockNativeService::descriptor;
// The two 32-bit halves differ, so a swapped or truncated half of any 64-bit field changes what is
// read back.
constexpr uint64_t kHandle = 0x0123456789ABCDEFull;

// This copies the floats' raw host bytes, which is what a float vector reads as with element size
// 4. Three floats give 12 bytes.
std::vector<uint8_t> Bytes(std::initializer_list<float> floats) {
    std::vector<uint8_t> out(floats.size() * sizeof(float));
    memcpy(out.data(), floats.begin(), out.size());
    return out;
}

// code is the transaction code the tap must see, and method is both the trace label and the key
// for the alphabetical-order check.
struct FaceCase {
    uint32_t code;
    const char* method;
    // Calls the method on the proxy and checks what it answers.
    std::function<void(const sp<IFaceUnlockNativeService>&)> call;
    // Reads the request after the token, and the reply after its OK Status.
    std::function<void(StrictReader&)> request;
    std::function<void(StrictReader&)> reply;
};

// none and empty are zero-length vectors, which check that a count of 0 still travels as a vector.
std::vector<FaceCase> Cases() {
    const hidl_vec<uint8_t> five{1, 2, 3, 4, 250};
    const hidl_vec<float> three{1.5f, -2.25f, 1e-3f};
    const hidl_vec<float> none;
    const hidl_vec<uint8_t> empty;
    // This builds the request check for the methods whose only arguments are the handle and one
    // uint32.
    auto handleAnd = [](uint32_t v) {
        return [v](StrictReader& in) {
            EXPECT_EQ(in.u64(), kHandle);
            EXPECT_EQ(in.u32(), v);
        };
    };
    return {
        {1, "clearFaceFramesFromTEE",
         [](const auto& p) {
             EXPECT_EQ(static_cast<bool>(p->clearFaceFramesFromTEE(kHandle, 7)),
                       answer::FaceBool(kHandle, 7));
         },
         handleAnd(7),
         [](StrictReader& out) { EXPECT_EQ(out.boolean(), answer::FaceBool(kHandle, 7)); }},
        {2, "clearFeaturesFromTEE",
         [](const auto& p) {
             // The low bits for value 8 are 1^1^0, so FaceBool is false and this method answers
             // true.
             EXPECT_EQ(static_cast<bool>(p->clearFeaturesFromTEE(kHandle, 8)),
                       !answer::FaceBool(kHandle, 8));
         },
         handleAnd(8),
         [](StrictReader& out) { EXPECT_EQ(out.boolean(), !answer::FaceBool(kHandle, 8)); }},
        {3, "closeFaceFrameTEE",
         [](const auto& p) { EXPECT_TRUE(p->closeFaceFrameTEE(kHandle, 0).isOk()); }, handleAnd(0),
         [](StrictReader&) {}},
        {4, "closeFeatureTEE",
         [](const auto& p) { EXPECT_TRUE(p->closeFeatureTEE(kHandle, 0xFFFFFFFFu).isOk()); },
         handleAnd(0xFFFFFFFFu), [](StrictReader&) {}},
        {5, "compareFppFeatureInTEE",
         [five](const auto& p) {
             EXPECT_EQ(static_cast<double>(
                           p->compareFppFeatureInTEE(kHandle, 0.5f, -1.25f, -3, five, 11)),
                       answer::FppScore(kHandle, 0.5f, -1.25f, -3, five, 11));
         },
         [five](StrictReader& in) {
             EXPECT_EQ(in.u64(), kHandle);
             EXPECT_EQ(in.f32(), 0.5f);
             EXPECT_EQ(in.f32(), -1.25f);
             EXPECT_EQ(in.i32(), -3);
             EXPECT_EQ(in.vector(1), std::vector<uint8_t>(five));
             EXPECT_EQ(in.u32(), 11u);
         },
         [five](StrictReader& out) {
             EXPECT_EQ(out.f64(), answer::FppScore(kHandle, 0.5f, -1.25f, -3, five, 11));
         }},
        {6, "compareSTFeatureInTEE",
         [five, three, none](const auto& p) {
             EXPECT_EQ(
                 static_cast<double>(p->compareSTFeatureInTEE(kHandle, five, three, none, 4, 5)),
                 answer::StScore(kHandle, five, three, none, 4, 5));
         },
         [five](StrictReader& in) {
             EXPECT_EQ(in.u64(), kHandle);
             EXPECT_EQ(in.vector(1), std::vector<uint8_t>(five));    // 5 bytes
             EXPECT_EQ(in.vector(4), Bytes({1.5f, -2.25f, 1e-3f}));  // 12 bytes
             // The empty float vector still takes its place in the request, between the two
             // vectors and the trailing values.
             EXPECT_TRUE(in.vector(4).empty());
             EXPECT_EQ(in.u32(), 4u);
             EXPECT_EQ(in.u32(), 5u);
         },
         [five, three, none](StrictReader& out) {
             EXPECT_EQ(out.f64(), answer::StScore(kHandle, five, three, none, 4, 5));
         }},
        {7, "getFaceFrameFromTEE",
         [](const auto& p) {
             // This counts callback invocations; the callback must run exactly once, synchronously
             // inside the call.
             int called = 0;
             EXPECT_TRUE(
                 p->getFaceFrameFromTEE(kHandle, 40, 3, 2, 1, [&](const hidl_vec<uint8_t>& frame) {
                      ++called;
                      EXPECT_EQ(std::vector<uint8_t>(frame), answer::Frame(kHandle, 40, 3, 2, 1));
                  }).isOk());
             EXPECT_EQ(called, 1);
         },
         [](StrictReader& in) {
             EXPECT_EQ(in.u64(), kHandle);
             for (uint32_t v : {40u, 3u, 2u, 1u}) EXPECT_EQ(in.u32(), v);
         },
         [](StrictReader& out) { EXPECT_EQ(out.vector(1), answer::Frame(kHandle, 40, 3, 2, 1)); }},
        {8, "getVersion",
         [](const auto& p) {
             EXPECT_EQ(static_cast<uint32_t>(p->getVersion()), answer::kFaceVersion);
         },
         [](StrictReader&) {},
         [](StrictReader& out) { EXPECT_EQ(out.u32(), answer::kFaceVersion); }},
        {9, "openFaceFrameTEE",
         [](const auto& p) {
             EXPECT_EQ(static_cast<uint64_t>(p->openFaceFrameTEE(1, 0xFFFFFFFFu)),
                       answer::OpenHandle(1, 0xFFFFFFFFu));
         },
         [](StrictReader& in) {
             EXPECT_EQ(in.u32(), 1u);
             EXPECT_EQ(in.u32(), 0xFFFFFFFFu);
         },
         [](StrictReader& out) { EXPECT_EQ(out.u64(), answer::OpenHandle(1, 0xFFFFFFFFu)); }},
        {10, "openFeatureTEE",
         [](const auto& p) {
             EXPECT_EQ(static_cast<uint64_t>(p->openFeatureTEE(2, 3)), answer::OpenHandle(3, 2));
         },
         [](StrictReader& in) {
             EXPECT_EQ(in.u32(), 2u);
             EXPECT_EQ(in.u32(), 3u);
         },
         [](StrictReader& out) { EXPECT_EQ(out.u64(), answer::OpenHandle(3, 2)); }},
        {11, "saveFaceFrameToTEE",
         [five](const auto& p) {
             // 1+2+3+4 is 10. kHandle is a multiple of 3, since its hex digits sum to 120, so 5 +
             // 10 = 15 makes Save false.
             EXPECT_EQ(static_cast<bool>(p->saveFaceFrameToTEE(kHandle, 1, five, 2, 3, 4)),
                       answer::Save(kHandle, 5, 10));
         },
         [five](StrictReader& in) {
             EXPECT_EQ(in.u64(), kHandle);
             EXPECT_EQ(in.u32(), 1u);
             EXPECT_EQ(in.vector(1), std::vector<uint8_t>(five));
             for (uint32_t v : {2u, 3u, 4u}) EXPECT_EQ(in.u32(), v);
         },
         [](StrictReader& out) { EXPECT_EQ(out.boolean(), answer::Save(kHandle, 5, 10)); }},
        {12, "saveFeatureToTEE",
         [empty](const auto& p) {
             EXPECT_EQ(static_cast<bool>(p->saveFeatureToTEE(kHandle, empty, 6)),
                       answer::Save(kHandle, 0, 6));
         },
         [](StrictReader& in) {
             EXPECT_EQ(in.u64(), kHandle);
             EXPECT_TRUE(in.vector(1).empty());  // count 0, an embedded buffer of 0 bytes
             EXPECT_EQ(in.u32(), 6u);
         },
         [](StrictReader& out) { EXPECT_EQ(out.boolean(), answer::Save(kHandle, 0, 6)); }},
    };
}

class FaceUnlockRoundTrip : public ExtensionRemoteTest {};

TEST_F(FaceUnlockRoundTrip, EveryMethodInAlphabeticalCodeOrder) {
    sp<IFaceUnlockNativeService> service = IFaceUnlockNativeService::getService();
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(service->isRemote());
    std::vector<FaceCase> cases = Cases();
    ASSERT_EQ(cases.size(), 12u);
    // The names must ascend strictly, which matches the codes 1 to 12 listed in the cases.
    for (size_t i = 1; i < cases.size(); ++i) {
        EXPECT_LT(std::string(cases[i - 1].method), std::string(cases[i].method));
    }
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.method);
        // A fresh tap for each case replaces tap_, so inspected() counts only this case's
        // transaction. The inspector captures c by reference, which is valid only while this
        // iteration runs.
        auto proxy = Tapped<BpHwFaceUnlockNativeService>(
            service, [&](uint32_t code, const Parcel& request, const Parcel& reply) {
                EXPECT_EQ(code, c.code);
                StrictReader in(request), out(reply);
                in.token(kToken);
                c.request(in);
                in.end();
                // The reply must start with an OK Status before the method's own results.
                out.okStatus();
                c.reply(out);
                out.end();
            });
        c.call(proxy);
        // Exactly one transaction per call shows that the proxy made no extra round trips.
        EXPECT_EQ(tap_->inspected(), 1);
    }
}

// A binder that answers every call with a failed Status.
class Refusing : public ::android::hardware::BHwBinder {
    ::android::status_t onTransact(uint32_t, const Parcel&, Parcel* reply, uint32_t,
                                   TransactCallback) override {
        // This writes a failed Status into the reply and returns writeToParcel's result, so the
        // proxy reads the exception from the reply.
        return ::android::hardware::writeToParcel(
            Status::fromExceptionCode(Status::EX_SECURITY, "refused"), reply);
    }
};

TEST(FaceUnlockProxyDeathTest, AFailedDirectResultIsSeenThroughIsOkAndItsCode) {
    // The threadsafe style re-executes the test binary to run the death statement instead of
    // running it in a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    sp<IFaceUnlockNativeService> proxy = new BpHwFaceUnlockNativeService(new Refusing());
    // The empty braces pass an empty byte vector.
    Return<double> score = proxy->compareFppFeatureInTEE(kHandle, 1, 2, 3, {}, 4);
    ASSERT_FALSE(score.isOk());
    EXPECT_EQ(score.status().exceptionCode(), Status::EX_SECURITY);
    EXPECT_EQ(score.status().exceptionMessage(), "refused");
    // Converting a failed Return to its value must abort, with a message naming the exception code
    // and its text.
    EXPECT_DEATH(
        {
            Return<double> again = proxy->compareFppFeatureInTEE(kHandle, 1, 2, 3, {}, 4);
            double value = again;
            (void)value;
        },
        "EX_SECURITY.*refused");
}

}  // namespace
}  // namespace extension_test
