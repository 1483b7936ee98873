// The PCM wave format of a sound track, shared by the waveOut and DirectSound drivers.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include "runtime/movie.h"

// PCM at the track's play rate, 8 or 16 bits, mono or stereo.
inline WAVEFORMATEX sound_track_format(const VexilTrack* t) {
  WAVEFORMATEX f = {};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(t->is_stereo ? 2 : 1);
  f.nSamplesPerSec = t->play_rate;
  f.wBitsPerSample = static_cast<WORD>(t->is_16bit ? 16 : 8);
  f.nBlockAlign = static_cast<WORD>(f.nChannels * f.wBitsPerSample / 8);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  return f;
}
