// The network link's receive path: 2 MiB transfers of dummy data over
// loopback UDP through the socket layer's batched receive, with 8 KiB and
// 32 KiB datagrams, in bytes per second and as a real-time factor against the
// networked units' full I/Q rate (200 MS/s of 4-byte samples). Rates are per
// CPU second of the receiving thread. Each transfer's datagrams, recorded once
// from a simulated unit, are queued at the host before the receive is timed
// (bench/zr/recorded_udp_unit.h), as a network card's DMA would have them
// ready: the figure is what the host's one core can drain, the library's
// command send included.

#include <benchmark/benchmark.h>

#include "bench/zr/recorded_udp_unit.h"
#include "zr/core/model/blocks.h"
#include "zr/core/model/sampling.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/transport/linux_sock_interface.h"

using namespace zr;

namespace {

constexpr double kInstrumentBytesPerSecond = kNetworkSampleRate * 4;
constexpr int kTransferBytes = 2097152;
constexpr auto kBlocksPerTransfer = static_cast<int>(kTransferBytes / kUnitBlockBytes);

void BM_UdpLinkReceive(benchmark::State& state) {
  const bool fragmented = state.range(0) != 0;
  RecordedUdpUnit unit(fragmented, kTransferBytes);
  LinuxSockInterface link;
  if (!unit.Valid() ||
      !link.AllocateResources(RecordedUdpUnit::kHostAddress, RecordedUdpUnit::kUnitAddress, unit.Port())) {
    state.SkipWithError("no loopback link");
    return;
  }
  link.SetFragmentation(fragmented);
  CommandList fetch;
  fetch.AddFetchUDPDummyData(kBlocksPerTransfer);
  const auto post = [&] {
    link.BeginDataXfer(0, kTransferBytes, 2000);
    link.BeginCommandXfer(0, fetch.GetCommandPtr(0));
    link.FinishCommandXfer(0);
  };

  // One transfer before timing: the receive buffer (which the system caps
  // well below the 100 MB the link asks for) must hold a whole one.
  post();
  if (!unit.SendTransfer() || link.FinishDataXfer(0) != kTransferBytes) {
    state.SkipWithError("a transfer does not fit the socket's receive buffer (net.core.rmem_max)");
    return;
  }
  for (auto _ : state) {
    post();
    state.PauseTiming();
    const bool sent = unit.SendTransfer();
    state.ResumeTiming();
    if (!sent || link.FinishDataXfer(0) != kTransferBytes) {
      state.SkipWithError("transfer failed");
      return;
    }
  }

  state.SetBytesProcessed(state.iterations() * kTransferBytes);
  state.counters["realtime_x"] = benchmark::Counter(
      static_cast<double>(kTransferBytes) / kInstrumentBytesPerSecond, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_UdpLinkReceive)->ArgName("fragmented")->Arg(0)->Arg(1)->MinTime(0.3);

}  // namespace
