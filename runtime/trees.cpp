// The four Huffman trees of a movie: building them from the stored tree data, and decoding symbols.
#include "runtime/trees.h"

#include <cstring>

bool trees_build(const uint8_t* data, uint32_t data_size, const uint32_t node_sizes[4], void* block,
                 void* work) {
  // Tree building arrives with the decoder; until then the block is only cleared.
  (void)data;
  (void)data_size;
  (void)work;
  uint32_t size = VEXIL_TREE_FIXED_SIZE;
  for (int k = 0; k < 4; ++k) size += node_sizes[k];
  memset(block, 0, size);
  return true;
}
