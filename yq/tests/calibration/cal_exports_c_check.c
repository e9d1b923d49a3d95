/* Compiled as C: the public header must serve C clients as it stands. */
#include <stdlib.h>

#include "yq/core/yq_api.h"

/* Called from the C++ tests so that the C object is linked, not only
 * compiled. Returns the number of checks that failed. */
int YqCalExportsFromC(void) {
  int failed = 0;
  YQ70CalData* image = (YQ70CalData*)malloc(YQ70_CAL_DATA_SIZE);
  if (image == NULL) return 1;
  yqCalBuildDummyCorrections(image);
  failed += zrCalDoesCorrectionsExist(image) ? 1 : 0;
  failed += yqCalGetCorrectionCalDate(image) == UINT64_MAX ? 0 : 1;
  failed += yqCalPropagateSingleTempCal(image, 0, 6) == image ? 0 : 1;
  failed += yqCalGetTempFromIndex(2) == 0.0 ? 0 : 1;
  failed += yqCalCorrectionLoadFromFile(NULL, image) ? 1 : 0;
  free(image);
  return failed;
}
