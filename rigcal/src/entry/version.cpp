// Version banner of the library.
#include <cstdio>

#include "engine_messages.h"
#include "rigcal/lmtc.h"

extern "C" int LMTC_GetVersion(void) {
    std::printf("%s \n", rigcal::msg::kVersion);
    return std::printf("%s %s\n", rigcal::msg::kBuildDate, rigcal::msg::kNotice);
}
