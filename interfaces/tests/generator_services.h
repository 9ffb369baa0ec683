// Implementations of the generator's test package, shared by its cross-process and
// in-process tests. Results are computed from the arguments so that both directions of a
// call can be checked.
#pragma once

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include <vendor/velmora/test/hidlgen/1.0/IChildThing.h>
#include <vendor/velmora/test/hidlgen/1.0/IListener.h>
#include <vendor/velmora/test/hidlgen/1.0/IOutsideChild.h>

namespace hidltest {

using ::android::sp;
using ::android::hardware::hidl_array;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;

namespace gen = ::vendor::velmora::test::hidlgen::V1_0;

class Listener : public gen::IListener {
  public:
    // The fixed 77 comes back as setListener's debug message, which shows the listener was really
    // called.
    Return<int32_t> value() override { return 77; }
    Return<void> tell(const hidl_string&) override { return Void(); }
};

// A local object whose interface no loaded package knows: it cannot be wrapped for
// passthrough.
class UnwrappableListener : public Listener {
  public:
    // Reports a descriptor that no loaded package provides; the wrapper tests expect a listener
    // like this to be refused with -129.
    Return<void> interfaceDescriptor(interfaceDescriptor_cb cb) override {
        cb("vendor.velmora.test.unknown@1.0::IUnknown");
        return Void();
    }
};

// Each result is derived from the arguments, so a round trip checks both the request and the
// reply.
class ChildThing : public gen::IChildThing {
  public:
    Return<void> echo(const hidl_string& text, echo_cb cb) override {
        cb(text);
        return Void();
    }
    Return<void> getAddress(const hidl_array<uint8_t, 6>& address, getAddress_cb cb) override {
        hidl_array<uint8_t, 6> back;
        // The bytes are reversed so that a result equal to the argument fails: {0, 40, ..., 200}
        // comes back as {200, ..., 0}.
        for (size_t i = 0; i < 6; ++i) back[i] = address[5 - i];
        cb(gen::Outcome{gen::Code::SUCCESS, "address"}, back);
        return Void();
    }
    Return<void> poke(uint32_t value) override {
        mPoke = value;
        return Void();
    }
    Return<void> setListener(const sp<gen::IListener>& listener, setListener_cb cb) override {
        ++mSetListenerCalls;
        mListener = listener;
        // A null listener yields -1; otherwise value() is called, which for a remote listener is a
        // call back into the client. The outcome's message is that number as text.
        int32_t v = listener == nullptr ? -1 : static_cast<int32_t>(listener->value());
        cb(gen::Outcome{gen::Code::SUCCESS, std::to_string(v)});
        return Void();
    }
    Return<void> getListener(getListener_cb cb) override {
        // The code is FAILED when no listener is stored; the stored listener, null or not, goes
        // back as it is.
        cb(gen::Outcome{mListener ? gen::Code::SUCCESS : gen::Code::FAILED, ""}, mListener);
        return Void();
    }
    Return<void> exchange(const gen::Record& record, const hidl_vec<hidl_string>& names,
                          const hidl_vec<gen::Record>& records, const hidl_vec<float>& values,
                          exchange_cb cb) override {
        gen::Record out;
        // Plus one crosses the 32-bit boundary for the test's input: 0xFFFFFFFFFF becomes
        // 0x10000000000.
        out.scalar = record.scalar + 1;
        out.data = std::vector<uint8_t>(record.data.begin(), record.data.end());
        std::reverse(out.data.begin(), out.data.end());
        std::vector<hidl_string> reversed(names.begin(), names.end());
        std::reverse(reversed.begin(), reversed.end());
        float sum = 0;
        // The sum goes back as std::to_string of a float; for example, 1.5 + 2.25 gives the text
        // of 3.75.
        for (float v : values) sum += v;
        cb(gen::Outcome{gen::Code::SUCCESS, std::to_string(sum)}, out, reversed, records,
           static_cast<gen::Level>(records.size()));
        return Void();
    }
    Return<uint32_t> countFds(const ::android::hardware::hidl_handle& fds) override {
        // A null native handle counts 0; otherwise only numFds is counted, and the handle's ints
        // are ignored.
        return fds.getNativeHandle() == nullptr ? 0u : static_cast<uint32_t>(fds->numFds);
    }
    Return<uint32_t> lastPoke() override { return mPoke.load(); }

    sp<gen::IListener> mListener;
    int mSetListenerCalls = 0;

  private:
    // Atomic because poke and lastPoke may run on different threads.
    std::atomic<uint32_t> mPoke{0};
};

class OutsideChild : public gen::IOutsideChild {
  public:
    using Mode = ::vendor::velmora::test::hidlroot::V1_0::IRootThing::Mode;

    // Bitwise complement of the mode's value; applying it twice gives back the original.
    static Mode Flip(Mode m) { return static_cast<Mode>(~static_cast<uint32_t>(m)); }
    static gen::Code Relay(Mode m, gen::Code c) {
        // Unsigned sum of the two values, which wraps modulo 2^32.
        return static_cast<gen::Code>(static_cast<uint32_t>(m) + static_cast<uint32_t>(c));
    }

    Return<Mode> flip(Mode mode) override {
        ++calls;
        return Flip(mode);
    }
    Return<gen::Code> relay(Mode mode, gen::Code code) override {
        ++calls;
        return Relay(mode, code);
    }
    Return<void> describe(Mode mode, describe_cb cb) override {
        ++calls;
        cb(gen::Outcome{gen::Code::SUCCESS, std::to_string(static_cast<uint32_t>(mode))}, mode);
        return Void();
    }

    // Counts every method call; the stub tests expect it to stay 0 for refused transactions.
    std::atomic<int> calls{0};
};

}  // namespace hidltest
