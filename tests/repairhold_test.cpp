// Repairs that hold against a hostile or changing site.

#include <gtest/gtest.h>
