// libFuzzer entry: client bytes into a whole session.
#include "session_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vdsrv_fuzz::RunSessionOnBytes(data, size);
    return 0;
}
