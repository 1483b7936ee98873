// Reading slash switches out of a command line held in a caller's NUL-terminated buffer: a switch is a
// slash and a letter (compared in upper case; callers pass it upper-cased) with its value glued on.
// A switch that is read is cut out of the line, so the rest can be read again for other switches and
// finally for file names. Bytes 0x80..0xFF count as blanks. Exported from zltutil; any thread.
#pragma once

#include <cstdint>

#include "platform/callconv.h"

extern "C" {

// The first /letter followed by the end, a blank or a byte up to '/' (read as signed): cuts those two
// characters and returns 1; 0 (line unchanged) when there is none.
uint8_t VEXIL_API GetSwitch(char* line, char letter);
// The first /letter followed by a non-blank: a value in double quotes runs to the next quote (which is
// consumed) or the end; any other value runs up to a blank or slash. Copies the value without quotes
// into value, cuts the switch with its value and returns 1. Otherwise copies def (empty when null) into
// value and returns 0. value must hold as many characters as line (or def).
uint8_t VEXIL_API GetSwitchStr(char* line, char letter, char* value, const char* def);
// The first /letter followed by a digit or a minus and a digit: cuts it through its last digit and
// returns the number (saturated to the 32-bit range); def when there is none.
int32_t VEXIL_API GetSwitchNum(char* line, char letter, int32_t def);
// As GetSwitchNum, but the value is read with atofr (e.g. /R29.97 or /R30000;1001) and cut through the
// last character atofr read. Stores the defaults when there is none.
void VEXIL_API GetSwitchFractional(char* line, char letter, int32_t* numerator, int32_t* denominator,
                                   int32_t def_numerator, int32_t def_denominator);
// Applies every /-X: removes all earlier /X switches with their values, then the /-X itself; a line
// ending in /- is cut there.
void VEXIL_API RemoveMinusSwitches(char* line);

}  // extern "C"
