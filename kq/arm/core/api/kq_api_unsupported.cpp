// The exports of modes this build does not have. They answer at once,
// whatever their arguments: the modes' statuses (-7), and for the
// double-precision fetches, which this single-precision build never
// delivers, -666.

#include "kq/arm/core/kq_api_arm.h"

kqStatus kqConfigAudio(int, int, double, double, double, double, double) { return kqInvalidModeErr; }
kqStatus kqConfigRealTime(int, double, int) { return kqInvalidModeErr; }
kqStatus kqQueryRealTimeFrameInfo(int, int*, int*) { return kqInvalidModeErr; }
kqStatus kqGetRealTimeFrame(int, float*, float*) { return kqInvalidModeErr; }
kqStatus kqGetAudio(int, float*) { return kqInvalidModeErr; }
kqStatus kqAttachTg(int) { return kqInvalidModeErr; }
kqStatus kqIsTgAttached(int, bool*) { return kqInvalidModeErr; }
kqStatus kqConfigTgSweep(int, int, bool, bool) { return kqInvalidModeErr; }
kqStatus kqStoreTgThru(int, int) { return kqInvalidModeErr; }
kqStatus kqSetTg(int, double, double) { return kqInvalidModeErr; }

kqStatus kqGetSweep_64f(int, double*, double*) { return kqUnknownErr; }
kqStatus kqGetPartialSweep_64f(int, double*, double*, int*, int*) { return kqUnknownErr; }
kqStatus kqGetIQ_64f(int, double*) { return kqUnknownErr; }
