// A scriptable ISoter server for tests of SOTER clients.
//
// Each of the four methods answers as its script says:
//   reply    the code (and, for the two callback methods, the bytes and the length)
//   status   a failed reply Status (EX_ILLEGAL_STATE) and no result: the client's callback
//            is not called (for exportAttkPublicKey that is the case its caller maps to -1000)
//   crash    the server process dies in the middle of the call (the client sees a transport
//            failure, DEAD_OBJECT)
// A missing service is tested by not starting the server at all.
//
// Command line of soter_test_server (same syntax for ParseScriptArgs):
//   --generate CODE|crash|status     --verify CODE|crash|status
//   --export CODE[:HEX[:LENGTH]]|crash|status
//   --device-id CODE[:HEX[:LENGTH]]|crash|status
//   --instance NAME (default "default")   --ready-fd N (one byte once registered)
// HEX is the result bytes in hexadecimal (zero bytes allowed); LENGTH defaults to their count.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace soter {
namespace testing {

enum class Mode { kReply, kStatus, kCrash };

struct DirectAnswer {
    Mode mode = Mode::kReply;
    int32_t code = 0;
};

struct BytesAnswer {
    Mode mode = Mode::kReply;
    int32_t code = 0;
    std::vector<uint8_t> bytes;
    int64_t length = -1;  // -1: bytes.size()
};

struct SoterScript {
    DirectAnswer generate;
    DirectAnswer verify;
    BytesAnswer exportKey;
    BytesAnswer deviceId;
    std::string instance = "default";
    int readyFd = -1;
};

// Fills script from command-line arguments; false with a message on a bad argument.
bool ParseScriptArgs(int argc, char** argv, SoterScript* script, std::string* error);

// Registers an ISoter that follows script (under script.instance), calls onRegistered (if
// given) and then serves on a pool of one thread for ever. Returns only on failure (1).
int RunSoterServer(const SoterScript& script, std::function<void()> onRegistered = nullptr);

}  // namespace testing
}  // namespace soter
