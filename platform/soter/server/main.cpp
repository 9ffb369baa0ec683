// soter_test_server: a scriptable ISoter server for tests (see SoterScript.h).
#include <cstdio>

#include "SoterScript.h"

int main(int argc, char** argv) {
    soter::testing::SoterScript script;
    std::string error;
    if (!soter::testing::ParseScriptArgs(argc, argv, &script, &error)) {
        fprintf(stderr, "soter_test_server: %s\n", error.c_str());
        return 2;
    }
    return soter::testing::RunSoterServer(script);
}
