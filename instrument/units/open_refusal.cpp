#include "instrument/units/open_refusal.h"

namespace instrument {

namespace openrefusal {
namespace {

thread_local Noted tNoted;

}  // namespace

void Clear() { tNoted = Noted{}; }

void NoteAccessDenied(bool met) { tNoted.accessDenied = met; }

void NoteInUse() { tNoted.inUse = true; }

Noted Current() { return tNoted; }

void Adopt(const Noted& noted) {
  NoteAccessDenied(noted.accessDenied);
  if (noted.inUse) NoteInUse();
}

const char* OpenFailureText(const char* plainText, const char* accessDeniedText) {
  if (tNoted.inUse) return kUnitInUseText;
  return tNoted.accessDenied ? accessDeniedText : plainText;
}

}  // namespace openrefusal

}  // namespace instrument
