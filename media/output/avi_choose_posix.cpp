// Where there is no compression dialog: every AVI is written uncompressed, and nothing is asked.
#include "media/output/avi_streams.h"

int32_t og_system_choose(void*, OGAviStream* plain, OGAviStream** video) {
  *video = plain;
  return 1;
}
