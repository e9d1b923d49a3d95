#pragma once

// The bookkeeping that turns a stream of finished data transfers back into
// sweeps. Every started sweep queues one SweepXferInfo with the data blocks
// and aux blocks its command list asks for; the instrument answers them in
// order (a sweep's data blocks, then its aux blocks), so a transfer thread
// walks each finished transfer block by block and hands each run of blocks to
// the sweep at the front of the queue.
//
// Transfers are accounted by the length they requested, also when they came
// back short or timed out (the transport's sticky status reports that): every
// sweep then still completes, and no later sweep inherits a shifted stream.

#include <algorithm>
#include <cstdint>

#include "instrument/rings/threaded_deque.h"
#include "instrument/transport/command_packets.h"

namespace instrument {

struct SweepXferInfo {
  int32_t position = 0;    // sweep queue position
  uint32_t dataUnits = 0;  // 8 KiB data blocks still to come
  uint32_t auxUnits = 0;   // aux blocks still to come
  uint32_t auxSeen = 0;    // set once the sweep's first aux block was handed on
};

// Hands the whole 8 KiB blocks of one finished transfer of `bytes` bytes to
// the sweeps queued in `queue`, oldest first, through `sink`:
//   sink.OnData(position, blocks, count): `count` data blocks of the sweep;
//   sink.OnAux(position, blocks, count, firstOfSweep, lastOfSweep): `count`
//     aux blocks; firstOfSweep when blocks[0] is the sweep's first aux block,
//     lastOfSweep when the sweep has no blocks left to come (its entry is then
//     removed from the queue).
// A partial block at the end is ignored. Blocks that arrive with no sweep
// queued belong to nobody and are dropped. Runs on the transfer thread; the
// sink must not block on the caller's thread.
template <typename Sink>
void DistributeSweepTransfer(ThreadedDeque<SweepXferInfo>& queue, const uint8_t* data, int64_t bytes,
                             Sink& sink) {
  int64_t units = bytes / kDataBlockBytes;
  while (units > 0) {
    SweepXferInfo* info = queue.front();
    if (info == nullptr) return;
    uint32_t taken = 0;
    if (info->dataUnits > 0) {
      taken = static_cast<uint32_t>(std::min<int64_t>(units, info->dataUnits));
      info->dataUnits -= taken;
      sink.OnData(info->position, data, taken);
    } else {
      taken = static_cast<uint32_t>(std::min<int64_t>(units, info->auxUnits));
      info->auxUnits -= taken;
      const bool first = info->auxSeen == 0;
      info->auxSeen = 1;
      const bool last = info->auxUnits == 0;
      const int32_t position = info->position;
      if (last) queue.pop_front();
      // A sweep without aux blocks is never queued (every plan ends with at
      // least one); should one be, it is removed here without a call.
      if (taken > 0) sink.OnAux(position, data, taken, first, last);
    }
    data += static_cast<int64_t>(taken) * kDataBlockBytes;
    units -= taken;
  }
}

}  // namespace instrument
