/*
 * Checks Tokenise, which splits a command at every single space, and Dispatch, which matches the
 * first token against a table of words and expected token counts and then calls that row's
 * handler.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_parser.h"

namespace {

// Gives Tokenise a writable, NUL-terminated copy with room for 256 token pointers, and returns the
// tokens as strings; `count` receives Tokenise's result, -1 on refusal.
std::vector<std::string> Split(std::string text, int* count) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    char* tokens[256];
    *count = preload::Tokenise(buf.data(), tokens, 256);
    std::vector<std::string> out;
    for (int i = 0; i < *count; ++i) out.push_back(tokens[i]);
    return out;
}

TEST(CommandParser, TokenisesAtEverySpace) {
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    };
    // Each space ends a token, so doubled or trailing spaces yield empty tokens, and an empty text
    // yields one empty token.
    const Case cases[] = {
        {"iop_record com.a", {"iop_record", "com.a"}},
        {"iop_start 12 com.a /data/app/a true",
         {"iop_start", "12", "com.a", "/data/app/a", "true"}},
        {"a  b", {"a", "", "b"}},
        {"a ", {"a", ""}},
        {std::string("a b\0c d", 7), {"a", "b"}},  // a zero byte ends the command
        {"", {""}},
    };
    for (const Case& c : cases) {
        int count = 0;
        EXPECT_EQ(Split(c.text, &count), c.tokens) << c.text;
    }
}

// One word plus 255 " t" gives exactly 256 tokens, the array's size, and one more token is refused
// with -1.
TEST(CommandParser, TwoHundredFiftySixTokensPassAndOneMoreIsRefused) {
    std::string text = "w";
    for (int i = 1; i < 256; ++i) text += " t";
    int count = 0;
    Split(text, &count);
    EXPECT_EQ(count, 256);
    Split(text + " t", &count);
    EXPECT_EQ(count, -1);
}

int g_calls = 0;
int g_last_count = -1;
std::string g_first_arg;
// Handler that records how often it ran, the count it received and its first argument, for the
// checks below.
int Record(char** args, int count) {
    ++g_calls;
    g_last_count = count;
    g_first_arg = count > 0 ? args[0] : "";
    return 0;
}

TEST(CommandParser, DispatchChecksWordAndCount) {
    // Counts include the command word: iop_start expects 5 tokens and iop_record expects 2.
    const preload::CommandRow rows[] = {{"iop_start", 5, Record}, {"iop_record", 2, Record}};
    struct Case {
        std::vector<std::string> tokens;
        preload::DispatchResult result;
        int args;
    };
    const Case cases[] = {
        {{"iop_record", "com.a"}, preload::DispatchResult::kDispatched, 1},
        {{"iop_record", "com.a", "extra"}, preload::DispatchResult::kCountMismatch, -1},
        {{"iop_start", "1", "com.a", "/data/app/a", "true"},
         preload::DispatchResult::kDispatched,
         4},
        {{"iop_stop", "com.a"}, preload::DispatchResult::kUnknownWord, -1},
    };
    for (const Case& c : cases) {
        g_calls = 0;
        g_last_count = -1;
        std::vector<char*> ptrs;
        std::vector<std::string> copy = c.tokens;
        // Dispatch takes non-const char pointers, so they point into a mutable copy of the case's
        // tokens.
        for (std::string& t : copy) ptrs.push_back(t.data());
        EXPECT_EQ(preload::Dispatch(ptrs.data(), static_cast<int>(ptrs.size()), rows, 2), c.result);
        // The handler's count excludes the word, so 2 tokens arrive as 1; -1 means the handler was
        // never called.
        EXPECT_EQ(g_last_count, c.args);
        EXPECT_EQ(g_calls, c.args >= 0 ? 1 : 0);
    }
    // The last handler call was iop_start, so args[0] is the first token after the word, not the
    // word itself.
    EXPECT_EQ(g_first_arg, "1");
}

}  // namespace
