#include "kq/core/kq_api.h"
#include "kq/core/calibration/erased_entries.h"
#include "jd/core/jd_api.h"
