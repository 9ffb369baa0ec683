// brain_client: sends one call to the running brain service over HIDL.
//
//   brain_client resume <package> <pid>
//   brain_client pause <package> <pid>
//   brain_client died <package> <pid>
//   brain_client dumpsys <command> [<first argument> [<second argument>]]
//
// Prints "ok" for the notifications and the result for dumpsys ("0" or "-1"). Exit codes: 0
// when the call went through, 1 when the service is not there or the call failed, 2 for bad
// arguments.
#include <vendor/velmora/hardware/brain/1.0/IVelmoraBrain.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using ::android::sp;
using ::android::hardware::Return;
using ::vendor::velmora::hardware::brain::V1_0::IVelmoraBrain;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: brain_client (resume|pause|died) <package> <pid>\n"
                 "       brain_client dumpsys <command> [<arg1> [<arg2>]]\n");
    return 2;
}

bool ParsePid(const char* text, uint32_t* pid) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || value > 0xFFFFFFFFUL) return false;
    *pid = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string call = argv[1];
    const bool notification = call == "resume" || call == "pause" || call == "died";
    uint32_t pid = 0;
    if (notification && (argc != 4 || !ParsePid(argv[3], &pid))) return Usage();
    if (!notification && (call != "dumpsys" || argc > 5)) return Usage();

    const sp<IVelmoraBrain> brain = IVelmoraBrain::getService("default");
    if (brain == nullptr) {
        std::fprintf(stderr, "brain_client: the brain service is not running\n");
        return 1;
    }
    if (notification) {
        const Return<void> result = call == "resume"  ? brain->notifyAppResume(argv[2], pid)
                                    : call == "pause" ? brain->notifyAppPause(argv[2], pid)
                                                      : brain->notifyAppDied(argv[2], pid);
        if (!result.isOk()) {
            std::fprintf(stderr, "brain_client: %s failed\n", call.c_str());
            return 1;
        }
        std::printf("ok\n");
        return 0;
    }
    const Return<int32_t> result =
        brain->dumpsys(argv[2], argc > 3 ? argv[3] : "", argc > 4 ? argv[4] : "");
    if (!result.isOk()) {
        std::fprintf(stderr, "brain_client: dumpsys failed\n");
        return 1;
    }
    std::printf("%d\n", static_cast<int32_t>(result));
    return 0;
}
