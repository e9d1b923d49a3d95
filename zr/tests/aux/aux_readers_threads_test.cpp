#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "zr/core/aux/aux_gps_reader.h"
#include "zr/core/aux/aux_status_reader.h"
#include "zr/tests/aux/scripted_aux_block.h"

namespace zr_test {

using namespace zr;

namespace {

// An engine's data thread feeds blocks while the caller's thread queries, as
// during streaming; the thread sanitizer build checks that nothing they share
// is left unguarded.
TEST(AuxReadersThreadsTest, CallerReadsWhileAnEngineThreadUpdates) {
  AuxStatusReader status;
  AuxGPSReader gps;
  gps.SetHasPLLForDiscipline();
  std::atomic<bool> done{false};

  std::thread engine([&] {
    ScriptedAuxBlock block;
    uint32_t pps = 0;
    for (uint32_t i = 0; i < 4000; ++i) {
      if (i % 8 == 0) pps += 250000000;  // a PPS edge every eighth block
      block.Counters(i * 1000, pps, i * 1000)
          .CompleteNmea("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n", i % 2 != 0)
          .Put32(ScriptedAuxBlock::kStatusFlags, (i << 8) | 0x14)
          .Put16(80, static_cast<uint16_t>(i));
      status.Update(block.Data());
      gps.Update(block.Data(), true);
    }
    done = true;
  });

  char nmea[128];
  while (!done) {
    int nmeaLen = sizeof nmea;
    ZrBool updated = zrFalse;
    GpsInfo info;
    const ZrStatus result = gps.Query(&updated, &info, nmea, &nmeaLen);
    EXPECT_TRUE(result == zrNoError || result == zrGPSNotLockedErr);
    EXPECT_LE(nmeaLen, static_cast<int>(sizeof nmea));
    (void)gps.GetLockedIQTime();
    (void)gps.GetLastAuxTime();
    (void)gps.IsGPSDataValidAndDisciplined();
    (void)status.Diagnostics();
    (void)status.IQSampleLoss();
    (void)status.TemperatureDrift();
  }
  engine.join();
  EXPECT_TRUE(gps.IsGPSDataValidAndDisciplined());
  EXPECT_TRUE(status.DataLoss());
}

}  // namespace

}  // namespace zr_test
