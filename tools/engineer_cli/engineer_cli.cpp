// A command-line client of the engineering service, for demonstrations and manual checks.
//
//   engineer_cli save <typeId> <hex bytes>     saveEngineerData
//   engineer_cli read <typeId>                 readEngineerData
//   engineer_cli wp-get | wp-set <0|1>         write-protect marker
//   engineer_cli battery-get <offset> <size> | battery-set <offset> <hex bytes>
//   engineer_cli result-get | result-set <index> <value>
//   engineer_cli usage-save <path> <record> | usage-read <path>
//   engineer_cli secrecy-save <text> | translate <hex> | device-id | export-key
//   engineer_cli --help
//
// Exit codes: 0 when the call went through (whatever the service answered), 1 when the service
// is not there or the call failed (with a one-line reason), 2 for bad arguments (with the usage
// text).
#include <android/hidl/manager/1.0/IServiceManager.h>
#include <hidl/ServiceManagement.h>
#include <vendor/velmora/zezodazoz/engineer/1.0/IEngineer.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using ::android::sp;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::vendor::velmora::zezodazoz::engineer::V1_0::IEngineer;

namespace {

// Hexadecimal text (an even number of digits) as bytes; false for anything else.
bool FromHex(const char* text, std::vector<uint8_t>* bytes) {
    // An odd length is refused before any byte is added; bytes are appended, so a caller wanting
    // just this text's bytes passes an empty vector, and an empty text yields true with nothing
    // added.
    const size_t length = strlen(text);
    if (length % 2 != 0) return false;
    for (size_t i = 0; i < length; i += 2) {
        if (!isxdigit(static_cast<unsigned char>(text[i])) ||
            !isxdigit(static_cast<unsigned char>(text[i + 1]))) {
            return false;
        }
        // Each digit pair is NUL-terminated so strtoul reads exactly those two digits.
        const char pair[3] = {text[i], text[i + 1], 0};
        bytes->push_back(static_cast<uint8_t>(strtoul(pair, nullptr, 16)));
    }
    return true;
}

// A decimal or 0x-prefixed number that fits 32 bits (negative values as int32_t); false for
// anything else.
bool ToNumber(const char* text, uint32_t* value) {
    char* end = nullptr;
    // Cleared first because strtoll reports overflow only by setting errno.
    errno = 0;
    // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal, so "010" is 8; the range check
    // lets "-1" through as 0xFFFFFFFF.
    const long long number = strtoll(text, &end, 0);
    if (end == text || *end != '\0' || errno != 0 || number < INT32_MIN || number > UINT32_MAX) {
        return false;
    }
    *value = static_cast<uint32_t>(number);
    return true;
}

// Printable bytes as text, the rest as \xNN.
std::string Show(const uint8_t* data, size_t size) {
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        // Printable ASCII runs from 0x20 up to 0x7E.
        if (data[i] >= 0x20 && data[i] < 0x7F) {
            out += static_cast<char>(data[i]);
        } else {
            // Room for the backslash, the x, two digits and the terminating NUL.
            char esc[5];
            snprintf(esc, sizeof(esc), "\\x%02x", data[i]);
            out += esc;
        }
    }
    return out;
}

// Short results as text; long ones (records of fixed size) as their non-zero bytes.
void PrintBytes(const char* what, const hidl_vec<uint8_t>& bytes) {
    // Text form only for at most 64 bytes with at least one non-zero byte; longer or all-zero
    // results list their non-zero bytes by index instead, e.g. " [3]=7", with values in decimal.
    if (bytes.size() <= 64 &&
        std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b; })) {
        printf("%s: %zu bytes \"%s\"\n", what, bytes.size(),
               Show(bytes.data(), bytes.size()).c_str());
        return;
    }
    std::string nonZero;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != 0) nonZero += " [" + std::to_string(i) + "]=" + std::to_string(bytes[i]);
    }
    printf("%s: %zu bytes, %s\n", what, bytes.size(),
           nonZero.empty() ? "all zero" : ("non-zero:" + nonZero).c_str());
}

void PrintCodeText(const char* what, int32_t code, const hidl_string& text) {
    printf("%s: code %d, \"%s\"\n", what, code,
           Show(reinterpret_cast<const uint8_t*>(text.c_str()), text.size()).c_str());
}

int Failed(const std::string& command, const std::string& description) {
    fprintf(stderr, "engineer_cli: %s failed: %s\n", command.c_str(), description.c_str());
    return 1;
}

// One call's arguments, checked against its command's kinds before the call is made.
struct Call {
    // The command word, used in failure messages.
    std::string command;
    // The whole argv, so index 2 is the command's first argument.
    char** argv;

    const char* text(int i) const { return argv[i]; }
    // Parse failures are ignored here because CheckArguments has already accepted every argument
    // of its kind.
    uint32_t number(int i) const {
        uint32_t value = 0;
        ToNumber(argv[i], &value);
        return value;
    }
    std::vector<uint8_t> hex(int i) const {
        std::vector<uint8_t> bytes;
        FromHex(argv[i], &bytes);
        return bytes;
    }
};

// A call whose answer came through its callback: the exit code of the transport's result.
int Done(const Call& call, const android::hardware::Return<void>& ret) {
    // Answers are printed inside the callbacks, so only the transport result decides the exit
    // code.
    if (!ret.isOk()) return Failed(call.command, ret.description());
    return 0;
}

// A call answered with a flag: "<what>: <yes|no>".
int PrintFlag(const Call& call, const android::hardware::Return<bool>& ret, const std::string& what,
              const char* yes = "true", const char* no = "false") {
    if (!ret.isOk()) return Failed(call.command, ret.description());
    // The service's own answer is only printed: a false answer still exits 0.
    printf("%s: %s\n", what.c_str(), static_cast<bool>(ret) ? yes : no);
    return 0;
}

int Save(IEngineer& engineer, const Call& call) {
    // The byte count is passed after the data, taken from the decoded bytes.
    std::vector<uint8_t> data = call.hex(3);
    return PrintFlag(call, engineer.saveEngineerData(call.number(2), data, data.size()),
                     "saveEngineerData(" + std::to_string(call.number(2)) + ")");
}

int Read(IEngineer& engineer, const Call& call) {
    return Done(call, engineer.readEngineerData(call.number(2), [&](const hidl_vec<uint8_t>& b) {
        // The label shows the type id as typed, so "0x10" appears as 0x10 rather than 16.
        PrintBytes(("readEngineerData(" + std::string(call.text(2)) + ")").c_str(), b);
    }));
}

int WriteProtectGet(IEngineer& engineer, const Call& call) {
    return PrintFlag(call, engineer.getPartionWriteProtectState(), "write protect", "on", "off");
}

int WriteProtectSet(IEngineer& engineer, const Call& call) {
    // Any non-zero number turns protection on.
    return PrintFlag(call, engineer.setPartionWriteProtectState(call.number(2) != 0),
                     "setPartionWriteProtectState");
}

int BatteryGet(IEngineer& engineer, const Call& call) {
    return Done(call, engineer.getBadBatteryConfig(
                          call.number(2), call.number(3),
                          [&](const hidl_vec<uint8_t>& b) { PrintBytes("battery window", b); }));
}

int BatterySet(IEngineer& engineer, const Call& call) {
    std::vector<uint8_t> data = call.hex(3);
    // Here the offset and size come before the data, unlike saveEngineerData.
    auto written = engineer.setBatteryBatteryConfig(call.number(2), data.size(), data);
    if (!written.isOk()) return Failed(call.command, written.description());
    printf("setBatteryBatteryConfig: %d\n", static_cast<int32_t>(written));
    return 0;
}

int ResultGet(IEngineer& engineer, const Call& call) {
    return Done(call, engineer.getProductLineTestResult([&](const hidl_vec<uint8_t>& b) {
        PrintBytes("product-line results", b);
    }));
}

int ResultSet(IEngineer& engineer, const Call& call) {
    return PrintFlag(
        call,
        engineer.setProductLineTestResult(call.number(2), static_cast<int32_t>(call.number(3))),
        "setProductLineTestResult");
}

int UsageSave(IEngineer& engineer, const Call& call) {
    // Both texts go to the service unchecked; their kind 's' accepts any word.
    return PrintFlag(call, engineer.saveVelmoraUsageRecords(call.text(2), call.text(3)),
                     "saveVelmoraUsageRecords(" + std::string(call.text(2)) + ")");
}

int UsageRead(IEngineer& engineer, const Call& call) {
    return Done(call,
                engineer.readVelmoraUsageRecords(call.text(2), [&](const hidl_vec<uint8_t>& b) {
                    PrintBytes("usage records", b);
                }));
}

int SecrecySave(IEngineer& engineer, const Call& call) {
    return PrintFlag(call, engineer.saveSecrecyConfig(call.text(2)), "saveSecrecyConfig");
}

int Translate(IEngineer& engineer, const Call& call) {
    return Done(call, engineer.translateCommand(call.text(2), [&](const hidl_string& clear) {
        printf("translateCommand: \"%s\"\n",
               Show(reinterpret_cast<const uint8_t*>(clear.c_str()), clear.size()).c_str());
    }));
}

int DeviceId(IEngineer& engineer, const Call& call) {
    return Done(call, engineer.getDeviceId([&](int32_t code, const hidl_string& id) {
        PrintCodeText("getDeviceId", code, id);
    }));
}

int ExportKey(IEngineer& engineer, const Call& call) {
    return Done(call, engineer.exportAttkKeyPair([&](int32_t code, const hidl_string& key) {
        PrintCodeText("exportAttkKeyPair", code, key);
    }));
}

// Each command with its arguments ('n' a number, 'x' hexadecimal bytes, 's' a text) and the
// call that runs it once they are checked.
struct Command {
    // The word matched against argv[1].
    const char* name;
    // One letter per argument; its length is the argument count CheckArguments demands.
    const char* kinds;
    // The usage line, printed as it stands.
    const char* synopsis;
    int (*run)(IEngineer& engineer, const Call& call);
};

// The order is that of the usage listing; main scans every entry and keeps the last match.
constexpr Command kCommands[] = {
    {"save", "nx", "save <typeId> <hex bytes>        saveEngineerData", Save},
    {"read", "n", "read <typeId>                    readEngineerData", Read},
    {"wp-get", "", "wp-get                           getPartionWriteProtectState", WriteProtectGet},
    {"wp-set", "n", "wp-set <0|1>                     setPartionWriteProtectState",
     WriteProtectSet},
    {"battery-get", "nn", "battery-get <offset> <size>      getBadBatteryConfig", BatteryGet},
    {"battery-set", "nx", "battery-set <offset> <hex bytes> setBatteryBatteryConfig", BatterySet},
    {"result-get", "", "result-get                       getProductLineTestResult", ResultGet},
    {"result-set", "nn", "result-set <index> <value>       setProductLineTestResult", ResultSet},
    {"usage-save", "ss", "usage-save <path> <record>       saveVelmoraUsageRecords", UsageSave},
    {"usage-read", "s", "usage-read <path>                readVelmoraUsageRecords", UsageRead},
    {"secrecy-save", "s", "secrecy-save <text>              saveSecrecyConfig", SecrecySave},
    {"translate", "s", "translate <hex>                  translateCommand", Translate},
    {"device-id", "", "device-id                        getDeviceId", DeviceId},
    {"export-key", "", "export-key                       exportAttkKeyPair", ExportKey},
};

void PrintUsage(FILE* out) {
    fprintf(out, "usage: engineer_cli <command> [arguments]\n");
    fprintf(out,
            "Calls the engineering service (instance \"default\") once and prints the answer.\n");
    fprintf(out, "Commands:\n");
    for (const Command& command : kCommands) fprintf(out, "  %s\n", command.synopsis);
}

int Usage(const std::string& reason) {
    fprintf(stderr, "engineer_cli: %s\n", reason.c_str());
    PrintUsage(stderr);
    return 2;
}

// The reason the arguments do not fit the command, or "" when they do.
std::string CheckArguments(const Command& command, int argc, char** argv) {
    // argc - 2 leaves out the program name and the command word.
    const int wanted = static_cast<int>(strlen(command.kinds));
    if (argc - 2 != wanted) {
        return std::string(command.name) + " takes " + std::to_string(wanted) + " argument" +
               (wanted == 1 ? "" : "s");
    }
    for (int i = 0; i < wanted; ++i) {
        // Scratch outputs: only whether each argument parses matters here.
        uint32_t number;
        std::vector<uint8_t> bytes;
        const char* text = argv[i + 2];
        if (command.kinds[i] == 'n' && !ToNumber(text, &number)) {
            return std::string("not a number: ") + text;
        }
        if (command.kinds[i] == 'x' && !FromHex(text, &bytes)) {
            return std::string("not hexadecimal bytes: ") + text;
        }
    }
    // The empty string is what main takes to mean the arguments fit.
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        PrintUsage(stdout);
        return 0;
    }
    if (argc < 2) return Usage("no command given");
    const Command* found = nullptr;
    for (const Command& command : kCommands) {
        if (strcmp(command.name, argv[1]) == 0) found = &command;
    }
    if (found == nullptr) return Usage(std::string("unknown command: ") + argv[1]);
    const std::string problem = CheckArguments(*found, argc, argv);
    if (!problem.empty()) return Usage(problem);

    // Checked first so a missing service manager is reported apart from a missing engineering
    // service.
    if (::android::hardware::defaultServiceManager() == nullptr) {
        fprintf(stderr, "engineer_cli: no service manager is running under VENDOR_ROOT\n");
        return 1;
    }
    sp<IEngineer> engineer = IEngineer::getService("default");
    if (engineer == nullptr) {
        fprintf(stderr, "engineer_cli: the engineering service is not running\n");
        return 1;
    }
    // Call gets the full argv so argument indices match those used in CheckArguments.
    return found->run(*engineer, Call{argv[1], argv});
}
