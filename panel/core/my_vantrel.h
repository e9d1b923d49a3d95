#pragma once

// The panel's analyzer controller. It is the settings record, owns the two
// traces every sweep fills, and creates the one USB link, corrections
// object and sweep engines. It opens the analyzer, checks the bandwidths
// against the span, derives the sweep parameters, IF gain, sample clock and
// trace geometry, and runs one sweep by dispatching on the sweep mode.
//
// Threading: used by the main thread until the first sweep thread starts,
// then by one sweep thread at a time; nothing here locks.

#include <memory>

#include "panel/core/sample_clock.h"
#include "panel/core/settings.h"

namespace panel {

class CUSBInterface;
class CVTCorrections;
class CSlowMultiSweep;
class CZeroSpanSweep;
class CFastSweep;
class CAudioStream;
struct MEAS_RCVR_STRUCT;

// Points each trace holds; every sweep writes at most this many.
constexpr int kTracePoints = 32768;

// The unit's singletons, created by the controller.
extern CUSBInterface* mp_usbi;
extern CVTCorrections* mp_corrections;
extern CSlowMultiSweep* mp_SMSweep;
extern CZeroSpanSweep* mp_ZSSweep;
extern CFastSweep* mp_FastSweep;

// 10 log10(p) for p above 0, -200 otherwise.
double mW2dBm(double p);

class CMyVantrel : public CSettings {
 public:
  CMyVantrel();
  ~CMyVantrel();
  CMyVantrel(const CMyVantrel&) = delete;
  CMyVantrel& operator=(const CMyVantrel&) = delete;

  // Opens the analyzer and loads its calibration: 0, the link's open error,
  // or 98 / 99 for a missing calibration file.
  int Initialize();
  // Degrees C, also handed to the corrections.
  double ReadTemperature();
  int SetCenterAndSpan(double center, double span);
  int SetStartAndStop(double start, double stop);
  // Derives everything DoSweep and the display use; 1 when the bandwidth
  // check changed an index.
  int SetupForSweep();
  // 0 or the status of the engine that ran. Like every measurement below, it
  // first sets the unit up again when a write to it has failed, and a write
  // that fails while it measures makes it return kCaptureFailed (unless the
  // engine failed already) with the traces as they were: the unit was not
  // set up as they would claim.
  int DoSweep();

  int CheckRBWVBW();
  int GetMinFFTPowerFromRBW(double bandwidth);
  int GetMaxFFTPowerFromRBW(double bandwidth);
  static bool ForceFastSweep(double span, int quality);
  int GetBestSensitivity();
  int SetBestClock();

  // Of trace point i: the centre in zero span, the point the unit measured
  // in the broadband partial sweep, else binWidth apart around the centre.
  double GetFrequencyFromIdx(int i) const;
  // Channel and adjacent-channel powers (dBm) of the last trace; -199.9 when
  // the channel does not lie inside it.
  double GetCP() const;
  double GetACPL() const;
  double GetACPR() const;
  // The noise sideband of the carrier at centerFreq, 100 points per decade
  // of offset from 10^startDecade to 10^stopDecade Hz into the traces,
  // relative to referencePower: 0, or kCaptureFailed after a failed write.
  int DoPhaseNoiseSweep(int startDecade, int stopDecade, double referencePower);
  // Measures the carrier at centerFreq into m (its inputs set), on the
  // sample clock the last set-up chose (its rate and mirroring; chosen for
  // centerFreq when none is known): 0, or
  // kCaptureFailed when the capture did not arrive or a write failed (m's
  // outputs untouched).
  int DoMeasuringReceiver(MEAS_RCVR_STRUCT* m);
  // A started audio stream at the slow sweep's tuning, on the clock in use
  // (chosen as for the measuring receiver); CloseAudio stops and destroys it
  // (null: nothing).
  CAudioStream* OpenAudio();
  void CloseAudio(CAudioStream* stream);
  int SetExternalRef();
  int PreamplifierOnOff(bool on);

  std::unique_ptr<double[]> minTrace;
  std::unique_ptr<double[]> maxTrace;
  double channelWidth = 1e6;
  double channelOffset = 1e6;
  // The broadband partial sweep's step: code 2 is 2 MHz, 3 is 5 MHz, any
  // other 1 MHz.
  int32_t partialStep = 1;
  int32_t serialNumber = 0;
  double binWidth = 0.0;
  int32_t sweepLength = 0;
  int32_t segmentLength = 0;
  int32_t narrowestRbwIndex = 0;
  int32_t widestRbwIndex = 0;

 private:
  // After a failed write the link forgets what it sent, and the unit gets
  // the synthesizer word of the open, the preamplifier setting and the whole
  // set-up again before the measurement that follows; nothing otherwise.
  void SetUpAgainAfterFailedWrite();
  // Sets the unit up again if needed, then runs measure(minTrace, maxTrace),
  // which returns a status.
  template <typename Measure>
  int MeasureIntoTraces(Measure measure);
  // The clock the unit runs on; both a tuning and the reading of what it
  // receives follow it. When none is known (only fast sweeps ran since the
  // open or a failed write) it is chosen for the centre as zero span would.
  SampleClock ClockInUse();
  double ChannelPower(double a, double b) const;
  void SetFastSweepLength();
};

}  // namespace panel
