#pragma once

// EngineHost: what an engine sees of its device: the device's settings copy,
// FFT, link, corrections, video processor and sweep geometry, handed to the
// engine by the device's set-up (engine_factory.h) and read by the engine
// through its base (engine_interface.h). The device owns them and destroys
// the engine before any of them; the FFT and video processor are null for an
// engine that uses none.
//
// The ARM build computes in single precision with its own FFT, link and video
// processor: BasicEngineHost takes those three types, and each build names its
// EngineHost (the ARM build's in kq/arm/engines/engine_host.h).

namespace kq {

class Corrections;
class Settings;
struct SweepInfo;

template <class FftT, class LinkT, class VideoT>
struct BasicEngineHost {
  Settings* settings;
  FftT* fft;
  LinkT* usb;
  Corrections* corrections;
  VideoT* video;
  SweepInfo* info;
};

class FFT;
class DeviceInterface;
class VideoProc;
using EngineHost = BasicEngineHost<FFT, DeviceInterface, VideoProc>;

}  // namespace kq
