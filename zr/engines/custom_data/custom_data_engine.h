#pragma once

// CustomDataEngine: fetches blocks from the custom processing module in the
// unit's FPGA. A transfer asks for n blocks of 8192 bytes with one command
// packet (the custom fetch word, then 1..4 aux fetches so that the transfer
// is a whole number of 32 KiB); the unit's answer is the n custom blocks
// followed by the aux blocks, of which only the custom blocks are the
// caller's.
//
// One transfer at a time, on slot 0 of the transport: BeginDataXfer posts the
// data transfer and sends the packet; FinishDataXfer waits for the transfer
// (bounded by its 2000 ms time-out) and copies the n blocks to the buffer the
// begin named.
//
// Threading: the constructor starts one work thread that sends the engine's
// empty command list (one NOP packet) once; BeginDataXfer joins it before it
// uses slot 0 itself, so the two never share the slot. Begin and finish run
// on the caller's thread; calls on one engine must not overlap.

#include <cstdint>
#include <thread>

#include "zr/core/transport/command_list.h"
#include "zr/core/zr_api.h"
#include "zr/engines/custom_data/custom_data_engine_interface.h"

namespace zr {

class DeviceInterface;

class CustomDataEngine final : public CustomDataEngineInterface {
 public:
  static constexpr int kMaxBlocks = 127;
  static constexpr int kTransferTimeoutMs = 2000;

  // Starts the work thread. Throws std::system_error when it cannot.
  explicit CustomDataEngine(DeviceInterface& transport);
  // Finishes a transfer still pending (its data are dropped) and joins the
  // work thread, so that slot 0 is idle for whoever uses it next.
  ~CustomDataEngine() override;

  // Starts fetching n custom blocks (1..127) for `dst`, which must hold
  // n x 8192 bytes and stay valid until FinishDataXfer. Sends to the unit.
  //   0    begun (a failed send shows in FinishDataXfer's status)
  //   -5   n outside 1..127 or dst null
  //   -8   a transfer is already pending
  ZrStatus BeginDataXfer(int n, uint8_t* dst) override;

  // Waits for the pending transfer (at most its time-out) and, when it came
  // back whole, copies the n custom blocks to the begin's buffer.
  //   0    the blocks are in the buffer
  //   -6   the transfer went bad (or the transport had failed before):
  //        nothing written
  //   -8   no transfer pending (returns at once)
  ZrStatus FinishDataXfer() override;

  // Aux blocks that round n blocks up to whole 32 KiB: 1..4 (4 when n is
  // already a multiple of 4).
  static int AuxBlocksFor(int n) { return 4 - n % 4; }

 private:
  void JoinWorkThread();

  DeviceInterface& transport_;
  const CommandList idleList_;  // one NOP packet
  std::thread workThread_;

  // The pending transfer: its destination and block count.
  uint8_t* dst_ = nullptr;
  int blocks_ = 0;
};

}  // namespace zr
