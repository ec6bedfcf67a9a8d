#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

// Opening documents, links and item links, splitting command texts, running helper
// programs and plain downloads.

// Set while the user has the program work offline: no download is made.
inline std::atomic<bool> WorkOffline{false};

// The application's own handling of a name before the desktop sees it: "mailto:" links
// with its mail account, item links of the open vault. Answers true when it handled the
// name. Installed by the main window; empty until then.
using TShellOpenHook = std::function<bool(const QString& name)>;
void SetShellOpenHook(TShellOpenHook hook);

// Opens a document, folder or web address with the desktop's default handler (after
// the installed hook had its say). Nothing from stored text is ever run as a program:
// parameters are not passed on. With checkMissing, a local file that does not exist is
// reported (text 2321): the answer Yes raises Exception("remove"), No
// Exception("dontremove"), so the caller can drop a broken link.
void ShellOpen(const QString& name, const QString& parameters = {}, bool checkMissing = false);

// "notepad.exe c:\a.txt" → "c:\a.txt" (after a three-letter extension and a blank),
// else the text after the first blank, "" when there is none.
QString ExtractFileParams(const QString& commandLine);
// The command line without its parameters and the blank before them.
QString ExtractFullFileName(const QString& commandLine);

// Runs a program with its arguments (never through a shell) in the working folder and
// returns what it wrote to standard output and standard error, at most maxBytes of it;
// empty when it cannot be started. Waits for the program to end.
QByteArray GetDosOutput(const QString& program, const QStringList& arguments, const QString& workingFolder,
                        qsizetype maxBytes = 16 * 1024 * 1024);

// One GET of the address into bytes (redirects followed, 1000 ms to connect and between
// bytes, at most 32 MB); false on any failure and at once while working offline.
bool HTTPLoadToStream(const QString& url, QByteArray& stream);
