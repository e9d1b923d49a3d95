// Device: GPS state and fix, messages to the receiver and its platform
// model.

#include <algorithm>
#include <array>
#include <cstring>

#include "yq/core/device/yq_device.h"
#include "yq/core/transport/command_list.h"
#include "instrument/base/system_time.h"

namespace yq {

namespace {

// The receiver answers a poll with the text of its next PPS second; the
// library waits up to this many rounds of this many ms for it.
constexpr int kNav5ReplyRounds = 25;
constexpr int kNav5ReplyRoundMs = 100;
// Receiver text examined per round: a second's sentences and replies.
constexpr int kNav5ReplyTextBytes = 1024;

}  // namespace

YqStatus Device::GetGPSState(YqGPSState& state) {
  const YqStatus refresh = RefreshAuxIfStale();
  if (refresh != yqNoError) return refresh;
  state = gpsReader_.IsGPSDataValidAndDisciplined() ? yqGPSStateDisciplined
          : gpsReader_.IsGPSDataValid()            ? yqGPSStateLocked
                                                   : yqGPSStateNotPresent;
  return yqNoError;
}

YqStatus Device::GetGPSInfo(YqBool refresh, YqBool* updated, GPSInfo* info, char* nmea, int* nmeaLen) {
  if (refresh == yqTrue && !Streaming()) {
    const YqStatus status = UpdateAuxData();
    if (status != yqNoError) return status;
  }
  return gpsReader_.Query(updated, info, nmea, nmeaLen);
}

YqStatus Device::WriteToGPS(const uint8_t* data, int length) {
  if (Streaming()) return yqInvalidConfigurationErr;
  // Four bytes a word, the last one zero-padded.
  std::array<uint32_t, kMaxGPSWriteBytes / 4> words{};
  std::memcpy(words.data(), data, static_cast<size_t>(length));
  CommandList command = OnePacket();
  command.AddWriteToGPS(words.data(), (length + 3) / 4);
  return Send(command);
}

std::optional<UBXMsg> Device::AwaitNav5Reply() {
  std::array<char, kNav5ReplyTextBytes> text{};
  for (int round = 0; round < kNav5ReplyRounds; ++round) {
    instrument::SystemSleep(kNav5ReplyRoundMs);
    if (UpdateAuxData() != yqNoError) continue;
    YqBool updated = yqFalse;
    int length = static_cast<int>(text.size());
    gpsReader_.Query(&updated, nullptr, text.data(), &length);
    if (updated != yqTrue) continue;
    // The text counted by Query includes its terminator.
    const std::vector<UBXMsg> messages =
        UBXParse(reinterpret_cast<const uint8_t*>(text.data()), length - 1);
    const auto reply = std::find_if(messages.begin(), messages.end(), [](const UBXMsg& m) {
      return m.msgClass == ubx::kClassCfg && m.id == ubx::kIdNav5;
    });
    if (reply == messages.end()) continue;
    // The ring carries the receiver's bytes unchecked: a reply damaged on
    // the way would configure the receiver with garbage.
    if (!UBXChecksumValid(*reply) || reply->payload.size() != ubx::kNav5PayloadBytes) {
      return std::nullopt;
    }
    return *reply;
  }
  return std::nullopt;
}

YqStatus Device::SetGPSPlatformModel(YqGPSPlatformModel model) {
  if (!Idle()) return yqInvalidConfigurationErr;
  if (instrument::GetSystemTicks() - lastAuxTicks_.load(std::memory_order_relaxed) > kAuxStaleMs &&
      UpdateAuxData() != yqNoError) {
    return yqGPSErr;
  }
  if (!gpsReader_.IsGPSDataValid()) return yqGPSErr;

  UBXMsg poll;
  poll.msgClass = ubx::kClassCfg;
  poll.id = ubx::kIdNav5;
  const std::vector<uint8_t> pollBytes = UBXBuildMessage(poll);
  if (WriteToGPS(pollBytes.data(), static_cast<int>(pollBytes.size())) != yqNoError) return yqGPSErr;

  std::optional<UBXMsg> settings = AwaitNav5Reply();
  if (!settings) return yqGPSErr;
  // The receiver's settings go back as they came, but for the model.
  settings->payload[ubx::kNav5PlatformModelByte] = static_cast<uint8_t>(model);
  const std::vector<uint8_t> write = UBXBuildMessage(*settings);
  return WriteToGPS(write.data(), static_cast<int>(write.size()));
}

}  // namespace yq
