// Device construction and destruction: calibration, LO tables and the
// stored GPS timebase value; identity and the simple accessors.

#include "zr/core/device/zr_device.h"

#include <cstring>

#include "zr/core/aux/aux_data.h"
#include "zr/core/calibration/cal_data.h"
#include "zr/core/calibration/cal_data_cache.h"
#include "zr/core/transport/device_interface.h"
#include "zr/core/settings/zr_models.h"

namespace zr {

namespace {

// The transport of a device built without a unit: nothing answers, so every
// transfer fails and the transfer status becomes -6 at the first one.
class DetachedInterface final : public DeviceInterface {
 public:
  DetachedInterface() : DeviceInterface(CommandList::kPacketBytes) {}
  ZrDeviceType GetDeviceType() const override { return zrDeviceTypeZR80A; }
  int Disconnect() override { return 0; }
  bool PresetDevice() override { return false; }
  void BeginCommandXfer(int, const uint8_t*) override {}
  instrument::XferResult FinishCommandXfer(int) override { return Failed(); }
  void BeginDataXfer(int, int, int) override {}
  using DeviceInterface::BeginDataXfer;
  instrument::XferResult FinishDataXfer(int) override { return Failed(); }

 private:
  instrument::XferResult Failed() {
    MarkTransferFailed();
    return {};
  }
};

DeviceInterface* OrDetached(DeviceInterface* transport) {
  // Shared: every transfer of every device without a unit fails alike, and an
  // image buffer per device would cost 8 MiB for nothing. Never destroyed, as
  // the devices that may hold it at exit.
  static DetachedInterface* const detached = new DetachedInterface;
  return transport != nullptr ? transport : detached;
}

DeviceInfo InfoOf(const DeviceInterface& transport) {
  DeviceInfo info;
  info.deviceType = transport.GetDeviceType();
  info.serialNumber = transport.SerialNumber();
  return info;
}

}  // namespace

Device::Device(DeviceInterface* transport)
    : DeviceState(DeviceInfo{}),
      ownedTransport_(transport),
      transport_(OrDetached(transport)),
      auxBuffer_(std::make_unique<AuxData>()),
      frontEnd_(corrections_, zr::IsZR90(transport_->GetDeviceType())) {
  info_ = InfoOf(*transport_);
  SetNetworkedFragmentation(false);  // USB models refuse it, which is fine
  corrections_.SetDeviceType(IsZR90());
  LoadCalibration();
}

Device::~Device() {
  // Engine threads hand aux blocks back to this object and move data through
  // the transport: they must be joined while both still exist.
  DestroyEngines();
}

void Device::LoadCalibration() {
  const uint8_t* image = transport_->CalibrationImage().data();
  if (IsZR80()) {
    const auto* zr80 = reinterpret_cast<const ZR80CalData*>(image);
    frontEnd_.ZR80LOHelper().LoadLOTablesFromCal(zr80);
    if (HasCorrections(image)) corrections_.ManualLoadCorrections(zr80);
  } else {
    const auto* zr90 = reinterpret_cast<const ZR90CalData*>(image);
    if (HasPretestData(image)) {
      // Header and pretest record: the front-end tables the corrections hand
      // to the ZR90 configuration live there.
      std::memcpy(&corrections_.MutableZR90Image(), image,
                  kFlashHeaderSize + kZR90PretestRecordSize);
      frontEnd_.ZR90().SetCoreBandBias(zr90->pretest);
    }
    if (HasCorrections(image)) corrections_.ManualLoadCorrections(zr90);
  }

  uint16_t dac = timebaseDac_.load();
  uint64_t calTime = 0;
  corrections_.GetNewestTuningValue(dac, calTime);
  // The stored GPS value is keyed by serial number: a unit that is not
  // connected has none.
  if (transport_->IsConnected()) {
    std::lock_guard lock(gpsCalMutex_);
    if (ReadGPSCorrection(info_.serialNumber, gpsCal_) && gpsCal_.time > static_cast<int64_t>(calTime)) {
      dac = gpsCal_.dac;
    }
  }
  timebaseDac_.store(dac);
  dacSent_.store(dac);
}

std::string Device::GetNetworkedHostIP() const { return transport_->GetHostIP(); }

std::string Device::GetNetworkedDeviceIP() const { return transport_->GetDeviceIP(); }

bool Device::CheckSumInvalid() const { return transport_->CalibrationInvalid(); }

ZrStatus Device::GetCurrentMode(ZrMode* mode) const {
  *mode = mode_;
  return zrNoError;
}

}  // namespace zr
