#pragma once

#include <cstddef>
#include <vector>

#include <gumbo.h>

// The memory of one parse. The parser makes a great many small blocks (nodes, attribute
// lists, text buffers that it grows by copying) and frees most of them again soon; the
// general heap spends as much time on that as the parser spends parsing. Here small blocks
// come from large chunks and go back to a free list of their size, and the whole tree goes at
// once with the arena, without a walk over it.
class TGumboArena
{
public:
  TGumboArena() = default;
  ~TGumboArena();
  TGumboArena(const TGumboArena&) = delete;
  TGumboArena& operator=(const TGumboArena&) = delete;

  // Parser options that take their memory from this arena.
  void Use(GumboOptions& Options);

  void* Allocate(size_t Size);
  void Free(void* Block);

private:
  // Block sizes 16, 32, 64 … 4096 bytes, header included; larger blocks have a chunk each.
  static constexpr int ClassCount = 9;
  static constexpr size_t ChunkSize = 256 * 1024;

  struct TFreeBlock
  {
    TFreeBlock* Next;
  };

  // A chunk of ChunkSize, one a parse before left if there is one.
  void* NewChunk();

  TFreeBlock* FFree[ClassCount] = {};
  char* FNext = nullptr;
  char* FEnd = nullptr;
  std::vector<void*> FChunks;
  std::vector<void*> FLarge;  // blocks above the largest class, each of its own size
};
