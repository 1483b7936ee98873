// Movies embedded in programs: the program's string table, read with the system's resource loader.
#include <windows.h>

#include "media/input/exe_resource.h"

namespace {

// A module loaded as data, freed when the owner goes.
struct DataModule {
  HMODULE module;
  explicit DataModule(const char* name) : module(LoadLibraryExA(name, nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
  ~DataModule() {
    if (module) FreeLibrary(module);
  }
  DataModule(const DataModule&) = delete;
  DataModule& operator=(const DataModule&) = delete;
};

bool block_offset(HMODULE module, int block, uint64_t* offset) {
  HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(block), MAKEINTRESOURCEA(6) /* RT_STRING */);
  if (!info) return false;
  HGLOBAL loaded = LoadResource(module, info);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(module, info);
  return data && exe_string_block_offset(static_cast<const uint8_t*>(data), size, offset);
}

}  // namespace

bool exe_find_movie_offset(const char* name, uint64_t* offset) {
  if (!name || !offset) return false;
  DataModule program(name);
  if (!program.module) return false;
  return block_offset(program.module, 2, offset) || block_offset(program.module, 1, offset);
}
