// Writes the seed corpora of the jd fuzz targets from the simulated JD20:
//   jd_fuzz_seeds <corpus folder>
// For each device below, the session of every exchange runs against the
// simulator through the real serial layer; what the device sent becomes a
// seed of jd_replies, and the record and monitor readings it reported a seed
// of jd_calibration_record. Run it again when the session or the simulator
// changes, and commit the result; the seeds are small on purpose.

#include "jd/fuzz/every_exchange.h"
#include "platform/win32/win32_test_hooks.h"
#include "sim/jd/simulated_jd20.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sim::jd::FaultPlan;
using sim::jd::ReplyFault;
using sim::jd::Request;

constexpr int kPort = 1;

struct Device {
  const char* name;
  JD20CalData record;
  std::optional<FaultPlan> fault;
};

// A calibrated device as production leaves one: three rising Vcc ranges,
// Vtune across its span, monitors that track both.
JD20CalData TypicalRecord() {
  return {1,
          {0.61f, 2.38f, 4.12f, 6.93f, 8.77f, 15.9f},
          {-1.37f, 28.6f},
          {612.0f, 2391.0f, 4137.0f, 6951.0f, 8790.0f, 15930.0f},
          {210.0f, 3870.0f},
          {0.0f, 50.0f}};
}

JD20CalData OddRecord() {
  JD20CalData record = TypicalRecord();
  record.vccVolts[1] = std::numeric_limits<float>::quiet_NaN();
  record.vccVolts[3] = std::numeric_limits<float>::infinity();
  record.vtuneVolts[1] = record.vtuneVolts[0];  // no slope
  record.vccMonitorRaw[4] = -3.0e38f;
  return record;
}

void Write(const fs::path& path, const void* bytes, std::size_t size) {
  std::ofstream(path, std::ios::binary).write(static_cast<const char*>(bytes),
                                              static_cast<std::streamsize>(size));
}

void RecordSeeds(const Device& device, const fs::path& corpus) {
  sim::jd::SimulatedJd20 simulated;
  simulated.SetIdentity(20240117, 0x00010203);
  for (int channel = 1; channel <= 4; ++channel) {
    simulated.SetMonitorReading(channel, static_cast<std::uint16_t>(1000 * channel + 37));
  }
  for (int n = 0; n < sim::jd::SimulatedJd20::kCalibrationFields; ++n) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, reinterpret_cast<const unsigned char*>(&device.record) + 4 * n, 4);
    simulated.SetCalibrationField(n, bits);
  }
  if (device.fault) {
    simulated.InjectFault(*device.fault);
  }
  AttachComPortForTesting(kPort, simulated.PortPath());
  HANDLE port = CreateFileA(R"(\\.\COM1)", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open the simulated device's terminal\n");
    std::exit(1);
  }
  const jd_fuzz::SessionResult result = jd_fuzz::RunEveryExchange(port);
  CloseHandle(port);
  AttachComPortForTesting(kPort, "");

  const std::vector<std::uint8_t> replies = simulated.TakeSentBytes();
  Write(corpus / "jd_replies" / device.name, replies.data(), replies.size());
  std::uint8_t image[sizeof result.record + sizeof result.readings];
  std::memcpy(image, &result.record, sizeof result.record);
  std::memcpy(image + sizeof result.record, result.readings.data(), sizeof result.readings);
  Write(corpus / "jd_calibration_record" / device.name, image, sizeof image);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const fs::path corpus = argv[1];
  fs::create_directories(corpus / "jd_replies");
  fs::create_directories(corpus / "jd_calibration_record");
  SetSleepHookForTesting([](std::uint32_t, void*) {}, nullptr);

  const Device devices[] = {
      {"calibrated", TypicalRecord(), std::nullopt},
      {"uncalibrated", JD20CalData{}, std::nullopt},
      {"odd_record", OddRecord(), std::nullopt},
      {"stray_zero_before_identity", TypicalRecord(),
       FaultPlan{Request::kReadIdentity, ReplyFault::kLeadingZero}},
      {"late_channel_select", TypicalRecord(), FaultPlan{Request::kSelectChannel, ReplyFault::kLate}},
      {"damaged_field_echo", TypicalRecord(),
       FaultPlan{Request::kReadCalField, ReplyFault::kWrongByte, 7, 2}},
  };
  for (const Device& device : devices) {
    RecordSeeds(device, corpus);
  }
  return 0;
}
