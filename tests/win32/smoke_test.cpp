/*
 * Checks that the test program runs, through one checksum.
 */
#include <gtest/gtest.h>

#include "common/checksum.h"

TEST(Win32Smoke, Checksum) { EXPECT_EQ(ChecksumOfString("abc"), 0x2ABu); }
