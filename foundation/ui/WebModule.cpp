/*
 * Loads the web module's library on first demand, hands it the host of callbacks into the program,
 * and then gives out its functions by name. WebHost builds the host once, on its first call, and
 * WebModuleFunction passes its address to the module's init function before any other function is
 * resolved. Module holds the library and is set only after that init has run, so a failed attempt
 * is tried again on the next call.
 */
#include "foundation/ui/WebModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QObject>

#include "platform/core/Exception.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Notifier.h"
#include "foundation/core/Shell.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Spell.h"

namespace
{
constexpr char ModuleName[] = "libzelkweb.so";

// Not deleted once set, so the function pointers handed out stay usable.
QLibrary* Module = nullptr;
}

TWebHost& WebHost()
{
  static TWebHost Host = [] {
    // Callbacks not assigned here stay empty, and calling an empty std::function throws
    // std::bad_function_call.
    TWebHost Made;
    Made.OpenLink = [](const QUrl& Url) { ShellOpen(Url.toString(QUrl::FullyEncoded)); };
    Made.Offline = [] { return Params::Mail.Offline || WorkOffline; };
    Made.SpelledRight = [](const QString& Word) { return Spell().Spell(Word); };
    Made.Notifier = &Notifier();
    Made.Text = [](int Number) { return GetLangStr(Number); };
    Made.Log = [](const QString& Line) { LogAdd(Line); };
    return Made;
  }();
  return Host;
}

void PrepareWebModule()
{
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void* WebModuleFunction(const char* Name)
{
  if (!Module)
  {
    // Beside the program; a program that links the module itself (the tests) has it loaded
    // already, and the loader finds it by its name.
    auto* Loading = new QLibrary(QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(ModuleName)));
    if (!Loading->load())
    {
      Loading->setFileName(QLatin1String(ModuleName));
      if (!Loading->load())
      {
        // The text is taken before Loading is deleted, and it tells of the second try, by bare
        // name.
        const QString Reason = Loading->errorString();
        delete Loading;
        throw Exception(
          QStringLiteral("The web module %1 cannot be loaded: %2").arg(QLatin1String(ModuleName), Reason));
      }
    }
    using TInit = void (*)(TWebHost*);
    const auto Init = reinterpret_cast<TInit>(Loading->resolve("ZelkWebInit"));
    if (!Init)
    {
      delete Loading;
      throw Exception(QStringLiteral("The web module %1 is not this program's").arg(QLatin1String(ModuleName)));
    }
    Init(&WebHost());
    Module = Loading;
  }
  // A missing function throws but leaves the module loaded for other names.
  void* Function = reinterpret_cast<void*>(Module->resolve(Name));
  if (!Function)
    throw Exception(QStringLiteral("The web module %1 lacks %2").arg(QLatin1String(ModuleName), QLatin1String(Name)));
  return Function;
}

bool WebModuleLoaded()
{
  return Module != nullptr;
}
