#pragma once


namespace instrument {

// What stood in the way of an open, told in the text of the open's status.
// The opens keep their statuses (callers rely on them); the text names the
// cause where the bus shows one:
// - a unit of ours is attached that this user may not open: Linux gives USB
//   devices to root alone unless a udev rule says otherwise;
// - the unit is claimed by another program. Such a unit is never driven from
//   here as well: the open is refused before anything is sent to it, since
//   two programs interleaving commands corrupt both sessions.
//
// The bus walks (usb_bus.h) and the interface claim (usb_device.h) note what
// they meet; the kq link notes what the FTDI layer met. The note belongs to
// the calling thread, as errno does, and every export starts it afresh
// (export_checks.h): a text tells only of the call it follows, never of an
// earlier open, whichever call returned the same status since.

namespace openrefusal {

// What one thread noted since its note was last cleared.
struct Noted {
  // The latest walk over the bus (or listing of the FTDI bridges) met a unit
  // that this user may not open.
  bool accessDenied = false;
  // A unit being opened is claimed by another program.
  bool inUse = false;
};

// Starts the calling thread's note afresh.
void Clear();
// Each walk or listing replaces what the one before it noted.
void NoteAccessDenied(bool met);
void NoteInUse();

// The calling thread's note, and taking over one noted on another thread (a
// transport that opens its unit on a thread of its own): its walk is the
// latest, and a claim it was refused stays refused.
Noted Current();
void Adopt(const Noted& noted);

// What stood in the way, and what cures it, with the udev rules and the
// user's guide named where this library's install put them
// (install/installed_files.h), so that the text helps a user who has no
// source tree. Built at the first call, then kept.
const char* UnitAccessDeniedText();
// The kq analyzers' FTDI bridges carry FTDI's USB identity, so the bridge
// refused may be another FTDI device.
const char* BridgeAccessDeniedText();
// The warning of a listing that met units this user may not open
// (ListingExport, units/export_frame.h): it names the units this user may
// open, and these words say why the others are missing from it.
const char* UnitsWithoutAccessText();

inline constexpr char kUnitInUseText[] =
    "Device in use by another program (resource busy): it is not opened while that program holds it; "
    "close it there, then open it again";

// The text of a library's open-failure status after what the calling thread
// noted: kUnitInUseText for a unit claimed by another program, else
// accessDeniedText() when a unit this user may not open was met, else
// `plainText`.
const char* OpenFailureText(const char* plainText, const char* (*accessDeniedText)() = UnitAccessDeniedText);

}  // namespace openrefusal

}  // namespace instrument
