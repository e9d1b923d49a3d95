// The kq library's soak (sim/soak/soak_run.h): a KQ10 on the simulated FTDI
// bus, swept and streamed through the exports at random settings around a
// tone, under the unit's own faults (replies withheld or cut short, a data
// channel that stops, streams behind a bad header) and the bridge leaving
// the bus.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "instrument/base/clock_test_hooks.h"
#include "kq/core/kq_api.h"
#include "kq/engines/iq/iq_engine.h"
#include "kq/tests/calibration/cal_image_builder.h"
#include "platform/ftd2xx/ftd2xx_test_hooks.h"
#include "sim/ftdi/bus.h"
#include "sim/kq/fixtures.h"
#include "sim/kq/signal_path.h"
#include "sim/soak/client_buffers.h"
#include "sim/soak/sweep_stream_driver.h"
#include "sim/soak/temporary_folder.h"

namespace {

using soak::FaultKind;

constexpr int kSerial = 21000007;
constexpr double kToneHz = 1.00037e9;
constexpr double kToneAmplitude = 0.1;  // of full scale
constexpr std::uint32_t kBadHeader = 0xDEADBEEFu;

// Not injected, as the KQ's FTDI bridge cannot pass them on: its driver
// retries the USB transfers and hands on bytes, so stalls, transfer errors,
// overflows, refused submissions and cut transfers reach the library only as
// bytes that never come (a reply withheld or cut short, a data channel that
// stops), and a bridge that left the bus is reached again by a new open only
// (an unplug).
constexpr soak::FaultSwitch kFaults[] = {
    {FaultKind::kTimeOut, true},   {FaultKind::kShortReply, true}, {FaultKind::kStopsSending, true},
    {FaultKind::kBadHeader, true}, {FaultKind::kUnplug, true},
};

class KqSoak final : public soak::SweepStreamDriver<KqSoak> {
  friend class soak::SweepStreamDriver<KqSoak>;

 public:
  KqSoak()
      : SweepStreamDriver("kq", kFaults,
                          {"kqOpenDeviceBySerialNumber", "kqCloseDevice", "kqAbort", "kqInitiate", "kqQuerySweepInfo",
                           "kqGetSweep_32f", "kqInitiate", "kqQueryStreamInfo", "kqGetIQData"}),
        unit_(Attach()) {
    instrument::UseFakeClockForTesting(1'700'000'000'000'000'000ull, 1000);
    UseFakeFtd2xxClockForTesting(true);
    // The unit's stream follows host time, which the library's pauses and
    // idle reads move on.
    instrument::SetFakeSleepHookForTesting([model = unit_.model](std::uint64_t ms) { model->Advance(ms); });
    SetFtd2xxReadPauseHookForTesting([model = unit_.model](std::uint64_t ms) { model->Advance(ms); });
    kqSetCalFilePath(folder_.Path().string().c_str());
  }
  ~KqSoak() override {
    for (int device = 0; device < 8; ++device) kqCloseDevice(device);
    SetFtd2xxReadPauseHookForTesting({});
    instrument::SetFakeSleepHookForTesting({});
    kqSetCalFilePath(nullptr);
    sim::ftdi::ResetBus();
    UseFakeFtd2xxClockForTesting(false);
    instrument::UseRealClockForTesting();
  }

  soak::Armed Arm(FaultKind kind, soak::Random& random) override {
    actedBefore_ = unit_.model->FaultsActed();
    switch (kind) {
      case FaultKind::kTimeOut:
        unit_.model->AnswerReplies(0);
        return {kind, "queries unanswered", false};
      case FaultKind::kShortReply: {
        const int bytes = random.Int(0, 1);
        unit_.model->ShortenReplies(bytes, random.Int(1, 3));
        return {kind, "replies cut to " + std::to_string(bytes) + " bytes", false};
      }
      case FaultKind::kStopsSending: {
        const long bytes = random.Int(0, 65536);
        unit_.model->LimitDataBytes(bytes);
        return {kind, "data channel stopping after " + std::to_string(bytes) + " bytes", false};
      }
      case FaultKind::kBadHeader:
        unit_.model->SetStreamHeader(kBadHeader);
        return {kind, "streams behind a bad header", false};
      default:
        sim::ftdi::SetUnplugged(unit_.bridge, true);
        return {kind, "bridge unplugged", true};
    }
  }
  bool Met(const soak::Armed& armed) override {
    return armed.persistent || unit_.model->FaultsActed() > actedBefore_;
  }
  void Clear(const soak::Armed& armed) override {
    switch (armed.kind) {
      case FaultKind::kTimeOut: unit_.model->AnswerReplies(-1); break;
      case FaultKind::kShortReply: unit_.model->ShortenReplies(-1, -1); break;
      case FaultKind::kStopsSending: unit_.model->LimitDataBytes(-1); break;
      case FaultKind::kBadHeader: unit_.model->SetStreamHeader(sim::kq::kStreamHeader); break;
      default: sim::ftdi::SetUnplugged(unit_.bridge, false); break;
    }
  }
  // A running mode's engine reads the unit's temperature on its own and
  // keeps the value it read last when the unit does not answer: the
  // measurement goes on.
  // A stream's header word is read but not compared (a capture's is): the
  // samples behind a bad one are the unit's, sound.
  bool Absorbs(const soak::Armed& armed) const override {
    return armed.kind == FaultKind::kTimeOut || armed.kind == FaultKind::kShortReply ||
           (armed.kind == FaultKind::kBadHeader && measurement_.streaming);
  }
  // The I/Q stream's ring holds 32 blocks, each a fetch at the widest rates:
  // on a busy machine a client that fell behind finds it full, and what it
  // held when the fault came was measured before it.
  int DrainFetches() const override { return measurement_.streaming ? kq::IQEngine::kRingPackets + 1 : 4; }

 private:
  int OpenUnit() { return kqOpenDeviceBySerialNumber(&device_, kSerial); }
  int CloseUnit() { return kqCloseDevice(device_); }
  int AbortUnit() { return kqAbort(device_); }

  static sim::kq::Unit Attach() {
    sim::kq::KqSetup setup = sim::kq::KQ10Setup();
    char serial[16];
    std::snprintf(serial, sizeof serial, "%08d", kSerial);
    setup.serial = serial;
    setup.tones = {{kToneHz, kToneAmplitude}};
    setup.eeprom = kq_test::BuildKQ10Eeprom();
    // A KQ10 keeps its calibration image in flash, then the block.
    std::vector<std::uint8_t> flash = setup.eeprom;
    const std::vector<std::uint8_t> block = kq_test::BuildKQ10Block();
    flash.insert(flash.end(), block.begin(), block.end());
    flash.resize(setup.flash.size(), 0);
    setup.flash = std::move(flash);
    return sim::kq::AttachKq(std::move(setup));
  }

  void ConfigureLevels(soak::Calls& calls, soak::Random& random, int& status) {
    // The I/Q engine reads as fast as it computes; the unit streams as fast.
    unit_.model->SetFreeRunningStream(measurement_.streaming);
    calls.Set(status, "kqGetTimebaseCorrection", [&] { return kqGetTimebaseCorrection(device_, &ratio_); });
    const double reference = random.Uniform(-30.0, 0.0);
    calls.Set(status, "kqConfigLevel", [&] { return kqConfigLevel(device_, reference); });
    measurement_.settings = "reference " + std::to_string(reference) + " dBm, ";
  }

  void SetSweep(soak::Calls& calls, soak::Random& random, int& status) {
    const soak::Span s = soak::SpanAround(kToneHz, 200e3, 100e6, random);
    const double rbw = std::clamp(random.LogUniform(s.span / 1000.0, s.span / 50.0), 1e3, 6e6);
    const int detector = random.Int(0, 1);
    const int scale = random.Int(0, 1);
    measurement_.linear = scale == kqScaleLin;
    const int units = random.Int(0, 3);
    const bool reject = random.Chance(0.3);
    center_ = s.center;
    measurement_.settings += "sweep centre " + std::to_string(s.center) + ", span " + std::to_string(s.span) +
        ", rbw " + std::to_string(rbw) + ", detector " + std::to_string(detector) + ", scale " + std::to_string(scale) +
        ", units " + std::to_string(units) + (reject ? ", image reject" : "");
    calls.Set(status, "kqConfigCenterSpan", [&] { return kqConfigCenterSpan(device_, s.center, s.span); });
    calls.Set(status, "kqConfigSweepCoupling", [&] { return kqConfigSweepCoupling(device_, rbw, rbw, reject); });
    calls.Set(status, "kqConfigAcquisition", [&] { return kqConfigAcquisition(device_, detector, scale); });
    calls.Set(status, "kqConfigProcUnits", [&] { return kqConfigProcUnits(device_, units); });
    measurement_.rbw = rbw;
  }

  void SetIQ(soak::Calls& calls, soak::Random& random, int& status) {
    const int decimation = random.PowerOfTwo(0, 7);
    const double planned = sim::kq::SignalPath::kNormalClockHz / decimation;
    // The unit tunes the centre divided by the ratio: the tone shows at the
    // offset drawn.
    center_ = (kToneHz - soak::ToneOffset(planned, random)) * ratio_;
    measurement_.toneOffset = kToneHz - center_ / ratio_;
    measurement_.settings += "I/Q decimation " + std::to_string(decimation) + ", centre " + std::to_string(center_);
    calls.Set(status, "kqConfigCenterSpan", [&] { return kqConfigCenterSpan(device_, center_, 100e3); });
    calls.Set(status, "kqConfigIQ", [&] { return kqConfigIQ(device_, decimation, 0.8 * planned); });
  }

  int StartSweep() { return kqInitiate(device_, kqModeSweeping, 0); }
  int StartIQ() { return kqInitiate(device_, kqModeStreaming, 0); }
  int GetSweepInfo(int& points, double& start, double& bin) {
    return kqQuerySweepInfo(device_, &points, &start, &bin);
  }
  // A packet's samples a fetch.
  int GetIQInfo(int& samples) {
    int perPacket = 0;
    const int status = kqQueryStreamInfo(device_, &perPacket, nullptr, &measurement_.iqRate);
    samples = std::max(perPacket, 4096);
    return status;
  }

  int GetSweep() { return kqGetSweep_32f(device_, measurement_.trace.Min(), measurement_.trace.Max()); }
  int GetIQ(bool& loss) {
    kqIQPacket packet{measurement_.iq.Floats(), measurement_.iq.Samples(), 0, 0, 0, 0, 0};
    const int status = kqGetIQData(device_, &packet);
    loss = packet.sampleLoss != 0;
    return status;
  }
  // The unit is tuned on its calibration's frequency scale, the simulated
  // clock is exact: the tone shows this far from where it lies.
  double SweepToneHz() const { return kToneHz + center_ - center_ / ratio_; }

  soak::TemporaryFolder folder_;
  sim::kq::Unit unit_;
  int device_ = -1;
  int actedBefore_ = 0;
  double center_ = 0.0;
  double ratio_ = 1.0;  // the calibration's timebase ratio: the unit tunes f / ratio
};

}  // namespace

int main(int argc, char** argv) { return KqSoak::Main(argc, argv); }
