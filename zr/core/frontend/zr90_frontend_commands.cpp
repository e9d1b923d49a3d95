// CommandList placement of the ZR90 front-end words, one block per generator.

#include "zr/core/transport/command_list.h"
#include "zr/core/frontend/zr90_frontend.h"

namespace zr {

// InitLO has its own buffer size because its 190 words would overrun the kMaxConfigureWords (64)
// that the other sequences here fit into.
void CommandList::AddInitLO(ZR90Config& config, bool loCalMode) {
  uint32_t words[ZR90Config::kInitLOWords];
  // The call in the argument list fills the buffer and yields the count, and both are complete
  // before AddRawWords runs.
  AddRawWords(words, config.InitLO(words, loCalMode));
}

// Configure works on a copy of setup, so the caller's record does not change; the chosen band and
// sub-band are held in config until its next tuning step.
void CommandList::AddSetLORF(ZR90Config& config, LORFSetup& setup) {
  uint32_t words[ZR90Config::kMaxConfigureWords];
  AddRawWords(words, config.Configure(words, setup));
}

void CommandList::AddSetLOCalStep(ZR90Config& config, int step) {
  uint32_t words[ZR90Config::kMaxConfigureWords];
  AddRawWords(words, config.SetCalLOStep(words, step));
}

void CommandList::AddSetGainCalLOStep(ZR90Config& config, int step) {
  uint32_t words[ZR90Config::kMaxConfigureWords];
  AddRawWords(words, config.SetGainCalLOStep(words, step));
}

void CommandList::AddLOCalReadback(ZR90Config& config) {
  uint32_t words[ZR90Config::kMaxConfigureWords];
  AddRawWords(words, config.XferCalIntoAuxData(words));
}

void CommandList::AddSetLOGateBias(ZR90Config& config, float a, float b) {
  uint32_t words[ZR90Config::kMaxConfigureWords];
  AddRawWords(words, config.SetGateBias(words, a, b));
}

void CommandList::AddSetVVA(ZR90Config& config, float dB) {
  uint32_t words[ZR90Config::kMaxConfigureWords];
  AddRawWords(words, config.SetVVAttenuator(words, dB));
}

}  // namespace zr
