#include <gtest/gtest.h>
TEST(frmUKPopupTest, Builds) {}
