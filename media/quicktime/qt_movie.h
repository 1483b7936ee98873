// Opening a QuickTime movie by file name, shared by the picture and sound handles, and the rate pair of
// a frame count over a duration.
#pragma once

#include <cstdint>

#include "media/message.h"
#include "media/quicktime/qt_platform.h"

// Makes QuickTime ready and opens the movie (name expanded to an absolute path). With warn_bad_name a
// file name QuickTime refuses is reported (kind 4) through callback. Null on failure.
QTPlatMovie qt_open_movie(const char* name, ZLTMessageFn callback, bool warn_bad_name);

// time scale × frames over duration as 32-bit numbers: as they are when both fit, else in lowest terms
// (and halved until they fit). 0/0 when either input is not positive.
void qt_rate_pair(int32_t time_scale, uint64_t frames, int32_t duration, uint32_t* numerator, uint32_t* denominator);
