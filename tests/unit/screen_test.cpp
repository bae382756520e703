#include <gtest/gtest.h>
#include "console/screen.h"
TEST(Screen, StartsBlank) { EXPECT_EQ(console::Screen().At(1, 1).ch, ' '); }
