#pragma once

// An ARM engine's surroundings as the ARM device builds them, against a
// simulated unit in this build's dialect: the link opened to a KQ10 (type 2)
// or KQ30 (type 4) whose flash holds the calibration images of the kq
// correction tests (kq/tests/calibration/cal_image_builder.h), that
// calibration read through the link's paged flash dump into `corrections_`
// (the kq store, its cache files in a scratch folder), `settings_` at the
// type's defaults and a `SweepInfo` in `info_`. A test then sets
// `settings_`, builds the FFT and VideoProc as the device's sweep set-up
// does, and constructs the engine on these pointers:
//
//   kqarm::DeviceInterface& link = OpenKQ10({{100e6, 0.1}});
//   settings_.SetCenterSpan(100e6, 100e3); ...
//   engine = kqarm::BuildSlowSweepEngine({&settings_, &fft, &link, &corrections_, &video, &info_});
//
// Link everything through the library kq_arm_test_support.

#include "kq/arm/tests/support/arm_link_fixture.h"
#include "kq/tests/engines/engine_fixture.h"

namespace kqarm_test {

using ArmEngineFixture = kq_test::BasicEngineFixture<ArmLinkPolicy>;

}  // namespace kqarm_test
