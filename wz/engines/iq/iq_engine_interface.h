#pragma once

// What the device asks of an I/Q engine. The device's data-path thread hands
// every streamed transfer to Store; the read side serves whoever reads the
// engine's own form of the stream. The device deletes the engine at its next
// abort; a destructor stops and joins whatever threads the engine runs.

#include <cstdint>

namespace wz {

class IQEngineInterface {
 public:
  // Real samples of one transfer.
  static constexpr int kTransferSamples = 299008;

  virtual ~IQEngineInterface() = default;

  // Data path: one unpacked transfer (kTransferSamples values), its trigger
  // positions (from its first sample, ended by 0; null: none), the time of
  // its first sample and the ADC rate (samples per second). Never blocks.
  virtual int Store(const int16_t* samples, const int32_t* triggers, uint32_t sec, uint32_t nsec,
                    double sampleRate) = 0;
  // One block of the engine's output as float, with up to 62 trigger
  // positions (null: none wanted); waits for it.
  virtual int Get_32f(float* out, int32_t* triggers) = 0;
  // The time of the engine's next output block.
  virtual void GetLastTime(uint32_t* sec, uint32_t* nsec) = 0;
  // Ends the stream for the readers: a read waiting in the engine returns.
  virtual void Stop() = 0;
};

}  // namespace wz
