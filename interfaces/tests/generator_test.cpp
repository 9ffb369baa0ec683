// The generator's forms that the extension packages use, on a test package: a parent
// interface, structures with embedded data, fixed arrays, vectors of strings and of
// structures, interface arguments and results, handles, enumerations (in structures and as
// direct arguments and results), typedefs, one-way methods, a parent from another package and
// an all-zero own digest. Across processes unless said otherwise.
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
#include <vendor/velmora/test/hidlgen/1.0/IOutsideChild.h>

#include "generator_services.h"
#include "remote_fixture.h"

namespace hidltest {
namespace {

using ::android::OK;
using ::android::sp;
using ::android::hardware::hidl_array;
using namespace ::vendor::velmora::test::hidlgen::V1_0;
using ::vendor::velmora::test::hidlroot::V1_0::IRootThing;
using Mode = IRootThing::Mode;

class GeneratorTest : public RemoteTest {
  protected:
    void SetUp() override {
        RemoteTest::SetUp();
        // The server is a child process with one pool thread. It registers both implementations
        // and signals only if both registrations succeed; otherwise it exits with 3.
        server_ = std::make_unique<::android::hardware::testing::ChildProcess>([this] {
            ::android::hardware::configureRpcThreadpool(1, true);
            sp<ChildThing> thing = new ChildThing();
            sp<OutsideChild> outside = new OutsideChild();
            if (thing->registerAsService() != OK || outside->registerAsService() != OK) return 3;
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
        // The object must be a proxy, so the test goes through the generated proxy and stub and
        // not a local call.
        ASSERT_TRUE(thing_->isRemote());
    }
    sp<IChildThing> thing_;
};

TEST_F(GeneratorTest, ParentMethodsCodesAndChain) {
    // Pins the transaction codes the generator assigned to echo, poke and setListener.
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
    // The chain lists the child, then its parent, then IBase, and getHashChain must give one
    // digest for each of the three.
    EXPECT_EQ(chain, (std::vector<std::string>{"vendor.velmora.test.hidlgen@1.0::IChildThing",
                                               "vendor.velmora.test.hidlgen@1.0::IParentThing",
                                               "android.hidl.base@1.0::IBase"}));
    size_t hashes = 0;
    ASSERT_TRUE(thing_->getHashChain([&](const auto& h) { hashes = h.size(); }).isOk());
    EXPECT_EQ(hashes, 3u);

    // Registered under the parent too; the parent's proxy casts to the child.
    sp<IParentThing> parent = IParentThing::getService();
    ASSERT_NE(parent, nullptr);
    // The proxy obtained as IParentThing casts to IChildThing, and lastPoke returning 9 shows it
    // reaches the same server object poked above.
    sp<IChildThing> cast = IChildThing::castFrom(parent);
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(cast->lastPoke()), 9u);
}

TEST_F(GeneratorTest, FixedArraysAndStructuresWithEmbeddedData) {
    hidl_array<uint8_t, 6> address;
    // The bytes are 0, 40, ..., 200; the callback checks each against the mirrored index of the
    // sent array.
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
                           // 1.5 + 2.25 is exactly 3.75 in float, so the server's to_string
                           // matches the one computed here.
                           EXPECT_EQ(o.debugMessage, std::to_string(3.75f));
                           EXPECT_EQ(r.scalar, 0x10000000000ull);
                           std::vector<uint8_t> expected = Pattern(4, 1000);
                           std::reverse(expected.begin(), expected.end());
                           EXPECT_EQ(std::vector<uint8_t>(r.data), expected);
                           ASSERT_EQ(n.size(), 3u);
                           // The names come back reversed: the long string first and the empty one
                           // last.
                           EXPECT_EQ(n[0], names[2]);
                           EXPECT_EQ(n[2], "");
                           ASSERT_EQ(rs.size(), 2u);
                           EXPECT_EQ(rs[0].data.size(), 0u);
                           EXPECT_EQ(std::vector<uint8_t>(rs[1].data), Pattern(1, 3));
                           // The level equals the number of records sent, 2.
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

    // Two fds and one int: numFds is 2, so the 5 stored after the fds must not be counted.
    native_handle_t* h = native_handle_create(2, 1);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    h->data[0] = p[0];
    h->data[1] = p[1];
    h->data[2] = 5;
    EXPECT_EQ(static_cast<uint32_t>(thing_->countFds(h)), 2u);
    // A null handle is sent as well and counts 0 on the server.
    EXPECT_EQ(static_cast<uint32_t>(thing_->countFds(nullptr)), 0u);
    // Closing releases the pipe's descriptors; deleting then frees the handle itself.
    native_handle_close(h);
    native_handle_delete(h);
}

TEST_F(GeneratorTest, EnumerationsAsDirectArgumentsAndResultsWithAParentInAnotherPackage) {
    sp<IOutsideChild> child = IOutsideChild::getService();
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(child->isRemote());
    struct Case {
        Mode mode;
        Code code;
    };
    // The expected values come from OutsideChild's own Relay and Flip, so the enumerations must
    // cross the wire unchanged in both directions.
    for (const Case& c : {Case{Mode::OFF, Code::SUCCESS}, Case{Mode::ON, Code::FAILED},
                          Case{Mode::LAST, Code::FAILED}}) {
        Return<Code> relayed = child->relay(c.mode, c.code);
        ASSERT_TRUE(relayed.isOk());
        EXPECT_EQ(static_cast<Code>(relayed), OutsideChild::Relay(c.mode, c.code));
        // The parent's method, served by the parent package's stub function.
        Return<Mode> flipped = child->flip(c.mode);
        ASSERT_TRUE(flipped.isOk());
        EXPECT_EQ(static_cast<Mode>(flipped), OutsideChild::Flip(c.mode));
        bool called = false;
        ASSERT_TRUE(child
                        ->describe(c.mode,
                                   [&](const Outcome& o, Mode m) {
                                       called = true;
                                       EXPECT_EQ(o.debugMessage,
                                                 std::to_string(static_cast<uint32_t>(c.mode)));
                                       EXPECT_EQ(m, c.mode);
                                   })
                        .isOk());
        EXPECT_TRUE(called);
    }

    std::vector<std::string> chain;
    ASSERT_TRUE(child
                    ->interfaceChain([&](const hidl_vec<hidl_string>& c) {
                        for (const auto& d : c) chain.push_back(d);
                    })
                    .isOk());
    // The chain names the parent from the other package between the child and IBase.
    EXPECT_EQ(chain, (std::vector<std::string>{"vendor.velmora.test.hidlgen@1.0::IOutsideChild",
                                               "vendor.velmora.test.hidlroot@1.0::IRootThing",
                                               "android.hidl.base@1.0::IBase"}));
    // Registered under the parent of the other package too; its proxy casts to the child.
    sp<IRootThing> root = IRootThing::getService();
    ASSERT_NE(root, nullptr);
    // The proxy obtained under the other package's IRootThing casts down to IOutsideChild and
    // serves relay.
    sp<IOutsideChild> cast = IOutsideChild::castFrom(root);
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(static_cast<Code>(cast->relay(Mode::ON, Code::SUCCESS)),
              OutsideChild::Relay(Mode::ON, Code::SUCCESS));
    // The other child of the package is not one.
    EXPECT_EQ(static_cast<sp<IOutsideChild>>(
                  IOutsideChild::castFrom(sp<::android::hidl::base::V1_0::IBase>(thing_))),
              nullptr);
}

// In process, the wrapper must wrap a local listener before passing it on, so the stored listener
// is a different object of type BsListener, while value() still reaches 77.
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
                        // Two digests, the listener's own and IBase's; the test expects all 32
                        // bytes of the first to be zero.
                        ASSERT_EQ(h.size(), 2u);
                        for (size_t i = 0; i < 32; ++i) EXPECT_EQ(h[0][i], 0);
                    })
                    .isOk());
    // Not the zero digest for the others.
    EXPECT_NE(0, memcmp(IChildThing::kHashDigest, IListener::kHashDigest, 32));
}

}  // namespace
}  // namespace hidltest
