/*
 * Finds, claims and drives one generator over libusb. The command stream goes out through a ring
 * of bulk transfers, each slot waited for only when the ring comes round to it again, and one
 * status read is fitted into each lap. Flash, clock chip and synthesizer access use blocking
 * vendor requests, which all pass through Request. Stream and requests share the status read,
 * guarded by requestMutex_. An error is recorded with Fail, after which SendCommand and Request do
 * nothing more; Connect clears the record and must succeed before anything can be sent.
 */
#include "qra/core/transport/device_interface.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/assert/always_assert.h"
#include "instrument/units/manage_devices.h"
#include "instrument/base/system_time.h"
#include "instrument/transport/usb_bus.h"
#include "instrument/transport/usb_device.h"

namespace qra {
namespace {

constexpr const char* kUsbDeviceSource = "usb_device";

constexpr uint8_t kVendorOut = 0x40;  // vendor request, host to device
constexpr uint8_t kDeviceVendorIn = 0xC0;   // vendor request, device to host
constexpr unsigned kRequestTimeoutMs = 1000;
constexpr int kBulkTimeoutMs = 2000;
constexpr uint8_t kFlashInEndpoint = 0x81;
constexpr int kFlashReadBytes = 8192;
constexpr uint32_t kPaddingWord = 0x0000001F;  // a wait of zero DAC clocks

enum Request : uint8_t {
  kCdceWrite = 0xB2,
  kSpiMode = 0xB4,
  kFirmware = 0xB7,
  kLmxFrames = 0xB9,
  kLmxSetup = 0xBA,
  kLmxReadback = 0xBE,
  kFlashWrite = 0xC2,
  kFlashRead = 0xC3,
  kFlashErase = 0xC4,
  kReset = 0xE0,
};

// The synthesizer reports lock in bits 9 and 10 of register 0x6E; a few
// hundred polls cover its calibration many times over.
constexpr int kLockPolls = 200;

// The CDCE6214 set-up, written once at open.
constexpr uint16_t kCdceInit[][2] = {
    {78, 0x0000}, {75, 0x6008}, {49, 0x000C}, {48, 0x1484}, {47, 0x0200}, {30, 0x001F},
    {29, 0x00C0}, {27, 0x0007}, {25, 0x0001}, {15, 0xA017}, {2, 0x0002},  {0, 0x0010}};

struct DacClockBand {
  double belowMHz;
  int multiplier;
  int divider;
  uint16_t register47;
};
// SetDACClock takes the first row whose bound lies above the rate, so rows must rise, and the huge
// last bound ends the search. From 65.14 to 104 MHz the factors keep the feedback value n between
// about 29 and 33.
constexpr DacClockBand kDacClockBands[] = {
    {65.14, 4, 10, 0x0200}, {70.0, 4, 9, 0x0200}, {74.0, 5, 7, 0x0208},  {80.0, 4, 8, 0x0200},
    {85.0, 5, 6, 0x0208},   {93.6, 4, 7, 0x0200}, {104.0, 5, 5, 0x0208}, {1e300, 4, 6, 0x0200}};

// Distance of x to the nearest multiple of `grid`.
double GridDistance(double x, double grid) {
  const double nearest = std::trunc(x / grid + 0.5) * grid;
  return std::fabs(x - nearest);
}

bool ProductOfQra(int pid, QraDeviceType& type) {
  if (pid != DeviceInterface::kProductQra50 && pid != DeviceInterface::kProductQra80) return false;
  type = pid == DeviceInterface::kProductQra80 ? QRA80 : QRA50;
  return true;
}

// The tests run from left to right, so the serial number is read only from units whose vendor and
// product match.
bool IdentifyQra(libusb_device_handle* handle, int& serial, QraDeviceType& type) {
  return instrument::GetVID(handle) == instrument::kMakerVendorId && ProductOfQra(instrument::GetPID(handle), type) &&
         instrument::GetSerialNumberOfUSBDevice(handle, serial);
}

}  // namespace

DeviceInterface::~DeviceInterface() { Disconnect(); }

std::vector<USBDeviceInfo> DeviceInterface::GetAllUSBDevices(bool excludeClaimed) {
  std::vector<USBDeviceInfo> units;
  instrument::VisitAttachedDevices([&](libusb_device_handle* handle) {
    int serial = 0;
    QraDeviceType type = QRA50;
    if (IdentifyQra(handle, serial, type) && !(excludeClaimed && instrument::ManageDevices::IsOpen(serial))) {
      units.push_back({serial, type});
    }
    // Returning false moves on to the next unit, so the list covers them all; the visitor in
    // Connect returns true for the unit it wants to keep.
    return false;
  });
  return units;
}

bool DeviceInterface::Connect(int serial) {
  if (IsConnected()) return false;
  QraDeviceType type = QRA50;
  libusb_device_handle* handle = instrument::VisitAttachedDevices([&](libusb_device_handle* h) {
    int found = 0;
    return IdentifyQra(h, found, type) && found == serial && !instrument::ManageDevices::IsOpen(found);
  });
  if (handle == nullptr) return false;
  // A unit whose interface another process holds cannot be driven; and the
  // claim of the serial number is the last check, so two opens racing for
  // one unit cannot both win.
  if (instrument::ClaimUSBInterface(handle) != 0 || !instrument::ManageDevices::Open(serial)) {
    instrument::CloseUSBDevice(handle);
    return false;
  }
  handle_ = handle;
  serial_ = serial;
  type_ = type;
  stickyError_ = false;
  slots_.clear();
  for (int i = 0; i < kRingSlots; ++i) {
    slots_.push_back(std::make_unique<instrument::BulkTransfer>(i, handle_, instrument::USBEndpointOut, kTransferBytes));
    live_[i] = false;
  }
  ringIndex_ = 0;
  status_ = std::make_unique<StatusRead>(handle_);
  return true;
}

void DeviceInterface::Disconnect() {
  if (!IsConnected()) return;
  instrument::ManageDevices::Close(serial_);
  // The status read and the slots were built on handle_, so they must go before the interface is
  // released and the handle closed.
  status_.reset();
  slots_.clear();  // each cancels and reaps a transfer still in flight
  for (auto& live : live_) live = false;
  instrument::ReleaseUSBInterface(handle_);
  instrument::CloseUSBDevice(handle_);
  handle_ = nullptr;
}

// Callers hold requestMutex_. Does nothing when no read is in flight; a failed read leaves the
// last temperature and echo in place.
void DeviceInterface::CollectStatus() {
  if (!status_->Live()) return;
  StatusWord word;
  if (!status_->Finish(word)) {
    Fail();
    return;
  }
  temperature_ = word.celsius;
  waveformIDEcho_ = word.waveformID;
  // Latched: a later word without the flag does not clear it here.
  if (word.flag) statusFlag_ = true;
}

void DeviceInterface::SendCommand(const uint32_t* words, int count) {
  if (!IsConnected() || Failed() || count < 1) return;
  // Rounds up to whole blocks: kBlockWords + 1 words take two blocks, the rest of the second
  // filled with padding words.
  const int blocks = (count + kBlockWords - 1) / kBlockWords;
  const int padded = blocks * kBlockWords;
  // A command larger than a transfer is a fault of the command builder.
  ALWAYS_ASSERT(kUsbDeviceSource, padded * 4 <= kTransferBytes);

  const int s = ringIndex_;
  instrument::BulkTransfer& slot = *slots_[s];
  // The slot may still carry its transfer from the previous lap. Its buffer must not be refilled
  // before that ends, so a failed or short transfer is noticed here, one lap after it was
  // submitted.
  if (live_[s]) {
    live_[s] = false;
    if (slot.WaitForXfer() || slot.FinishDataXfer() != slot.XferLenRequested()) Fail();
  }
  {
    std::lock_guard lock(requestMutex_);
    // A read begun at slot 0 is collected at slot 2, unless a Request or FinishCommands has
    // already done so. That gives at most one new read per lap from here.
    if (s == 2) CollectStatus();
    if (s == 0 && !status_->Live() && !Failed() && !status_->Begin()) Fail();
  }
  if (Failed()) return;

  auto* buffer = reinterpret_cast<uint32_t*>(slot.DataPtr());
  std::memcpy(buffer, words, static_cast<size_t>(count) * 4);
  std::fill(buffer + count, buffer + padded, kPaddingWord);
  // A refused submission is remembered by the slot and fails its next wait.
  slot.BeginDataXfer(slot.DataPtr(), padded * 4, kBulkTimeoutMs);
  live_[s] = true;
  ringIndex_ = s >= kRingSlots - 1 ? 0 : s + 1;
}

// Waits for everything in flight. The walk starts at ringIndex_, the slot due for reuse next and
// so the oldest, and resetting the index to 0 makes the next SendCommand start a new status read.
void DeviceInterface::FinishCommands() {
  if (!IsConnected()) return;
  for (int k = 0; k < kRingSlots; ++k) {
    const int s = (ringIndex_ + k) % kRingSlots;
    if (!live_[s]) continue;
    live_[s] = false;
    instrument::BulkTransfer& slot = *slots_[s];
    if (slot.WaitForXfer() || slot.FinishDataXfer() != slot.XferLenRequested()) Fail();
  }
  {
    std::lock_guard lock(requestMutex_);
    CollectStatus();
  }
  ringIndex_ = 0;
}

int DeviceInterface::DirectReadTemp(float& celsius) {
  if (!IsConnected()) return qraUSBTransferErr;
  std::lock_guard lock(requestMutex_);
  // There is one status read object, so a read the command stream has in flight is left alone and
  // the caller is refused.
  if (status_->Live()) return qraInvalidOperationErr;
  if (!Failed()) {
    if (status_->Begin()) {
      CollectStatus();
    } else {
      Fail();
    }
  }
  // After a failure this is the last temperature collected, still returned with qraNoError.
  celsius = temperature_;
  return qraNoError;
}

bool DeviceInterface::Request(uint8_t requestType, uint8_t request, uint16_t index, uint8_t* data,
                        uint16_t length) {
  if (!IsConnected() || Failed()) return false;
  std::lock_guard lock(requestMutex_);
  // The status read in flight is finished before the control transfer starts, and holding the
  // mutex keeps SendCommand from beginning another meanwhile.
  CollectStatus();
  if (Failed()) return false;
  const int moved = libusb_control_transfer(handle_, requestType, request, 0, index, data, length,
                                            kRequestTimeoutMs);
  // A negative libusb error code and a short transfer both differ from length, so one test catches
  // either; a request without data must return 0.
  if (moved != length) {
    Fail();
    return false;
  }
  return true;
}

int DeviceInterface::FirmwareVersion() {
  uint8_t reply[8] = {};
  if (!Request(kDeviceVendorIn, kFirmware, 0, reply, sizeof reply)) return 0;
  // High byte first: reply bytes 1 and 5 give 0x0105. A failed request gives 0.
  return reply[6] << 8 | reply[7];
}

int DeviceInterface::SetSpiMode(bool on) {
  Request(kVendorOut, kSpiMode, on ? 1 : 0, nullptr, 0);
  instrument::SystemSleep(2000);
  return Status();
}

// Two steps: a vendor request names the page, then the bulk endpoint delivers it. The read may
// return more than a page, of which only the first kFlashPageBytes are kept; dst is untouched on
// failure.
int DeviceInterface::ReadFlash(int page, uint8_t* dst) {
  if (page < 0 || page > 0xFFFF) return qraInvalidParameterErr;
  if (!Request(kVendorOut, kFlashRead, static_cast<uint16_t>(page), nullptr, 0)) {
    return qraUSBTransferErr;
  }
  std::vector<uint8_t> reply(kFlashReadBytes);
  int moved = 0;
  const int r = libusb_bulk_transfer(handle_, kFlashInEndpoint, reply.data(), kFlashReadBytes,
                                     &moved, kRequestTimeoutMs);
  if (r != 0 || moved < kFlashPageBytes) {
    Fail();
    return qraUSBTransferErr;
  }
  std::memcpy(dst, reply.data(), kFlashPageBytes);
  return qraNoError;
}

int DeviceInterface::WriteFlash(int page, const uint8_t* src) {
  if (page < 0 || page > 0xFFFF) return qraInvalidParameterErr;
  uint8_t bytes[kFlashPageBytes];
  // Request takes a pointer to writable data, hence the local copy.
  std::memcpy(bytes, src, kFlashPageBytes);
  Request(kVendorOut, kFlashWrite, static_cast<uint16_t>(page), bytes, kFlashPageBytes);
  instrument::SystemSleep(50);
  return Status();
}

int DeviceInterface::ClearFlash(int sector) {
  if (sector < 0 || sector > 0xFF) return qraInvalidParameterErr;
  // The sector number goes in the high byte of the index: sector 3 is sent as 0x0300.
  Request(kVendorOut, kFlashErase, static_cast<uint16_t>((sector << 8) & 0xFFFF), nullptr, 0);
  instrument::SystemSleep(3000);
  return Status();
}

void DeviceInterface::ResetDevice() { Request(kVendorOut, kReset, 0, nullptr, 0); }

// Register and value travel low byte first: register 75 with 0x6008 becomes 4B 00 08 60.
bool DeviceInterface::WriteCDCE(uint16_t reg, uint16_t value) {
  uint8_t bytes[4] = {static_cast<uint8_t>(reg), static_cast<uint8_t>(reg >> 8),
                      static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  return Request(kVendorOut, kCdceWrite, 0, bytes, sizeof bytes);
}

void DeviceInterface::InitializeCDCE6214() {
  for (const auto& pair : kCdceInit) {
    if (!WriteCDCE(pair[0], pair[1])) return;
    instrument::SystemSleep(20);
  }
}

void DeviceInterface::SetDACClock(double hz) {
  const double mhz = hz / 1e6;
  const DacClockBand* band = std::begin(kDacClockBands);
  while (mhz >= band->belowMHz) ++band;

  const double e10 = GridDistance(hz, 10.0);
  const double e16 = GridDistance(hz, 16.0);
  const double e50 = GridDistance(hz, 50.0 / 3.0);
  uint32_t den = 0;
  // One step of num moves the clock by 80e6 / den Hz, divided by multiplier × divider. The
  // denominators 8000000, 5000000 and 4800000 thus match grids of 10, 16 and 50/3 Hz, and the grid
  // nearest to hz wins, ties going to 10, then 16.
  if (e10 <= e16) {
    den = e10 <= e50 ? 8000000 : 4800000;
  } else {
    den = e16 <= e50 ? 5000000 : 4800000;
  }
  // At 100 MHz the row has factors 5 and 5, so n = 31.25: integer 31 and, with den 8000000, num
  // 2000000.
  const double n = mhz * band->multiplier * band->divider / 80.0;
  auto integer = static_cast<uint32_t>(std::trunc(n));
  auto num = static_cast<uint32_t>(std::trunc(den * (n - std::trunc(n)) + 0.5));
  // Rounding can lift num to den itself, as with a fraction just below 1; the carry keeps the
  // fraction below one.
  if (num >= den) {
    ++integer;
    num = 0;
  }
  const uint16_t writes[][2] = {{72, static_cast<uint16_t>(band->divider)},
                                {47, band->register47},
                                {34, static_cast<uint16_t>(den >> 16)},
                                {33, static_cast<uint16_t>(den & 0xFFFF)},
                                {32, static_cast<uint16_t>(num >> 16)},
                                {31, static_cast<uint16_t>(num & 0xFFFF)},
                                {30, static_cast<uint16_t>(integer)},
                                {0, 0x0010}};
  for (const auto& w : writes) {
    WriteCDCE(w[0], w[1]);
    instrument::SystemSleep(10);
  }
}

namespace {
// Splits each frame low byte first, independent of the host's byte order: 0x002718 becomes 18 27
// 00 00.
std::vector<uint8_t> FrameBytes(const uint32_t* frames, long n) {
  std::vector<uint8_t> bytes(static_cast<size_t>(n) * 4);
  for (long i = 0; i < n; ++i) {
    for (int b = 0; b < 4; ++b) bytes[static_cast<size_t>(i * 4 + b)] = static_cast<uint8_t>(frames[i] >> (8 * b));
  }
  return bytes;
}
}  // namespace

void DeviceInterface::ConfigLMXSPI(const uint32_t* frames, long n) {
  // The byte count must fit the 16-bit length of a control request, so at most 16383 frames;
  // anything else is dropped without an error.
  if (n < 1 || n * 4 > 0xFFFF) return;
  Request(kVendorOut, kLmxSetup, 0, nullptr, 0);
  instrument::SystemSleep(50);
  std::vector<uint8_t> bytes = FrameBytes(frames, n);
  Request(kVendorOut, kLmxFrames, 0, bytes.data(), static_cast<uint16_t>(bytes.size()));
  instrument::SystemSleep(100);
}

void DeviceInterface::ReconfigLMXFreq(uint32_t n, uint32_t num, uint32_t den) {
  // The value n is split over two registers, low 16 bits in 0x24 and the next three in 0x22:
  // 0x10005 sends 5 and 1. Register 0 is written last, once the new divider values are in.
  const uint32_t frames[] = {0x2Bu << 16 | (num & 0xFFFF), 0x2Au << 16 | num >> 16,
                             0x27u << 16 | (den & 0xFFFF), 0x26u << 16 | den >> 16,
                             0x24u << 16 | (n & 0xFFFF),   0x22u << 16 | ((n >> 16) & 7),
                             0x002718};
  std::vector<uint8_t> bytes = FrameBytes(frames, 7);
  Request(kVendorOut, kLmxFrames, 0, bytes.data(), static_cast<uint16_t>(bytes.size()));
  instrument::SystemSleep(10);
}

uint32_t DeviceInterface::ReadLMXSPIReg(int reg) {
  // Bit 23 marks a read and the register number sits below it, so 0x6E is sent as 0xEE0000.
  const uint32_t select[] = {0x800000u | static_cast<uint32_t>(reg & 0x7F) << 16};
  const uint32_t clock[] = {0x800000u};
  std::vector<uint8_t> bytes = FrameBytes(select, 1);
  Request(kVendorOut, kLmxFrames, 0, bytes.data(), 4);
  instrument::SystemSleep(10);
  bytes = FrameBytes(clock, 1);
  Request(kVendorOut, kLmxFrames, 0, bytes.data(), 4);
  instrument::SystemSleep(10);
  uint8_t reply[4] = {};
  // A failed read also returns 0, a value a register may hold, so callers must check Failed.
  if (!Request(kDeviceVendorIn, kLmxReadback, 0, reply, sizeof reply)) return 0;
  return static_cast<uint32_t>(reply[0] | reply[1] << 8 | reply[2] << 16) |
         static_cast<uint32_t>(reply[3]) << 24;
}

// Each poll sleeps at least 20 ms inside ReadLMXSPIReg, so giving up takes 4 seconds or more. The
// outputs mean something only when this returns true.
bool DeviceInterface::GetCBBVals(uint32_t& core, uint32_t& cap, uint32_t& dacISet) {
  for (int poll = 0; poll < kLockPolls && !Failed(); ++poll) {
    const uint32_t lock = ReadLMXSPIReg(0x6E);
    // Lock needs bit 10 set and bit 9 clear. A reading of 0x0460 passes and gives core 3 from bits
    // 5 to 7.
    if (Failed() || ((lock >> 9) & 3) != 2) continue;
    core = (lock >> 5) & 7;
    cap = ReadLMXSPIReg(0x6F) & 0xFF;
    dacISet = ReadLMXSPIReg(0x70) & 0x1FF;
    return !Failed();
  }
  return false;
}

}  // namespace qra
