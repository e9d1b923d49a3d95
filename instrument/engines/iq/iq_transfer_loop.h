#pragma once

// The acquisition side of a USB I/Q engine: keep `depth` data transfers in
// flight, each with the fetch packet that asks for it, hand every good one to
// the engine as it finishes and post the slot again; when the engine stops,
// send the stop packet on a slot of its own and finish every transfer still in
// flight, so that the slots are idle for whoever uses them next. Written once
// for the zr and yq engines; the transport is either library's.
//
// A bad transfer is not data: the transport's status stays set and every
// fetch reports it, and the loop pauses after it so that a unit gone away is
// not polled flat out. Runs on the engine's acquisition thread.

#include <cstdint>

#include "instrument/base/system_time.h"
#include "instrument/transport/xfer_result.h"

namespace instrument {

struct IQTransferLoop {
  int depth = 2;            // transfers in flight; slot `depth` carries the stop
  int transferBytes = 0;    // of each data transfer
  int timeoutMs = 2000;     // of each data transfer
  int badTransferPauseMs = 32;
  const uint8_t* fetch = nullptr;  // the packet sent with every data transfer
  const uint8_t* stop = nullptr;   // sent once the engine stops
  // The order a slot is posted again in: the zr unit is sent its fetch packet
  // before the data transfer that takes the answer is posted.
  bool commandFirstOnRepost = false;
};

// Until running() is false. onGood(result) gets every good transfer.
template <class Transport, class Running, class OnGood>
void RunIQTransfers(Transport& transport, const IQTransferLoop& loop, Running running, OnGood onGood) {
  for (int slot = 0; slot < loop.depth; ++slot) {
    transport.BeginDataXfer(slot, loop.transferBytes, loop.timeoutMs);
    transport.BeginCommandXfer(slot, loop.fetch);
  }
  int slot = 0;
  while (running()) {
    const XferResult result = transport.FinishDataXfer(slot);
    transport.FinishCommandXfer(slot);
    if (transport.TransferStatus() != 0) SystemSleep(loop.badTransferPauseMs);
    if (result.Good()) onGood(result);
    if (loop.commandFirstOnRepost) transport.BeginCommandXfer(slot, loop.fetch);
    transport.BeginDataXfer(slot, loop.transferBytes, loop.timeoutMs);
    if (!loop.commandFirstOnRepost) transport.BeginCommandXfer(slot, loop.fetch);
    slot = (slot + 1) % loop.depth;
  }
  transport.BeginCommandXfer(loop.depth, loop.stop);
  transport.FinishCommandXfer(loop.depth);
  for (int k = 0; k < loop.depth; ++k) {
    const int next = (slot + k) % loop.depth;
    transport.FinishDataXfer(next);
    transport.FinishCommandXfer(next);
  }
}

}  // namespace instrument
