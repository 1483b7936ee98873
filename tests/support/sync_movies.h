// The movies of the picture-and-sound tests of both players (VexilPly under Wine, vexil play natively),
// made with our encoder.
#pragma once

#include <string>

// Frames per second of both movies.
constexpr unsigned SYNC_MOVIE_FPS = 20;

// Writes into dir: sync.vxl, 60 frames at 20 per second whose sound is a short 2 kHz beep on frame 0
// and a 1 kHz tone from frame 30 on; and tracks.vxl, 40 frames at 20 per second with a 1 kHz tone on
// track 0 and a 2 kHz tone on track 1 (16-bit mono, 22050 Hz). Returns false after saying why on stderr.
bool make_sync_movies(const std::string& dir);
