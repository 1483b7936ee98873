// GFileCommandLine: the graphics-input switches of a tool's command line, taken out of the text in a
// fixed order.
#include <cstdint>

#include "media/input/gfile.h"
#include "util/numbers.h"
#include "util/switches.h"

namespace {

// A rate switch: a non-negative quotient stays a rate; below -1500 the numerator is a period in
// 10-microsecond units, from -1500 to below 0 in milliseconds. Lowest terms.
void rate_switch(char* text, char letter, int32_t* num_out, int32_t* den_out) {
  // A negative quotient (exactly one part below 0, numerator not 0) is a period, and it is turned
  // into the rate that period gives. For example, -40/1 gives 1000/40, which reduces to 25/1.
  // -4000/1 gives 100000/4000, which also reduces to 25/1.
  int32_t n, d;
  GetSwitchFractional(text, letter, &n, &d, 0, 0);
  if (d != 0 && (n < 0) != (d < 0) && n != 0) {
    const int64_t an = n < 0 ? -int64_t{n} : n, ad = d < 0 ? -int64_t{d} : d;
    // Exactly -1500 stays in milliseconds. Only a quotient strictly below -1500 uses
    // 10-microsecond units.
    const bool units = an > 1500 * ad;  // quotient below -1500
    // The rate is the reciprocal of the period, so the denominator of the period (ad) moves to the
    // numerator.
    int64_t top = (units ? 100000 : 1000) * ad, bottom = an;
    // Keep the pair in 32 bits: halve both while the numerator is too large.
    while (top > INT32_MAX) {
      // Halving both parts keeps their ratio roughly intact. The denominator is held at 1 or
      // above, so the result never has a zero denominator.
      top /= 2;
      bottom = bottom / 2 ? bottom / 2 : 1;
    }
    n = static_cast<int32_t>(top);
    d = static_cast<int32_t>(bottom);
  }
  // Only pairs with both parts positive are reduced. A zero part, or two negative parts, passes
  // through as parsed.
  if (n > 0 && d > 0) {
    uint32_t a = static_cast<uint32_t>(n), b = static_cast<uint32_t>(d);
    GCDNums(&a, &b);
    n = static_cast<int32_t>(a);
    d = static_cast<int32_t>(b);
  }
  // Either output may be null; the caller asks for this switch when it wants at least one of the
  // two parts.
  if (num_out) *num_out = n;
  if (den_out) *den_out = d;
}

// A size switch: a fraction with a negative part (and n + d not 0) is the per-mille multiple encoding
// n × 1000 / d - 1000; otherwise n / d, or 0 when either is 0.
int32_t size_switch(char* text, char letter) {
  int32_t n, d;
  GetSwitchFractional(text, letter, &n, &d, 0, 0);
  // A zero part on either side means the side is unset (0).
  if (n == 0 || d == 0) return 0;
  // The n + d check excludes quotients of exactly -1, such as -1/1, which fall through as -1. For
  // example, 1/-2 gives 1000/-2 - 1000 = -1500, which the scaling reads as 500 per mille (half
  // size). -3/1 gives -4000, which means three times.
  if ((n < 0 || d < 0) && int64_t{n} + d != 0) {
    const int64_t v = int64_t{n} * 1000 / d - 1000;
    // A large negative product is clamped so the cast cannot wrap.
    return v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
  }
  // This is a plain truncated quotient: 640/1 gives 640, and -1/1 gives -1.
  return n / d;
}

}  // namespace

extern "C" void VEXIL_API GFileCommandLine(char* text, int32_t* flags, int32_t* timing_num, int32_t* timing_den,
                                           int32_t* out_num, int32_t* out_den, int32_t* median, int32_t* soften,
                                           int32_t* levels, int32_t* brightness, float* gamma, int32_t* black,
                                           int32_t* width, int32_t* height, int32_t* x, int32_t* y,
                                           int32_t* canvas_width, int32_t* canvas_height, int32_t* start,
                                           int32_t* end, int32_t* interval, int32_t* first_index, int32_t* entries,
                                           int32_t* shift, int32_t* system_colours, int32_t* dither,
                                           char* palette_file) {
  // With no text, every output keeps its old value. Otherwise each non-null output is filled and
  // each null one is skipped.
  if (!text) return;
  if (start) *start = GetSwitchNum(text, 'S', 0);
  if (end) *end = GetSwitchNum(text, 'E', 0);
  if (x) *x = GetSwitchNum(text, 'X', 0);
  if (y) *y = GetSwitchNum(text, 'Y', 0);
  if (canvas_width) *canvas_width = GetSwitchNum(text, 'W', 0);
  if (canvas_height) *canvas_height = GetSwitchNum(text, 'H', 0);
  if (width) *width = size_switch(text, '(');
  if (height) *height = size_switch(text, ')');
  if (soften) *soften = GetSwitchNum(text, ':', 0);
  if (levels) *levels = GetSwitchNum(text, '{', 0);
  if (black) *black = GetSwitchNum(text, '}', 0);
  // An absent '[' switch means 100.
  if (brightness) *brightness = GetSwitchNum(text, '[', 100);
  if (median) *median = GetSwitchNum(text, '~', 0);
  if (gamma) {
    int32_t n, d;
    // Gamma defaults to 1/1, and a zero denominator also gives 1.0.
    GetSwitchFractional(text, ']', &n, &d, 1, 1);
    *gamma = d ? static_cast<float>(n) / static_cast<float>(d) : 1.0f;
  }
  if (flags) {
    int32_t z = GetSwitchNum(text, 'Z', 0);
    const int32_t fields = GetSwitchNum(text, ';', 0);
    uint32_t f = 0;
    // Z packs several settings in decimal. For example, 1105: the thousands give keep-alpha and
    // leave 105; then 100 to 199 gives triangle and leaves 5, which becomes the palette bits. A
    // value of 450 gives box and leaves 50.
    if (z >= 1000) {
      f |= GFILE_KEEP_ALPHA;
      z %= 1000;
    }
    if (z >= 200) {
      f |= GFILE_BOX;
      z %= 200;
    } else if (z >= 100) {
      f |= GFILE_TRIANGLE;
      z -= 100;
    }
    f |= static_cast<uint32_t>(z) & GFILE_PALETTE_MASK;
    // The low three bits of ';' pick field 1 or field 2; bit 8 blends the fields.
    if ((fields & 7) == 1) f |= GFILE_FIELD_1;
    if ((fields & 7) == 2) f |= GFILE_FIELD_2;
    if (fields & 8) f |= GFILE_BLEND_FIELDS;
    *flags = static_cast<int32_t>(f);
  }
  // The count stays 256 even when entries is null, because the first-index default and clamp below
  // depend on it. This is why Q is read before I.
  int32_t count = 256;
  if (entries) {
    count = GetSwitchNum(text, 'Q', 256);
    if (count <= 0 || count > 256) count = 256;
    *entries = count;
  }
  if (first_index) {
    int32_t first = GetSwitchNum(text, 'I', (256 - count) / 2);
    if (first < 0) first = 0;
    if (first + count > 256) first = 256 - count;
    *first_index = first;
  }
  if (interval) {
    // The default -1 reads as 0xFFFFFFFF. So an absent, zero, negative or over-65536 U switch all
    // give 0x10000.
    const uint32_t u = static_cast<uint32_t>(GetSwitchNum(text, 'U', -1));
    *interval = (u == 0 || u > 0x10000) ? 0x10000 : static_cast<int32_t>(u);
  }
  if (timing_num || timing_den) rate_switch(text, 'F', timing_num, timing_den);
  if (out_num || out_den) rate_switch(text, 'A', out_num, out_den);
  if (shift) *shift = GetSwitchNum(text, '$', 0);
  if (dither) *dither = GetSwitchNum(text, 'T', 0);
  if (system_colours) *system_colours = GetSwitchNum(text, 'D', 0);
  if (palette_file) GetSwitchStr(text, '&', palette_file, "");
}
