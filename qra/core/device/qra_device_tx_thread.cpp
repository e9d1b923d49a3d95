// The transmit thread: turns the entries of `txQueue` into one stream of
// command and sample words and sends it in whole 32 KiB blocks. It drops
// the filter's start-up samples after every retune, rate or level change and
// completed flush (the skip count), cuts sample blocks at the trigger's
// edges, and releases every block's ring slots once it is sent.

#include <algorithm>
#include <chrono>
#include <cmath>

#include "dsp/scalar.h"
#include "qra/core/device/qra_device.h"
#include "qra/core/frontend/lmx2594.h"
#include "qra/core/transport/control_words.h"
#include "qra/core/transport/usb_command.h"

namespace qra {
namespace {

constexpr int kIdleWaitMs = 16;
constexpr int kRetunesPerCommand = 24;
constexpr double kStartWait = 0.0005;
constexpr double kSettleTime = 130e-6;
constexpr double kLevelTime50 = 1e-5;
constexpr double kLevelTime80 = 0.00025;
constexpr int kControlSettleClocks = 64;

uint32_t Clocks(double dacRate, double seconds) {
  return static_cast<uint32_t>(std::trunc(dacRate * seconds));
}

// Each part wraps modulo 65536 instead of saturating: 32767 plus 1 gives -32768.
Cplx16s AddOffsets(Cplx16s a, Cplx16s b) {
  return {static_cast<int16_t>(static_cast<uint16_t>(a.re) + static_cast<uint16_t>(b.re)),
          static_cast<int16_t>(static_cast<uint16_t>(a.im) + static_cast<uint16_t>(b.im))};
}

// The trigger's state across blocks: armed, the bit high, output samples
// until it rises, samples it stays up.
struct TriggerState {
  bool armed = false;
  bool high = false;
  int delay = 0;
  int highCount = 0;
};

}  // namespace

void Device::TxThread() {
  USBCommand command;
  CommandWords scratch;
  bool firstEntry = true;
  int skip = 0;
  int retunes = 0;
  TriggerState trigger;
  const bool qra80 = usb_.GetDeviceType() == QRA80;

  // Restarts the retune count too, which therefore counts only the retunes since the last send.
  const auto send = [&] {
    if (command.WordCount() > 0) usb_.SendCommand(command.Words(), command.WordCount());
    command.Clear();
    retunes = 0;
  };
  // Words of one setting change join the command whole.
  const auto append = [&] {
    if (command.WordsAvailable() < scratch.Size()) send();
    command.AddWords(scratch.Data(), scratch.Size());
  };
  const auto controlWords = [&](const TxQueueEntry& e, bool muted) {
    const bool timebaseIsZero = timebase_.load() == 0;
    if (qra80) {
      AddControlValues80(scratch, plan_.dacX3, e.atten, timebaseIsZero, e.frequency, e.gain, muted,
                         e.lowFreqUpperBand);
    } else {
      scratch.Add(BuildControlValue50(plan_.dacX3, e.atten, timebaseIsZero, e.frequency, e.gain,
                                      muted));
    }
  };

  while (open_.load()) {
    std::optional<TxQueueEntry> next = txQueue_.Pop();
    if (!next) {
      // An entry popped without waiting leaves its post behind, so those posts are first used up
      // in empty passes. Only a full 16 ms without a post sends a part-filled command, so the last
      // words of a pause do not sit here.
      if (!txSem_.try_acquire_for(std::chrono::milliseconds(kIdleWaitMs)) && command.WordCount() > 0) send();
      continue;
    }
    TxQueueEntry& e = *next;
    const double dacRate = plan_.DeviceDACRate();
    // Runs for the thread's first entry and for the first after each clear entry: two waits of 0.5
    // ms, 1 ms in all, go ahead of its words.
    if (firstEntry) {
      scratch.Clear();
      scratch.Add(GetWaitCommand(Clocks(dacRate, kStartWait)));
      scratch.Add(GetWaitCommand(Clocks(dacRate, kStartWait)));
      append();
      firstEntry = false;
    }

    switch (e.action) {
      case kTxSetFrequency: {
        calIQOffset_ = e.iqOffset;
        const bool rfOn = rfOutputOn_.load();
        scratch.Clear();
        scratch.Add(GetFlushCommand());
        scratch.Add(GetStartTimerCommand(Clocks(dacRate, retuneTime_)));
        scratch.Add(GetWaitCommand(kControlSettleClocks));
        // Muted while the synthesizer is reprogrammed and for the 130 µs settling wait; the second
        // set of control words then restores the mute state read at the start.
        controlWords(e, true);
        // A copy, because SetFrequency overwrites its argument with the programmed frequency under
        // digital tuning, while the control words below still need the requested one.
        double mhz = e.frequency / 1e6;
        LMX2594::SetFrequency(scratch, mhz, digitalTuning_, qra80, vcoTable_);
        const Cplx16s offset = AddOffsets(calIQOffset_, UnpackOffset(userIQOffset_.load()));
        scratch.Add(qra80 ? BuildIQOffsetCommand80(offset) : BuildIQOffsetCommand(offset));
        scratch.Add(GetWaitCommand(Clocks(dacRate, kSettleTime)));
        controlWords(e, !rfOn);
        scratch.Add(GetFinishTimerCommand());
        append();
        skip = OutputFilterDelay();
        pendingFrequencyChanges_.fetch_sub(1);
        // The count is tested before it is raised: the first 24 retunes after a send see 0 to 23,
        // the 25th sees 24 and makes the call.
        if (retunes >= kRetunesPerCommand) command.SendAtNextPossible();
        ++retunes;
        break;
      }
      case kTxSetSampleRate:
        skip = OutputFilterDelay();
        break;
      case kTxSetLevel:
        scratch.Clear();
        scratch.Add(GetFlushCommand());
        scratch.Add(GetStartTimerCommand(Clocks(dacRate, qra80 ? kLevelTime80 : kLevelTime50)));
        controlWords(e, !rfOutputOn_.load());
        scratch.Add(GetFinishTimerCommand());
        append();
        skip = OutputFilterDelay();
        break;
      case kTxSubmitIQ: {
        impairments_.Impair(e.out, e.outCount);
        // Offset and waveform ID are read once for the block, so a change made meanwhile shows
        // from the next entry on.
        const Cplx16s offset = AddOffsets(calIQOffset_, UnpackOffset(userIQOffset_.load()));
        const bool id = waveformID_.load();
        for (int pos = 0; !abortRequested_.load() && pos < e.outCount;) {
          int n = std::min(e.outCount - pos, kMaxSampleBlock);
          // Cut so that no run straddles an edge. With nothing to skip and room to spare, a block
          // of 1000 with delay 300 and a 50-sample pulse goes out as 300 low, 50 high and 650 low.
          if (trigger.armed && !trigger.high && trigger.delay < n) n = trigger.delay;
          if (trigger.highCount >= 1 && n > trigger.highCount) n = trigger.highCount;
          // With no room left n is 0: the pass only sends the command, and the next pass goes on
          // from the same position.
          n = std::min(n, command.IQSpotsLeft());
          if (skip >= 1 && n > skip) n = skip;
          // Skipped samples still count down the trigger delay. A trigger queued straight after a
          // retune has delay equal to skip, so it rises on the first sample sent.
          if (skip <= 0) command.AddIQ(e.out + pos, offset, trigger.high, id, n);
          if (command.IQSpotsLeft() < 1) send();
          if (trigger.armed && trigger.high) {
            trigger.highCount -= n;
            if (trigger.highCount <= 0) trigger = {};
          }
          if (trigger.armed && !trigger.high) {
            trigger.delay = std::max(0, trigger.delay - n);
            if (trigger.delay == 0) {
              trigger.high = true;
              trigger.highCount = DSP::RoundToInt(plan_.outputRate * triggerLength_.load());
            }
          }
          if (skip > 0) skip -= n;
          pos += n;
        }
        // Reached after an abort cut the loop short as well; slots kept back would leave Reserve
        // waiting for room.
        inRing_.Release(e.inRelease);
        outRing_.Release(e.outRelease);
        break;
      }
      case kTxSubmitTrigger:
        // The delay makes up for the output lagging the client's samples by the filter delay.
        // Arming again replaces a trigger still pending or high.
        trigger = {true, false, OutputFilterDelay(), 0};
        break;
      case kTxClearQueue:
        send();
        usb_.FinishCommands();
        // Reset before the waiter is released: it may change the plan next.
        skip = OutputFilterDelay();
        firstEntry = true;
        if (e.endsAbort) {
          // Cleared before the post, so that blocks the client queues once Abort returns are not
          // dropped.
          abortRequested_ = false;
          abortSem_.release();
        } else {
          flushes_.Complete();
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace qra
