#pragma once

// A simulated ZR80A, ZR80B or ZR90B on the simulated USB bus (sim/usb/bus.h),
// answering the zr library's USB layer as the unit's FX3 programs would:
//
// - Boot program (product string "ZR80A Boot", ...): flash, FPGA and unload
//   commands (sim/zr/boot_program.h), each reply queued as one 32 KiB block.
//   A successful FPGA load answers the host's first poll, then the unit comes
//   back on the bus with its run program; so does an unload, at once (the
//   unload packet's own transfer then ends with "no device", which the host
//   does not consult).
// - Run program (product string "ZR80A", ...): the command parser of
//   sim/zr/instrument.h; a packet that starts with a flash command (read,
//   erase, erase poll, program) or the version request goes to the FX3's
//   flash handler as in the boot program. Its blocks leave in 32 KiB commits, as the FX3's DMA
//   buffers do: data wait in the unit until 32 KiB have gathered, so a host
//   transfer of 32 KiB after a single aux fetch waits for three more, which is
//   what the host's stream alignment relies on.
// - Either program: the preset request (vendor OUT 0xE0) makes the unit leave
//   its program and come back with its boot program, data not yet committed
//   being lost. The request's transfer ends with "no device" (the host does
//   not consult it).
//
// The calibration image sits in flash from byte 1 MiB (page 1024) on.
//
// Threading: the bus calls the unit from any libusb thread; one mutex guards
// the unit and is held while it queues data on the bus, so that the blocks of
// packets sent from several threads leave in the order the packets arrived.
// The unit runs no thread of its own.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "sim/common/sparse_flash.h"
#include "sim/common/usb_program_unit.h"
#include "sim/usb/device_model.h"
#include "sim/zr/boot_program.h"
#include "sim/zr/instrument.h"
#include "sim/zr/usb_identity.h"

namespace sim::zr {

// Flash byte where the calibration image starts.
inline constexpr std::size_t kCalibrationFlashOffset = 1 << 20;

struct UnitOptions {
  Model model = Model::kZR80A;
  int serial = 10000001;  // 0 .. 99999999
  Program program = Program::kBoot;  // the program it runs when plugged
  // The calibration image in flash; empty: FixtureCalibrationImage(model, serial).
  std::vector<std::uint8_t> calibrationImage;
  // Version 1 boot programs need a fixed wait after an erase; later ones are polled.
  std::uint32_t bootVersion = 2;
  FirmwareVersion firmware;
  Sensors sensors;
};

class UsbUnit final : public UsbProgramUnit<UsbUnit, UnitOptions, Program> {
 public:
  explicit UsbUnit(UnitOptions options);

  // The run program's state, scene and faults.
  Instrument& Analyzer() { return instrument_; }

  void SetBootFaults(const BootFaults& faults);

  // Bytes of run-program data committed to the bus since the unit was made
  // (any thread): a test tells by it that a unit is streaming what the host
  // asked for.
  std::uint64_t CommittedDataBytes() const { return committedBytes_.load(); }


  int Control(const usb::ControlSetup& setup, std::span<std::uint8_t> data) override;
  void BulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> bytes) override;
  void BulkInPending(std::uint8_t endpoint, int length) override;

 private:
  // Callers hold mutex_.
  void RunBootProgram(std::span<const std::uint8_t> packet);
  void RunRunProgram(std::span<const std::uint8_t> packet);
  void Queue(const BootReply& reply);
  usb::DeviceDescription Identity(Program program) const override;
  void Restart(Program program) override;

  const Model model_;
  const int serial_;

  SparseFlash flash_;
  BootProgram boot_;
  bool fpgaLoadPending_ = false;  // a load started; the host's next poll takes its answer
  Instrument instrument_;
  std::vector<std::uint8_t> uncommitted_;  // run-program blocks short of a 32 KiB commit
  std::atomic<std::uint64_t> committedBytes_{0};
};

}  // namespace sim::zr
