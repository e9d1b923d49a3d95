// The six VITA-49 exports. They keep one packet context per handle 0..15
// (vita49.h), independent of whether a device is open there, and reach the
// device through other exports, except for the running stream's sample type,
// which no export reports.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/arithmetic.h"
#include "dsp/convert.h"
#include "dsp/types.h"
#include "zr/core/api/vita49.h"
#include "zr/core/zr_api.h"
#include "zr/core/api/zr_api_frame.h"

// The exports stay at global scope, as C functions; what they call is the
// library's.
using namespace zr;

namespace {

// Handles are taken unsigned, as every export does.
VRTContext* ContextOf(int device) {
  // The unsigned cast covers both ends with one comparison: -1 becomes 4294967295 and is refused
  // like 16. No open device is needed, so stream settings can be made before opening.
  if (static_cast<unsigned>(device) >= static_cast<unsigned>(zr::kContexts)) return nullptr;
  return &VrtContexts()[static_cast<size_t>(device)];
}

// Writes three words: whole seconds, then the 64-bit picosecond remainder with its high half
// first. A remainder of 500000000000 gives the words 116 and 1783793664.
void PutTime(uint32_t* words, uint64_t ns) {
  uint32_t seconds = 0;
  uint64_t picoseconds = 0;
  convertNsToSecAndPico(ns, seconds, picoseconds);
  words[0] = seconds;
  words[1] = static_cast<uint32_t>(picoseconds >> 32);
  words[2] = static_cast<uint32_t>(picoseconds);
}

// High word first. Going through uint64_t keeps the two's complement bits, so -1 gives two words
// of 0xFFFFFFFF and 4294967301 gives 1 and 5.
void Put64(uint32_t* words, int64_t value) {
  words[0] = static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32);
  words[1] = static_cast<uint32_t>(value);
}

// Reference locked: the reference output is on and the external reference
// selected.
bool ReferenceLocked(int device) {
  // The getters' statuses are dropped. These starting values make the answer "not locked" when a
  // getter fails without writing its output.
  ZrBool enabled = zrFalse;
  ZrReference reference = zrReferenceInternal;
  zrGetExternalReference(device, &enabled);
  zrGetReference(device, &reference);
  return enabled == zrTrue && reference == zrReferenceExternal;
}

}  // namespace

// Stored in the context only; word 1 of both packet kinds takes it from there when the next packet
// is built.
ZrStatus zrSetVrtStreamID(int device, uint32_t id) {
  VRTContext* context = ContextOf(device);
  if (context == nullptr) return zrInvalidDeviceErr;
  context->streamId = id;
  return zrNoError;
}

ZrStatus zrSetVrtPacketSize(int device, uint16_t samples) {
  VRTContext* context = ContextOf(device);
  if (context == nullptr) return zrInvalidDeviceErr;
  // The resizing can throw, and Guarded turns that into zrAllocationErr. Both buffers must match
  // samplesPerPacket, because zrGetVrtPackets reads and writes that many samples in each.
  return zr::Guarded([&] {
    context->samplesPerPacket = std::clamp(samples, zr::kMinPacketSamples, zr::kMaxPacketSamples);
    context->floatSamples.resize(context->samplesPerPacket);
    context->fixedSamples.resize(context->samplesPerPacket);
    return zrNoError;
  });
}

// Gives the size of one data packet. A buffer for zrGetVrtPackets needs this many words times the
// packet count. The overhead is the five words ahead of the samples and the trailer behind them.
ZrStatus zrGetVrtPacketSize(int device, uint16_t* samples, uint32_t* words) {
  const VRTContext* context = ContextOf(device);
  if (context == nullptr) return zrInvalidDeviceErr;
  if (samples == nullptr || words == nullptr) return zrNullPtrErr;
  *samples = context->samplesPerPacket;
  *words = context->samplesPerPacket + static_cast<uint32_t>(zr::kDataPacketOverheadWords);
  return zrNoError;
}

// The handle is ignored, since the context packet has the same length for every unit, with or
// without GPS data.
ZrStatus zrGetVrtContextPktSize(int, uint32_t* words) {
  if (words == nullptr) return zrNullPtrErr;
  *words = zr::kContextPacketWords;
  return zrNoError;
}

ZrStatus zrGetVrtContextPkt(int device, uint32_t* packet, uint32_t* words) {
  VRTContext* context = ContextOf(device);
  if (context == nullptr) return zrInvalidDeviceErr;
  if (packet == nullptr || words == nullptr) return zrNullPtrErr;
  return zr::Guarded([&]() -> ZrStatus {
    double sampleRate = 0.0, bandwidth = 0.0, center = 0.0, refLevel = 0.0;
    int atten = 0;
    ZrDeviceDiagnostics diagnostics{};
    ZrDeviceType type = zrDeviceTypeZR80A;
    int serial = 0;
    // The braced list is evaluated in full, left to right, before the loop starts. All five
    // getters therefore run even if the first fails, and the first error in list order is
    // returned. Warnings are positive and do not stop the packet.
    for (const ZrStatus status : {zrGetIQParameters(device, &sampleRate, &bandwidth),
                                  zrGetIQCenterFreq(device, &center), zrGetRefLevel(device, &refLevel),
                                  zrGetAttenuator(device, &atten), zrGetFullDeviceDiagnostics(device, &diagnostics)}) {
      if (status < zrNoError) return status;
    }
    const int64_t now = vrtGetTime();
    if (const ZrStatus status = zrGetDeviceInfo(device, &type, &serial); status < zrNoError) return status;

    VRTContextFields fields;
    fields.bandwidth = vrtConvertFloatToFreq(bandwidth);
    fields.rfReference = vrtConvertFloatToFreq(center);
    fields.referenceLevel = vrtConvertFloatToRef(static_cast<float>(refLevel));
    fields.gain = vrtConvertFloatToGain(static_cast<float>(convertAttenTodB(atten)));
    fields.sampleRate = vrtConvertFloatToFreq(sampleRate);
    fields.temperature = vrtConvertFloatToTemp(diagnostics.fpgaTemperature);
    // The type number plus one, placed above the low 12 bits: type 2 gives 3 * 4096 = 12288.
    fields.deviceId[1] = (static_cast<int32_t>(type) + 1) * 4096;
    // Default GPS fields stay in place when the GPS query below fails, so the packet keeps its
    // length and layout.
    fields.gps = VRTFormattedGPS{};
    ZrBool updated = zrFalse;
    int64_t gpsSeconds = 0;
    double latitude = 0.0, longitude = 0.0, altitude = 0.0;
    // A failing GPS query does not fail the packet; it only clears the flag passed to the
    // indicator word. Any status but zrNoError counts as no GPS data.
    const bool gps = zrGetGPSInfo(device, zrFalse, &updated, &gpsSeconds, &latitude, &longitude, &altitude,
                                  nullptr, nullptr) == zrNoError;
    if (gps) {
      uint32_t seconds = 0;
      uint64_t picoseconds = 0;
      // The GPS block gets the same instant as the packet's own timestamp, as both are derived
      // from now.
      convertNsToSecAndPico(static_cast<uint64_t>(now), seconds, picoseconds);
      fields.gps.integerSeconds = seconds;
      fields.gps.fractionalPicoseconds = picoseconds;
      // Fixed point with 22 fraction bits, as VITA-49 has it for angles: 45.5 degrees becomes 45.5
      // * 4194304 = 190840832.
      fields.gps.latitude = vrtConvertFloatToFixed(latitude, 22);
      fields.gps.longitude = vrtConvertFloatToFixed(longitude, 22);
      fields.gps.altitude = vrtConvertFloatToFixed(altitude, 6);
    }

    // Compared before last is overwritten on the next line; the other way round no change would
    // ever be seen.
    const bool changed = vrtIsContextFieldsChanged(fields, context->last);
    context->last = fields;
    // Restarts at 1 on a change and otherwise counts on modulo 64, so 63 is followed by 0. The
    // data packet trailers carry this number.
    context->contextCount = changed ? 1 : (context->contextCount + 1) % 64;

    uint32_t* w = packet;
    w[0] = vrtPackContextHeader(context->dataPacketCount, zr::kContextPacketWords);
    w[1] = context->streamId;
    PutTime(w + 2, static_cast<uint64_t>(now));
    // Tells the receiver whether the fields changed since the previous context packet and whether
    // the GPS block is filled.
    w[5] = vrtPackContextIndicatorWord(changed, gps);
    Put64(w + 6, fields.bandwidth);
    Put64(w + 8, fields.rfReference);
    w[10] = static_cast<uint32_t>(fields.referenceLevel);
    w[11] = static_cast<uint32_t>(fields.gain);
    Put64(w + 12, fields.sampleRate);
    w[14] = static_cast<uint32_t>(fields.temperature);
    w[15] = static_cast<uint32_t>(fields.deviceId[0]);
    w[16] = static_cast<uint32_t>(fields.deviceId[1]);
    w[17] = fields.gps.header;
    w[18] = fields.gps.integerSeconds;
    w[19] = static_cast<uint32_t>(fields.gps.fractionalPicoseconds >> 32);
    w[20] = static_cast<uint32_t>(fields.gps.fractionalPicoseconds);
    w[21] = static_cast<uint32_t>(fields.gps.latitude);
    w[22] = static_cast<uint32_t>(fields.gps.longitude);
    w[23] = static_cast<uint32_t>(fields.gps.altitude);
    w[24] = static_cast<uint32_t>(fields.gps.speedOverGround);
    w[25] = static_cast<uint32_t>(fields.gps.heading);
    w[26] = static_cast<uint32_t>(fields.gps.trackAngle);
    w[27] = static_cast<uint32_t>(fields.gps.magneticVariation);
    // Done once, after the last word is written: everything above is in host order, and a word
    // stored later would go out unswapped.
    vrtSwapBytes(packet, zr::kContextPacketWords);
    *words = zr::kContextPacketWords;
    return zrNoError;
  });
}

// Builds count packets back to back, each from one zrGetIQ call. The caller provides room for all
// of them. On an error the call returns at once and words is not written, so packets already built
// have not been byte-swapped and must not be used. A count of 0 gives 0 words.
ZrStatus zrGetVrtPackets(int device, uint32_t* packets, uint32_t* words, uint32_t count, ZrBool purge) {
  VRTContext* context = ContextOf(device);
  if (context == nullptr) return zrInvalidDeviceErr;
  if (packets == nullptr || words == nullptr) return zrNullPtrErr;
  return zr::Guarded([&]() -> ZrStatus {
    const int n = context->samplesPerPacket;
    std::vector<Cplx32f>& samples = context->floatSamples;
    std::vector<Cplx16s>& fixed = context->fixedSamples;
    // A 16-bit stream is fetched as such and brought to the corrected units
    // of the float stream, so that both types give the same packets. (Not
    // streaming: zrGetIQ below gives the status.)
    ZrDataType type = zrDataType32fc;
    // Stays 1 for a float stream, whose samples need only the reference level scaling.
    float correction = 1.0f;
    (void)zr::WithDevice(device, [&](Device& d) {
      const ZrStatus status = d.GetIQDataType(type);
      return status == zrNoError && type == zrDataType16sc ? d.GetIQCorrection(correction) : status;
    });
    // Settled once per call, so the packets of one call share one fetch path.
    const bool fetch16 = type == zrDataType16sc;
    void* fetchBuffer = fetch16 ? static_cast<void*>(fixed.data()) : samples.data();
    uint32_t* w = packets;
    for (uint32_t p = 0; p < count; ++p) {
      int64_t time = 0;
      int sampleLoss = 0, remaining = 0;
      // A packet size never set leaves no buffer: zrGetIQ answers -4.
      const ZrStatus status =
          zrGetIQ(device, n > 0 ? fetchBuffer : nullptr, n, nullptr, 0, &time, purge, &sampleLoss, &remaining);
      // Only errors leave the loop. Warnings such as zrAdcOverflow still give a packet, and the
      // trailer reports them.
      if (status < zrNoError) return status;
      if (fetch16) DSP::Convert_16sc32fc(fixed.data(), samples.data(), n);
      // Read anew for each packet. The factor is one over the amplitude of the reference level: at
      // -20 dBm the power ratio is 0.01 and its root 0.1, so samples are multiplied by 10 and an
      // amplitude of 0.1 becomes 1. The multiplication runs over 2 * n floats, as each complex
      // sample holds two.
      double refLevel = 0.0;
      zrGetRefLevel(device, &refLevel);
      // A signal at the reference level gets amplitude 1 (full scale);
      // stronger samples stay at the rails.
      DSP::MulC_32f_I(static_cast<float>(correction / std::sqrt(std::pow(10.0, refLevel / 10.0))),
                      reinterpret_cast<float*>(samples.data()), 2 * n);
      // Reuses the fixed buffer, overwriting a 16-bit fetch; that is possible because its samples
      // were converted to float above.
      DSP::Convert_32fc16sc(samples.data(), fixed.data(), n);

      // Counted only after a successful fetch, so a failed one uses up no number. The count lives
      // in the context and runs on across calls.
      ++context->dataPacketCount;
      w[0] = vrtPackDataHeader(context->dataPacketCount, static_cast<uint16_t>(n + zr::kDataPacketOverheadWords));
      w[1] = context->streamId;
      PutTime(w + 2, static_cast<uint64_t>(time));
      for (int k = 0; k < n; ++k) {
        const Cplx16s s = fixed[static_cast<size_t>(k)];
        // The real part goes in the upper half, the imaginary part in the lower. The uint16_t
        // casts stop sign extension: re = 1 and im = -1 give 0x0001FFFF, whereas an extended -1
        // would overwrite the upper half.
        w[5 + k] = (static_cast<uint32_t>(static_cast<uint16_t>(s.re)) << 16) | static_cast<uint16_t>(s.im);
      }
      const bool locked = ReferenceLocked(device);
      // The status of this packet's own fetch sets the flags, so a warning marks the packet it
      // belongs to. The context count links the samples to the context packet sent before them.
      w[n + 5] = vrtPackDataTrailer(locked, status == zrNoError, locked, status == zrAdcOverflow, sampleLoss == 1,
                                    static_cast<uint8_t>(context->contextCount));
      w += n + zr::kDataPacketOverheadWords;
    }
    const auto total = static_cast<uint32_t>(w - packets);
    // One pass over the packets together, after the loop, because they lie in the buffer without
    // gaps.
    vrtSwapBytes(packets, total);
    *words = total;
    return zrNoError;
  });
}
