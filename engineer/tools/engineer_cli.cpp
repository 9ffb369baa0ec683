// A command-line client of the engineering service, for demonstrations and manual checks.
//
//   engineer_cli save <typeId> <hex bytes>     saveEngineerData
//   engineer_cli read <typeId>                 readEngineerData
//   engineer_cli wp-get | wp-set <0|1>         write-protect marker
//   engineer_cli battery-get <offset> <size> | battery-set <offset> <hex bytes>
//   engineer_cli result-get | result-set <index> <value>
//   engineer_cli usage-save <path> <record> | usage-read <path>
//   engineer_cli secrecy-save <text> | translate <hex> | device-id | export-key
#include <vendor/velmora/zezodazoz/engineer/1.0/IEngineer.h>

#include <algorithm>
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

// Reads two hex digits per byte. An odd last digit is dropped and an empty string gives no bytes.
// For example "0aff1" gives {0x0a, 0xff}. strtoul stops at the first non-hex character, so "1g"
// gives 0x01 and "zz" gives 0. text[i + 1] is read only after text[i] is known not to be the
// terminator.
std::vector<uint8_t> FromHex(const char* text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; text[i] != '\0' && text[i + 1] != '\0'; i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        bytes.push_back(static_cast<uint8_t>(strtoul(pair, nullptr, 16)));
    }
    return bytes;
}

// Printable bytes as text, the rest as \xNN.
std::string Show(const uint8_t* data, size_t size) {
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] >= 0x20 && data[i] < 0x7F) {
            out += static_cast<char>(data[i]);
        } else {
            // Five bytes hold a backslash, 'x', two hex digits and the terminator. A newline comes
            // out as "\x0a".
            char esc[5];
            snprintf(esc, sizeof(esc), "\\x%02x", data[i]);
            out += esc;
        }
    }
    return out;
}

// Short results as text; long ones (records of fixed size) as their non-zero bytes.
void PrintBytes(const char* what, const hidl_vec<uint8_t>& bytes) {
    // A result of at most 64 bytes with some non-zero byte is printed as text. Any other result is
    // listed by the index of each non-zero byte. For example, 100 bytes with byte 3 equal to 5
    // print "non-zero: [3]=5", and an empty vector prints "0 bytes, all zero".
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

// Exit status 2 is for usage errors, 1 for a missing service or a failed call, and 0 for success.
int Usage() {
    fprintf(stderr, "usage: engineer_cli <command> [arguments] (see the source for the list)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    sp<IEngineer> engineer = IEngineer::getService("default");
    if (engineer == nullptr) {
        fprintf(stderr, "engineering service not found\n");
        return 1;
    }
    const std::string command = argv[1];
    // A missing argument reads as "" rather than past argv, so it parses as 0. strtoul with base 0
    // takes decimal, 0x hex or leading-0 octal: "010" gives 8. The result is cut to 32 bits.
    auto arg = [&](int i) -> const char* { return i < argc ? argv[i] : ""; };
    auto number = [&](int i) { return static_cast<uint32_t>(strtoul(arg(i), nullptr, 0)); };
    // Only callback-style commands set ret. Calls that return a value check isOk and return
    // straight away.
    android::hardware::Return<void> ret;
    if (command == "save") {
        std::vector<uint8_t> data = FromHex(arg(3));
        auto saved = engineer->saveEngineerData(number(2), data, data.size());
        // isOk reports the transport. Only after it passes is the returned bool read.
        if (!saved.isOk()) return 1;
        printf("saveEngineerData(%u): %s\n", number(2),
               static_cast<bool>(saved) ? "true" : "false");
        return 0;
    }
    if (command == "read") {
        // The callback runs during the call, so the references it captures are still valid.
        ret = engineer->readEngineerData(number(2), [&](const hidl_vec<uint8_t>& bytes) {
            PrintBytes(("readEngineerData(" + std::string(arg(2)) + ")").c_str(), bytes);
        });
    } else if (command == "wp-get") {
        auto state = engineer->getPartionWriteProtectState();
        if (!state.isOk()) return 1;
        printf("write protect: %s\n", static_cast<bool>(state) ? "on" : "off");
        return 0;
    } else if (command == "wp-set") {
        // Any non-zero number turns protection on.
        auto done = engineer->setPartionWriteProtectState(number(2) != 0);
        if (!done.isOk()) return 1;
        printf("setPartionWriteProtectState: %s\n", static_cast<bool>(done) ? "true" : "false");
        return 0;
    } else if (command == "battery-get") {
        ret = engineer->getBadBatteryConfig(number(2), number(3), [&](const hidl_vec<uint8_t>& b) {
            PrintBytes("battery window", b);
        });
    } else if (command == "battery-set") {
        std::vector<uint8_t> data = FromHex(arg(3));
        // Arguments go as offset, size, bytes. That is a different order from save's type, bytes,
        // size.
        auto written = engineer->setBatteryBatteryConfig(number(2), data.size(), data);
        if (!written.isOk()) return 1;
        printf("setBatteryBatteryConfig: %d\n", static_cast<int32_t>(written));
        return 0;
    } else if (command == "result-get") {
        ret = engineer->getProductLineTestResult(
            [&](const hidl_vec<uint8_t>& b) { PrintBytes("product-line results", b); });
    } else if (command == "result-set") {
        // "-1" parses through strtoul to 0xFFFFFFFF, and the cast sends it as -1.
        auto done = engineer->setProductLineTestResult(number(2), static_cast<int32_t>(number(3)));
        if (!done.isOk()) return 1;
        printf("setProductLineTestResult: %s\n", static_cast<bool>(done) ? "true" : "false");
        return 0;
    } else if (command == "usage-save") {
        auto done = engineer->saveVelmoraUsageRecords(arg(2), arg(3));
        if (!done.isOk()) return 1;
        printf("saveVelmoraUsageRecords(%s): %s\n", arg(2),
               static_cast<bool>(done) ? "true" : "false");
        return 0;
    } else if (command == "usage-read") {
        ret = engineer->readVelmoraUsageRecords(
            arg(2), [&](const hidl_vec<uint8_t>& b) { PrintBytes("usage records", b); });
    } else if (command == "secrecy-save") {
        auto done = engineer->saveSecrecyConfig(arg(2));
        if (!done.isOk()) return 1;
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
    } else {
        // An unknown command is found only after the service lookup. Without the service it exits
        // 1, not 2.
        return Usage();
    }
    // This covers only transport failures of the callback-style commands.
    if (!ret.isOk()) {
        fprintf(stderr, "%s failed: %s\n", command.c_str(), ret.description().c_str());
        return 1;
    }
    return 0;
}
