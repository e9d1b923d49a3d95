#include "kq/arm/engines/broadband_sweep/broadband_sweep_engine.h"

#include "kq/arm/core/transport/device_interface.h"

namespace kqarm {
BroadbandSweepEngine::BroadbandSweepEngine(const EngineHost& host) : BasicBroadbandSweepEngine(host) {
  AllocateArrays(LongestSegment());

  running_ = true;
  worker_ = std::thread([this] { Start(); });
}

BroadbandSweepEngine::~BroadbandSweepEngine() { StopWorker(); }

// ------------------------------------------------------------------ worker

void BroadbandSweepEngine::Start() {
  SetUpFrontEnd([this] { GenerateAutoCorrections(); });
  RunKQ30Sweeps();
}

// Only the attenuator follows the reference level: the detector paths cover
// the levels below it, and the corrections come from the broadband tables.
void BroadbandSweepEngine::GenerateAutoCorrections() {
  host_.settings->attenInUse = kq::BroadbandAutoAttenIndex(host_.settings->refLevel);
}

}  // namespace kqarm
