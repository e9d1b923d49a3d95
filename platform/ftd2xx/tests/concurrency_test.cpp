// Two channels used from two threads while a third lists the bus: each
// handle's calls are serialised, the list and the handle table are shared.

#include <thread>

#include "platform/ftd2xx/tests/ftd2xx_fixture.h"

namespace ftd2xx_test {
namespace {

// Two threads each run 200 write-and-read exchanges on their own channel while the main thread
// lists the bus 50 times. The workers only count their successes, and the main thread checks the
// counts after joining them, so one lost or mixed-up reply shows as a total below 200.
TEST_F(Ftd2xxTest, ChannelsWorkFromTheirOwnThreadsWhileTheBusIsListed) {
  const std::vector<std::uint8_t> reply = {1, 2, 3, 4};
  Attach(0x6001, "VantrelTG", "11111111", {std::make_shared<RecordingChannel>(reply)});
  Attach(0x6001, "VantrelTG", "22222222", {std::make_shared<RecordingChannel>(reply)});
  const FT_HANDLE handles[2] = {OpenBySerial("11111111"), OpenBySerial("22222222")};

  constexpr int kExchanges = 200;
  int completed[2] = {0, 0};
  std::vector<std::thread> users;
  for (int t = 0; t < 2; ++t) {
    // t is captured by value, since the loop changes it while the threads run.
    users.emplace_back([&, t] {
      for (int i = 0; i < kExchanges; ++i) {
        const std::uint8_t command = 'E';
        std::uint8_t answer[4] = {};
        DWORD n = 0;
        if (FT_Write(handles[t], &command, 1, &n) == FT_OK &&
            FT_Read(handles[t], answer, 4, &n) == FT_OK && n == 4 && answer[3] == 4) {
          // Each thread writes only its own element, so the counters need no lock.
          ++completed[t];
        }
      }
    });
  }
  for (int i = 0; i < 50; ++i) {
    DWORD count = 0;
    EXPECT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
    // Open channels stay in the list.
    EXPECT_EQ(count, 2u);
    DWORD flags = 0;
    EXPECT_EQ(FT_GetDeviceInfoDetail(0, &flags, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              FT_OK);
    EXPECT_EQ(flags & FT_FLAGS_OPENED, FT_FLAGS_OPENED);
  }
  for (std::thread& user : users) user.join();
  EXPECT_EQ(completed[0], kExchanges);
  EXPECT_EQ(completed[1], kExchanges);
}

}  // namespace
}  // namespace ftd2xx_test
