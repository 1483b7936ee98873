// Entry point of zltutil.dll; the exports themselves live in the library's layers and zltutil.def.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
