// brain_client: sends one call to the running brain service over HIDL.
//
//   brain_client resume <package> <pid>
//   brain_client pause <package> <pid>
//   brain_client died <package> <pid>
//   brain_client dumpsys <command> [<first argument> [<second argument>]]
//   brain_client --help
//
// Prints "ok" for the notifications and the result for dumpsys ("0" or "-1"). Exit codes: 0
// when the call went through (whatever dumpsys answered), 1 when the service is not there or
// the call failed (with a one-line reason), 2 for bad arguments (with the usage text).
#include <android/hidl/manager/1.0/IServiceManager.h>
#include <hidl/ServiceManagement.h>
#include <vendor/velmora/hardware/brain/1.0/IVelmoraBrain.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using ::android::sp;
using ::android::hardware::Return;
using ::vendor::velmora::hardware::brain::V1_0::IVelmoraBrain;

namespace {

constexpr char kUsage[] =
    "usage: brain_client (resume|pause|died) <package> <pid>\n"
    "       brain_client dumpsys <command> [<arg1> [<arg2>]]\n"
    "Sends one call to the brain service (instance \"default\") and prints \"ok\" or the\n"
    "dumpsys result (0 or -1). Commands: set_dumpfile, set_loglevel, set_debug, set_noselect,\n"
    "set_profile, set_observeonly (arg1 \"true\" or \"false\"), disable, batch_update and\n"
    "batch_update_reset (arg1: comma-separated triples command,param1,param2).\n";

int Usage(const char* reason) {
    std::fprintf(stderr, "brain_client: %s\n%s", reason, kUsage);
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
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) return Usage("no command given");
    const std::string call = argv[1];
    const bool notification = call == "resume" || call == "pause" || call == "died";
    if (!notification && call != "dumpsys") return Usage("unknown command");
    uint32_t pid = 0;
    if (notification && argc != 4) return Usage("a notification takes a package and a pid");
    if (notification && !ParsePid(argv[3], &pid)) return Usage("the pid is not a number");
    if (!notification && (argc < 3 || argc > 5)) return Usage("dumpsys takes 1 to 3 arguments");

    if (::android::hardware::defaultServiceManager() == nullptr) {
        std::fprintf(stderr, "brain_client: no service manager is running under VENDOR_ROOT\n");
        return 1;
    }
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
