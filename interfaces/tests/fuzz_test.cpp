// Randomized input for parcel unmarshalling and for every stub's onTransact: valid requests
// of every method (captured from the proxies) with random bytes changed, cut or added, and
// well-formed parcels of random arguments behind a valid interface token. Nothing may crash or read
// out of bounds (the suite runs under AddressSanitizer); the run is bounded by a fixed number of
// cases and a fixed seed.
#include <gtest/gtest.h>

#include <random>

#include <hidl/HidlBinderSupport.h>
#include <vendor/velmora/hardware/brain/1.0/BnHwVelmoraBrain.h>
#include <vendor/velmora/hardware/brain/1.0/BpHwVelmoraBrain.h>
#include <vendor/velmora/zezodazoz/engineer/1.0/BnHwEngineer.h>
#include <vendor/velmora/zezodazoz/engineer/1.0/BpHwEngineer.h>

#include "test_services.h"

namespace hidltest {
namespace {

using ::android::OK;
using ::android::sp;
using ::android::hardware::BinderCodec;
using ::android::hardware::IBinder;
using ::android::hardware::Parcel;
using ::vendor::velmora::hardware::brain::V1_0::BnHwVelmoraBrain;
using ::vendor::velmora::hardware::brain::V1_0::BpHwVelmoraBrain;
using ::vendor::velmora::hardware::brain::V1_0::IVelmoraBrain;
using ::vendor::velmora::zezodazoz::engineer::V1_0::BnHwEngineer;
using ::vendor::velmora::zezodazoz::engineer::V1_0::BpHwEngineer;
using ::vendor::velmora::zezodazoz::engineer::V1_0::IEngineer;

// Only null binders are valid on this wire.
class NullBinders : public BinderCodec {
  public:
    ::android::status_t flattenBinder(const sp<IBinder>&, uint8_t* out) override {
        memset(out, 0, Parcel::kBinderRecordSize);
        return OK;
    }
    ::android::status_t unflattenBinder(const uint8_t* in, sp<IBinder>* out) override {
        *out = nullptr;
        return in[0] == 0 ? OK : ::android::BAD_VALUE;
    }
};

struct Sample {
    uint32_t code;
    std::vector<uint8_t> bytes;
};

// Keeps the wire form of each request a proxy sends, and answers nothing.
class Capture : public ::android::hardware::BHwBinder {
  public:
    std::vector<Sample> samples;

  protected:
    ::android::status_t onTransact(uint32_t code, const Parcel& data, Parcel*, uint32_t,
                                   TransactCallback) override {
        NullBinders codec;
        Sample s{code, {}};
        std::vector<int> fds;
        if (data.flatten(codec, &s.bytes, &fds) == OK) samples.push_back(std::move(s));
        return ::android::DEAD_OBJECT;
    }
};

std::vector<Sample> ValidRequests() {
    sp<Capture> capture = new Capture();
    sp<BpHwEngineer> e = new BpHwEngineer(capture);
    sp<BpHwVelmoraBrain> b = new BpHwVelmoraBrain(capture);
    hidl_vec<uint8_t> data(Pattern(1, 40));
    hidl_string text(PatternString(2, 33));
    auto ignore = [](auto&&...) {};
    e->saveEngineerData(7, data, 40).isOk();
    e->readEngineerData(3, ignore).isOk();
    e->getPartionWriteProtectState().isOk();
    e->setPartionWriteProtectState(true).isOk();
    e->getBadBatteryConfig(1, 2, ignore).isOk();
    e->setBatteryBatteryConfig(1, 2, data).isOk();
    e->getProductLineTestResult(ignore).isOk();
    e->setProductLineTestResult(1, -1).isOk();
    e->resetProductLineTestResult().isOk();
    e->saveCameraPersistParams(text, data, 1, 2, false).isOk();
    e->loadSecrecyConfig(ignore).isOk();
    e->saveSecrecyConfig(text).isOk();
    e->saveVelmoraUsageRecords(text, text).isOk();
    e->readVelmoraUsageRecords(text, ignore).isOk();
    e->generateAttkKeyPair(1).isOk();
    e->verifyAttkKeyPair().isOk();
    e->exportAttkKeyPair(ignore).isOk();
    e->getDeviceId(ignore).isOk();
    e->translateCommand(text, ignore).isOk();
    e->startF0Calibrate().isOk();
    e->getF0CalibrateResult(ignore).isOk();
    e->getImpedance(ignore).isOk();
    e->startVibrate(1, 2, 3).isOk();
    e->startAgeVibrate(1, 2).isOk();
    e->interfaceChain(ignore).isOk();
    e->getHashChain(ignore).isOk();
    e->debug(nullptr, {text}).isOk();
    b->notifyAppResume(text, 1).isOk();
    b->dumpsys(text, "", text).isOk();
    return capture->samples;
}

void Mutate(std::mt19937& rng, std::vector<uint8_t>* bytes) {
    std::uniform_int_distribution<int> op(0, 5);
    int rounds = 1 + static_cast<int>(rng() % 4);
    for (int r = 0; r < rounds; ++r) {
        size_t n = bytes->size();
        switch (op(rng)) {
            case 0:
            case 1:
                if (n) (*bytes)[rng() % n] = static_cast<uint8_t>(rng());
                break;
            case 2:  // a 32-bit field set to an edge value
                if (n >= 4) {
                    static const uint32_t edges[] = {0,          1,  0x7fffffff, 0x80000000,
                                                     0xffffffff, 16, 8};
                    uint32_t v = edges[rng() % 7];
                    memcpy(bytes->data() + (rng() % (n - 3)), &v, 4);
                }
                break;
            case 3:
                if (n) bytes->resize(rng() % n);
                break;
            case 4:
                bytes->resize(n + rng() % 64, static_cast<uint8_t>(rng()));
                break;
            default:
                if (n >= 8) {
                    size_t a = rng() % (n - 7), b = rng() % (n - 7);
                    std::swap_ranges(bytes->begin() + a, bytes->begin() + a + 8,
                                     bytes->begin() + b);
                }
        }
    }
}

// Unflattens bytes and offers the parcel to both stubs under `code`. False when the bytes
// do not decode as a parcel (no stub sees them).
bool Feed(const std::vector<uint8_t>& bytes, uint32_t code, BnHwEngineer* engineer,
          BnHwVelmoraBrain* brain) {
    for (int target = 0; target < 2; ++target) {
        std::unique_ptr<uint64_t[]> msg(new uint64_t[bytes.size() / 8 + 1]);
        if (!bytes.empty()) memcpy(msg.get(), bytes.data(), bytes.size());
        Parcel data;
        NullBinders codec;
        if (data.unflatten(std::move(msg), bytes.size(), {}, codec) != OK) return false;
        Parcel reply;
        ::android::hardware::BHwBinder* stub =
            target == 0 ? static_cast<::android::hardware::BHwBinder*>(engineer)
                        : static_cast<::android::hardware::BHwBinder*>(brain);
        stub->transact(code, data, &reply, 0, [](Parcel& r) {
            // The reply must flatten (it is what would be sent).
            NullBinders c;
            std::vector<uint8_t> out;
            std::vector<int> fds;
            r.flatten(c, &out, &fds);
        });
    }
    return true;
}

// A well-formed parcel: an interface token, then `length` random bytes as its arguments.
std::vector<uint8_t> RandomArguments(std::mt19937& rng, const char* descriptor, size_t length) {
    std::vector<uint8_t> args(length);
    for (auto& b : args) b = static_cast<uint8_t>(rng());
    Parcel p;
    p.writeInterfaceToken(descriptor);
    p.write(args.data(), args.size());
    NullBinders codec;
    std::vector<uint8_t> bytes;
    std::vector<int> fds;
    EXPECT_EQ(p.flatten(codec, &bytes, &fds), OK);
    return bytes;
}

TEST(Fuzz, MutatedRequestsAndRandomBytesNeverBreakTheStubs) {
    std::vector<Sample> valid = ValidRequests();
    ASSERT_EQ(valid.size(), 29u);
    sp<RecordingEngineer> engineerImpl = new RecordingEngineer(nullptr);
    sp<RecordingBrain> brainImpl = new RecordingBrain(nullptr);
    sp<BnHwEngineer> engineer = new BnHwEngineer(engineerImpl);
    sp<BnHwVelmoraBrain> brain = new BnHwVelmoraBrain(brainImpl);

    // Unchanged requests all reach the implementation.
    for (const Sample& s : valid) Feed(s.bytes, s.code, engineer.get(), brain.get());
    EXPECT_EQ(engineerImpl->calls(), 24);
    EXPECT_EQ(brainImpl->calls(), 2);

    std::mt19937 rng(20240531);
    for (int i = 0; i < 20000; ++i) {
        const Sample& base = valid[rng() % valid.size()];
        std::vector<uint8_t> bytes = base.bytes;
        Mutate(rng, &bytes);
        uint32_t code = (rng() % 8 == 0) ? static_cast<uint32_t>(rng() % 30) : base.code;
        Feed(bytes, code, engineer.get(), brain.get());
    }

    // Random arguments behind a valid token: they get past decoding and the interface
    // check into every method's argument reading, and the engineering methods whose
    // arguments are all scalars reach the implementation (the brain's take strings, which
    // random bytes do not make).
    int decoded = 0;
    int engineerCalls = engineerImpl->calls();
    for (int i = 0; i < 2000; ++i) {
        const char* descriptor = rng() % 2 == 0 ? IEngineer::descriptor : IVelmoraBrain::descriptor;
        std::vector<uint8_t> bytes = RandomArguments(rng, descriptor, rng() % 64);
        decoded += Feed(bytes, static_cast<uint32_t>(rng() % 30), engineer.get(), brain.get());
    }
    EXPECT_EQ(decoded, 2000);
    EXPECT_GT(engineerImpl->calls(), engineerCalls);
}

}  // namespace
}  // namespace hidltest
