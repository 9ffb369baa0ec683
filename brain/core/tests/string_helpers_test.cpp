/*
 * Pins the exact behaviour of the string helpers: how ToString formats numbers, pairs and
 * containers, which texts ConvertStringToValue accepts or refuses, Split's field rule, and
 * GetKeyOfMaxValue's tie and empty-map cases. The error texts are compared character for character
 * because other code logs them verbatim; the settings-centre tests match the same conversion
 * message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <stdexcept>
#include <vector>

#include "StringHelpers.h"

namespace android {
namespace durazozavid {
namespace {

// Floats and doubles follow a default ostream with precision 6, so 1234567 gives 1.23457e+06 and
// 0.00001 gives 1e-05. NaN of either sign prints as "nan", bools print as 1 or 0, and a pair
// prints as "(a, b)".
TEST(ToStringTest, WritesNumbersLikeADefaultStream) {
    EXPECT_EQ(ToString(300), "300");
    EXPECT_EQ(ToString(-1), "-1");
    EXPECT_EQ(ToString(16.667f), "16.667");
    EXPECT_EQ(ToString(0.5f), "0.5");
    EXPECT_EQ(ToString(1234567.0f), "1.23457e+06");
    EXPECT_EQ(ToString(0.0001f), "0.0001");
    EXPECT_EQ(ToString(0.00001f), "1e-05");
    EXPECT_EQ(ToString(123456.0), "123456");
    EXPECT_EQ(ToString(2.0), "2");
    EXPECT_EQ(ToString(std::numeric_limits<float>::infinity()), "inf");
    EXPECT_EQ(ToString(std::numeric_limits<float>::quiet_NaN()), "nan");
    EXPECT_EQ(ToString(-std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(ToString(18446744073709551615UL), "18446744073709551615");
    EXPECT_EQ(ToString(true), "1");
    EXPECT_EQ(ToString(false), "0");
    EXPECT_EQ(ToString(std::pair<int, unsigned long>(3, 120)), "(3, 120)");
}

TEST(ToStringTest, ListFormat) {
    // The second argument is the number of items per row. With 2 items per row, the three values
    // break after "2, ", while 0 keeps every item on one row. Each row is indented with "\t  ",
    // and even an empty list keeps its brackets.
    EXPECT_EQ(ToString(std::deque<float>{1.5f, 2.0f, 3.0f}, 2), "\t[\n\t  1.5, 2, \n\t  3\n\t]\n");
    EXPECT_EQ(ToString(std::vector<float>{1.5f, 2.0f}, 2), "\t[\n\t  1.5, 2\n\t]\n");
    EXPECT_EQ(ToString(std::vector<float>{1, 2, 3}, 0), "\t[\n\t  1, 2, 3\n\t]\n");
    EXPECT_EQ(ToString(std::vector<float>{}, 10), "\t[\n\t  \n\t]\n");
    const std::map<int, unsigned long> map{{2, 9}, {1, 5}};
    // A map is printed in key order as pairs, whatever order it was built in.
    EXPECT_EQ(ToString(map, 1), "\t[\n\t  (1, 5), \n\t  (2, 9)\n\t]\n");
}

TEST(ConvertStringToValueTest, AcceptedTexts) {
    int i = 0;
    // Leading blanks are skipped and trailing text after the number is ignored, so "12abc" gives
    // 12 and "16.5ms" gives 16.5. A leading "+" is accepted for size_t.
    ConvertStringToValue(" 42", i);
    EXPECT_EQ(i, 42);
    ConvertStringToValue("12abc", i);
    EXPECT_EQ(i, 12);
    ConvertStringToValue("-7", i);
    EXPECT_EQ(i, -7);
    bool b = false;
    ConvertStringToValue("1", b);
    EXPECT_TRUE(b);
    ConvertStringToValue("0", b);
    EXPECT_FALSE(b);
    float f = 0;
    ConvertStringToValue("16.5ms", f);
    EXPECT_EQ(f, 16.5f);
    size_t z = 0;
    ConvertStringToValue("  +18", z);
    EXPECT_EQ(z, 18u);
}

// Each refused text throws invalid_argument with the quoted source text and leaves the target as
// it was. The refused cases include an out-of-range int, bools other than 0 or 1, negative values
// for size_t (even after blanks) and the empty text.
TEST(ConvertStringToValueTest, RefusedTextsKeepTheTargetAndGiveTheProtocolText) {
    const std::string kHead =
        "\n\nError occur while ConvertStringToValue():\nCannot convert sourceString_ to "
        "targetValue_:\n\t sourceString_ = '";
    struct Case {
        const char* text;
        char type;  // i int, b bool, f float, z size_t
    };
    const Case cases[] = {
        {"x", 'i'},   {"", 'i'},   {"99999999999", 'i'}, {"true", 'b'}, {"2", 'b'}, {"-1", 'b'},
        {"abc", 'f'}, {"-1", 'z'}, {" -5", 'z'},         {"x", 'z'},    {"", 'f'}};
    for (const Case& c : cases) {
        int i = 5;
        bool b = true;
        float f = 5;
        size_t z = 5;
        try {
            switch (c.type) {
                case 'i':
                    ConvertStringToValue(c.text, i);
                    break;
                case 'b':
                    ConvertStringToValue(c.text, b);
                    break;
                case 'f':
                    ConvertStringToValue(c.text, f);
                    break;
                default:
                    ConvertStringToValue(c.text, z);
                    break;
            }
            // This line is reached only if the conversion did not throw.
            ADD_FAILURE() << "accepted '" << c.text << "' as " << c.type;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), kHead + c.text + "'\n") << c.text;
        }
        EXPECT_EQ(i, 5);
        EXPECT_TRUE(b);
        EXPECT_EQ(f, 5);
        EXPECT_EQ(z, 5u) << c.text;
    }
}

// A text with no separator yields no fields at all, not one field. When a separator is present,
// empty fields at either end or between separators are kept.
TEST(SplitTest, FieldsAndTheNoSeparatorRule) {
    const struct {
        const char* text;
        std::vector<std::string> fields;
    } cases[] = {
        {"abc", {}},       {"", {}},          {"a,b,c", {"a", "b", "c"}},
        {"a,", {"a", ""}}, {",a", {"", "a"}}, {"a,,b", {"a", "", "b"}},
        {",", {"", ""}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> fields;
        Split(c.text, ',', fields);
        EXPECT_EQ(fields, c.fields) << c.text;
    }
    // Split appends to the vector rather than clearing it.
    std::vector<std::string> kept{"old"};
    Split("x,y", ',', kept);
    EXPECT_EQ(kept, (std::vector<std::string>{"old", "x", "y"}));
}

// The key of the largest value is returned, and ties go to the smallest key, so 2 is chosen over
// 3. An empty map throws out_of_range.
TEST(GetKeyOfMaxValueTest, SmallestKeyAmongEqualMaxima) {
    EXPECT_EQ(GetKeyOfMaxValue(std::map<int, unsigned long>{{1, 5}, {2, 9}, {3, 9}}), 2);
    // Values compare as unsigned: the huge value wins over small ones.
    EXPECT_EQ(GetKeyOfMaxValue(std::map<int, unsigned long>{{1, 5}, {4, ~0UL}}), 4);
    try {
        GetKeyOfMaxValue(std::map<int, unsigned long>{});
        ADD_FAILURE() << "empty map accepted";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(
            e.what(),
            "\nError occur in GetKeyOfMaxValue(const DictionaryType& dictionary_):\n\t The "
            "input Dictionary may be Empty!");
    }
}

}  // namespace
}  // namespace durazozavid
}  // namespace android
