// Shared pieces of the service tests: a root laid out as a handset (handset_root.h).
#pragma once

#include <gtest/gtest.h>

#include "handset_root.h"

namespace android {
namespace durazozavid {

inline void InstallHandset(const platform::TempRoot& root) {
    ASSERT_TRUE(InstallHandsetFiles(root)) << "cannot lay out the handset under " << root.dir();
}

}  // namespace durazozavid
}  // namespace android
