// Numbers for people and for frame timing: decimal text in and out, grouped thousands, durations in
// words, exact fractions and the three frame-rate encodings. Exported from zltutil; any thread.
#pragma once

#include <cstdint>

#include "platform/callconv.h"

extern "C" {

// Writes value in decimal read as a signed 32-bit number (2^31 and above get a minus sign) and returns
// a pointer to the terminator written. out needs 12 bytes.
char* VEXIL_API U32toa(char* out, uint32_t value);
// Decimal conversion: optional white space and sign, then digits; a minus negates modulo 2^32 (so
// "-1" gives 0xFFFFFFFF); a magnitude beyond 32 bits gives 0xFFFFFFFF. Null gives 0.
uint32_t VEXIL_API atoU32(const char* s);
// Decimal with a comma between groups of three digits (1234567 -> "1,234,567"). Returns out; out needs
// 27 bytes.
char* VEXIL_API CommaNum(char* out, uint64_t value);
// A duration in words ("1 millisecond", "1 minute 1 second", "2 hours 1 minute"). Returns out; out
// needs 48 bytes.
char* VEXIL_API GetElapsedTime(char* out, uint32_t milliseconds);

// Parses a fraction: an optional minus, digits with an optional decimal point, optionally ";" and a
// second unsigned number that divides the first ("30000;1001"). Stores it in lowest terms with the sign
// on the numerator and a denominator of at least 1; text that is not a number gives 0/1. Returns the
// position after what was read. Digits beyond the 32-bit range are read but do not add precision.
const char* VEXIL_API atofr(const char* text, int32_t* numerator, int32_t* denominator);
// When both are nonzero, divides both by their greatest common divisor.
void VEXIL_API GCDNums(uint32_t* a, uint32_t* b);
// A frame rate in any of the three encodings (frames per second when positive, minus milliseconds per
// frame from -1500 to -1, minus 10-microsecond units below that) as a frame period in 10-microsecond
// units; 0 stays 0 and other results below 5 become 5.
int32_t VEXIL_API MakeFrameRate(int32_t rate);

}  // extern "C"
