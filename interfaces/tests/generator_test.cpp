// The generator's forms that the extension packages use, on a test package: a parent
// interface, structures with embedded data, fixed arrays, vectors of strings and of
// structures, interface arguments and results, handles, enumerations, typedefs, one-way
// methods and an all-zero own digest. Across processes unless said otherwise.
#include <gtest/gtest.h>

#include <unistd.h>
#include <mutex>

#include <hidl/HidlPassthroughSupport.h>
#include <hwbinder/ProcessState.h>
#include <vendor/velmora/test/hidlgen/1.0/BsChildThing.h>
#include <vendor/velmora/test/hidlgen/1.0/BsListener.h>
#include <vendor/velmora/test/hidlgen/1.0/IChildThing.h>
#include <vendor/velmora/test/hidlgen/1.0/IHwChildThing.h>
#include <vendor/velmora/test/hidlgen/1.0/IListener.h>

#include "remote_fixture.h"

namespace hidltest {
namespace {

using ::android::OK;
using ::android::sp;
using ::android::hardware::hidl_array;
using ::android::hardware::Void;
using namespace ::vendor::velmora::test::hidlgen::V1_0;

class Listener : public IListener {
  public:
    Return<int32_t> value() override { return 77; }
    Return<void> tell(const hidl_string&) override { return Void(); }
};

class ChildThing : public IChildThing {
  public:
    Return<void> echo(const hidl_string& text, echo_cb cb) override {
        cb(text);
        return Void();
    }
    Return<void> getAddress(const hidl_array<uint8_t, 6>& address, getAddress_cb cb) override {
        hidl_array<uint8_t, 6> back;
        for (size_t i = 0; i < 6; ++i) back[i] = address[5 - i];
        cb(Outcome{Code::SUCCESS, "address"}, back);
        return Void();
    }
    Return<void> poke(uint32_t value) override {
        mPoke = value;
        return Void();
    }
    Return<void> setListener(const sp<IListener>& listener, setListener_cb cb) override {
        mListener = listener;
        int32_t v = listener == nullptr ? -1 : static_cast<int32_t>(listener->value());
        cb(Outcome{Code::SUCCESS, std::to_string(v)});
        return Void();
    }
    Return<void> getListener(getListener_cb cb) override {
        cb(Outcome{mListener ? Code::SUCCESS : Code::FAILED, ""}, mListener);
        return Void();
    }
    Return<void> exchange(const Record& record, const hidl_vec<hidl_string>& names,
                          const hidl_vec<Record>& records, const hidl_vec<float>& values,
                          exchange_cb cb) override {
        Record out;
        out.scalar = record.scalar + 1;
        out.data = std::vector<uint8_t>(record.data.begin(), record.data.end());
        std::reverse(out.data.begin(), out.data.end());
        std::vector<hidl_string> reversed(names.begin(), names.end());
        std::reverse(reversed.begin(), reversed.end());
        float sum = 0;
        for (float v : values) sum += v;
        cb(Outcome{Code::SUCCESS, std::to_string(sum)}, out, reversed, records,
           static_cast<Level>(records.size()));
        return Void();
    }
    Return<uint32_t> countFds(const ::android::hardware::hidl_handle& fds) override {
        return fds.getNativeHandle() == nullptr ? 0u : static_cast<uint32_t>(fds->numFds);
    }
    Return<uint32_t> lastPoke() override { return mPoke.load(); }

    sp<IListener> mListener;

  private:
    std::atomic<uint32_t> mPoke{0};
};

class GeneratorTest : public RemoteTest {
  protected:
    void SetUp() override {
        RemoteTest::SetUp();
        server_ = std::make_unique<::android::hardware::testing::ChildProcess>([this] {
            ::android::hardware::configureRpcThreadpool(1, true);
            sp<ChildThing> thing = new ChildThing();
            if (thing->registerAsService() != OK) return 3;
            registered_.send();
            ::android::hardware::joinRpcThreadpool();
            return 0;
        });
        ASSERT_EQ(registered_.receive(), 1);
        // The server calls back into this process' listener. (Threads are started after the
        // fork: a child must not inherit a thread that was half-way through starting.)
        ::android::hardware::ProcessState::self()->startThreadPool();
        thing_ = IChildThing::getService();
        ASSERT_NE(thing_, nullptr);
        ASSERT_TRUE(thing_->isRemote());
    }
    sp<IChildThing> thing_;
};

TEST_F(GeneratorTest, ParentMethodsCodesAndChain) {
    EXPECT_EQ(kChildThingCode_echo, 1u);
    EXPECT_EQ(kChildThingCode_poke, 3u);
    EXPECT_EQ(kChildThingCode_setListener, 4u);
    std::string echoed;
    ASSERT_TRUE(
        thing_->echo(std::string("a\0b", 3), [&](const hidl_string& t) { echoed = t; }).isOk());
    EXPECT_EQ(echoed, std::string("a\0b", 3));
    ASSERT_TRUE(thing_->poke(9).isOk());
    EXPECT_EQ(static_cast<uint32_t>(thing_->lastPoke()), 9u);

    std::vector<std::string> chain;
    ASSERT_TRUE(thing_
                    ->interfaceChain([&](const hidl_vec<hidl_string>& c) {
                        for (const auto& d : c) chain.push_back(d);
                    })
                    .isOk());
    EXPECT_EQ(chain, (std::vector<std::string>{"vendor.velmora.test.hidlgen@1.0::IChildThing",
                                               "vendor.velmora.test.hidlgen@1.0::IParentThing",
                                               "android.hidl.base@1.0::IBase"}));
    size_t hashes = 0;
    ASSERT_TRUE(thing_->getHashChain([&](const auto& h) { hashes = h.size(); }).isOk());
    EXPECT_EQ(hashes, 3u);

    // Registered under the parent too; the parent's proxy casts to the child.
    sp<IParentThing> parent = IParentThing::getService();
    ASSERT_NE(parent, nullptr);
    sp<IChildThing> cast = IChildThing::castFrom(parent);
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(cast->lastPoke()), 9u);
}

TEST_F(GeneratorTest, FixedArraysAndStructuresWithEmbeddedData) {
    hidl_array<uint8_t, 6> address;
    for (uint8_t i = 0; i < 6; ++i) address[i] = static_cast<uint8_t>(i * 40);
    bool called = false;
    ASSERT_TRUE(thing_
                    ->getAddress(address,
                                 [&](const Outcome& o, const hidl_array<uint8_t, 6>& back) {
                                     called = true;
                                     EXPECT_EQ(o.code, Code::SUCCESS);
                                     EXPECT_EQ(o.debugMessage, "address");
                                     for (size_t i = 0; i < 6; ++i)
                                         EXPECT_EQ(back[i], address[5 - i]);
                                 })
                    .isOk());
    EXPECT_TRUE(called);

    Record record{0xFFFFFFFFFFull, Pattern(4, 1000)};
    hidl_vec<hidl_string> names{"", "one", PatternString(2, 5000)};
    hidl_vec<Record> records{Record{1, {}}, Record{2, Pattern(1, 3)}};
    hidl_vec<float> values{1.5f, 2.25f};
    called = false;
    ASSERT_TRUE(
        thing_
            ->exchange(record, names, records, values,
                       [&](const Outcome& o, const Record& r, const hidl_vec<hidl_string>& n,
                           const hidl_vec<Record>& rs, Level level) {
                           called = true;
                           EXPECT_EQ(o.debugMessage, std::to_string(3.75f));
                           EXPECT_EQ(r.scalar, 0x10000000000ull);
                           std::vector<uint8_t> expected = Pattern(4, 1000);
                           std::reverse(expected.begin(), expected.end());
                           EXPECT_EQ(std::vector<uint8_t>(r.data), expected);
                           ASSERT_EQ(n.size(), 3u);
                           EXPECT_EQ(n[0], names[2]);
                           EXPECT_EQ(n[2], "");
                           ASSERT_EQ(rs.size(), 2u);
                           EXPECT_EQ(rs[0].data.size(), 0u);
                           EXPECT_EQ(std::vector<uint8_t>(rs[1].data), Pattern(1, 3));
                           EXPECT_EQ(level, 2);
                       })
            .isOk());
    EXPECT_TRUE(called);
}

TEST_F(GeneratorTest, InterfaceArgumentsAndResultsAndHandles) {
    sp<Listener> listener = new Listener();
    std::string message;
    ASSERT_TRUE(
        thing_->setListener(listener, [&](const Outcome& o) { message = o.debugMessage; }).isOk());
    EXPECT_EQ(message, "77");  // the server called this process' listener
    sp<IListener> back;
    ASSERT_TRUE(
        thing_->getListener([&](const Outcome&, const sp<IListener>& l) { back = l; }).isOk());
    EXPECT_EQ(back.get(), listener.get());  // this process' own object, not a proxy

    native_handle_t* h = native_handle_create(2, 1);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    h->data[0] = p[0];
    h->data[1] = p[1];
    h->data[2] = 5;
    EXPECT_EQ(static_cast<uint32_t>(thing_->countFds(h)), 2u);
    EXPECT_EQ(static_cast<uint32_t>(thing_->countFds(nullptr)), 0u);
    native_handle_close(h);
    native_handle_delete(h);
}

TEST(GeneratorInProcess, PassthroughWrapsInterfaceArgumentsAndTheZeroDigest) {
    sp<ChildThing> impl = new ChildThing();
    sp<IChildThing> wrapper = new BsChildThing(impl);
    sp<Listener> listener = new Listener();
    std::string message;
    ASSERT_TRUE(
        wrapper->setListener(listener, [&](const Outcome& o) { message = o.debugMessage; }).isOk());
    EXPECT_EQ(message, "77");
    ASSERT_NE(impl->mListener, nullptr);
    EXPECT_NE(impl->mListener.get(), listener.get());
    EXPECT_NE(dynamic_cast<BsListener*>(impl->mListener.get()), nullptr);

    ASSERT_TRUE(listener
                    ->getHashChain([](const auto& h) {
                        ASSERT_EQ(h.size(), 2u);
                        for (size_t i = 0; i < 32; ++i) EXPECT_EQ(h[0][i], 0);
                    })
                    .isOk());
    // Not the zero digest for the others.
    EXPECT_NE(0, memcmp(IChildThing::kHashDigest, IListener::kHashDigest, 32));
}

}  // namespace
}  // namespace hidltest
