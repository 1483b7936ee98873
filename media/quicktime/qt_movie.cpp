// Opening QuickTime movies and their rate pairs.
#include "media/quicktime/qt_movie.h"

#include <cstring>
#include <numeric>

#include "media/quicktime/quicktime.h"
#include "util/filenames.h"

namespace {

// This warning is sent only when opening fails with QT_ERR_BAD_NAME, and only if the caller asked
// for warnings and gave a callback.
const char kBadName[] =
    "QuickTime couldn't open this file, probably because it was a\nlong filename or used unusual characters.\n\n"
    "You might have to rename or move this file if you want QT\nto read it.\n\nYes, this is ridiculous.";

}  // namespace

// Returns nullptr for a null or overlong name, when QuickTime is not ready, or on any platform
// error. The length check leaves room for the terminator, which lets strcpy fit. The movie file is
// closed right after NewMovieFromFile, whatever its result.
QTPlatMovie qt_open_movie(const char* name, ZLTMessageFn callback, bool warn_bad_name) {
  if (!name || std::strlen(name) >= UTIL_PATH_SIZE) return nullptr;
  if (!qt_ready()) return nullptr;
  const QTPlatform* p = qt_platform();
  char path[UTIL_PATH_SIZE];
  std::strcpy(path, name);
  ExpandFileName(path);
  QTPlatFileSpec spec;
  std::memset(&spec, 0, sizeof spec);
  if (p->path_to_spec(path, &spec) != 0) return nullptr;
  int16_t ref = 0;
  const int32_t err = p->open_movie_file(&spec, &ref);
  if (err != 0) {
    if (err == QT_ERR_BAD_NAME && warn_bad_name && callback) callback(kBadName, ZLT_MSG_WARNING);
    return nullptr;
  }
  QTPlatMovie movie = nullptr;
  const int32_t made = p->new_movie_from_file(ref, &movie);
  p->close_movie_file(ref);
  return made == 0 ? movie : nullptr;
}

// The rate is time_scale × frames / duration. For example, a scale of 600, 300 frames and a
// duration of 6000 give 180000/6000, which is kept as is. Only a numerator above 2^32 - 1 is
// reduced by the gcd. After that, both values are halved, rounding up, until each fits 32 bits,
// which keeps the ratio close.
void qt_rate_pair(int32_t time_scale, uint64_t frames, int32_t duration, uint32_t* numerator, uint32_t* denominator) {
  *numerator = *denominator = 0;
  if (time_scale <= 0 || frames == 0 || duration <= 0) return;
  uint64_t num = static_cast<uint64_t>(time_scale) * frames;  // below 2^63: frames fits 32 bits here
  uint64_t den = static_cast<uint64_t>(duration);
  if (num > 0xFFFFFFFFu) {
    const uint64_t g = std::gcd(num, den);
    num /= g;
    den /= g;
  }
  while (num > 0xFFFFFFFFu || den > 0xFFFFFFFFu) {
    num = (num + 1) >> 1;
    den = (den + 1) >> 1;
  }
  *numerator = static_cast<uint32_t>(num);
  *denominator = static_cast<uint32_t>(den);
}
