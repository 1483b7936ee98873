// Plays arbitrary bytes as a movie the way the player and the library do, for the fuzzers and for the
// replay of their findings as regressions.
#pragma once

#include <cstddef>
#include <cstdint>

// Where the movie is read from.
enum FuzzSource {
  FUZZ_FROM_MEMORY,  // VexilOpenMemory: preloaded, frame data in place or copied
  FUZZ_FROM_FILE,    // the bytes written to a file first, then streamed through the read-ahead ring
};

// Opens data[0..size) from source and plays a few passes of it: every sound track opened on a fake
// sound device that takes the rings' data and reports what it played, each frame decoded into a bound
// buffer, its changed rectangles walked in all three modes, its sound chunks decoded into memory,
// palette matching against a caller palette taken from the input, pauses and resumes of the sound.
// The last input byte chooses the display scaling, the output layout, the rectangle mode, the
// read-ahead size and whether sound and matching take part. scratch_path names the file used by
// FUZZ_FROM_FILE (overwritten, then removed). The process's sound driver table is restored afterwards.
void fuzz_play(const uint8_t* data, size_t size, FuzzSource source, const char* scratch_path);
