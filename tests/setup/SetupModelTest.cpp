#include "setup/SetupModel.h"
#include <gtest/gtest.h>
TEST(SetupModel, Placeholder) { EXPECT_EQ(SpeedMeterMaximum(999), 1000); }
