// A memory screen behind a recording device, installed for the test, with the console library's
// state back at its load values.
#pragma once

#include <gtest/gtest.h>

#include "recording_device.h"

namespace test_support {

// Puts every library variable back to its value at load, as in a fresh process.
void resetConsoleState();

class ConsoleTest : public ::testing::Test {
  protected:
    explicit ConsoleTest(int columns = 80, int rows = 25) : screen(columns, rows), device(screen) {}

    void SetUp() override;
    void TearDown() override;

    // Runs start-up on the device as it stands, then forgets the calls it made.
    void startUp();

    platform::MemoryScreen screen;
    RecordingDevice device;
};

}  // namespace test_support
