// Test helper: sound files made with sox at test time, and whole-source reads through SFileGet.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/sound/sfile.h"

namespace soundtest {

// Runs sox with the arguments (a shell command line after "sox"); true when it succeeded.
inline bool sox(const std::string& args) {
  const std::string command = "sox -q " + args + " 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// A sox synth command's file arguments for a sound of rate, bits (8: unsigned, 16: signed) and
// channels, written to path (a ".wav" or, with raw, a headerless file).
inline std::string sox_format(uint32_t rate, uint32_t bits, uint32_t channels, const std::string& path, bool raw = false) {
  return "-r " + std::to_string(rate) + " -b " + std::to_string(bits) + " -c " + std::to_string(channels) + " -e " +
         (bits == 8 ? "unsigned-integer" : "signed-integer") + (raw ? " -t raw " : " ") + "'" + path + "'";
}

// Everything an open handle delivers, asked for in pieces of piece bytes (whole sample frames).
inline std::vector<uint8_t> read_all(SFILE* s, uint32_t piece = 4000) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buf(piece);
  const uint32_t want = piece - piece % (s->block ? s->block : 1);
  for (;;) {
    const uint32_t got = SFileGet(s, buf.data(), want);
    out.insert(out.end(), buf.begin(), buf.begin() + got);
    if (got < want) break;
  }
  return out;
}

}  // namespace soundtest
