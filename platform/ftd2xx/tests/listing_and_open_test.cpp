// Listing channels, opening by index, serial and description, and handle
// validation, against simulated bridges.

#include <cstdint>
#include <string>
#include <thread>

#include "platform/ftd2xx/bridge_access.h"
#include "platform/ftd2xx/tests/ftd2xx_fixture.h"

namespace ftd2xx_test {
namespace {

// Checks how channels are listed, opened and refused on simulated bridges. A test attaches its
// bridges, calls FT_CreateDeviceInfoList to take the list, and then uses indexes into it, through
// Detail for one entry's fields or FT_Open for a handle; FT_OpenEx searches by text instead. Two
// notes kept by the layer, that a bridge denied access and that another program holds a channel,
// are followed through successive listings and opens to see when they are set and cleared. The two
// text buffers are 16 and 64 bytes because the detail call is given no sizes.
struct Listed {
  DWORD flags = 0, type = 0, id = 0, location = 0;
  char serial[16] = {};
  char description[64] = {};
  FT_HANDLE handle = nullptr;
};

// The index counts within the latest FT_CreateDeviceInfoList, so a test lists first. A failure is
// recorded but does not stop the test, and the entry then keeps its zero and empty defaults.
Listed Detail(DWORD index) {
  Listed entry;
  EXPECT_EQ(FT_GetDeviceInfoDetail(index, &entry.flags, &entry.type, &entry.id, &entry.location,
                                   entry.serial, entry.description, &entry.handle),
            FT_OK);
  return entry;
}

TEST_F(Ftd2xxTest, ListsEveryChannelOfEveryBridgeWithChannelLetters) {
  // The dual bridge is attached first yet expected last, which shows that the order comes from the
  // search by product and not from attaching.
  Attach(0x6010, "Vantrel", "87654321");
  Attach(0x6001, "VantrelTG", "12345678");

  DWORD count = 0;
  ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  // One channel from the single bridge and two from the dual one.
  ASSERT_EQ(count, 3u);
  // Single-channel bridges are searched first, then the dual ones.
  const Listed tg = Detail(0);
  EXPECT_STREQ(tg.description, "VantrelTG");
  EXPECT_STREQ(tg.serial, "12345678");
  // The vendor number 0x0403 is in the upper 16 bits and the product number 0x6001 in the lower.
  EXPECT_EQ(tg.id, 0x04036001u);
  const Listed a = Detail(1);
  EXPECT_STREQ(a.description, "Vantrel A");
  EXPECT_STREQ(a.serial, "87654321A");
  EXPECT_EQ(a.flags & FT_FLAGS_OPENED, 0u);
  EXPECT_EQ(a.handle, nullptr);
  const Listed b = Detail(2);
  EXPECT_STREQ(b.description, "Vantrel B");
  EXPECT_STREQ(b.serial, "87654321B");
  // Three entries have indexes 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(FT_GetDeviceInfoDetail(3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            FT_DEVICE_NOT_FOUND);
}

// A bridge this user may not open is listed without texts and does not open;
// the layer notes it, for the thread that listed, until a listing meets none.
TEST_F(Ftd2xxTest, ABridgeWithoutAccessIsNotedByTheListingAndTheOpen) {
  const int denied = Attach(0x6001, "VantrelTG", "12345678");
  sim::ftdi::SetAccessDenied(denied, true);
  DWORD count = 0;
  ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(Detail(0).description, "");
  EXPECT_TRUE(Ftd2xxMetBridgeWithoutAccess());
  // Starts as true, so that the false expected below can only come from the call on the other
  // thread. The join makes the result safe to read.
  bool elsewhere = true;
  std::thread([&] { elsewhere = Ftd2xxMetBridgeWithoutAccess(); }).join();
  EXPECT_FALSE(elsewhere) << "a thread that listed nothing met nothing";
  FT_HANDLE handle = nullptr;
  // The entry exists in the list, so the status is "not opened" and not "not found".
  EXPECT_EQ(FT_Open(0, &handle), FT_DEVICE_NOT_OPENED);

  sim::ftdi::SetAccessDenied(denied, false);
  ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  // The listing just made met no denied bridge and so cleared the note; when it is true again
  // below, the failed open alone has set it.
  EXPECT_FALSE(Ftd2xxMetBridgeWithoutAccess());
  // Listed while it could still be read, opened once its rule is gone.
  sim::ftdi::SetAccessDenied(denied, true);
  EXPECT_EQ(FT_Open(0, &handle), FT_DEVICE_NOT_OPENED);
  EXPECT_TRUE(Ftd2xxMetBridgeWithoutAccess());
}

TEST_F(Ftd2xxTest, ListedTextsAreCutToTheCallersBuffers) {
  // Both texts are longer than their buffers: 70 characters are cut to 63 and 20 to 15, each
  // leaving one byte for the closing NUL.
  Attach(0x6001, std::string(70, 'd'), std::string(20, '7'));
  DWORD count = 0;
  ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  const Listed entry = Detail(0);
  EXPECT_EQ(std::string(entry.description), std::string(63, 'd'));
  EXPECT_EQ(std::string(entry.serial), std::string(15, '7'));
}

TEST_F(Ftd2xxTest, OpenByIndexReachesThatChannelAndMarksItOpen) {
  auto channelA = std::make_shared<RecordingChannel>();
  auto channelB = std::make_shared<RecordingChannel>();
  const int bridge = Attach(0x6010, "Vantrel", "87654321", {channelA, channelB});
  DWORD count = 0;
  ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);

  FT_HANDLE handle = nullptr;
  // Index 1 is channel B, the second channel of the only bridge; the write below must reach its
  // model and leave channel A's empty.
  ASSERT_EQ(FT_Open(1, &handle), FT_OK);
  opened_.push_back(handle);
  const std::uint8_t bytes[] = {'V', 0xC0};
  DWORD written = 0;
  ASSERT_EQ(FT_Write(handle, bytes, 2, &written), FT_OK);
  EXPECT_EQ(written, 2u);
  EXPECT_TRUE(channelA->received.empty());
  EXPECT_EQ(channelB->received, (std::vector<std::uint8_t>{'V', 0xC0}));
  EXPECT_TRUE(sim::ftdi::StateOf(bridge, 1).open);

  // The list was taken before the open and is not taken again, so the opened flag and the handle
  // must reflect the present state, not that of the listing.
  const Listed b = Detail(1);
  EXPECT_EQ(b.flags & FT_FLAGS_OPENED, FT_FLAGS_OPENED);
  EXPECT_EQ(b.handle, handle);
  EXPECT_EQ(Detail(0).flags & FT_FLAGS_OPENED, 0u);

  char serial[16] = {};
  char description[64] = {};
  ASSERT_EQ(FT_GetDeviceInfo(handle, nullptr, nullptr, serial, description, nullptr), FT_OK);
  EXPECT_STREQ(serial, "87654321B");
  EXPECT_STREQ(description, "Vantrel B");
}

TEST_F(Ftd2xxTest, OpenBySerialOrDescriptionFindsTheChannel) {
  auto tg = std::make_shared<RecordingChannel>();
  auto second = std::make_shared<RecordingChannel>();
  Attach(0x6001, "VantrelTG", "11111111", {std::make_shared<RecordingChannel>()});
  Attach(0x6001, "VantrelTG", "22222222", {second});

  // Both bridges share a description, so only the serial number can pick out the second one.
  const FT_HANDLE bySerial = OpenBySerial("22222222");
  const std::uint8_t byte = 0x41;
  DWORD written = 0;
  ASSERT_EQ(FT_Write(bySerial, &byte, 1, &written), FT_OK);
  EXPECT_EQ(second->received.size(), 1u);

  // By description: the first listed bridge of that description.
  FT_HANDLE byDescription = nullptr;
  char description[] = "VantrelTG";
  // The text alone matches both bridges. The first is also the only one still free, as the second
  // is held by bySerial.
  ASSERT_EQ(FT_OpenEx(description, FT_OPEN_BY_DESCRIPTION, &byDescription), FT_OK);
  opened_.push_back(byDescription);
  char serial[16] = {};
  ASSERT_EQ(FT_GetDeviceInfo(byDescription, nullptr, nullptr, serial, nullptr, nullptr), FT_OK);
  EXPECT_STREQ(serial, "11111111");
}

TEST_F(Ftd2xxTest, OpensThatCannotSucceedSayWhy) {
  const int refused = Attach(0x6001, "VantrelTG", "33333333");
  Attach(0x6001, "VantrelTG", "44444444");
  // Stands for a channel held by another program: it is listed and found, but the bridge refuses
  // the open.
  sim::ftdi::SetOpenRefused(refused, true);

  FT_HANDLE handle = nullptr;
  char unknown[] = "99999999";
  char known[] = "33333333";
  char free[] = "44444444";
  EXPECT_EQ(FT_OpenEx(unknown, FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(FT_OpenEx(known, FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_DEVICE_NOT_OPENED);
  EXPECT_TRUE(Ftd2xxLatestOpenFoundChannelInUse()) << "another program holds it";
  EXPECT_EQ(FT_OpenEx(known, 4 /* by location */, &handle), FT_INVALID_PARAMETER);
  // None of the three failed opens may store a handle.
  EXPECT_EQ(handle, nullptr);

  // A successful open clears the in-use note left by the refused one.
  OpenBySerial("44444444");
  EXPECT_FALSE(Ftd2xxLatestOpenFoundChannelInUse());
  // Sets the note again, so that the next open, refused because this process holds the channel,
  // has something to clear.
  EXPECT_EQ(FT_OpenEx(known, FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_DEVICE_NOT_OPENED);
  EXPECT_EQ(FT_OpenEx(free, FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_DEVICE_NOT_OPENED)
      << "a channel this process holds is not opened twice";
  EXPECT_FALSE(Ftd2xxLatestOpenFoundChannelInUse()) << "this process holds it, no other program";
  // Sets the note once more, this time for the listing to clear.
  EXPECT_EQ(FT_OpenEx(known, FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_DEVICE_NOT_OPENED);
  DWORD count = 0;
  ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  EXPECT_FALSE(Ftd2xxLatestOpenFoundChannelInUse()) << "a listing starts afresh";
  // The count itself is one past the last valid index.
  EXPECT_EQ(FT_Open(static_cast<int>(count), &handle), FT_DEVICE_NOT_FOUND);
}

TEST_F(Ftd2xxTest, EveryCallRefusesHandlesThatAreNotOpen) {
  Attach(0x6001, "VantrelTG", "12345678");
  FT_HANDLE closed = nullptr;
  char serial[] = "12345678";
  // Opened without OpenBySerial, which would add the handle to those TearDown closes, since this
  // test closes it itself.
  ASSERT_EQ(FT_OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, &closed), FT_OK);
  ASSERT_EQ(FT_Close(closed), FT_OK);
  // Reopening gives a new handle; the closed one stays dead.
  const FT_HANDLE reopened = OpenBySerial("12345678");
  EXPECT_NE(reopened, closed);

  // Null and 0xFFFFFFFF are values no open ever returns, closed was valid once, and 1 is an
  // arbitrary number.
  const FT_HANDLE bogus[] = {nullptr, reinterpret_cast<FT_HANDLE>(std::uintptr_t{0xFFFFFFFF}),
                             closed, reinterpret_cast<FT_HANDLE>(std::uintptr_t{1})};
  for (FT_HANDLE handle : bogus) {
    std::uint8_t buffer[8] = {};
    DWORD n = 0;
    EXPECT_EQ(FT_Read(handle, buffer, 4, &n), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_Write(handle, buffer, 4, &n), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_GetQueueStatus(handle, &n), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_SetBaudRate(handle, 25000), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_SetTimeouts(handle, 1000, 1000), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_SetLatencyTimer(handle, 2), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_Purge(handle, FT_PURGE_RX), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_CyclePort(handle), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_EE_UARead(handle, buffer, 8, &n), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_GetDeviceInfo(handle, nullptr, nullptr, nullptr, nullptr, nullptr), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_Close(handle), FT_INVALID_HANDLE);
  }
  DWORD queued = 0;
  // The refused calls, FT_Close among them, must not have reached the channel that is open now,
  // even if it took the closed one's slot.
  EXPECT_EQ(FT_GetQueueStatus(reopened, &queued), FT_OK);
}

}  // namespace
}  // namespace ftd2xx_test
