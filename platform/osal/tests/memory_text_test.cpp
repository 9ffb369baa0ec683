/*
 * Exercises the OSAL text and memory helpers. The bounded copy and concatenate keep a terminator
 * inside the given size, and snprintf reports the untruncated length. Compare, search and length
 * accept null. A duplicate is released with oxel_osal_mem_free. The ion helpers map and unmap a
 * descriptor's buffer, and malloc and realloc cover allocation.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "oxel_osal_mem.h"
#include "oxel_osal_string.h"

namespace {

TEST(OsalText, BoundedCopyAndConcatenateKeepTheTerminator) {
    char buffer[8];
    // Filled with 'x' so a missing terminator would show up as trailing x's.
    memset(buffer, 'x', sizeof(buffer));
    // Ten characters into eight bytes: seven are kept and the eighth holds the terminator.
    oxel_osal_string_num_copy(buffer, "abcdefghij", sizeof(buffer));
    EXPECT_STREQ(buffer, "abcdefg");
    oxel_osal_string_num_copy(buffer, "ab", sizeof(buffer));
    // "ab" plus eight offered characters: only five more fit before the terminator, giving
    // "abcdefg".
    oxel_osal_string_num_concatenate(buffer, "cdefghij", sizeof(buffer));
    EXPECT_STREQ(buffer, "abcdefg");
    oxel_osal_string_num_concatenate(buffer, "z", sizeof(buffer));  // already full
    EXPECT_STREQ(buffer, "abcdefg");
    // A null source leaves the empty string.
    oxel_osal_string_num_copy(buffer, nullptr, sizeof(buffer));
    EXPECT_STREQ(buffer, "");

    char small[4];
    // Returns 5, the length of "ab-12" had it fit, while only "ab-" and the terminator are stored.
    EXPECT_EQ(oxel_osal_snprintf(small, sizeof(small), "%s-%d", "ab", 12), 5);
    EXPECT_STREQ(small, "ab-");
}

TEST(OsalText, CompareSearchAndDuplicate) {
    EXPECT_EQ(oxel_osal_string_compare("ACMS", "ACMS"), 0);
    EXPECT_NE(oxel_osal_string_compare("ACMS", "DEVELOPER"), 0);
    // Null compares unequal to everything, null included.
    EXPECT_NE(oxel_osal_string_compare(nullptr, nullptr), 0);  // null equals nothing
    EXPECT_NE(oxel_osal_string_compare("", nullptr), 0);
    const char* text = "a 0x1 b 0x1";
    // The result points into text at the first match, offset 2.
    EXPECT_EQ(oxel_osal_string_search_string(text, "0x1"), text + 2);
    EXPECT_EQ(oxel_osal_string_search_string(text, "0x2"), nullptr);
    EXPECT_EQ(oxel_osal_string_search_string(nullptr, "a"), nullptr);
    EXPECT_EQ(oxel_osal_string_get_length(nullptr), 0u);
    char* copy = oxel_osal_string_duplicate_string(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, text);
    EXPECT_NE(copy, text);
    oxel_osal_mem_free(copy);
}

TEST(OsalMemory, IonMappingSharesTheBufferBehindTheDescriptor) {
    // An anonymous memory file supplies a descriptor with two pages behind it.
    int fd = memfd_create("ion", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    const size_t length = 2 * 4096;
    ASSERT_EQ(ftruncate(fd, length), 0);
    auto* mapped =
        static_cast<unsigned char*>(oxel_osal_mem_ion_get_virtual_addr(nullptr, length, fd));
    ASSERT_NE(mapped, nullptr);
    close(fd);  // the mapping outlives the descriptor
    oxel_osal_memset(mapped, 0x5A, length);
    mapped[length - 1] = 0x11;
    // A descriptor of -1 gives no mapping.
    auto* second =
        static_cast<unsigned char*>(oxel_osal_mem_ion_get_virtual_addr(nullptr, length, -1));
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(mapped[0], 0x5A);
    EXPECT_EQ(mapped[length - 1], 0x11);
    EXPECT_EQ(oxel_osal_mem_ion_release_virtual_addr(mapped, length), 0u);
}

TEST(OsalMemory, AllocationHelpers) {
    // A zero-byte request yields null.
    EXPECT_EQ(oxel_osal_mem_malloc(0), nullptr);
    char* buffer = static_cast<char*>(oxel_osal_mem_malloc(4));
    ASSERT_NE(buffer, nullptr);
    oxel_osal_memcpy(buffer, "abc", 4);
    // The grown block keeps the first bytes, so "abc" survives.
    buffer = static_cast<char*>(oxel_osal_mem_realloc(buffer, 64));
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer, "abc");
    oxel_osal_mem_free(buffer);
}

}  // namespace
