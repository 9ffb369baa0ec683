// The packages as shared libraries on the shared runtime: loading one enters its stub and
// passthrough constructors under its descriptor, unloading it erases them.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <hidl/Static.h>

namespace {

struct Package {
    const char* path;
    const char* descriptor;
    const char* descriptorSymbol;  // IName::descriptor, exported
};

TEST(SharedPackage, LoadingEntersAndUnloadingErasesTheConstructors) {
    const Package packages[] = {
        {BRAIN_PACKAGE_PATH, "vendor.velmora.hardware.brain@1.0::IVelmoraBrain",
         "_ZN6vendor7velmora8hardware5brain4V1_013IVelmoraBrain10descriptorE"},
        {ENGINEER_PACKAGE_PATH, "vendor.velmora.zezodazoz.engineer@1.0::IEngineer",
         "_ZN6vendor7velmora9zezodazoz8engineer4V1_09IEngineer10descriptorE"},
    };
    auto& bn = ::android::hardware::details::getBnConstructorMap();
    auto& bs = ::android::hardware::details::getBsConstructorMap();
    for (const Package& p : packages) {
        EXPECT_FALSE(bn.contains(p.descriptor)) << p.descriptor;
        void* handle = dlopen(p.path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        EXPECT_TRUE(bn.contains(p.descriptor)) << p.descriptor;
        EXPECT_TRUE(bs.contains(p.descriptor)) << p.descriptor;
        // The library exports its interface class.
        auto* exported = static_cast<const char* const*>(dlsym(handle, p.descriptorSymbol));
        ASSERT_NE(exported, nullptr) << p.descriptorSymbol;
        EXPECT_STREQ(*exported, p.descriptor);
        ASSERT_EQ(dlclose(handle), 0);
        EXPECT_FALSE(bn.contains(p.descriptor)) << p.descriptor;
        EXPECT_FALSE(bs.contains(p.descriptor)) << p.descriptor;
    }
}

}  // namespace
