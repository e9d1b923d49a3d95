// The network link's receive path: 2 MiB transfers of dummy data from a
// simulated unit over loopback UDP through the socket layer's batched
// receive, with 8 KiB and 32 KiB datagrams, in bytes per second and as a
// real-time factor against the networked units' full I/Q rate (200 MS/s of
// 4-byte samples). Rates are per CPU second of the receiving thread: the
// simulated unit forms and sends the datagrams on its own thread, which a
// real unit does in hardware, so what counts is whether the host's one core
// keeps up.

#include <benchmark/benchmark.h>

#include <memory>

#include "sim/zr/udp_unit.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/transport/linux_sock_interface.h"

namespace {

constexpr double kInstrumentBytesPerSecond = 200e6 * 4;
constexpr int kTransferBytes = 2097152;
constexpr int kBlocksPerTransfer = kTransferBytes / 8192;

void BM_UdpLinkReceive(benchmark::State& state) {
  const bool fragmented = state.range(0) != 0;
  sim::zr::UdpUnit unit(sim::zr::UdpUnitOptions{});
  LinuxSockInterface link;
  if (!link.AllocateResources("127.0.0.1", unit.Address().c_str(), unit.Port())) {
    state.SkipWithError("no loopback link");
    return;
  }
  CommandList setup;
  setup.AddSetUDPFragmentation(fragmented);
  link.BeginCommandXfer(0, setup.GetCommandPtr(0));
  link.FinishCommandXfer(0);
  link.SetFragmentation(fragmented);
  CommandList fetch;
  fetch.AddFetchUDPDummyData(kBlocksPerTransfer);

  // One transfer in flight: a second one of 8 KiB datagrams would overrun the
  // receive buffer that an unprivileged process may get (the system caps the
  // 100 MB the link asks for).
  const auto post = [&] {
    link.BeginDataXfer(0, kTransferBytes, 2000);
    link.BeginCommandXfer(0, fetch.GetCommandPtr(0));
    link.FinishCommandXfer(0);
  };
  post();
  for (auto _ : state) {
    if (link.FinishDataXfer(0) != kTransferBytes) {
      state.SkipWithError("transfer failed");
      return;
    }
    post();
  }
  link.FinishDataXfer(0);

  state.SetBytesProcessed(state.iterations() * kTransferBytes);
  state.counters["realtime_x"] = benchmark::Counter(
      static_cast<double>(kTransferBytes) / kInstrumentBytesPerSecond, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_UdpLinkReceive)->ArgName("fragmented")->Arg(0)->Arg(1)->MinTime(1.0);

}  // namespace
