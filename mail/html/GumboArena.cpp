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

// Chunks of parses that ended, kept for the next parse on the same thread: memory fresh from
// the system costs a page fault for every page as it is first written, which for a large body
// is a tenth of the parse. At most 4 MB are kept, freed with the thread.
struct TSpareChunks
{
  static constexpr size_t Most = 16;
  std::vector<void*> Chunks;
  ~TSpareChunks()
  {
    for (void* Chunk : Chunks)
      std::free(Chunk);
  }
};
thread_local TSpareChunks Spare;
}

TGumboArena::~TGumboArena()
{
  for (void* Chunk : FChunks)
  {
    if (Spare.Chunks.size() < TSpareChunks::Most)
      Spare.Chunks.push_back(Chunk);
    else
      std::free(Chunk);
  }
  for (void* Block : FLarge)
    std::free(Block);
}

void TGumboArena::Use(GumboOptions& Options)
{
  Options.allocator = ArenaAllocate;
  Options.deallocator = ArenaFree;
  Options.userdata = this;
}

void* TGumboArena::NewChunk()
{
  void* Chunk;
  if (!Spare.Chunks.empty())
  {
    Chunk = Spare.Chunks.back();
    Spare.Chunks.pop_back();
  }
  else if (!(Chunk = std::malloc(ChunkSize)))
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
    Block = static_cast<char*>(std::malloc(Needed));
    if (!Block)
      throw std::bad_alloc();
    FLarge.push_back(Block);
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
    FNext = static_cast<char*>(NewChunk());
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
