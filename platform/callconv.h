// The calling convention of the exported functions: stdcall on 32-bit Windows, the default elsewhere.
#pragma once

#if defined(_WIN32)
#define VEXIL_API __stdcall
#else
#define VEXIL_API
#endif
