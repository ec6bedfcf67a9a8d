#include "app/shell/ExceptionTracker.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

#include <QFileInfo>
#include <cstdlib>
#include <mutex>
#include <typeinfo>

namespace
{
constexpr int MaxFrames = 64;
// The frames of the throw itself (the hook) are left out of the report.
constexpr int HookFrames = 1;

struct TThrowRecord
{
  void* Frames[MaxFrames];
  int Count = 0;
};
thread_local TThrowRecord GLastThrow;

using TCxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

TCxaThrow RealThrow()
{
  static const TCxaThrow Real = reinterpret_cast<TCxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  return Real;
}

QString Demangled(const char* name)
{
  if (!name)
    return "??";
  int status = -1;
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  const QString result = QString::fromUtf8(status == 0 && plain ? plain : name);
  std::free(plain);
  return result;
}

// The first line of the function (or inlined function) that holds pc, 0 when unknown.
int FunctionStartLine(Dwfl_Module* module, Dwarf_Addr pc)
{
  Dwarf_Addr bias = 0;
  Dwarf_Die* unit = dwfl_module_addrdie(module, pc, &bias);
  if (!unit)
    return 0;
  Dwarf_Die* scopes = nullptr;
  const int count = dwarf_getscopes(unit, pc - bias, &scopes);
  int line = 0;
  for (int i = 0; i < count && line == 0; ++i)
  {
    const int tag = dwarf_tag(&scopes[i]);
    if (tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine)
    {
      Dwarf_Die origin;
      Dwarf_Attribute attribute;
      Dwarf_Die* die = &scopes[i];
      // An instance of an inline or out-of-class definition names its line through its origin.
      if (dwarf_decl_line(die, &line) != 0 &&
          dwarf_formref_die(dwarf_attr(die, DW_AT_abstract_origin, &attribute), &origin))
        dwarf_decl_line(&origin, &line);
      if (line == 0 && dwarf_formref_die(dwarf_attr(die, DW_AT_specification, &attribute), &origin))
        dwarf_decl_line(&origin, &line);
    }
  }
  std::free(scopes);
  return line;
}

QStringList Resolve(void* const* frames, int count)
{
  // libdw keeps state of its own; one resolution at a time.
  static std::mutex Lock;
  std::lock_guard guard(Lock);
  char* debugInfoPath = nullptr;
  const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr, &debugInfoPath};
  Dwfl* dwfl = dwfl_begin(&callbacks);
  if (dwfl)
  {
    dwfl_report_begin(dwfl);
    if (dwfl_linux_proc_report(dwfl, getpid()) != 0 || dwfl_report_end(dwfl, nullptr, nullptr) != 0)
    {
      dwfl_end(dwfl);
      dwfl = nullptr;
    }
  }
  QStringList lines;
  for (int i = 0; i < count; ++i)
  {
    // A return address points after its call: the call itself is one byte earlier.
    const Dwarf_Addr pc = reinterpret_cast<uintptr_t>(frames[i]) - (i > 0 ? 1 : 0);
    Dwfl_Module* module = dwfl ? dwfl_addrmodule(dwfl, pc) : nullptr;
    QString line = "  " + Demangled(module ? dwfl_module_addrname(module, pc) : nullptr);
    if (Dwfl_Line* source = module ? dwfl_module_getsrc(module, pc) : nullptr)
    {
      int lineNo = 0;
      Dwarf_Addr address = 0;
      if (const char* file = dwfl_lineinfo(source, &address, &lineNo, nullptr, nullptr, nullptr))
      {
        line += QString(" (%1:%2").arg(QFileInfo(QString::fromUtf8(file)).fileName()).arg(lineNo);
        if (const int start = FunctionStartLine(module, pc); start > 0 && lineNo >= start)
          line += QString(" +%1").arg(lineNo - start);
        line += ")";
      }
    }
    lines << line;
  }
  if (dwfl)
    dwfl_end(dwfl);
  return lines;
}
}

// Every throw passes here on its way to the run-time's own: the stack is taken while the
// thrower's frames still exist.
namespace __cxxabiv1
{
extern "C" void __cxa_throw(void* thrown, std::type_info* type, void (*destructor)(void*))
{
  GLastThrow.Count = backtrace(GLastThrow.Frames, MaxFrames);
  RealThrow()(thrown, type, destructor);
  std::abort();  // the run-time's throw does not return
}
}

namespace ExceptionTracker
{
QStringList LastThrowStack()
{
  if (GLastThrow.Count <= HookFrames)
    return {};
  return Resolve(GLastThrow.Frames + HookFrames, GLastThrow.Count - HookFrames);
}

const void* LastThrowAddress()
{
  return GLastThrow.Count > HookFrames ? GLastThrow.Frames[HookFrames] : nullptr;
}

void Clear()
{
  GLastThrow.Count = 0;
}

int64_t CurrentThreadId()
{
  return ::gettid();
}
}
