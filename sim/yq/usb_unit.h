#pragma once

// A simulated YQ70 on the simulated USB bus (sim/usb/bus.h), answering the yq
// library's USB layer as the unit's two FX3 programs would:
//
// - Either program: the vendor requests of sim/yq/usb_identity.h. The status
//   request reports the unit busy (byte 1 = 1) for the first polls after it
//   started a program, then ready. The preset request makes the unit leave its
//   program and come back with its boot program; data not yet sent are lost.
//   The fan request sets the set point the aux blocks report.
// - Boot program: the flash commands (sim/yq/flash_commands.h); each read is
//   answered with one 32 KiB reply, a failed one with a stall. The
//   boot-to-run command makes the unit come back on the bus with its run
//   program at once, after acknowledging the packet.
// - Run program: the command parser of sim/yq/instrument.h, the flash
//   commands served as in the boot program. Data leave in 32 KiB units, as the
//   FX3's DMA buffers do: packets wait in the unit until 32 KiB have gathered,
//   so a host read of 32 KiB after a single aux fetch waits for three more,
//   which is what the host's stream alignment relies on. Units go to the bus
//   at once, or at the instrument's rate when paced (sim/yq/pacer.h).
// - Chip loader (no program in flash): the loader requests of
//   sim/yq/chip_loader.h; a started program makes the unit come back on the
//   bus with its boot program.
// - Benchmarks: the run program's answers can be recorded and played back
//   (sim/yq/answer_replay.h), so that the model's own work is not timed.
//
// The calibration image sits in flash from page 4096 (byte 4 MiB) on.
//
// Threading: the bus calls the unit from any libusb thread; one mutex guards
// the unit and is held while it hands data on, so that the data of packets
// sent from several threads leave in the order the packets arrived. Paced
// data leave from the pacer's thread, which the unit's destructor joins, and
// from the host's own calls once they are due: an answer that took no
// instrument time with the packet that asked for it, and whatever is due by
// then when a host read starts to wait.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "sim/common/sparse_flash.h"
#include "sim/common/usb_program_unit.h"
#include "sim/usb/device_model.h"
#include "sim/yq/answer_replay.h"
#include "sim/yq/chip_loader.h"
#include "sim/yq/flash_commands.h"
#include "sim/yq/instrument.h"
#include "sim/yq/pacer.h"
#include "sim/yq/usb_identity.h"

namespace sim::yq {

inline constexpr std::size_t kCalibrationImageBytes = 0x200000;

struct UnitOptions {
  int serial = 10000001;  // 0 .. 99999999
  Program program = Program::kBoot;  // the program it runs when plugged
  // Loaded into flash at page 4096; at most kCalibrationImageBytes (a
  // shorter one leaves the rest erased; 2 MiB of 0xFF make a unit without
  // calibration). Empty: FixtureCalibrationImage().
  std::vector<std::uint8_t> calibrationImage;
  // Status polls that find the unit busy after it starts a program.
  int startupPolls = 2;
  bool paced = false;
  FirmwareVersion firmware;
  Sensors sensors;
};

struct BootFaults {
  // The unit never gets ready: the status request reports it busy for ever.
  bool neverReady = false;
  // The boot-to-run command makes the unit drop off the bus for good.
  bool vanishesOnBootToRun = false;
};

// What the unit was asked to do since it was made.
struct RequestCounts {
  int presets = 0;
  int statusPolls = 0;
  int fanRequests = 0;
  int bootToRunCommands = 0;
  // Words neither program acts on (the run program's are in Instrument).
  int unhandledBootWords = 0;
};

class UsbUnit final : public UsbProgramUnit<UsbUnit, UnitOptions, Program> {
 public:
  explicit UsbUnit(UnitOptions options);

  // The run program's state, faults and sample source.
  Instrument& Analyzer() { return instrument_; }

  void SetBootFaults(const BootFaults& faults);

  void SetLoaderFaults(const LoaderFaults& faults);
  // What the chip loader took: `count` bytes of its RAM from `address` on,
  // the writes, and where the program was started (none before).
  std::vector<std::uint8_t> LoaderRam(std::uint32_t address, std::size_t count) const;
  int LoaderWrites() const;
  std::optional<std::uint32_t> LoaderStartedAt() const;
  void SetFlashFaults(const FlashFaults& faults);
  // At the instrument's rate, or `slowdown` times slower (sim/yq/pacer.h).
  void SetPaced(bool paced, int slowdown = 1);

  // From now on keeps the data the run program sends in answer to each
  // packet. False (nothing changes) unless the unit runs its run program with
  // no data short of a 32 KiB unit waiting, which would run into the record.
  bool RecordAnswers();
  // From now on answers each run-program packet with the next recorded answer
  // (the first again after the last) without running the instrument model,
  // until the unit restarts. False (recording goes on) when nothing was
  // recorded or data short of a unit wait, which the record does not end on.
  bool ReplayAnswers();

  RequestCounts Requests() const;
  FlashCounts FlashActivity() const;
  // The last fan set point requested, degC x 16 (0 before any).
  std::int16_t FanSetPointRequested() const;
  // `count` flash pages from `firstPage` on, as they read now.
  std::vector<std::uint8_t> FlashPages(std::size_t firstPage, std::size_t count) const;

  int Control(const usb::ControlSetup& setup, std::span<std::uint8_t> data) override;
  void BulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> bytes) override;
  void BulkInPending(std::uint8_t endpoint, int length) override;

 private:
  // Callers hold mutex_.
  int LoaderControl(const usb::ControlSetup& setup, std::span<const std::uint8_t> data);
  void RunPacket(std::span<const std::uint8_t> packet);
  void SendFlashReply(const FlashReply& reply);
  void Commit();
  // Hands one unit of data on, recording it while answers are recorded.
  void Send(std::span<const std::uint8_t> bytes, Pacer::Clock::duration duration);
  usb::DeviceDescription Identity(Program program) const override;
  void Restart(Program program) override;

  const int serial_;
  const int startupPolls_;

  sim::SparseFlash flash_;
  FlashCommands flashCommands_;
  ChipLoader chipLoader_;
  BootFaults bootFaults_;
  RequestCounts requests_;
  int busyPolls_;
  std::int16_t fanRequested_ = 0;
  Instrument instrument_;
  std::vector<std::uint8_t> uncommitted_;  // run-program data short of a 32 KiB unit
  std::vector<std::uint64_t> uncommittedTicks_;  // duration of each 8192 bytes of it
  std::vector<FlashReply> replies_;  // scratch for one packet's flash replies
  AnswerReplay replay_;
  // Last: its thread delivers into the members above until joined.
  Pacer pacer_;
};

}  // namespace sim::yq
