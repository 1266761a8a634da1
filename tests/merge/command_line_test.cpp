#include "merge_support.h"
TEST(Placeholder, Nothing) {}
