// Test support for the extension packages: a binder in front of a remote object that lets a
// test read each request and reply strictly through the Parcel reader (exact buffer sizes,
// parents and offsets), and the reading steps themselves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <hidl/HidlSupport.h>
#include <hidl/Status.h>
#include <hwbinder/IBinder.h>
#include <hwbinder/Parcel.h>

namespace extension_test {

using ::android::sp;
using ::android::hardware::IBinder;
using ::android::hardware::Parcel;

// Forwards every transaction to the remote binder; once the reply is in, hands the code, the
// request and the reply to the inspector (both parcels read from the start), then rewinds
// the reply for the proxy.
class WireTap : public IBinder {
  public:
    using Inspector =
        std::function<void(uint32_t code, const Parcel& request, const Parcel& reply)>;
    WireTap(sp<IBinder> remote, Inspector inspect)
        : mRemote(std::move(remote)), mInspect(std::move(inspect)) {}

    ::android::status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags,
                                 TransactCallback callback) override;
    ::android::status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie,
                                    uint32_t flags) override {
        return mRemote->linkToDeath(recipient, cookie, flags);
    }
    ::android::status_t unlinkToDeath(const ::android::wp<DeathRecipient>& recipient, void* cookie,
                                      uint32_t flags,
                                      ::android::wp<DeathRecipient>* outRecipient) override {
        return mRemote->unlinkToDeath(recipient, cookie, flags, outRecipient);
    }
    int transactions() const { return mCount; }
    // Transactions whose request and reply went to the inspector.
    int inspected() const { return mInspected; }

  private:
    sp<IBinder> mRemote;
    Inspector mInspect;
    int mCount = 0;
    int mInspected = 0;
};

// Reads a parcel value by value, failing the test at the first read that does not match.
// Each read names the exact layout it expects.
class StrictReader {
  public:
    explicit StrictReader(const Parcel& parcel) : mParcel(parcel) {}

    void token(const char* descriptor);
    // An OK Status at the head of a reply.
    void okStatus();
    uint32_t u32();
    uint64_t u64();
    int32_t i32();
    uint8_t u8();
    bool boolean();
    float f32();
    double f64();
    // A 16-byte string object, then its characters and zero as a buffer embedded at offset 0.
    std::string string();
    // A 16-byte vector object, then count x elementSize bytes embedded at offset 0.
    std::vector<uint8_t> vector(size_t elementSize);
    // A top-level buffer of exactly size bytes; its handle in *handle.
    std::vector<uint8_t> buffer(size_t size, size_t* handle = nullptr);
    // A status structure of 24 bytes (uint32 code, string at offset 8) with its text
    // embedded; returns the code and the text.
    std::pair<uint32_t, std::string> statusStruct();
    // Nothing left to read.
    void end();

  private:
    const Parcel& mParcel;
};

}  // namespace extension_test
