// Command translation against ciphertext made by the openssl command-line tool.
#include "command_translation.h"

#include <gtest/gtest.h>

#include "engineer_settings.h"
#include "engineer_tree.h"
#include "log_lines.h"
#include "openssl_cipher.h"

namespace engineer_test {
namespace {

using namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation;

// Enciphers with the openssl tool under the test's root.
std::string OpensslEncipher(const platform::TempRoot& root, const std::array<uint8_t, 16>& key,
                            const std::string& clear) {
    // Passes the root's directory and the already folded 16-byte key to the openssl helper; the
    // ciphertext comes back as hex text.
    return OpensslEncipherHex(root.dir(), key, clear);
}

// Copies the text's bytes into a zeroed 16-byte key; callers here pass exactly 16 characters, so
// every byte is filled.
std::array<uint8_t, 16> KeyOf(const std::string& text) {
    std::array<uint8_t, 16> key{};
    std::copy(text.begin(), text.end(), key.begin());
    return key;
}

class TranslateTest : public ::testing::Test {
  protected:
    // Every fixture test starts from the integrated eMMC tree, where the key line is read from
    // kSecrecyConfigFile.
    TranslateTest() : tree_(Layout::kIntegratedEmmc) {}
    // Replaces the whole secrecy config file, so each call drops the lines written by the one
    // before.
    void SetKeyLine(const std::string& config) { tree_.MakeFile(kSecrecyConfigFile, config); }
    EngineerTree tree_;
};

TEST_F(TranslateTest, KeysFoldAsSpecified) {
    // A 15-character text folds to sixteen zero bytes, the same as the empty text at the end,
    // while exactly 16 characters are used unchanged.
    EXPECT_EQ(FoldKey("0123456789abcde"), (std::array<uint8_t, 16>{}));
    EXPECT_EQ(FoldKey("0123456789abcdef"), KeyOf("0123456789abcdef"));
    std::string text33 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345!";
    std::array<uint8_t, 16> expected{};
    // For 33 characters each key byte XORs a neighbouring pair, byte i = text[2i] ^ text[2i+1]:
    // byte 0 is 'A' ^ 'B' = 0x41 ^ 0x42 = 0x03, and the 33rd character '!' is never used.
    for (int i = 0; i < 16; ++i) expected[i] = text33[2 * i] ^ text33[2 * i + 1];
    EXPECT_EQ(FoldKey(text33), expected);
    EXPECT_EQ(FoldKey(""), (std::array<uint8_t, 16>{}));
}

struct RoundTrip {
    const char* name;
    std::string keyText;
    std::string clear;
};

TEST_F(TranslateTest, DeciphersOpensslCiphertext) {
    const RoundTrip cases[] = {
        {"Key16", "0123456789abcdef", "AT+ENGMODE=1;reboot"},
        {"Key33", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345!", "setprop persist.x 1"},
        {"Key15ZeroKey", "0123456789abcde", "short"},
        {"LongerThanOneBlock", "0123456789abcdef", std::string(1000, 'q') + "end"},
    };
    for (const RoundTrip& c : cases) {
        // The rc4_key line sits between other lines, so the parser must pick it out of the file
        // rather than take the first line.
        SetKeyLine("encrypt_adb=true\nrc4_key=" + c.keyText + "\nother=1\n");
        // The ciphertext is made with FoldKey's result, so TranslateCommand must fold the stored
        // key text the same way to recover the clear text.
        std::string hex = OpensslEncipher(tree_.root(), FoldKey(c.keyText), c.clear);
        EXPECT_EQ(TranslateCommand(hex), c.clear) << c.name;
    }
}

TEST_F(TranslateTest, HexDecodingRules) {
    SetKeyLine("rc4_key=0123456789abcdef\n");
    // "Ab" gives two cipher bytes, so the hex text has four characters.
    std::string hex = OpensslEncipher(tree_.root(), KeyOf("0123456789abcdef"), "Ab");
    std::string upper = hex;
    for (char& ch : upper) ch = static_cast<char>(toupper(ch));
    EXPECT_EQ(TranslateCommand(upper), "Ab");
    EXPECT_EQ(TranslateCommand(hex + "f"), "Ab");  // an odd last character is ignored
    // A single character is only an odd last character, so it decodes to no bytes and the result
    // is empty text.
    EXPECT_EQ(TranslateCommand("a"), "");
    EXPECT_EQ(DecodeHex("0A0a"), (std::vector<uint8_t>{10, 10}));
    // Characters that are not hex count as zero nibbles: "zz" gives 0 and "1g" gives 1 * 16 + 0 =
    // 16.
    EXPECT_EQ(DecodeHex("zz1g"), (std::vector<uint8_t>{0, 16}));
    // Decoding stops at the embedded zero byte, so only 0x41 comes out; the literal is split so
    // that "\0" followed by "42" is not read as the single octal escape "\042".
    EXPECT_EQ(DecodeHex(std::string("41\0"
                                    "42",
                                    5)),
              (std::vector<uint8_t>{0x41}));
}

TEST_F(TranslateTest, ClearTextStopsAtZeroByte) {
    SetKeyLine("rc4_key=0123456789abcdef\n");
    // The explicit length of 8 keeps the zero byte and "tail" in the ciphertext, so the cut has to
    // happen after deciphering.
    std::string hex =
        OpensslEncipher(tree_.root(), KeyOf("0123456789abcdef"), std::string("cmd\0tail", 8));
    EXPECT_EQ(TranslateCommand(hex), "cmd");
}

TEST_F(TranslateTest, KeyLineParsing) {
    // Only the exact key name counts (rc4_key_x is skipped), a line without '=' is skipped, and
    // the first rc4_key line wins over the later one.
    SetKeyLine("rc4_key_x=zzzzzzzzzzzzzzzz\nnoequals\nrc4_key=0123456789abcdef\nrc4_key=other\n");
    EXPECT_EQ(GetRc4Key(), std::optional<std::string>("0123456789abcdef"));
    // The last line without a line break keeps its last character.
    SetKeyLine("a=b\nrc4_key=0123456789abcdef");
    EXPECT_EQ(GetRc4Key(), std::optional<std::string>("0123456789abcdef"));
    SetKeyLine("rc4_key=\n");
    // An empty value is still a key, not nullopt; translation then uses the all-zero folded key,
    // as the following round trip shows.
    EXPECT_EQ(GetRc4Key(), std::optional<std::string>(""));
    std::string hex = OpensslEncipher(tree_.root(), std::array<uint8_t, 16>{}, "zero key");
    EXPECT_EQ(TranslateCommand(hex), "zero key");
    SetKeyLine("a=b\n");
    EXPECT_EQ(GetRc4Key(), std::nullopt);
}

TEST_F(TranslateTest, FailuresGiveEmptyText) {
    platform::log::LogCapture log;
    EXPECT_EQ(TranslateCommand(""), "");
    EXPECT_TRUE(log.Contains(ErrorLine("translateCommand invalid cmd")));

    // With no key file the open error is logged with errno 2 and its text, followed by the cipher
    // setup failing with ret=-1.
    EXPECT_EQ(TranslateCommand("00"), "");  // no key file
    EXPECT_TRUE(log.Contains(ErrorLine("open key file fail (2): No such file or directory")));
    EXPECT_TRUE(log.Contains(ErrorLine("translateCommand generate cipher failed, ret=-1")));

    // Clearing the capture makes sure the ret=-1 line checked next comes from the file that lacks
    // a key line, not from the missing-file case above.
    log.Clear();
    SetKeyLine("other=1\n");
    EXPECT_EQ(TranslateCommand("00"), "");
    EXPECT_TRUE(log.Contains(ErrorLine("translateCommand generate cipher failed, ret=-1")));
}

// The working buffers hold 1024 bytes: a longer command is refused whole.
TEST_F(TranslateTest, CommandLengthLimit) {
    SetKeyLine("rc4_key=0123456789abcdef\n");
    std::string clear(1024, 'x');
    std::string hex = OpensslEncipher(tree_.root(), KeyOf("0123456789abcdef"), clear);
    // The ciphertext is as long as the clear text, so 1024 bytes give 2048 hex characters, which
    // must equal the limit.
    ASSERT_EQ(hex.size(), kMaxCommandHexLength);
    EXPECT_EQ(TranslateCommand(hex), clear);
    EXPECT_EQ(TranslateCommand(hex + "00"), "");
    // Going past the limit is refused whole, even by one extra hex character that would otherwise
    // be ignored as an odd last character.
    EXPECT_EQ(TranslateCommand(hex + "0"), "");
}

// The legacy layout keeps the secrecy configuration in a partition, so the key file is absent
// and translation fails there.
TEST(TranslateLegacyTest, FailsWithoutKeyFile) {
    // The legacy tree creates no secrecy config file, so reading the key fails and the result is
    // empty.
    EngineerTree tree(Layout::kLegacy);
    EXPECT_EQ(TranslateCommand("41"), "");
}

}  // namespace
}  // namespace engineer_test
