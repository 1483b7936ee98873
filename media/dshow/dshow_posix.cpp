// The DirectShow readers on systems without DirectShow: nothing opens.
#include "media/dshow/dshow.h"

// Every function does nothing: each open returns null, next returns false and read returns 0, so
// callers fall back to their other readers.
DsVideoReader* ds_video_open(const char*) { return nullptr; }
void ds_video_set_frame(DsVideoReader*, uint32_t) {}
bool ds_video_next(DsVideoReader*) { return false; }
void ds_video_close(DsVideoReader*) {}
DsSoundReader* ds_sound_open(const char*) { return nullptr; }
uint32_t ds_sound_read(DsSoundReader*, void*, uint32_t) { return 0; }
void ds_sound_reset(DsSoundReader*) {}
void ds_sound_close(DsSoundReader*) {}
