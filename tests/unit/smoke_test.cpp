/*
 * Checks that the string checksum of "abc" is the fixed value 0x2AB.
 */
#include <gtest/gtest.h>

#include "common/checksum.h"

TEST(Checksum, MatchesDocumentedValue) {
    EXPECT_EQ(ChecksumOfString("abc"), 0x2ABu);
}
