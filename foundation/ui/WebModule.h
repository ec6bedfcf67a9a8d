#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>

class QObject;

// The windows that show web content (message bodies, the compose window's editor, the sign-in
// page) live in a module of their own, loaded the first time one of them opens: the browser
// engine and the libraries it brings take over 20 MB in every process that maps them, and most
// runs open no such window. The module links Qt alone; what it needs of the program comes
// through the host below, which the program fills before the module's first use.
struct TWebHost
{
  // A link the user followed in a shown message.
  std::function<void(const QUrl&)> OpenLink;
  // Whether the program works offline: no remote content loads then.
  std::function<bool()> Offline;
  // The bytes of a "cid:" picture that a window on screen offers; false when none does.
  std::function<bool(const QString& Url, QByteArray& Data)> CidData;
  // Whether the spell checker takes a word.
  std::function<bool(const QString& Word)> SpelledRight;
  // The object whose SpellDictChanged() signal tells that the dictionaries changed.
  QObject* Notifier = nullptr;
  // A language text by number.
  std::function<QString(int Number)> Text;
  // The host of the Yahoo sign-in pages, whose addresses carry the code.
  std::function<QString()> YahooLoginHost;
  // A line for the program's log of this run.
  std::function<void(const QString& Line)> Log;
};

// The host the module reads (filled with the program's spelling, texts and offline state).
TWebHost& WebHost();

// Before the application object exists: the browser engine shares its drawing contexts with
// the windows, which must be asked for before the first window system connection.
void PrepareWebModule();

// A function of the module by its name; the module is loaded (beside the program) on the first
// call. Throws Exception naming the module and the loader's reason when it cannot be loaded or
// lacks the function.
void* WebModuleFunction(const char* Name);

// Whether the module (and the browser engine with it) is loaded in this process.
bool WebModuleLoaded();
