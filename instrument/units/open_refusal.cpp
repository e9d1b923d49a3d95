/*
 * Keeps a note for each thread of what an open met and turns it into the text of a failed open.
 * The note is cleared first, filled by the Note functions, then read by OpenFailureText on the
 * same thread; Adopt carries it over when the open ran on another. The access-denied texts share
 * one piece of udev help, worded after where the rules file was installed.
 */
#include "instrument/units/open_refusal.h"

#include <filesystem>
#include <string>

#include "instrument/install/installed_files.h"

namespace instrument {

namespace openrefusal {
namespace {

thread_local Noted tNoted;

// The folders udev reads rules from: rules installed elsewhere (an install
// under another prefix) must be copied into one.
bool UdevReadsRulesFrom(const std::filesystem::path& folder) {
  return folder == "/usr/lib/udev/rules.d" || folder == "/lib/udev/rules.d" || folder == "/etc/udev/rules.d";
}

std::string UdevRulesHelp() {
  const std::filesystem::path& rules = installed::HelpFilesOfThisLibrary().udevRules;
  const std::string named =
      rules.empty() ? std::string("the udev rules that come with this library (") + installed::kUdevRulesFileName + ")"
                    : "the udev rules " + rules.string();
  // An unknown rules path keeps the copy step. A file in /etc/udev/rules.d drops it, since udev
  // already reads that folder; one in /opt/udev keeps it.
  const bool copied = rules.empty() || !UdevReadsRulesFrom(rules.parent_path());
  return named + " give the user access: as root," + (copied ? " copy them to /etc/udev/rules.d/," : "") +
         " run \"udevadm control --reload && udevadm trigger\" and plug the unit in again (a user not logged in "
         "at the machine itself must also be in the group plugdev: \"usermod -aG plugdev USER\", then log in "
         "again)" +
         installed::GuideSaysMore();
}

}  // namespace

void Clear() { tNoted = Noted{}; }

void NoteAccessDenied(bool met) { tNoted.accessDenied = met; }

void NoteInUse() { tNoted.inUse = true; }

Noted Current() { return tNoted; }

void Adopt(const Noted& noted) {
  // Overwrites even with false, whereas inUse is only raised: a claim already noted here survives
  // adopting a note without one.
  NoteAccessDenied(noted.accessDenied);
  if (noted.inUse) NoteInUse();
}

const char* UnitAccessDeniedText() {
  // Static, so that the returned pointer stays valid after the call.
  static const std::string text =
      "Device not found: a unit is attached but this user may not open it (permission denied); " + UdevRulesHelp();
  return text.c_str();
}

const char* BridgeAccessDeniedText() {
  static const std::string text =
      "Device not found: an FTDI USB bridge is attached that this user may not open (permission denied); if it is "
      "the analyzer, " +
      UdevRulesHelp();
  return text.c_str();
}

const char* UnitsWithoutAccessText() {
  static const std::string text =
      "Units are attached that this user may not open (permission denied); they are not listed: " + UdevRulesHelp();
  return text.c_str();
}

const char* OpenFailureText(const char* plainText, const char* (*accessDeniedText)()) {
  if (tNoted.inUse) return kUnitInUseText;
  return tNoted.accessDenied ? accessDeniedText() : plainText;
}

}  // namespace openrefusal

}  // namespace instrument
