#pragma once

// The object behind one open handle: the unit's transport, its calibration,
// and two worker threads. Every client operation that changes the output
// becomes an entry in `filterQueue`; the filter thread resamples, tunes and
// corrects sample blocks and forwards every entry, in order, to `txQueue`;
// the transmit thread turns the entries into command and sample words. So
// settings and samples reach the unit in the order the client issued them.
//
// Threads: client operations run on the caller's thread and must not
// overlap on one device, but for InterruptFetches, which another thread may
// call while SubmitIQ or FlushAndWait waits. The fields the worker threads
// read while the client may write them are atomics; the rest travel inside
// the entries or change only while both workers are idle (after
// FlushAndWait).
//
// A third thread, the repeat output, runs only between StartRepeat and the
// StopRepeat that joins it: it feeds a stored waveform to SubmitIQ again and
// again (a continuous wave is the repeat of one sample).

#include <atomic>
#include <cstdint>
#include <semaphore>
#include <thread>
#include <vector>

#include "dsp/types.h"
#include "qra/core/calibration/calibration.h"
#include "qra/core/device/flush_completion.h"
#include "qra/core/device/impairments.h"
#include "qra/core/device/sample_ring.h"
#include "qra/core/device/tx_queue.h"
#include "qra/core/frontend/vco_table.h"
#include "qra/core/qra_api.h"
#include "qra/core/resampling/resample_state.h"
#include "qra/core/transport/command_words.h"
#include "qra/core/transport/device_interface.h"

namespace qra {

// Selects polling instead of blocking in every device's filter thread, and
// counts the polling turns; process-wide.
extern std::atomic<bool> gBusyThreadActive;
extern std::atomic<uint32_t> gBusyThreadCounter;

class Device {
 public:
  Device();
  ~Device();  // StopRepeat, then Close(true)
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // qraNoError; 3 for a QRA80 whose calibration image fails its checksum;
  // qraOpenErr.
  int Open(int serial);
  void Close(bool disconnect);

  bool IsOpen() const { return open_.load(); }
  QraDeviceType GetDeviceType() const { return usb_.GetDeviceType(); }
  int GetSerialNumber() const { return usb_.SerialNumber(); }
  int GetFirmwareVersion() const { return firmwareVersion_; }
  // qraUSBTransferErr once the transport failed.
  int USBStatus() const { return usb_.Status(); }

  int SetSampleRate(double rate, bool force);
  int SetFrequency(double hz);
  int SetLevel(double dBm);
  int SetGainAttenScale(int gain, int atten, double scale);
  int SetAtten(int dB);
  int SetRFOutputState(bool on);
  int SetTimebase(QraTimebaseState state);
  int SetDAC(uint16_t value);
  int SetTimebaseOffset(double ppm);
  int SetUserIQOffset(short i, short q);
  void SetTriggerLength(double seconds) { triggerLength_ = seconds; }

  double GetFrequency() const { return frequency_; }
  double GetLevel() const { return level_; }
  double GetSampleRate() const { return plan_.inputRate; }
  double GetTriggerLength() const { return triggerLength_.load(); }
  double GetIQScale() const { return scale_; }
  uint16_t GetDACValue() const { return dacValue_; }
  Cplx16s GetUserIQOffset() const { return UnpackOffset(userIQOffset_.load()); }
  QraTimebaseState GetTimebase() const { return static_cast<QraTimebaseState>(timebase_.load()); }
  double GetTimebaseOffset() const { return timebaseOffset_; }
  bool GetRFOutputState() const { return rfOutputOn_.load(); }
  uint32_t GetCalDate() const;

  // Blocks while a ring is full. USB status, or qraAbortedErr when
  // InterruptFetches ended the wait (what was queued is left to Abort).
  int SubmitIQ(const Cplx32f* samples, int count);
  int SubmitTrigger();
  // qraNoError; qraNoPendingOperations when nothing was submitted since;
  // qraAbortedErr as SubmitIQ.
  int Flush();
  // Blocks until the unit has taken everything queued. USB status, or
  // qraAbortedErr as SubmitIQ.
  int FlushAndWait();
  // Any thread, while SubmitIQ, Flush or FlushAndWait waits: ends the wait
  // at once and refuses the next one, until ResumeFetches. The caller then
  // waits for the interrupted call to return, and aborts.
  void InterruptFetches();
  // After that abort: the output waits wait again.
  void ResumeFetches();
  // Drops everything queued, waiting until the transmit thread has reached
  // the abort's marker (the transfers in flight finish at the unit's pace).
  int Abort();
  int GetTemp(float& celsius);

  void ToggleWaveformID() { waveformID_ = !waveformID_.load(); }
  bool WaitForWaveformID(uint64_t ms);

  // The repeat step every output-changing call begins with: stops a running
  // repeat (joins its thread, then aborts what it queued). True when one was
  // running, so that the caller may restart it.
  bool StopRepeat();
  // Starts the repeat of the stored waveform; nothing when one runs or the
  // device is closed.
  void StartRepeat();
  bool RepeatActive() const { return repeatActive_.load(); }
  // Stores the waveform to repeat; no repeat may be running.
  void StoreWaveform(const Cplx32f* samples, int count);
  // The output stops: a running repeat is joined, and what is queued
  // dropped. Abort's status.
  int StopOutput();

  void ResetDevice() { usb_.ResetDevice(); }

  // Flash maintenance through the transport: the USB status, or
  // qraInvalidParameterErr for a page or sector the requests cannot name.
  int SetSpiMode(bool on) { return usb_.SetSpiMode(on); }
  int ReadFlash(int page, uint8_t* dst) { return usb_.ReadFlash(page, dst); }
  int WriteFlash(int page, const uint8_t* src) { return usb_.WriteFlash(page, src); }
  int ClearFlash(int sector) { return usb_.ClearFlash(sector); }

  // The calibration in use; client thread only, as every setting.
  Calibration& GetCalibration() { return calibration_; }

  int SetImpairAdd(const Cplx32f* v, int n);
  int SetImpairMul(const Cplx32f* v, int n);
  int ClearImpairments();

 private:
  static uint32_t PackOffset(Cplx16s o) {
    return static_cast<uint16_t>(o.re) | static_cast<uint32_t>(static_cast<uint16_t>(o.im)) << 16;
  }
  static Cplx16s UnpackOffset(uint32_t w) {
    return {static_cast<int16_t>(w & 0xFFFF), static_cast<int16_t>(w >> 16)};
  }

  // Open sequence, steps that read the calibration from flash or cache.
  int LoadCalibration();
  // The control word(s) for the current settings.
  void AddControlWords(CommandWords& words, double hz, int atten, int gain, bool muted,
                       bool dacX3, bool lowFreqUpperBand) const;
  // A command of its own from the client thread, sent and waited for; only
  // while the transmit path is idle.
  void SendNow(const CommandWords& words);
  void SendTimebaseDac(uint16_t code);
  void Queue(const TxQueueEntry& entry);
  TxQueueEntry FrequencyEntry(uint32_t action);
  // Queues the level now in force (gain, attenuator, scale) at the current
  // frequency, for the transmit thread to send.
  void QueueLevel();
  int OutputFilterDelay() const { return plan_.delay; }

  // Worker threads (qra_device_tx_thread.cpp, qra_device_filter_thread.cpp,
  // qra_device_repeat.cpp).
  void TxThread();
  void FilterThread();
  void RepeatLoop();

  std::atomic<bool> open_{false};
  std::thread txThread_;
  std::thread filterThread_;
  // One release per queue entry, and one at close to wake the thread.
  std::counting_semaphore<> filterSem_{0};
  std::counting_semaphore<> txSem_{0};
  FlushCompletion flushes_;
  DeviceInterface usb_;
  Calibration calibration_;
  QraCBBData vcoTable_;
  TxQueue filterQueue_;
  TxQueue txQueue_;
  SampleRing inRing_;
  SampleRing outRing_;
  int firmwareVersion_ = 0;
  std::atomic<bool> rfOutputOn_{true};
  bool fixedGainAtten_ = false;
  std::atomic<int> timebase_{0};
  double frequency_ = 1e9;
  bool lowFreqMode_ = false;
  bool lowFreqUpperBand_ = false;
  double retuneTime_ = 0.0002;
  double sampleRate_ = 50e6;  // as the client asked; the plan's input rate may differ
  double level_ = -100.0;
  int atten_ = 0;
  int gain_ = 2;
  std::atomic<double> triggerLength_{1e-5};
  double scale_ = 0.5;
  uint16_t dacValue_ = 43254;
  double timebaseOffset_ = 0.0;
  ResampleState plan_;
  bool flushed_ = true;
  bool digitalTuning_ = false;
  Cplx16s calIQOffset_{0, 0};  // transmit thread only
  std::atomic<uint32_t> userIQOffset_{0};
  std::atomic<int> pendingFrequencyChanges_{0};
  std::atomic<bool> abortRequested_{false};
  std::counting_semaphore<> abortSem_{0};
  std::atomic<bool> waveformID_{false};
  std::thread repeatThread_;
  std::atomic<bool> repeatActive_{false};
  std::vector<Cplx32f> waveform_;  // the repeat's; client thread while none runs
  Impairments impairments_;
  int imbalanceCorrectionMode_ = 1;
};

}  // namespace qra
