// Asynchronous bulk transfers: completion only from event handling, on the
// thread that handles events; time-out, cancellation, faults, unplugging and
// closing; several threads handling events at once.

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/usb/tests/test_device.h"

namespace sim::usb::testing {
namespace {

using AsyncTest = OpenDeviceTest;

TEST_F(AsyncTest, InTransferWaitsForPushedDataAndCompletesOnTheEventThread) {
  std::vector<std::uint8_t> buffer(2048);
  Completion completion;
  // A time-out of 0 means no limit in libusb, so only the bytes pushed below can end this
  // transfer.
  ASSERT_EQ(libusb_submit_transfer(NewBulkTransfer(kIn, buffer, completion, 0)), 0);
  ASSERT_TRUE(device_->WaitForPendingCalls(1)) << "the model is told that the host waits";
  PollEvents();
  EXPECT_EQ(completion.calls, 0) << "nothing queued: the transfer stays pending";

  // Written by the event thread and read here only after join(), which orders the two accesses.
  std::thread::id eventThread;
  std::thread events([&] {
    eventThread = std::this_thread::get_id();
    HandleEventsUntil(completion);
  });
  // 2048 bytes are four whole packets and exactly the buffer's size, so the transfer ends by being
  // full and needs no short packet.
  Bus::QueueIn(*device_, kIn, Pattern(2048));
  events.join();
  EXPECT_EQ(completion.calls, 1);
  EXPECT_EQ(completion.thread, eventThread);
  EXPECT_EQ(completion.status, LIBUSB_TRANSFER_COMPLETED);
  EXPECT_EQ(completion.actual, 2048);
  EXPECT_EQ(buffer, Pattern(2048));
}

// Data a device queues while transfers already wait go straight into them;
// what they have no room for waits for the next transfer, packet boundaries
// still counted from the start of the queued bytes. Packets are 512 bytes.
struct WaitingCase {
  const char* name;
  int waiting;  // bytes each of two waiting transfers asks for
  int queued;
  // Queues an empty packet behind the bytes, which ends a transfer that whole packets alone would
  // leave waiting.
  bool zeroLengthPacket;
  int firstActual;
  libusb_transfer_status firstStatus;
  int secondActual;  // -1: the second transfer is still waiting
  int secondStart;   // where in the queued bytes it starts
  int restActual;    // a later synchronous read of 4096 bytes (-1: not read)
  int restStart;     // ... and where in the queued bytes it starts

  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
  // raw bytes.
  friend void PrintTo(const WaitingCase& c, std::ostream* os) { *os << c.name; }
};

class WaitingInTest : public OpenDeviceTest, public ::testing::WithParamInterface<WaitingCase> {};

TEST_P(WaitingInTest, QueuedBytesFillTheWaitingTransfersInOrder) {
  const WaitingCase& c = GetParam();
  std::vector<std::uint8_t> first(static_cast<std::size_t>(c.waiting));
  std::vector<std::uint8_t> second(static_cast<std::size_t>(c.waiting));
  Completion firstDone, secondDone;
  ASSERT_EQ(libusb_submit_transfer(NewBulkTransfer(kIn, first, firstDone, 0)), 0);
  ASSERT_EQ(libusb_submit_transfer(NewBulkTransfer(kIn, second, secondDone, 0)), 0);
  // Both transfers are already submitted, so the queued bytes meet waiting transfers and are split
  // between them in submission order.
  Bus::QueueIn(*device_, kIn, Pattern(static_cast<std::size_t>(c.queued)), c.zeroLengthPacket);
  HandleEventsUntil(firstDone);
  EXPECT_EQ(firstDone.status, c.firstStatus);
  ASSERT_EQ(firstDone.actual, c.firstActual);
  // Only the first firstActual bytes are compared, since a short or overflowing transfer says
  // nothing about the rest of its buffer.
  EXPECT_EQ(std::vector(first.begin(), first.begin() + c.firstActual), Pattern(static_cast<std::size_t>(c.firstActual)));
  if (c.secondActual >= 0) {
    HandleEventsUntil(secondDone);
    EXPECT_EQ(secondDone.status, LIBUSB_TRANSFER_COMPLETED);
    ASSERT_EQ(secondDone.actual, c.secondActual);
    // The start is narrowed to 8 bits, so it counts modulo 256: the table's 512 and 1024 both pass
    // 0 here.
    EXPECT_EQ(std::vector(second.begin(), second.begin() + c.secondActual),
              Pattern(static_cast<std::size_t>(c.secondActual), static_cast<std::uint8_t>(c.secondStart)));
  } else {
    // A round of event handling gives a wrongly completed second transfer the chance to call back
    // before its count is checked.
    PollEvents();
    EXPECT_EQ(secondDone.calls, 0);
  }
  if (c.restActual < 0) return;
  std::vector<std::uint8_t> rest(4096);
  int moved = -1;
  // The return value is not checked; the case is judged by the bytes moved, and -1 in moved would
  // show that the call never reported a count.
  libusb_bulk_transfer(handle_, kIn, rest.data(), 4096, &moved, kShortTimeoutMs);
  ASSERT_EQ(moved, c.restActual);
  EXPECT_EQ(std::vector(rest.begin(), rest.begin() + moved),
            Pattern(static_cast<std::size_t>(moved), static_cast<std::uint8_t>(c.restStart)));
}

// In the first case 2500 - 2 * 1024 = 452 bytes stay queued from offset 2048. In the second, 700
// is a packet of 512 and a short one of 188, which ends the first transfer. In the third, 1024
// bytes fill the first transfer and the empty packet ends the second with 0. In the last, 600
// splits into 512 and 88: the first packet overflows a room of 100 and loses 412 bytes, and the
// second transfer receives the 88 from offset 512.
INSTANTIATE_TEST_SUITE_P(
    Waiting, WaitingInTest,
    ::testing::Values(
        WaitingCase{"BothFilledRestKept", 1024, 2500, false, 1024, LIBUSB_TRANSFER_COMPLETED, 1024,
                    1024, 452, 2048},
        WaitingCase{"ShortPacketEndsTheFirst", 1024, 700, false, 700, LIBUSB_TRANSFER_COMPLETED, -1, 0,
                    -1, 0},
        WaitingCase{"ZeroLengthPacketEndsTheSecond", 1024, 1024, true, 1024, LIBUSB_TRANSFER_COMPLETED,
                    0, 0, -1, 0},
        // The overflowing packet's bytes beyond the room are lost, as on the wire.
        WaitingCase{"PacketLargerThanRoomOverflows", 100, 600, false, 100, LIBUSB_TRANSFER_OVERFLOW, 88,
                    512, -1, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(AsyncTest, OutTransferReachesTheModelAtSubmissionAndCompletesOnEventHandling) {
  std::vector<std::uint8_t> buffer = Pattern(2048);
  Completion completion;
  ASSERT_EQ(libusb_submit_transfer(NewBulkTransfer(kOut, buffer, completion, 2000)), 0);
  // The whole buffer is expected as one entry: the model receives a transfer's bytes together, not
  // cut into 512-byte pieces.
  const std::vector<TestDevice::OutPacket> expected = {{kOut, buffer}};
  EXPECT_EQ(device_->OutPackets(), expected);
  // The bytes have moved already, but the callback still has to wait for a thread that handles
  // events.
  EXPECT_EQ(completion.calls, 0);
  HandleEventsUntil(completion);
  EXPECT_EQ(completion.status, LIBUSB_TRANSFER_COMPLETED);
  EXPECT_EQ(completion.actual, 2048);
}

TEST_F(AsyncTest, OwnTimeOutEndsTransferWithTheBytesReceivedSoFar) {
  std::vector<std::uint8_t> buffer(4096);
  Completion completion;
  Bus::QueueIn(*device_, kIn, Pattern(512));  // one whole packet: not the end of a transfer
  // The queued packet fills 512 of 4096 bytes and the transfer goes on waiting, so its 20 ms limit
  // is what ends it.
  ASSERT_EQ(libusb_submit_transfer(NewBulkTransfer(kIn, buffer, completion, 20)), 0);
  HandleEventsUntil(completion);
  EXPECT_EQ(completion.calls, 1);
  EXPECT_EQ(completion.status, LIBUSB_TRANSFER_TIMED_OUT);
  EXPECT_EQ(completion.actual, 512);
  // The callback left the transfer idle, and cancelling finds only transfers that are starting or
  // in flight.
  EXPECT_EQ(libusb_cancel_transfer(transfers_.back().get()), LIBUSB_ERROR_NOT_FOUND)
      << "a timed-out transfer is no longer in progress";
}

TEST_F(AsyncTest, CancelledTransferIsCalledBackOnceOnTheNextEventHandlingAndCanBeReused) {
  std::vector<std::uint8_t> buffer(512);
  Completion completion;
  libusb_transfer* transfer = NewBulkTransfer(kIn, buffer, completion, 0);
  ASSERT_EQ(libusb_submit_transfer(transfer), 0);
  EXPECT_EQ(libusb_submit_transfer(transfer), LIBUSB_ERROR_BUSY) << "already submitted";
  // Cancelling takes the transfer out of flight at once and leaves only its callback outstanding,
  // which is why a second cancellation finds nothing.
  ASSERT_EQ(libusb_cancel_transfer(transfer), 0);
  EXPECT_EQ(libusb_cancel_transfer(transfer), LIBUSB_ERROR_NOT_FOUND);
  EXPECT_EQ(completion.calls, 0) << "cancelling does not call back by itself";
  PollEvents();
  // The second round would expose a duplicate callback.
  PollEvents();
  EXPECT_EQ(completion.calls, 1);
  EXPECT_EQ(completion.status, LIBUSB_TRANSFER_CANCELLED);

  // Queued while no transfer waits; if the cancelled one were still registered on the endpoint, it
  // would take these bytes and the resubmission would get none.
  Bus::QueueIn(*device_, kIn, Pattern(512));
  // The record is reset in place because the transfer's user data still points to it.
  completion = {};
  ASSERT_EQ(libusb_submit_transfer(transfer), 0);
  HandleEventsUntil(completion);
  EXPECT_EQ(completion.status, LIBUSB_TRANSFER_COMPLETED);
  EXPECT_EQ(completion.actual, 512) << "the cancelled transfer did not eat the data";
}

struct AsyncFaultCase {
  const char* name;
  Fault fault;
  // Anything but 0 means the submission itself is refused; status is then not checked, as there is
  // no callback.
  int submitResult;
  libusb_transfer_status status;
  // Bytes the faulted transfer moves, and so also the offset at which the follow-up transfer
  // resumes.
  int actual;

  friend void PrintTo(const AsyncFaultCase& c, std::ostream* os) { *os << c.name; }
};

class AsyncFaultTest : public OpenDeviceTest,
                       public ::testing::WithParamInterface<AsyncFaultCase> {};

TEST_P(AsyncFaultTest, FaultShapesTheNextTransferOnly) {
  const AsyncFaultCase& c = GetParam();
  Bus::QueueIn(*device_, kIn, Pattern(1000));
  // The fault must be in place before the submission, because it can act on the submission itself.
  Bus::InjectFault(*device_, kIn, c.fault);
  std::vector<std::uint8_t> buffer(1000);
  Completion completion;
  libusb_transfer* transfer = NewBulkTransfer(kIn, buffer, completion, 0);
  ASSERT_EQ(libusb_submit_transfer(transfer), c.submitResult);
  if (c.submitResult == 0) {
    HandleEventsUntil(completion);
    EXPECT_EQ(completion.calls, 1);
    EXPECT_EQ(completion.status, c.status);
    EXPECT_EQ(completion.actual, c.actual);
  } else {
    PollEvents();
    EXPECT_EQ(completion.calls, 0) << "a refused transfer is never called back";
  }
  completion = {};
  // The same transfer asks for what is still owed. After the fault that shortens to 600 it reads
  // 400 bytes to offset 600; after the others it reads all 1000. Comparing the whole buffer at the
  // end then shows that the fault neither lost nor repeated a byte.
  transfer->length = 1000 - c.actual;
  transfer->buffer = buffer.data() + c.actual;
  ASSERT_EQ(libusb_submit_transfer(transfer), 0);
  HandleEventsUntil(completion);
  EXPECT_EQ(completion.status, LIBUSB_TRANSFER_COMPLETED);
  EXPECT_EQ(buffer, Pattern(1000));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AsyncFaultTest,
    ::testing::Values(
        AsyncFaultCase{"Busy", Fault::RefuseSubmit(LIBUSB_ERROR_BUSY), LIBUSB_ERROR_BUSY,
                       LIBUSB_TRANSFER_COMPLETED, 0},
        AsyncFaultCase{"TimeOutAtOnce", Fault::EndWithStatus(LIBUSB_TRANSFER_TIMED_OUT), 0,
                       LIBUSB_TRANSFER_TIMED_OUT, 0},
        AsyncFaultCase{"Stall", Fault::EndWithStatus(LIBUSB_TRANSFER_STALL), 0,
                       LIBUSB_TRANSFER_STALL, 0},
        AsyncFaultCase{"Short", Fault::Shorten(600), 0, LIBUSB_TRANSFER_COMPLETED, 600}),
    [](const auto& info) { return info.param.name; });

TEST_F(AsyncTest, ShortNotOkTurnsAShortTransferIntoAnErrorAndFreeTransferFreesIt) {
  std::vector<std::uint8_t> buffer(1024);
  Completion completion;
  // Kept out of transfers_, which would free it a second time.
  libusb_transfer* transfer = libusb_alloc_transfer(0);  // freed by the bus after its callback
  libusb_fill_bulk_transfer(transfer, handle_, kIn, buffer.data(), 1024, Completion::Record,
                            &completion, 0);
  // The 100 bytes end the transfer as completed but short of 1024, which the first flag turns into
  // an error while the count stays 100. The second flag frees the transfer right after its
  // callback, so it must not be touched once events have been handled.
  transfer->flags = LIBUSB_TRANSFER_SHORT_NOT_OK | LIBUSB_TRANSFER_FREE_TRANSFER;
  Bus::QueueIn(*device_, kIn, Pattern(100));
  ASSERT_EQ(libusb_submit_transfer(transfer), 0);
  HandleEventsUntil(completion);
  EXPECT_EQ(completion.status, LIBUSB_TRANSFER_ERROR);
  EXPECT_EQ(completion.actual, 100);
}

TEST_F(AsyncTest, UnplugEndsPendingTransfersWithNoDevice) {
  std::vector<std::uint8_t> buffer(512);
  Completion completion;
  ASSERT_EQ(libusb_submit_transfer(NewBulkTransfer(kIn, buffer, completion, 0)), 0);
  // Written by the reader thread and read only after join().
  int syncResult = 0;
  std::thread reader([&] {
    std::vector<std::uint8_t> data(512);
    int moved = 0;
    // It reads from the other IN endpoint and has no time-out, so only the unplugging can wake it.
    syncResult = libusb_bulk_transfer(handle_, kIn2, data.data(), 512, &moved, 0);
  });
  // Both transfers must be waiting before the device leaves; otherwise the reader could start
  // afterwards and be refused at submission instead of being woken.
  ASSERT_TRUE(device_->WaitForPendingCalls(2));
  Bus::Unplug(*device_);
  // The synchronous read ends without event handling, so it can be joined before any events are
  // handled.
  reader.join();
  EXPECT_EQ(syncResult, LIBUSB_ERROR_NO_DEVICE);
  HandleEventsUntil(completion);
  EXPECT_EQ(completion.calls, 1);
  EXPECT_EQ(completion.status, LIBUSB_TRANSFER_NO_DEVICE);
  // The handle is still open, but with its device gone each new transfer fails at once instead of
  // waiting.
  EXPECT_EQ(libusb_submit_transfer(transfers_.back().get()), LIBUSB_ERROR_NO_DEVICE);
  unsigned char reply[4];
  EXPECT_EQ(libusb_control_transfer(handle_, kVendorIn, kRequestRead, 0, 0, reply, 4, 1000),
            LIBUSB_ERROR_NO_DEVICE);
}

TEST_F(AsyncTest, ClosingAHandleDropsItsTransfersWithoutCallback) {
  std::vector<std::uint8_t> buffer(512);
  Completion pending;
  Completion due;
  ASSERT_EQ(libusb_submit_transfer(NewBulkTransfer(kIn, buffer, pending, 0)), 0);
  // The two transfers cover both states that closing must clean up: the IN one is still in flight,
  // while the OUT one has finished and only awaits its callback.
  ASSERT_EQ(libusb_submit_transfer(NewBulkTransfer(kOut, buffer, due, 0)), 0);
  libusb_close(handle_);
  // The closed handle must not be used or closed again.
  handle_ = nullptr;
  PollEvents();
  EXPECT_EQ(pending.calls + due.calls, 0);
  // Closing also clears the transfer's handle pointer, and the transfer itself remains allocated
  // for its owner to free.
  EXPECT_EQ(transfers_[0]->dev_handle, nullptr);
  EXPECT_EQ(libusb_cancel_transfer(transfers_[0].get()), LIBUSB_ERROR_NOT_FOUND);
}

TEST_F(AsyncTest, SynchronousCallInsideACallbackIsRefused) {
  struct Probe {
    libusb_device_handle* handle;
    // Starts as success, so the test also fails if the callback never runs.
    int result = 0;
  } probe{handle_};
  std::vector<std::uint8_t> buffer = Pattern(16);
  libusb_transfer* transfer = libusb_alloc_transfer(0);
  // From here transfers_ owns the transfer and frees it.
  transfers_.emplace_back(transfer);
  // The lambda captures nothing so that it converts to libusb's plain function pointer; its state
  // travels through user_data.
  auto callback = [](libusb_transfer* t) {
    auto* p = static_cast<Probe*>(t->user_data);
    int moved = 0;
    // Refused before it reaches the bus, because the calling thread is marked as being inside an
    // event callback.
    p->result = libusb_bulk_transfer(p->handle, kOut, t->buffer, 16, &moved, 100);
  };
  libusb_fill_bulk_transfer(transfer, handle_, kOut, buffer.data(), 16, callback, &probe, 0);
  ASSERT_EQ(libusb_submit_transfer(transfer), 0);
  PollEvents();
  EXPECT_EQ(probe.result, LIBUSB_ERROR_BUSY);
}

TEST_F(AsyncTest, ThreadsHandlingEventsTogetherEachSeeTheirTransferCompleteOnce) {
  constexpr int kThreads = 4;
  std::atomic<int> inCallback{0};
  std::atomic<int> overlaps{0};
  struct Slot {
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(512);
    Completion completion;
    std::atomic<int>* inCallback;
    std::atomic<int>* overlaps;
  };
  // Sized once and never grown: the transfers and threads hold pointers to the slots, which a
  // reallocation would leave dangling.
  std::vector<Slot> slots(kThreads);
  // Counts callbacks that run while another one runs: libusb never does that.
  auto callback = [](libusb_transfer* t) {
    auto* slot = static_cast<Slot*>(t->user_data);
    // fetch_add returns the count before the addition, so anything but 0 means that another
    // callback is still running.
    if (slot->inCallback->fetch_add(1) != 0) ++*slot->overlaps;
    slot->completion.Note(*t);
    slot->inCallback->fetch_sub(1);
  };
  for (int i = 0; i < kThreads; ++i) {
    Slot& slot = slots[i];
    slot.inCallback = &inCallback;
    slot.overlaps = &overlaps;
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    transfers_.emplace_back(transfer);
    // Even slots read from kIn and odd ones from kIn2, so two transfers queue on each endpoint in
    // slot order.
    libusb_fill_bulk_transfer(transfer, handle_, i % 2 == 0 ? kIn : kIn2, slot.buffer.data(), 512,
                              callback, &slot, 0);
    ASSERT_EQ(libusb_submit_transfer(transfer), 0);
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&slots, i] {
      Completion& c = slots[i].completion;
      // The limit makes a lost wake-up fail the checks below instead of hanging the test.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!c.Done() && std::chrono::steady_clock::now() < giveUp) {
        timeval tv{0, 100000};
        // Any of the threads may run this slot's callback. Passing the flag lets the call return
        // early once the transfer is done, and the 100 ms wait bounds how long the loop goes
        // without looking again.
        libusb_handle_events_timeout_completed(nullptr, &tv, &c.completed);
      }
    });
  }
  for (int i = 0; i < kThreads / 2; ++i) {
    Bus::QueueIn(*device_, kIn, Pattern(512, static_cast<std::uint8_t>(i)));
    Bus::QueueIn(*device_, kIn2, Pattern(512, static_cast<std::uint8_t>(i + 100)));
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(slots[i].completion.calls, 1) << "slot " << i;
    EXPECT_EQ(slots[i].completion.status, LIBUSB_TRANSFER_COMPLETED) << "slot " << i;
    // Slot i takes push i / 2 of its endpoint: slot 2 expects a pattern starting at 1, and slot 3
    // one starting at 1 + 100 = 101.
    const auto first = static_cast<std::uint8_t>(i / 2 + (i % 2 == 0 ? 0 : 100));
    EXPECT_EQ(slots[i].buffer, Pattern(512, first)) << "IN data fill transfers in order";
  }
}

TEST_F(AsyncTest, PacedOutTransfersCompleteOneAfterAnotherInSubmissionOrder) {
  device_->SetOutPacing(std::chrono::milliseconds(20));
  std::vector<std::vector<std::uint8_t>> buffers(3, Pattern(1024));
  // Sized up front because each transfer keeps a pointer to its element.
  std::vector<Completion> completions(3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(libusb_submit_transfer(NewBulkTransfer(kOut, buffers[i], completions[i], 5000)), 0);
  }
  EXPECT_EQ(device_->OutPackets().size(), 3u) << "the model has every transfer's bytes at once";
  PollEvents();
  EXPECT_EQ(completions[0].calls, 0) << "the device has not drained the first one yet";

  HandleEventsUntil(completions[0]);
  EXPECT_EQ(completions[0].status, LIBUSB_TRANSFER_COMPLETED);
  EXPECT_EQ(completions[0].actual, 1024);
  EXPECT_EQ(completions[2].calls, 0) << "the third queues behind the second";
  HandleEventsUntil(completions[2]);
  // The second was never waited for by itself; its single callback must have come by the time the
  // third is done.
  EXPECT_EQ(completions[1].calls, 1);
  EXPECT_EQ(completions[2].status, LIBUSB_TRANSFER_COMPLETED);
}

TEST_F(AsyncTest, PacedOutTransferEndsByItsTimeOutOrCancellationWhenTheDeviceIsSlower) {
  device_->SetOutPacing(std::chrono::seconds(30));
  std::vector<std::uint8_t> first = Pattern(512), second = Pattern(512);
  Completion timedOut, cancelled;
  // The 10 ms limit falls long before the paced completion, so the time-out ends this transfer;
  // the next has no limit and can only be cancelled in reasonable time.
  ASSERT_EQ(libusb_submit_transfer(NewBulkTransfer(kOut, first, timedOut, 10)), 0);
  libusb_transfer* slow = NewBulkTransfer(kOut, second, cancelled, 0);
  ASSERT_EQ(libusb_submit_transfer(slow), 0);
  HandleEventsUntil(timedOut);
  EXPECT_EQ(timedOut.status, LIBUSB_TRANSFER_TIMED_OUT);
  ASSERT_EQ(libusb_cancel_transfer(slow), 0);
  HandleEventsUntil(cancelled);
  EXPECT_EQ(cancelled.status, LIBUSB_TRANSFER_CANCELLED);
}

TEST_F(AsyncTest, PacedSynchronousOutTransferReturnsOnceDrained) {
  device_->SetOutPacing(std::chrono::milliseconds(5));
  std::vector<std::uint8_t> bytes = Pattern(2048);
  int actual = 0;
  // No events are handled here: the call itself sleeps until the earlier of the paced completion
  // and the time-out, and the completion comes first.
  EXPECT_EQ(libusb_bulk_transfer(handle_, kOut, bytes.data(), 2048, &actual, 5000), 0);
  EXPECT_EQ(actual, 2048);
  // Now the order is reversed: 10 ms pass long before the device would have drained the bytes, so
  // the same call times out.
  device_->SetOutPacing(std::chrono::seconds(30));
  EXPECT_EQ(libusb_bulk_transfer(handle_, kOut, bytes.data(), 2048, &actual, 10),
            LIBUSB_ERROR_TIMEOUT);
}

}  // namespace
}  // namespace sim::usb::testing
