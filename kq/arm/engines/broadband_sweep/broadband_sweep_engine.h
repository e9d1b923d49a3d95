#pragma once

// The ARM build's broadband sweep engine: wide spans at a wide resolution
// bandwidth on the KQ30 models (the device builds it for no other), measured
// with the firmware's broadband detector instead of I/Q captures. The sweep
// plan, the points and the 1 MHz bins are the kq engine's
// (kq/engines/broadband_sweep/broadband_points.h), kept in single precision here.
//
// On demand: a getter requests a sweep and waits for the next publication;
// the worker measures one segment (high-gain, then low-gain 'B' readings),
// completes the points whose partner steps 2p further on are in, rebuilds
// the whole trace and publishes it, so the first call of a new engine returns
// with only the first segment measured and the rest of the trace at -200 dBm.
// A reply that comes short sets the USB-error flag: every later getter result
// is -11 (data are still delivered, the missing readings as zero).
//
// Threading: one worker at the default scheduling; getters on the caller's
// thread. The hand-off's copy-out lock guards the trace: the worker rebuilds
// it and the getters copy it under that lock. The destructor releases a waiting getter and waits
// for it to leave before the arrays go.

#include "kq/arm/engines/broadband_sweep/broadband_sweep_primitives.h"
#include "kq/arm/engines/shared/engine_interface.h"
#include "kq/engines/broadband_sweep/basic_broadband_sweep_engine.h"

namespace kqarm {

class BroadbandSweepEngine : public kq::BasicBroadbandSweepEngine<EngineInterface, BroadbandSweepPrimitives> {
 public:
  // Plans the sweep from the settings, fills SweepInfo, allocates and starts
  // the worker, which programs the unit and waits for the first request.
  explicit BroadbandSweepEngine(const EngineHost& host);
  ~BroadbandSweepEngine() override;

 private:
  void Start();
  void GenerateAutoCorrections();
};

}  // namespace kqarm
