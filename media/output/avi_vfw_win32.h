// The calls of Video for Windows the AVI output makes for its codecs (the compression dialog, the
// compressed stream and its writes), looked up once after ZLTAVIInit started the library. Tests put a
// table of their own behind them. Windows only; any thread.
#pragma once

#include <windows.h>
#include <vfw.h>

struct OGVfwFunctions {
  decltype(&AVISaveOptions) save_options;
  decltype(&AVISaveOptionsFree) save_options_free;
  decltype(&AVIMakeCompressedStream) make_compressed_stream;
  decltype(&AVIStreamSetFormat) set_format;
  decltype(&AVIStreamWrite) write;
  decltype(&AVIStreamRelease) release;
};

// The functions in use: the system's (null when the library or one of them is missing), unless a test
// installed its own.
const OGVfwFunctions* og_vfw_functions();
// For tests: the functions from now on (null restores the system's).
void og_vfw_set_functions(const OGVfwFunctions* functions);
