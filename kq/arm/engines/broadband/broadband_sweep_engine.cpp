#include "kq/arm/engines/broadband/broadband_sweep_engine.h"

#include <algorithm>

#include "kq/arm/core/transport/usb_interface.h"
#include "kq/arm/engines/shared/vt_ipps.h"

namespace kqarm {
BroadbandSweepEngine::BroadbandSweepEngine(Settings* settings, FFT* fft, USBInterface* usb,
                                           Corrections* corrections, VideoProc* video, SweepInfo* info)
    : BasicBroadbandSweepEngine(settings, fft, usb, corrections, video, info) {
  const int longestSegment =
      *std::max_element(plan_.segmentSteps.begin(), plan_.segmentSteps.begin() + plan_.segments);
  // Zeroed, so that nothing read from them is ever uninitialised.
  highReply_ = std::make_unique<std::uint8_t[]>(2 * static_cast<std::size_t>(longestSegment));
  lowReply_ = std::make_unique<std::uint8_t[]>(2 * static_cast<std::size_t>(longestSegment));
  highReadings_ = std::make_unique<std::uint16_t[]>(static_cast<std::size_t>(plan_.totalSteps));
  lowReadings_ = std::make_unique<std::uint16_t[]>(static_cast<std::size_t>(plan_.totalSteps));
  // One more point than a sweep produces: the last bin's upper neighbour.
  points_ = std::make_unique<float[]>(static_cast<std::size_t>(plan_.points) + 1);
  trace_ = std::make_unique<float[]>(static_cast<std::size_t>(sweepLength_));
  const auto unmeasured = static_cast<float>(kq::kBroadbandUnmeasuredDb);
  VTippsSet_32f(unmeasured, points_.get(), plan_.points + 1);
  VTippsSet_32f(unmeasured, trace_.get(), sweepLength_);

  running_ = true;
  worker_ = std::thread([this] { Start(); });
}

BroadbandSweepEngine::~BroadbandSweepEngine() { StopWorker(); }

// ------------------------------------------------------------------ worker

void BroadbandSweepEngine::Start() {
  usb_->SetModulus100();
  ChooseGainAtten([this] { GenerateAutoCorrections(); });
  SetupHardware();
  const kq::BroadbandArrays<float> arrays{highReply_.get(),    lowReply_.get(), highReadings_.get(),
                                          lowReadings_.get(), points_.get(),   trace_.get()};
  handoff_.RunSegments(plan_.segments, [&](int segment, kq::BroadbandProgress* progress) {
    if (!kq::MeasureBroadbandSegment(*usb_, *corrections_->Model(), settings_->attenInUse, plan_, segment, progress,
                                     arrays, handoff_.CopyOutMutex())) {
      usbError_ = true;
    }
  });
}

// Only the attenuator follows the reference level: the detector paths cover
// the levels below it, and the corrections come from the broadband tables.
void BroadbandSweepEngine::GenerateAutoCorrections() {
  settings_->attenInUse = kq::BroadbandAutoAttenIndex(settings_->refLevel);
}

}  // namespace kqarm
