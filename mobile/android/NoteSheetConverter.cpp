/*
 * Keeps the installed converter in one atomic pointer that threads can set and read concurrently.
 */
#include "NoteSheetConverter.h"

#include <atomic>

namespace
{
std::atomic<INoteSheetConverter*> GConverter{nullptr};
}

void NoteSheets::SetConverter(INoteSheetConverter* Converter)
{
  GConverter = Converter;
}

INoteSheetConverter* NoteSheets::Converter()
{
  return GConverter.load();
}

