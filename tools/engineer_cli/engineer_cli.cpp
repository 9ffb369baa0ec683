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
    const size_t length = strlen(text);
    if (length % 2 != 0) return false;
    for (size_t i = 0; i < length; i += 2) {
        if (!isxdigit(static_cast<unsigned char>(text[i])) ||
            !isxdigit(static_cast<unsigned char>(text[i + 1]))) {
            return false;
        }
        const char pair[3] = {text[i], text[i + 1], 0};
        bytes->push_back(static_cast<uint8_t>(strtoul(pair, nullptr, 16)));
    }
    return true;
}

// A decimal or 0x-prefixed number that fits 32 bits (negative values as int32_t); false for
// anything else.
bool ToNumber(const char* text, uint32_t* value) {
    char* end = nullptr;
    errno = 0;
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
        if (data[i] >= 0x20 && data[i] < 0x7F) {
            out += static_cast<char>(data[i]);
        } else {
            char esc[5];
            snprintf(esc, sizeof(esc), "\\x%02x", data[i]);
            out += esc;
        }
    }
    return out;
}

// Short results as text; long ones (records of fixed size) as their non-zero bytes.
void PrintBytes(const char* what, const hidl_vec<uint8_t>& bytes) {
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

// Each command with its arguments: 'n' a number, 'x' hexadecimal bytes, 's' a text.
struct Command {
    const char* name;
    const char* kinds;
    const char* synopsis;
};

constexpr Command kCommands[] = {
    {"save", "nx", "save <typeId> <hex bytes>        saveEngineerData"},
    {"read", "n", "read <typeId>                    readEngineerData"},
    {"wp-get", "", "wp-get                           getPartionWriteProtectState"},
    {"wp-set", "n", "wp-set <0|1>                     setPartionWriteProtectState"},
    {"battery-get", "nn", "battery-get <offset> <size>      getBadBatteryConfig"},
    {"battery-set", "nx", "battery-set <offset> <hex bytes> setBatteryBatteryConfig"},
    {"result-get", "", "result-get                       getProductLineTestResult"},
    {"result-set", "nn", "result-set <index> <value>       setProductLineTestResult"},
    {"usage-save", "ss", "usage-save <path> <record>       saveVelmoraUsageRecords"},
    {"usage-read", "s", "usage-read <path>                readVelmoraUsageRecords"},
    {"secrecy-save", "s", "secrecy-save <text>              saveSecrecyConfig"},
    {"translate", "s", "translate <hex>                  translateCommand"},
    {"device-id", "", "device-id                        getDeviceId"},
    {"export-key", "", "export-key                       exportAttkKeyPair"},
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
    const int wanted = static_cast<int>(strlen(command.kinds));
    if (argc - 2 != wanted) {
        return std::string(command.name) + " takes " + std::to_string(wanted) + " argument" +
               (wanted == 1 ? "" : "s");
    }
    for (int i = 0; i < wanted; ++i) {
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
    return "";
}

int Failed(const std::string& command, const std::string& description) {
    fprintf(stderr, "engineer_cli: %s failed: %s\n", command.c_str(), description.c_str());
    return 1;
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

    if (::android::hardware::defaultServiceManager() == nullptr) {
        fprintf(stderr, "engineer_cli: no service manager is running under VENDOR_ROOT\n");
        return 1;
    }
    sp<IEngineer> engineer = IEngineer::getService("default");
    if (engineer == nullptr) {
        fprintf(stderr, "engineer_cli: the engineering service is not running\n");
        return 1;
    }
    const std::string command = argv[1];
    auto arg = [&](int i) -> const char* { return argv[i]; };
    auto number = [&](int i) {
        uint32_t value = 0;
        ToNumber(arg(i), &value);
        return value;
    };
    auto hex = [&](int i) {
        std::vector<uint8_t> bytes;
        FromHex(arg(i), &bytes);
        return bytes;
    };
    android::hardware::Return<void> ret;
    if (command == "save") {
        std::vector<uint8_t> data = hex(3);
        auto saved = engineer->saveEngineerData(number(2), data, data.size());
        if (!saved.isOk()) return Failed(command, saved.description());
        printf("saveEngineerData(%u): %s\n", number(2),
               static_cast<bool>(saved) ? "true" : "false");
        return 0;
    }
    if (command == "read") {
        ret = engineer->readEngineerData(number(2), [&](const hidl_vec<uint8_t>& bytes) {
            PrintBytes(("readEngineerData(" + std::string(arg(2)) + ")").c_str(), bytes);
        });
    } else if (command == "wp-get") {
        auto state = engineer->getPartionWriteProtectState();
        if (!state.isOk()) return Failed(command, state.description());
        printf("write protect: %s\n", static_cast<bool>(state) ? "on" : "off");
        return 0;
    } else if (command == "wp-set") {
        auto done = engineer->setPartionWriteProtectState(number(2) != 0);
        if (!done.isOk()) return Failed(command, done.description());
        printf("setPartionWriteProtectState: %s\n", static_cast<bool>(done) ? "true" : "false");
        return 0;
    } else if (command == "battery-get") {
        ret = engineer->getBadBatteryConfig(number(2), number(3), [&](const hidl_vec<uint8_t>& b) {
            PrintBytes("battery window", b);
        });
    } else if (command == "battery-set") {
        std::vector<uint8_t> data = hex(3);
        auto written = engineer->setBatteryBatteryConfig(number(2), data.size(), data);
        if (!written.isOk()) return Failed(command, written.description());
        printf("setBatteryBatteryConfig: %d\n", static_cast<int32_t>(written));
        return 0;
    } else if (command == "result-get") {
        ret = engineer->getProductLineTestResult(
            [&](const hidl_vec<uint8_t>& b) { PrintBytes("product-line results", b); });
    } else if (command == "result-set") {
        auto done = engineer->setProductLineTestResult(number(2), static_cast<int32_t>(number(3)));
        if (!done.isOk()) return Failed(command, done.description());
        printf("setProductLineTestResult: %s\n", static_cast<bool>(done) ? "true" : "false");
        return 0;
    } else if (command == "usage-save") {
        auto done = engineer->saveVelmoraUsageRecords(arg(2), arg(3));
        if (!done.isOk()) return Failed(command, done.description());
        printf("saveVelmoraUsageRecords(%s): %s\n", arg(2),
               static_cast<bool>(done) ? "true" : "false");
        return 0;
    } else if (command == "usage-read") {
        ret = engineer->readVelmoraUsageRecords(
            arg(2), [&](const hidl_vec<uint8_t>& b) { PrintBytes("usage records", b); });
    } else if (command == "secrecy-save") {
        auto done = engineer->saveSecrecyConfig(arg(2));
        if (!done.isOk()) return Failed(command, done.description());
        printf("saveSecrecyConfig: %s\n", static_cast<bool>(done) ? "true" : "false");
        return 0;
    } else if (command == "translate") {
        ret = engineer->translateCommand(arg(2), [&](const hidl_string& clear) {
            printf("translateCommand: \"%s\"\n",
                   Show(reinterpret_cast<const uint8_t*>(clear.c_str()), clear.size()).c_str());
        });
    } else if (command == "device-id") {
        ret = engineer->getDeviceId(
            [&](int32_t code, const hidl_string& id) { PrintCodeText("getDeviceId", code, id); });
    } else if (command == "export-key") {
        ret = engineer->exportAttkKeyPair([&](int32_t code, const hidl_string& key) {
            PrintCodeText("exportAttkKeyPair", code, key);
        });
    }
    if (!ret.isOk()) return Failed(command, ret.description());
    return 0;
}
