#pragma once

// One session over an analyzer's command link that reads every kind of reply
// once, in a fixed order: the command-link fuzz target runs it over its
// scripted replies, and the seed generator against the simulated analyzer to
// record the replies of a healthy unit and of one that stops answering.
//
// The session lists the attached analyzers and opens the first one's
// channels, identifies it as an open does (serial text, firmware text) and,
// when the family is one the library knows, reads the temperature, the
// supply voltage, the timebase lock, both currents, the reference, two
// broadband segments and the calibration EEPROM.

#include <cstdint>
#include <vector>

#include "kq/core/device/device_info.h"

namespace kq_fuzz {

struct SessionResult {
  int listed = 0;
  int listedSerial = 0;
  int dataIndex = -1;
  int commandIndex = -1;
  bool opened = false;
  bool identified = false;
  kq::DeviceInfo info;
  // The readings, made only when identified (a reading that did not come
  // keeps these values).
  float celsius = 0.0f;
  float volts = 0.0f;
  float lnaAmps = 0.0f;
  float deviceAmps = 0.0f;
  int reference = 0;
};

SessionResult RunCommandLinkSession();

}  // namespace kq_fuzz
