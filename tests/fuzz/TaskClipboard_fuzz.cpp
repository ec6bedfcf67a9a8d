// The calendar's clipboard formats, which any program on the display may fill: the bytes,
// split at a point they name, are read as the event stream and the to-do stream. A stream that
// cannot be read raises EReadError and leaves both lists empty; one that reads is refused
// once cut short, since every count and length must fit.
#include "FuzzSupport.h"

#include "FuzzVault.h"
#include "model/items/StreamValue.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "model/types/ToDoList.h"

#include <algorithm>

// The vault's engine keeps process-wide state until it is unloaded, after the leak check, as
// the phone engines' target says.
extern "C" const char* __lsan_default_options()
{
  return "suppressions=" ZELK_FUZZ_SOURCE_DIR "/tests/sanitizers/lsan.supp:print_suppressions=0";
}

extern "C" const char* __asan_default_options()
{
  return "detect_stack_use_after_return=0:intercept_tls_get_addr=0";
}

namespace
{
bool Read(const QByteArray& events, const QByteArray& toDos)
{
  static ZelkTest::TModelTestVault& vault = ZelkFuzz::Vault();
  TTaskList eventList(vault.DB());
  TToDoList toDoList(vault.DB());
  try
  {
    ReadTaskClipboard(events, toDos, eventList, toDoList);
  }
  catch (const EReadError&)
  {
    ZelkFuzz::Check(eventList.Count() == 0 && toDoList.Count() == 0, "a refused stream leaves nothing behind");
    return false;
  }
  for (int i = 0; i < eventList.Count(); ++i)
    ZelkFuzz::Check(dynamic_cast<TTask*>(eventList.Get(i)) != nullptr, "only events stay among the events");
  return true;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // The first two bytes (little-endian) are the length of the event stream.
  if (size < 2)
    return 0;
  const QByteArray bytes = ZelkFuzz::Bytes(data + 2, size - 2);
  const qsizetype split = std::min<qsizetype>(bytes.size(), data[0] | data[1] << 8);
  const QByteArray events = bytes.left(split);
  const QByteArray toDos = bytes.mid(split);
  if (Read(events, toDos) && !events.isEmpty())
    ZelkFuzz::Check(!Read(events.left(events.size() - 1), toDos), "an event stream cut by one byte is refused");
  return 0;
}
