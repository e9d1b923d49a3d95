#pragma once

// What every simulated USB unit that runs one of several FX3 programs shares:
// plugging it into the simulated bus (sim/usb/bus.h), the program it runs,
// the descriptor it shows with it, and a power cycle, after which it comes
// back with its boot program. The unit that derives from this keeps all of
// its state under the one mutex here.

#include <memory>
#include <mutex>
#include <utility>

#include "sim/usb/bus.h"
#include "sim/usb/device_model.h"

namespace sim {

// Unit: the derived unit, made from Options; Program: its programs, with kBoot.
template <class Unit, class Options, class Program>
class UsbProgramUnit : public usb::DeviceModel {
 public:
  // Makes a unit and plugs it into the bus.
  static std::shared_ptr<Unit> Plug(Options options) {
    auto unit = std::make_shared<Unit>(std::move(options));
    usb::Bus::Plug(unit, unit->Description());
    return unit;
  }

  Program RunningProgram() const {
    std::lock_guard lock(mutex_);
    return program_;
  }

  // The descriptor the unit shows with its current program.
  usb::DeviceDescription Description() const {
    std::lock_guard lock(mutex_);
    return Identity(program_);
  }

  // The unit is unplugged and plugged in again: it powers up afresh with its
  // boot program, at a new address, whatever it held (data not yet sent
  // included) lost.
  void PowerCycle() {
    std::lock_guard lock(mutex_);
    Restart(Program::kBoot);
  }

 protected:
  explicit UsbProgramUnit(Program program) : program_(program) {}

  // The descriptor the unit shows with `program`.
  virtual usb::DeviceDescription Identity(Program program) const = 0;
  // The unit restarts with `program` and comes back on the bus as it.
  // Callers hold mutex_.
  virtual void Restart(Program program) = 0;

  mutable std::mutex mutex_;
  Program program_;
};

}  // namespace sim
