// Device: power state, reference, GPIO port, UART and fan.

#include <algorithm>
#include <array>
#include <cmath>

#include "yq/core/device/yq_device.h"
#include "yq/core/transport/command_list.h"
#include "instrument/base/system_time.h"

namespace yq {

namespace {

// The UART divides the unit's 81.92 MHz clock by a whole divisor.
constexpr double kUARTClockHz = 81.92e6;
constexpr int kMinUARTDivisor = 1;
constexpr int kMaxUARTDivisor = 32768;

}  // namespace

// A request for the state already held succeeds even while streaming, because the comparison comes
// first; a real change is refused then. Any value other than yqPowerStandby takes the wake path.
YqStatus Device::SetPowerState(YqPowerState state) {
  if (state == powerState_) return yqNoError;
  if (Streaming()) return yqInvalidConfigurationErr;
  if (state == yqPowerStandby) {
    std::array<uint32_t, YQ70Config::kPowerDownWords> words{};
    SendWords(words.data(), frontEnd_.PowerDown(words));
  } else {
    std::array<uint32_t, YQ70Config::kReInitializeWords> words{};
    SendWords(words.data(), frontEnd_.ReInitialize(words));
    // Blocks the caller once the wake words are sent, so the new state is not recorded before the
    // settling time is over.
    instrument::SystemSleep(kPowerUpSettleMs);
  }
  powerState_ = state;
  return static_cast<YqStatus>(transport_->TransferStatus());
}

YqStatus Device::GetPowerState(YqPowerState& state) const {
  state = powerState_;
  return yqNoError;
}

YqStatus Device::SendReference() {
  CommandList command = OnePacket();
  command.AddSetReference(reference_ == yqRefExternal);
  return Send(command);
}

YqStatus Device::SetReference(YqReference reference) {
  // Tested before the comparison, so while streaming even the current reference is refused, unlike
  // in SetPowerState.
  if (Streaming()) return yqInvalidConfigurationErr;
  if (reference == reference_) return yqNoError;
  reference_ = reference;
  return SendReference();
}

YqStatus Device::GetReference(YqReference& reference) const {
  reference = reference_;
  return yqNoError;
}

YqStatus Device::SendUARTConfiguration() {
  CommandList command = OnePacket();
  command.AddConfigureUARTDirect(uartDivisor_);
  return Send(command);
}

YqStatus Device::SetGPIOPort(YqGPIOFunction function) {
  if (!Idle()) return yqInvalidConfigurationErr;
  // Recorded before any command goes out, since WriteUARTDirect and SetUARTBaudRate decide by this
  // field.
  gpioPort_ = function;
  CommandList command = OnePacket();
  switch (function) {
    case yqGPIOPPSOut: command.AddSetPPSOut(); break;
    case yqGPIOLogicLow: command.AddSetLogicLowOut(); break;
    case yqGPIOLogicHigh: command.AddSetLogicHighOut(); break;
    // Both UART functions send the same divisor command; here they differ only in the recorded
    // gpioPort_, and WriteUARTDirect accepts the direct one alone.
    case yqGPIOUARTDirect:
    case yqGPIOUARTSweep: return SendUARTConfiguration();
    default: return static_cast<YqStatus>(transport_->TransferStatus());
  }
  return Send(command);
}

YqStatus Device::GetGPIOPort(YqGPIOFunction& function) const {
  function = gpioPort_;
  return yqNoError;
}

// Stores the nearest whole divisor, so the resulting rate can differ from the request: 115200 baud
// gives a quotient of 711.1, stored as 711, and GetUARTBaudRate then reports about 115218.
YqStatus Device::SetUARTBaudRate(double baud) {
  if (!Idle()) return yqInvalidConfigurationErr;
  // In double and clamped before the conversion: a rate of 0 gives an
  // infinite quotient, a tiny one a quotient beyond the int range.
  const double divisor = std::floor(kUARTClockHz / baud + 0.5);
  uartDivisor_ = static_cast<int>(std::clamp(divisor, double{kMinUARTDivisor}, double{kMaxUARTDivisor}));
  // With the port on another function the divisor just waits in uartDivisor_ until SetGPIOPort
  // selects a UART function and sends it.
  if (gpioPort_ == yqGPIOUARTDirect || gpioPort_ == yqGPIOUARTSweep) return SendUARTConfiguration();
  return static_cast<YqStatus>(transport_->TransferStatus());
}

YqStatus Device::GetUARTBaudRate(float& baud) const {
  baud = static_cast<float>(kUARTClockHz / uartDivisor_);
  return yqNoError;
}

YqStatus Device::WriteUARTDirect(uint8_t byte) {
  if (Streaming() || gpioPort_ != yqGPIOUARTDirect) return yqInvalidConfigurationErr;
  CommandList command = OnePacket();
  command.AddUARTWriteDirect(byte);
  return Send(command);
}

YqStatus Device::SetFanSetPoint(float celsius) {
  if (Streaming()) return yqInvalidConfigurationErr;
  return static_cast<YqStatus>(transport_->SetFanSetPoint(celsius));
}

YqStatus Device::GetFanSettings(float* setPoint, float* reading) {
  // While streaming, no update is requested and the readings statusReader_ already holds are
  // returned. Otherwise they are refreshed first, and a failed refresh leaves both outputs
  // untouched.
  if (!Streaming()) {
    const YqStatus status = UpdateAuxData();
    if (status != yqNoError) return status;
  }
  const StatusReadings readings = statusReader_.Readings();
  if (setPoint != nullptr) *setPoint = readings.fanSetPoint;
  if (reading != nullptr) *reading = readings.fanReading;
  return yqNoError;
}

}  // namespace yq
