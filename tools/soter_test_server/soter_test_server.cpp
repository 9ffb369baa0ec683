// soter_test_server: a scriptable ISoter server for tests (see SoterScript.h).
#include <cstdio>
#include <cstring>

#include "SoterScript.h"

namespace {

constexpr char kUsage[] =
    "usage: soter_test_server [--generate CODE|crash|status] [--verify CODE|crash|status]\n"
    "                         [--export CODE[:HEX[:LENGTH]]|crash|status]\n"
    "                         [--device-id CODE[:HEX[:LENGTH]]|crash|status]\n"
    "                         [--instance NAME] [--ready-fd N]\n"
    "Registers a vendor.zev.hardware.soter@1.0::ISoter (instance \"default\" unless --instance)\n"
    "that answers each method as scripted: a result code with its bytes, a failed status, or\n"
    "a crash.\n";

}  // namespace

int main(int argc, char** argv) {
    // Help is printed only when it is the sole argument; any other argument list goes to the
    // parser.
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(kUsage, stdout);
        return 0;
    }
    soter::testing::SoterScript script;
    std::string error;
    // Any parse error exits with code 2, printing the parser's message followed by the usage text.
    if (!soter::testing::ParseScriptArgs(argc, argv, &script, &error)) {
        fprintf(stderr, "soter_test_server: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    // Runs the scripted server with the parsed answers; its return value becomes the exit code.
    return soter::testing::RunSoterServer(script);
}
