// The pacing pieces of the players' wait loops.
#include "player/pacing.h"

#include "display/timer.h"
#include "platform/platform.h"

// The new debt is the nap less the time actually slept, not the old debt less it: debt 25 with 12
// ms slept gives 10 - 12 = -2.
void player_nap(int32_t* sleep_debt) {
  if (*sleep_debt < 1) return;
  const uint32_t t = ZLTTimerRead();
  const int32_t nap = *sleep_debt < 10 ? *sleep_debt : 10;
  plat_sleep(static_cast<uint32_t>(nap));
  *sleep_debt = nap + static_cast<int32_t>(t - ZLTTimerRead());
  if (*sleep_debt < -100) *sleep_debt = -100;
}

uint32_t player_progress_length(uint32_t current, uint32_t frame_count, int32_t width) {
  const uint32_t w = width > 0 ? static_cast<uint32_t>(width) : 0;
  // Frame 50 of 100 with width 300 gives 50 x 300 / 100 + 1 = 151, which fits the width; a zero
  // frame_count divides by 1, and a width of 0 or less gives 0.
  const uint32_t n = static_cast<uint32_t>(
      (static_cast<uint64_t>(current) * w / (frame_count ? frame_count : 1) + 1) % 256);
  return n > w ? w : n;
}
