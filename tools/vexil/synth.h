// Synthetic frame sequences for demos, benchmarks and tests: noise, a sprite animation, a still picture.
#pragma once

#include <cstdint>
#include <string>

enum SynthKind {
  SYNTH_NOISE,      // every pixel random in every frame: the worst case for a coder
  SYNTH_ANIMATION,  // sprites moving over a still background, with a few palette changes
  SYNTH_STILL,      // a still picture with a small blinking area
};

// Parses "noise", "animation" or "still". Returns false for anything else.
bool synth_kind_from_name(const std::string& name, SynthKind* kind);

// Writes a raw frame file of the given kind. The same arguments always give the same file.
// rate_code is the raw frame file's rate code (> 0: 10-microsecond units per frame).
bool synth_write_rawb(const std::string& path, SynthKind kind, uint32_t width, uint32_t height,
                      uint32_t frames, int32_t rate_code, uint32_t seed);

// `vexil synth KIND WIDTH HEIGHT FRAMES OUT.rawb [--fps N] [--seed N]`
int vexil_synth_main(int argc, char** argv);
