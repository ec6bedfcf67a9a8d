#include "mail/html/GumboArena.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>

namespace
{
// Each block starts with its size class, which keeps the blocks after it aligned as the
// general heap aligns them.
constexpr size_t HeaderSize = 16;
constexpr size_t LargeBlock = ~size_t(0);

void* ArenaAllocate(void* Arena, size_t Size)
{
  return static_cast<TGumboArena*>(Arena)->Allocate(Size);
}

void ArenaFree(void* Arena, void* Block)
{
  static_cast<TGumboArena*>(Arena)->Free(Block);
}
}

TGumboArena::~TGumboArena()
{
  for (void* Chunk : FChunks)
    std::free(Chunk);
}

void TGumboArena::Use(GumboOptions& Options)
{
  Options.allocator = ArenaAllocate;
  Options.deallocator = ArenaFree;
  Options.userdata = this;
}

void* TGumboArena::NewChunk(size_t Size)
{
  void* Chunk = std::malloc(Size);
  if (!Chunk)
    throw std::bad_alloc();
  FChunks.push_back(Chunk);
  return Chunk;
}

void* TGumboArena::Allocate(size_t Size)
{
  const size_t Needed = Size + HeaderSize;
  // The smallest class whose blocks (16 << class bytes) hold it.
  const int Class = std::min(ClassCount, std::max(0, int(std::bit_width(Needed - 1)) - 4));
  char* Block;
  if (Class == ClassCount)
  {
    // A large block (a long text, a grown list) has a chunk of its own, kept until the end.
    Block = static_cast<char*>(NewChunk(Needed));
    *reinterpret_cast<size_t*>(Block) = LargeBlock;
    return Block + HeaderSize;
  }
  if (TFreeBlock* Free = FFree[Class])
  {
    FFree[Class] = Free->Next;
    return Free;
  }
  const size_t BlockSize = size_t(16) << Class;
  if (size_t(FEnd - FNext) < BlockSize)
  {
    FNext = static_cast<char*>(NewChunk(ChunkSize));
    FEnd = FNext + ChunkSize;
  }
  Block = FNext;
  FNext += BlockSize;
  *reinterpret_cast<size_t*>(Block) = size_t(Class);
  return Block + HeaderSize;
}

void TGumboArena::Free(void* Block)
{
  if (!Block)
    return;
  const size_t Class = *reinterpret_cast<size_t*>(static_cast<char*>(Block) - HeaderSize);
  if (Class == LargeBlock)
    return;
  auto* Free = static_cast<TFreeBlock*>(Block);
  Free->Next = FFree[Class];
  FFree[Class] = Free;
}
