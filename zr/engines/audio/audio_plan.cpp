#include "zr/engines/audio/audio_plan.h"

namespace zr {

namespace {

// The I/Q stream the audio chain expects: 3.125 MS/s from either transport's
// native base rate.
constexpr int kUSBDecimation = 16;
constexpr int kNetworkDecimation = 64;
constexpr double kIQBandwidth = 2e6;
// The CW type listens to the lower sideband of a stream tuned this far
// above the centre, so a carrier at the centre sounds at this pitch (Hz).
constexpr double kCWOffsetHz = 520.0;

}  // namespace

void PlanAudioIQ(const AudioSettings& audioSettings, bool networked, IQSettings& iqSettings) {
  iqSettings.center = audioSettings.center + (audioSettings.audioType == zrAudioTypeCW ? kCWOffsetHz : 0.0);
  iqSettings.decimation = networked ? kNetworkDecimation : kUSBDecimation;
  iqSettings.bandwidth = kIQBandwidth;
  // The audio chain reads complex floats at the native family's 3.125 MS/s;
  // 16-bit samples or the LTE family's 3.84 MS/s would make it demodulate
  // misread samples or play the audio 23 % sharp.
  iqSettings.dataType = zrDataType32fc;
  iqSettings.sampleRateMode = zrIQStreamSampleRateNative;
}

}  // namespace zr
