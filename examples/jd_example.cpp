// A jd client: open a JD20 on its COM port, read its identity, set the supply
// and tuning voltages, switch the output on, read the monitors, close.
//
// main() first sets up a bench without hardware: a simulated JD20 on a
// pseudo-terminal stands in for COM3, and the library's settle waits take no
// real time. RunClient() is the program as a user writes it.

#include "jd/core/jd_api.h"
#include "examples/support/example_support.h"
#include "platform/win32/win32_test_hooks.h"
#include "sim/jd/simulated_jd20.h"

#include <bit>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int kComPort = 3;

bool Succeeded(JdStatus status, const char* what) { return example::Succeeded(status, what, jdGetErrorString); }

int RunClient(int comPort) {
  std::printf("jd library %s\n", jdGetAPIVersion());

  int device = -1;
  if (!Succeeded(jdOpenDevice(comPort, &device), "opening the device")) {
    return 1;
  }
  std::printf("COM%d opened as device %d\n", comPort, device);

  int serial = 0;
  int firmware = 0;
  bool ok = Succeeded(jdGetSerialAndFirmware(device, &serial, &firmware), "reading the identity");
  if (ok) {
    std::printf("serial number %08d, firmware version %d\n", serial, firmware);
  }

  const double vcc = 5.0;
  const double vtune = 12.0;
  ok = ok && Succeeded(jdSetVcc(device, vcc), "setting Vcc");
  ok = ok && Succeeded(jdSetVtune(device, vtune), "setting Vtune");
  ok = ok && Succeeded(jdEnableOutput(device, true), "switching the output on");
  if (ok) {
    std::printf("Vcc %.2f V, Vtune %.2f V, output on\n", vcc, vtune);
  }

  double d1 = 0;
  double d2 = 0;
  double supply = 0;
  double d4 = 0;
  ok = ok && Succeeded(jdGetDiagnostics(device, &d1, &d2, &supply, &d4), "reading the monitors");
  if (ok) {
    std::printf("monitors: d1 %.3f, d2 %.3f, supply %.3f V, d4 %.3f\n", d1, d2, supply, d4);
  }

  ok = Succeeded(jdEnableOutput(device, false), "switching the output off") && ok;
  ok = Succeeded(jdCloseDevice(device), "closing the device") && ok;
  std::printf("device %d closed\n", device);
  return ok ? 0 : 1;
}

// A calibrated JD20 whose channel 4 reads 1000 per supply volt, showing 5 V.
void PrepareSimulatedDevice(sim::jd::SimulatedJd20& jd20) {
  jd20.SetIdentity(20240117, 3);
  const float calibration[18] = {1.0f,    4.0f,    5.0f,    9.0f,     10.0f,   14.0f,  // Vcc
                                 0.0f,    24.0f,                                     // Vtune
                                 1000.0f, 4000.0f, 5000.0f, 9000.0f,  10000.0f, 14000.0f,
                                 100.0f,  900.0f,  0.0f,    80.0f};
  jd20.SetCalibrationField(0, 1);
  for (int field = 1; field <= 18; ++field) {
    jd20.SetCalibrationField(field, std::bit_cast<std::uint32_t>(calibration[field - 1]));
  }
  const std::uint16_t readings[4] = {904, 500, 400, 5000};
  for (int channel = 1; channel <= 4; ++channel) {
    jd20.SetMonitorReading(channel, readings[channel - 1]);
  }
}

}  // namespace

int main() {
  // The bench: a simulated JD20 behind COM3, waits skipped.
  sim::jd::SimulatedJd20 jd20;
  PrepareSimulatedDevice(jd20);
  AttachComPortForTesting(kComPort, jd20.PortPath());
  SetSleepHookForTesting([](std::uint32_t, void*) {}, nullptr);

  return RunClient(kComPort);
}
