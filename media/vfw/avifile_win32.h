// The AVI file library of Video for Windows, loaded at run time: the functions the picture and sound
// inputs call, looked up once after ZLTAVIInit started the library. Windows only; any thread.
#pragma once

#include <windows.h>
#include <vfw.h>

struct AviFunctions {
  decltype(&AVIStreamOpenFromFileA) stream_open;
  decltype(&AVIStreamGetFrameOpen) frame_open;
  decltype(&AVIStreamGetFrame) frame_get;
  decltype(&AVIStreamGetFrameClose) frame_close;
  decltype(&AVIStreamInfoA) stream_info;
  decltype(&AVIStreamStart) stream_start;
  decltype(&AVIStreamLength) stream_length;
  decltype(&AVIStreamReadFormat) read_format;
  decltype(&AVIStreamRead) stream_read;
  decltype(&AVIStreamRelease) stream_release;
  decltype(&AVIFileOpenA) file_open;
  decltype(&AVIFileInfoA) file_info;
  decltype(&AVIFileRelease) file_release;
};

// The functions, after starting the library (ZLTAVIInit); null when it or one of them is missing.
const AviFunctions* avi_functions();
