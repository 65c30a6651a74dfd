// Launch-at-restart value names: one counter for every caller of a run,
// three digits, and no name once all 100 are used.
#include <gtest/gtest.h>

#include "run/run_control.h"

TEST(LaunchNames, CounterFormsTheHundredNamesThenStops) {
    int counter = 0;
    char name[12];
    ASSERT_TRUE(NextLaunchValueName(&counter, name));
    EXPECT_STREQ(name, "KVLaunch000");
    EXPECT_EQ(counter, 1);
    counter = 42;
    ASSERT_TRUE(NextLaunchValueName(&counter, name));
    EXPECT_STREQ(name, "KVLaunch042");
    counter = 99;
    ASSERT_TRUE(NextLaunchValueName(&counter, name));
    EXPECT_STREQ(name, "KVLaunch099");
    EXPECT_EQ(counter, 100);
    EXPECT_FALSE(NextLaunchValueName(&counter, name));
    EXPECT_EQ(counter, 100);
    counter = -1;
    EXPECT_FALSE(NextLaunchValueName(&counter, name));
}
