#pragma once

// Turns a unit's calibration image into the numbers the device needs when
// the frequency, level, sample rate or temperature changes: the level
// configuration and digital scale for an output level, the I/Q offset, the
// flatness and I/Q imbalance across the baseband with the two correction
// filters made from them, and the timebase DAC setting.
//
// The RF frequency and the temperature are held as positions in the image's
// tables (an index and a fraction), recomputed whenever either changes, so
// that every lookup interpolates the same way. No lookup fails: indices are
// clamped to their tables and positions outside take the edge values. A
// stored value that is not a number (or a non-positive linear ratio) gives
// the neutral correction instead of spreading into every sample.
//
// Owned by one device and used only on its client thread; not thread-safe.

#include <memory>
#include <vector>

#include "dsp/fft.h"
#include "dsp/types.h"
#include "qra/core/calibration/cal_images.h"
#include "qra/core/calibration/rf_tables.h"
#include "qra/core/qra_api.h"
#include "instrument/calibration/temperature_slots.h"

namespace qra {

class Calibration {
 public:
  // A QRA50 at 1 GHz and 0 °C with default images of both models; the
  // positions stay at index 0, fraction 0 until a frequency or temperature
  // is set.
  Calibration();
  Calibration(const Calibration&) = delete;
  Calibration& operator=(const Calibration&) = delete;

  // Selects the model and its frequency map and band edges. Neither
  // position is recomputed: the device sets the image next, then the
  // temperature and the frequency.
  void SetDeviceType(QraDeviceType type);
  bool IsQra80() const { return isQra80_; }

  // Copy a whole image in or out; 0.
  int SetCalData(const Qra50CalData& image);
  int SetCalData(const Qra80CalData& image);
  int GetCalData(Qra50CalData& image) const;
  int GetCalData(Qra80CalData& image) const;

  // RF frequency in Hz, temperature in °C.
  void SetFrequency(double hz);
  void SetTemp(float celsius);
  // On: the temperature slot is fixed at `slot` (clamped to 0 … 5; then
  // qraSettingAdjusted), whatever the temperature. Off: the position follows
  // the stored temperature again; qraNoError.
  int SetAdjustMode(bool on, int slot);

  // The positions: between step rfIndex and rfIndex + 1 (the fraction is
  // negative just above a band edge, extrapolating from the two steps above
  // it), and between slot tempIndex and tempIndex + 1.
  int RfIndex() const { return rfIndex_; }
  float RfFraction() const { return rfFraction_; }
  int TempIndex() const { return tempIndex_; }
  float TempFraction() const { return tempFraction_; }

  // The weakest level configuration that still reaches dBm at the current
  // step and slot (configuration 0 when none does), with the scale that
  // brings it to dBm, held to 0 … 1. On a QRA80 it also selects the level
  // table of the frequency's band; at or below 17.5 MHz configurations 0 and
  // 1 are never chosen.
  RFLevelConfig GetRFConfig(double dBm);

  // The I/Q offset (DAC codes) at the nearest step and slot; a QRA80 adds
  // the offset of attenuator index `atten` (clamped to 0 … 15). The 16-bit
  // form truncates each part toward zero, saturating (NaN gives 0).
  Cplx16s GetIQOffset16sc(int atten) const;
  Cplx32f GetIQOffset32fc(int atten) const;

  // Values at a baseband offset in Hz from the carrier, interpolated between
  // the 33 points, the two steps and the two slots. Flatness is held at its
  // value at ±16 MHz beyond that; the imbalance tables extrapolate just
  // below −25 MHz and take the edge points further out.
  double GetAmplFlatness(double hz) const;
  double GetImbalanceAmp(double hz) const;
  double GetImbalancePhase(double hz) const;

  // The two 16-tap correction filters for an output sample rate (Hz): tapsA
  // shapes I, tapsB shapes Q, so that together they undo the flatness and
  // I/Q imbalance across the band. With the transforms' scaling the taps
  // come out 16 times the shaped prototype. ampAvg and phaseAvg: the mean
  // imbalance over the middle half of the band, for the single-point
  // correction.
  void GetImageRejectFilters(Cplx32f* tapsA, Cplx32f* tapsB, double outputRate, double& ampAvg,
                             double& phaseAvg);

  // The timebase DAC log of the model's image.
  uint16_t GetDACCountsPerPPM() const;
  // The last setting written: 42000 when the log is empty.
  uint16_t GetDACSetting() const;
  // Free entries, wherever they are.
  int DACWritesAvailable() const;

 private:
  int Steps() const { return isQra80_ ? QRA80_RF_STEPS : QRA50_RF_STEPS; }
  float Amplitude(int slot, int step, int config) const;
  const float* SlotTemperatures() const;
  const uint16_t* DacTable() const;
  void CalculateNewRFIndex();
  void CalculateNewTempIndex();
  void SetTempPosition(const instrument::caltemp::Slot& slot);
  // A [slot][step][point] table of the model's image at offset hz.
  double BasebandLookup(double hz, const float* table) const;

  bool isQra80_ = false;
  double frequency_ = 1e9;
  std::unique_ptr<Qra50CalData> cal50_;
  std::unique_ptr<Qra80CalData> cal80_;
  const std::vector<RFLevelConfig>* levelConfigs_;  // one of the fixed tables
  std::vector<double> rfFreqMap_;
  std::vector<int> bandEdges_;
  bool adjustMode_ = false;
  float temperature_ = 0.0f;
  int tempIndex_ = 0;
  float tempFraction_ = 0.0f;
  int rfIndex_ = 0;
  float rfFraction_ = 0.0f;
  DSP::FFT_64fc fft16_;  // the correction filters' 16-point transform
};

}  // namespace qra
