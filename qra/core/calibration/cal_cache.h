#pragma once

// The per-unit calibration cache in the data folder: the raw image exactly
// as in flash, "<serial, 8 digits>.qra50a_adjust" (QRA50) or
// ".qra80_adjust" (QRA80), so that a unit whose cache is current opens
// without reading 1536 or 5120 flash pages.
//
// A cache only ever holds a whole, good image: it is written through a
// temporary file and a rename; a file of any other size counts as absent; a
// QRA80 image is neither written nor accepted unless its checksum holds; and
// an image is read into a scratch copy, so a failed read leaves the
// destination as it was. Every failure is a plain false: the caller falls back
// to flash or to the defaults.

#include "qra/core/calibration/cal_images.h"

namespace qra {

// True when the cache file of that serial exists (its status can be read).
bool CorrectionFileExists50(int serial);
bool CorrectionFileExists80(int serial);

// True only when the whole image took the file's name. A QRA80 image whose
// checksum fails is refused.
bool SaveCorrectionFile(int serial, const Qra50CalData* image);
bool SaveCorrectionFile(int serial, const Qra80CalData* image);

// True only when the file holds exactly one image (and, for a QRA80, its
// checksum holds); then the image is in *image, otherwise *image is untouched.
bool GetCorrectionsFromFile(int serial, Qra50CalData* image);
bool GetCorrectionsFromFile(int serial, Qra80CalData* image);

// Deletes the cache file of that serial, whichever model's; true when a file
// was deleted.
bool RemoveCorrectionFile(int serial);

}  // namespace qra
