#include "kq/fuzz/command_link_session.h"

#include <cstdint>
#include <vector>

#include "kq/core/device/kq_device.h"
#include "kq/core/transport/device_interface.h"

namespace kq_fuzz {
namespace {

// The device with the steps of its open made one at a time.
class SessionDevice : public kq::Device {
 public:
  using kq::Device::Identify;
  kq::DeviceInterface& Link() { return usb_; }
};

// Broadband segment between LO steps 300 and 330: ten values.
constexpr int kSegmentStart = 300;
constexpr int kSegmentStop = 330;
constexpr int kSegmentValues = (kSegmentStop - kSegmentStart) / 3;

void ReadReplies(kq::DeviceInterface& link, SessionResult& result) {
  double celsius = 0.0;
  if (link.ReadTemp(&celsius)) result.celsius = static_cast<float>(celsius);
  result.volts = link.GetUSBVoltage();
  static_cast<void>(link.CheckKQ30Timebase());
  result.lnaAmps = link.KQ30ReadLNACurrent();
  result.deviceAmps = link.KQ30ReadDeviceCurrent();
  result.reference = link.SetExtRef();
  for (const bool wide : {false, true}) {
    // Exactly what the segment holds, so that a longer write overruns.
    std::vector<std::uint8_t> segment(static_cast<std::size_t>(kSegmentValues * (wide ? 4 : 2)));
    static_cast<void>(link.DoBBSweepSegment(kSegmentStart, kSegmentStop, segment.data(), wide));
  }
  std::vector<std::uint8_t> eeprom(kq::DeviceInterface::kEepromBytes);
  static_cast<void>(link.ReadQvxFile(eeprom.data()));
}

void OpenAndRead(SessionDevice& device, int dataIndex, int commandIndex, SessionResult& result) {
  result.opened = device.Link().InitializeWithFTDIIndex(dataIndex, commandIndex) == 1;
  if (!result.opened) return;
  result.identified = device.Identify();
  result.info = device.Info();
  if (!result.identified) return;
  device.Link().SetDeviceType(result.info.deviceType);
  ReadReplies(device.Link(), result);
}

}  // namespace

SessionResult RunCommandLinkSession() {
  SessionResult result;
  int serials[kq::DeviceInterface::kMaxDevices] = {};
  int dataIndex[kq::DeviceInterface::kMaxDevices] = {};
  int commandIndex[kq::DeviceInterface::kMaxDevices] = {};
  kq::DeviceInterface::GetVantrelDevices(serials, dataIndex, commandIndex, &result.listed);
  if (result.listed < 1) return result;
  result.listedSerial = serials[0];
  result.dataIndex = dataIndex[0];
  result.commandIndex = commandIndex[0];

  // Made once: a device holds megabytes of calibration buffers. What it
  // keeps between sessions is the identity, which each session reads anew;
  // its link is closed after each session.
  static SessionDevice device;
  OpenAndRead(device, dataIndex[0], commandIndex[0], result);
  if (device.Link().IsOpen()) device.Link().Shutdown();
  return result;
}

}  // namespace kq_fuzz
