// The runtime's debug switch (profile section "Vexilor", key "Debug") and its debug texts.
#pragma once

#include <cstdint>

// True when the low 8 bits of the profile value are 1. The profile is read on the first call of the
// process (through plat_profile_int) and kept; any thread may call.
bool debug_enabled();
// Writes text to the debug-output channel when the switch is on.
void debug_text(const char* text);
// Writes prefix, value in signed decimal and "\r\n" when the switch is on.
void debug_number(const char* prefix, int64_t value);
// Writes prefix, text and "\r\n" when the switch is on.
void debug_line(const char* prefix, const char* text);

// For tests: forget the switch so that the next debug_enabled reads the profile again.
void debug_reset();
// For tests: send texts to sink instead of the debug-output channel (null restores the channel).
void debug_set_sink(void (*sink)(const char* text));
// For tests: set the switch as if the profile held value (a later debug_reset forgets it).
void debug_force(int value);
