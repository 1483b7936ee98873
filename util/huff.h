// The Huffman encoder of the video format's trees: statistics, code building, the stored tree form
// (byte trees and word trees with recent-value escapes) and symbol coding into a ZLTFILE bit stream.
#pragma once

#include <cstdint>

#include "platform/callconv.h"
#include "util/zltfile.h"

// A tree record from HuffOpen, freed by HuffClose. A word tree (16-bit values) has low and high set; a
// byte tree (values 0..255) has both null. Callers may read the leading counters.
struct HUFF {
  uint32_t values_coded;  // bytes of values coded by HuffEncode since HuffStartEncode (2 per word value)
  uint32_t bits;          // code bits written by HuffEncode since HuffStartEncode
  ZLTFILE* output;
  HUFF* low;              // word trees: byte tree of the leaves' low bytes
  HUFF* high;             // word trees: byte tree of the leaves' high bytes
  uint32_t recent[3];     // the three most recently coded values, most recent first
  uint32_t escapes[3];    // counting: hits on each recent slot; after HuffStartEncode: the escape values
  uint32_t* counts;       // 256 or 65536 entries: counts, then (after HuffStartEncode) bit-reversed codes
  uint8_t* lengths;       // 256 or 65536 code lengths; 0xFF = no code (unused escape, value not counted)
  uint8_t has_stats;
  uint8_t too_long;       // a code needed more than 30 bits; only HuffOpen clears it
};

// Length marking a value without a code.
constexpr uint8_t HUFF_NO_CODE = 0xFF;

extern "C" {

// Nonzero byte_tree: a byte tree; zero: a word tree with its two byte trees. Null when memory runs out.
HUFF* VEXIL_API HuffOpen(uint8_t byte_tree);
// Sets the output of the tree and of its byte trees. The file stays the caller's.
void VEXIL_API HuffSetOutput(HUFF* h, ZLTFILE* output);
void VEXIL_API HuffClose(HUFF* h);
// Starts a statistics pass: clears the counts, the recent values and the escape hit counts.
void VEXIL_API HuffInitStats(HUFF* h);
// Sets the three recent values to 0, as the decoder does at the start of each frame.
void VEXIL_API HuffInitLasts(HUFF* h);
// Counts one value in coding order. Byte trees ignore values above 255.
void VEXIL_API HuffAddStat(HUFF* h, uint16_t value);
// Builds the codes and writes the tree description. Returns the decoder's node-area size in bytes for
// this tree, or -1 (code longer than 30 bits, no room for the escapes, no memory); after -1 the output
// holds a partial description and must be discarded. Process-wide working memory: calls on several
// threads are serialised.
int32_t VEXIL_API HuffStartEncode(HUFF* h);
// Writes the code of value, or of a recent-value escape when that is shorter. A value that was not
// counted and is not reachable through an escape writes nothing.
void VEXIL_API HuffEncode(HUFF* h, uint16_t value);

}  // extern "C"
