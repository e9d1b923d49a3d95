#pragma once

// DeviceInterface: the host's link to one KQ10 or KQ30 analyzer. The unit is a
// two-channel FTDI bridge: channel A ("Vantrel A") carries the sample stream
// (the data channel), channel B ("Vantrel B") SLIP-framed one-letter commands
// and their short raw replies (the command channel).
//
// Byte orders on the wire: 16-bit payload values little-endian, synthesizer
// register words ('L') big-endian, two-byte replies big-endian, samples
// little-endian int16 I/Q pairs scaled by 2^-15. Every command is followed by
// a 5 ms pause (the flash dump excepted) so that the unit's command processor
// has finished before the next one arrives.
//
// The ARM build's firmware speaks an older dialect of the same protocol
// (link_dialect.h); its link derives from this one and passes its dialect to
// the protected constructor, so that every command below is framed and paced
// for the firmware at the other end.
//
// Replies are checked: a reply that does not come, or comes short, is
// reported as such and never decoded from whatever a buffer held before.
//
// Threading: no lock. The command and raw buffers are shared by every
// operation, so one operation at a time per link (the caller's thread while no
// engine runs, else the engine's worker). Different links are independent.
//
// This header compiles on its own (the tuner and the accessory link are
// reached through forward declarations) so that the layers above can build
// against it alone.

#include <array>
#include <complex>
#include <cstdint>
#include <memory>

#include "kq/core/transport/link_dialect.h"
#include "platform/ftd2xx/ftd2xx.h"

namespace instrument::tg {
template <class Policy>
class TGInterface;
}

namespace kq {

class ADF_Tuner;
struct TgPolicy;
using TGInterface = instrument::tg::TGInterface<TgPolicy>;

// One complex sample, I then Q, in full-scale units (layout of two doubles,
// as the vector primitives take it).
using IQSample = std::complex<double>;

class DeviceInterface {
 public:
  // Discovery lists at most this many analyzers.
  static constexpr int kMaxDevices = 8;
  // Bytes of the unit's calibration EEPROM image.
  static constexpr int kEepromBytes = 4096;
  // Bytes of the calibration block in the flash dump, per model family.
  static constexpr int kKQ10BlockBytes = 458752;
  static constexpr int kKQ30BlockBytes = 577536;
  // Samples in one data-channel packet, and bytes.
  static constexpr int kPacketSamples = 512;
  static constexpr int kPacketBytes = 2048;
  // Samples of one stream packet read (GetStreamingPacket).
  static constexpr int kStreamPacketSamples = 4096;
  // The word that precedes the samples of a capture or a stream.
  static constexpr std::uint32_t kStreamHeader = 0x0FF05AA5u;
  // The low 16 bits of a frequency-switching slot header.
  static constexpr std::uint16_t kSlotMark = 0x1EE1;

  DeviceInterface();
  // Virtual for the ARM build's link, whose flash dump differs and which the
  // calibration store reaches through this class.
  virtual ~DeviceInterface();
  DeviceInterface(const DeviceInterface&) = delete;
  DeviceInterface& operator=(const DeviceInterface&) = delete;

  // ---------------------------------------------------------- discovery, open

  // Lists the attached analyzers whose data channel is free: serial number,
  // D2XX list index of the data channel and of the command channel, at most
  // kMaxDevices. An analyzer whose command channel is not listed gets command
  // index -1 (InitializeWithFTDIIndex refuses it).
  static void GetVantrelDevices(int* serials, int* dataIndex, int* commandIndex, int* count);

  // Opens and configures both channels by list index, silences a stream the
  // unit may still send and sends the initial synthesizer and IF-digitizer
  // setup. 1 on success (also when already open, then nothing is sent), -1
  // when a channel cannot be opened (the link stays closed).
  int InitializeWithFTDIIndex(int dataIndex, int commandIndex);
  // As InitializeWithFTDIIndex with the first free "Vantrel A" and "Vantrel
  // B" channels listed: 1 open, 0 none found, -1 fewer than two channels or
  // an open failed.
  int Initialize();
  // Power-cycles the unit's USB port and closes both channels (2.5 s).
  void SetupInitialState();
  void CycleThePorts();
  // Closes both channels.
  void Shutdown();
  bool IsOpen() const { return isOpen_; }

  // The command channel's serial text, cut after 8 characters (9 bytes with
  // the NUL).
  void GetSerialNumber(char* out);
  // The 16-byte firmware text ('V'); character 8 names the model family,
  // character 10 the variant. Writes 16 bytes, NUL-terminated.
  void GetFirmwareVersion(char* out);

  // The model type (kqDeviceType: 1, 2 KQ10; 3, 4 KQ30).
  void SetDeviceType(int type);
  int DeviceType() const { return deviceType_; }
  bool IsKQ30() const { return deviceType_ == 3 || deviceType_ == 4; }
  // The unit answers the supply-voltage query (set by the device at open).
  void SetVoltageReadback(bool available) { hasVoltageReadback_ = available; }
  // Attenuator step in dB: 5 on KQ10 models, 10 on KQ30 models.
  double AttenStepDb() const { return attenStepDb_; }

  // ------------------------------------------------------ command framing

  // Frames bytes 0..length-1 of the command buffer, writes the frame to
  // handle (null: the command channel) and, unless noPause, sleeps 5 ms.
  void SendSLIP(int length, FT_HANDLE handle = nullptr, bool noPause = false);
  // SendSLIP on the command channel, with the pause.
  void SendSLIPNoSleep(int length);
  // Reads up to n reply bytes from the command channel into dst (5000 ms
  // time-out); returns the number of bytes received.
  int GetSerialData(std::uint8_t* dst, int n);

  // ------------------------------------------------------------- commands
  // Each sends its command and pauses 5 ms; a further settle time is named
  // where the unit needs one. Commands are not acknowledged.

  // Input attenuator: index floor(dB / AttenStepDb() + 0.5), 0..3.
  void SetAtten(double dB);
  // KQ30 first-LO path 0..3; sent (and 50 ms allowed) only when it changes.
  void SelectKQ30LO(int path);
  // KQ30 broadband gain settings.
  void SetKQ30BBLoGain();
  void SetKQ30BBHiGain();
  // Routes the KQ30 input at inputFreq to its IF output: tunes the primary
  // setting, selects the output IF, sets the output gain and the input
  // attenuation. Returns 0.
  int SetKQ30IFOutput(double inputFreq, double ifFreq, int inputAtten, int outputGain, int band);
  // Switches the KQ30 IF output off (clock command 0, 250 ms).
  void DisableKQ30IFOutput();
  bool IFOutputOn() const { return ifOutputOn_; }
  // One broadband segment between LO step indices start and stop: (stop -
  // start) / 3 values of 4 bytes (wide) or 2 bytes into dst. False when the
  // reply came short.
  bool DoBBSweepSegment(int start, int stop, std::uint8_t* dst, bool wide);
  // 1 when the timebase output command was sent (250 ms), 0 when a reference
  // command was already sent since the open.
  int SetKQ30TimebaseOut();
  // An external reference or the timebase output was switched on since the
  // channels were opened.
  bool ReferenceModeSet() const { return referenceSet_; }
  // 1 when the unit runs on an external reference (switched now, 250 ms, or
  // already), 0 when none is present or the unit did not answer.
  int SetExtRef();
  // Sample clock n (0 normal, 1 alternate): 250 ms, then ReCal9864.
  void SwitchClockTo(int n);
  // Clock command with a caller's code (250 ms).
  void SetKQ30Clock(int n);
  // Broadband band: 0 the low path, any other the high path.
  void SetBand(int band);
  // The 4096-byte calibration EEPROM, read twice with a third read of every
  // word that differed. False when a word's final read came short or not at
  // all: dst is then not a valid image. Up to 3072 exchanges of 5 ms.
  bool ReadQvxFile(std::uint8_t* dst);
  // The flash dump: KQ30 -> kKQ30BlockBytes into block; KQ10 -> kEepromBytes
  // into eeprom and kKQ10BlockBytes into block. False unless the whole dump
  // arrived (the outputs then hold nothing to use).
  virtual bool ReadBinFile(std::uint8_t* eeprom, std::uint8_t* block, bool kq30);
  // IF path: the IF index (0: 10.69 MHz, 1: 2.92 MHz, 3: KQ30 IF output) and
  // on KQ30 models the front-end band.
  void SelectIFFreq(int ifIndex, int band);
  void SelectKQ30IFFreq(int band, int ifIndex);
  // The analyzer's side of a tracking-generator sweep: set-up with the
  // points per LO step and offset (a = 0 switches it off), exit (which also
  // purges the data channel) and the 'N' start. Each returns 0.
  int VT_TGSetup(int a, int b);
  int VT_TGExit();
  int VT_TGStart(int a, int b);
  // IF-digitizer register write (returns 0), its gain pair, its decimation
  // register and its recalibration (five writes, 150 ms after each).
  int Send9864Command(int reg, int value);
  void SetSensitivity(std::uint8_t a, std::uint8_t b);
  void SetDecimation(int n);
  void ReCal9864();
  // Temperature in degrees C; false when the unit did not answer with two
  // bytes (celsius untouched). Type 1 has no sensor: 0.0 and true.
  bool ReadTemp(double* celsius);
  // Preamplifier; only type 2 has one (others: nothing sent).
  void PreampOnOff(int on);
  // Fast sweep over LO step indices start..stop (0.2 MHz grid), exchanged
  // when swap is set; type 1 first tunes the LO to the first step, type 4
  // sends the hop offset of the step's segment. Returns 1.
  int SendFastSweepCommand(int start, int stop, bool swap);
  // The internal self-test signal.
  void SelfTestOutput(bool on);
  // KQ30 LNA adjustment at open (its 2-byte answer is not used).
  void KQ30AdjustLNA();
  // True when the unit reports a locked timebase (value above 65); false
  // also when it did not answer.
  bool CheckKQ30Timebase();
  // KQ30 OCXO tuning value (100 ms).
  void KQ30AdjustOCXO(std::uint16_t value);
  // LNA and device currents; NaN when the unit did not answer.
  float KQ30ReadLNACurrent();
  float KQ30ReadDeviceCurrent();
  // Supply voltage; 5.0 when the unit has no readback or did not answer.
  float GetUSBVoltage();
  // Frequency-switching loop: start it with `slots` slots of
  // packetsPerStep packets per LO step, after defining each slot's steps.
  // The slots defined are remembered until the stream is stopped: only
  // their headers count as slot headers.
  void StartFSLoop(int slots, int packetsPerStep);
  void SetupFSLoop(int slot, int firstStep, int stepsMinusOne);
  // KQ30 band crossover value and hop offset (0 or 3).
  void Set23Xover(int value);
  void SetKQ30HopOffset(int offset);
  // Synthesizer words sent at open: modulus 100 (quick tuning) and the
  // low-noise setting.
  void SetModulus100();
  void LowNoiseMode();

  // -------------------------------------------------------- data channel
  // Reads wait at most the data channel's 1000 ms read time-out each; the
  // polling reads give up within their wait budget.

  // n samples from raw little-endian int16 pairs, scaled by 2^-15.
  static void ConvertRawTo64fc(const std::uint8_t* raw, IQSample* out, int n);
  // Reads the next 4 bytes into HeaderWord() (0 when they did not come).
  // Returns 1.
  int FindHeader();
  std::uint32_t HeaderWord() const { return headerWord_; }
  // One capture of count samples: 0, 5 (time-out or short read), 6 (bad
  // stream header); on 5 and 6 the received data are discarded. Its waits
  // are in milliseconds: a capture whose data do not come gives up after
  // about 100 s.
  int GetSomeData(IQSample* out, int count, unsigned long unusedArg = 0);
  // The next 512-sample packet: 1, or 0 (nothing came in time; out unchanged).
  int GetPartialData(IQSample* out);
  // The next 4096 samples of a stream: 0, or -1 when a read came short.
  int GetStreamingPacket(IQSample* out);
  // Starts the stream and reads its header. Returns 0.
  int StartStreaming();
  // Stops a stream and drains what arrives (three passes); returns the size
  // of the last poll or read, 0 when the channel ended empty.
  int StopStreaming();
  // A streamed capture of count / 4096 whole stream packets: 0, or -1 when a
  // packet came short. The stream is stopped and drained afterwards.
  int FillHeapData(IQSample* out, int count);
  // Discards what has arrived after 25 ms; returns how many bytes it was.
  int GetClearLeftoverData();
  // Discards both directions of the data channel.
  void PurgeBuffers();
  // The next frequency-switching slot: its slot number, -1 when framing is
  // lost or a packet did not come, or -(10000 x count/512 + packets) when the
  // slot's length differs from count (the slot is skipped).
  int GetStreamingFSLoopSlot(IQSample* out, int count);
  // The same in two halves, for a reader that checks the header after a
  // slot before it trusts the slot. FindFSLoopSlot reads the next slot
  // header, finding the framing again when the bytes there are not one: the
  // slot number, or -1 when no header was found. *inPlace is false when the
  // framing had to be found again, so that bytes of the slot before were
  // lost. ReadFSLoopSlot then reads that slot's samples: the slot number, -1,
  // or the length code, as GetStreamingFSLoopSlot.
  int FindFSLoopSlot(bool* inPlace);
  int ReadFSLoopSlot(IQSample* out, int count);
  // Skips to the slot after the next slot header: 0, or -1 when none came
  // (the unit stopped sending, or 2560 blocks held none). A header is the
  // slot mark with the number and step count of a slot the loop defined, at
  // any byte offset: a mark alone turns up in samples about once in 64 KiB,
  // and bytes lost in odd numbers shift the headers to odd offsets.
  int FixFSLFraming();
  int FSLoopSlot() const { return fsLoopSlot_; }

  // ------------------------------------------------------ synthesizer tuning

  // The setting calculator whose primary and secondary settings TuneLO
  // sends.
  ADF_Tuner& Tuner() { return *adfTuner_; }
  // Sends the primary or secondary setting on the low-band path (below
  // 150 MHz) or the high-band path; on KQ30 models its first-LO path first.
  void TuneLO(bool primary, bool lowBand);
  // Tunes to freq without the modulus search (modulus 100, 100 kHz steps of
  // the VCO); high-band path above 149.9 MHz or when force is 1.
  void QuickSetLO(double freq, int force);
  // One setting's four commands on each path; n doublings are shared
  // between the low-band path's dividers.
  void SetLOHB(int INT, int FRAC, int MOD, int d);
  void SetLOLB(int INT, int FRAC, int MOD, int n);
  // Forgets the KQ30 first-LO path (the next one is sent) and resets the
  // hop offset on type 4.
  void SetLOStateUnknown();
  int KQ30LOPath() const { return kq30LOPath_; }

  // ------------------------------------------------- tracking generator

  // The accessory, which the device connects on request (kq dialect only:
  // the ARM build's link carries none).
  TGInterface& TG();

 protected:
  explicit DeviceInterface(const LinkDialect& dialect);

  // Bytes of the raw buffer every data-channel read lands in.
  static constexpr int kRawBufferBytes = 65536;
  // The two bytes the firmware checks before it reads out its flash.
  static constexpr std::uint8_t kFlashReadGuard[2] = {0x55, 0xAA};
  static constexpr std::uint8_t kFlashDumpCommand = 0x03;

  // Command helpers: an opcode with one byte, with two 16-bit values, and a
  // synthesizer register word.
  void SendShort(std::uint8_t opcode, std::uint8_t value);
  void SendPair(std::uint8_t opcode, int first, int second);
  void SendRegisterWord(std::uint32_t word);

  // The data-channel loops both precisions share (device_interface_reads.h).
  // n samples from raw little-endian int16 pairs, scaled by 2^-15.
  template <class Sample>
  static void ConvertRaw(const std::uint8_t* raw, Sample* out, int n);
  // The samples of a capture whose header has been read, in chunks of
  // chunkSamples: 0, or 5 when a chunk did not come in its wait budget or
  // came short (received data discarded). While a chunk's bytes are not all
  // queued it sleeps (missing + 25) x 2 units through sleep, which counts
  // the unit (milliseconds here, microseconds in the ARM build); the budget
  // is 100,000 of them per chunk.
  template <class Sample>
  int ReadCaptureChunks(Sample* out, int count, int chunkSamples, void (*sleep)(long units));
  // A streamed capture: 'T', the header, count / 4096 stream packets through
  // readPacket(Sample*) (negative: stop), then '3' and the drain. 0 or -1.
  template <class Sample, class ReadPacket>
  int CaptureFromStream(Sample* out, int count, ReadPacket readPacket);
  // Polls until need bytes are queued, sleeping waitMicros(missing bytes)
  // between polls (counted against budgetMicros) and pollPauseMs more (not
  // counted). False once the budget has passed 100,000 us.
  bool AwaitDataBytes(int need, long& budgetMicros, long (*waitMicros)(int missing), int pollPauseMs);
  // Reads exactly n bytes of the data channel into dst.
  bool ReadDataExactly(std::uint8_t* dst, int n);
  // The 4 bytes at header are a header of a slot the loop defined.
  bool IsFSLoopSlotHeader(const std::uint8_t* header) const;
  // Bytes queued on the data channel, or kQueueFailed when the driver
  // could not tell (the unit has gone).
  static constexpr int kQueueFailed = -1;
  int QueuedDataBytes();
  void DiscardReceived();
  std::uint8_t* RawBuffer() { return rawBuffer_.get(); }
  std::uint8_t* CommandBuffer() { return commandBuffer_; }

 private:
  // A two-byte reply; false when it did not come whole.
  bool ReadReply16(std::uint16_t* value);
  float ReadScaledReply(std::uint8_t query, float scale);
  // One EEPROM word: the bytes received.
  int ReadEepromWord(int address, std::uint8_t* dst, int settleMs);
  bool ReadEepromPass(std::uint8_t* image, bool* complete);
  void DropDataBytes(long n);
  int OpenChannels(int dataIndex, int commandIndex);
  void CloseChannels();

  const LinkDialect dialect_;
  std::unique_ptr<ADF_Tuner> adfTuner_;
  double attenStepDb_ = 5.0;
  FT_HANDLE commandHandle_ = nullptr;
  FT_HANDLE dataHandle_ = nullptr;
  bool isOpen_ = false;
  std::uint8_t commandBuffer_[8] = {};
  std::unique_ptr<std::uint8_t[]> rawBuffer_;
  std::uint32_t headerWord_ = 0;
  int fsPacketsPerStep_ = 0;
  int fsLoopSlot_ = 0;
  int fsPacketIndex_ = 0;
  // Steps - 1 of each slot the loop defined; kNoFSLoopSlot for the others.
  static constexpr int kNoFSLoopSlot = -1;
  std::array<int, 256> fsSlotStepsMinusOne_{};
  std::unique_ptr<TGInterface> tgInterface_;
  int kq30LOPath_ = -100;
  int deviceType_ = 0;
  bool referenceSet_ = false;
  bool ifOutputOn_ = false;
  bool hasVoltageReadback_ = false;
  // The hop offset last sent by the fast-sweep command (0 or 3).
  int hopOffset_ = 0;
};

}  // namespace kq
