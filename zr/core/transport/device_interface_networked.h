#pragma once

// DeviceInterfaceNetworked: the transport of the networked models (ZR80C,
// ZR90C) over their Ethernet link. Connect reaches a unit at the address and
// port the client names, stops any command loop a former host left it
// running, learns its serial number and family from an aux block (the link
// has no descriptors to read them from), loads its calibration image from the
// cache file in the data folder when that is current, else over UDP from the
// unit's flash (caching what it read), and then maps the slots onto the UDP
// socket layer (linux_sock_interface.h). It also switches this link between
// its two datagram sizes.
//
// Flash over UDP comes in 8 KiB "UDP pages": page u starts at flash byte
// u x 8192, so page 128 is the calibration image's start (byte 1 MiB) and
// page 1148 holds the last 32 KiB of a ZR90 image.
//
// Threading: Connect and Disconnect run on the client's thread and block for
// the transfers they make (each lost datagram costs the socket layer's 2 s
// receive time-out). All transfers of one link run on one thread at a time
// (the socket layer's receive records are shared by its slots); the device's
// thread while it is idle, an engine's transfer thread while one streams.
// CancelXfers alone may come from another thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "zr/core/transport/device_interface.h"
#include "zr/core/transport/linux_sock_interface.h"

namespace zr {

class DeviceInterfaceNetworked final : public DeviceInterface {
 public:
  // 2048-byte command packets; no socket yet.
  DeviceInterfaceNetworked();
  // Releases the link.
  ~DeviceInterfaceNetworked() override;

  // Connects the host end hostIP:port to the unit at deviceIP:port (dotted
  // IPv4 texts) and reads its identity and calibration. Returns
  //   0    connected (CalibrationInvalid() may still be set)
  //   -3   this process has a link to that unit open already; nothing was
  //        sent to it
  //   -2   the socket could not be set up (an invalid address text among
  //        others), or the unit answered no aux block that carries its
  //        identity
  //   -6   a flash read over UDP failed; the open stops there
  // Commands that fail while the unit's command loop is stopped and its
  // datagram size set only mark the transfer status; Connect goes on.
  ZrStatus Connect(const char* hostIP, const char* deviceIP, uint16_t port);

  // Reads 32 KiB of flash, UDP pages page .. page + 3, into dst (on success
  // only). False, with the transfer status at -6, when a transfer went bad;
  // false without touching the unit when the pages lie beyond the 16-bit page
  // numbers.
  bool Read32kBFlashOverUDP(uint32_t page, void* dst);

  // Releases the socket and its buffers; the connected flag stays. 0.
  int Disconnect() override;
  // The network preset is a service packet (udp_service_packets.h) that the
  // preset export sends; here nothing is sent. True.
  bool PresetDevice() override { return true; }
  // Wakes the receive under way (LinuxSockInterface::Interrupt): it ends
  // within a quarter second when the unit sends nothing more, and then, as
  // any short receive, closes the link. False: no exchange can bring this
  // link's stream back in step.
  bool CancelXfers() override;
  void ResumeXfers() override;
  // ZR90C when the unit's aux block said so, else ZR80C (also before Connect).
  ZrDeviceType GetDeviceType() const override;
  // This link's datagram sizes from the next transfer on: 32 KiB payloads
  // when on. The unit is told separately (AddSetUDPFragmentation). Other
  // links keep theirs.
  void SetUDPFragmentation(bool on) override;
  // The addresses of the last successful Connect.
  std::string GetHostIP() const override { return hostIP_; }
  std::string GetDeviceIP() const override { return deviceIP_; }

  void BeginCommandXfer(int slot, const uint8_t* packet) override;
  // {timed out = the link's command error, requested 2048, transferred = what
  // the send returned}. Leaves the transfer status alone: the protocol
  // operations mark a bad command.
  instrument::XferResult FinishCommandXfer(int slot) override;
  // At most 2 MiB, a multiple of the link's payload size.
  void BeginDataXfer(int slot, int len, int timeoutMs) override;
  using DeviceInterface::BeginDataXfer;
  // Marks the transfer status -6 when the transfer is not good.
  instrument::XferResult FinishDataXfer(int slot) override;

 private:
  // Stops a command loop, sets both ends unfragmented, and reads the unit's
  // identity from an aux block; false when no block with its magic came.
  bool MeetUnit();
  // The calibration image: from the cache file when it is as new as the
  // flash, else from flash (then cached when whole and valid). -6 when a
  // flash read failed.
  ZrStatus LoadCalibration();
  // `count` reads of 32 KiB from UDP page `firstPage` on into the image at
  // `imageOffset`; false at the first failed one.
  bool ReadFlashBlocks(uint32_t firstPage, int count, size_t imageOffset);
  // Both ends back to 8 KiB payloads; a failed command only marks the status.
  void SetBothEndsUnfragmented();
  // Records this link's unit in the process-wide set; false when another
  // link of the process holds it.
  bool HoldEndpoint(uint32_t device, uint16_t port);
  void ReleaseEndpoint();

  std::unique_ptr<LinuxSockInterface> socket_;
  std::string hostIP_;
  std::string deviceIP_;
  bool secondFamily_ = false;  // a ZR90C
  // The unit this link holds in the process-wide set, while it holds one.
  std::optional<uint64_t> endpoint_;
};

}  // namespace zr
