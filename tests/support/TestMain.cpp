#include <gtest/gtest.h>

#include "platform/base/Log.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Tests read the in-memory capture; keep the terminal quiet.
  swathe::Log::SetStdout(false);
  return RUN_ALL_TESTS();
}
