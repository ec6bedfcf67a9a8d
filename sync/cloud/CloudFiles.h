#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "foundation/net/WebDAV.h"
#include "foundation/core/DateTime.h"
#include "foundation/net/ProxySettings.h"
#include "model/items/SyncType.h"
#include "platform/core/Exception.h"

class TCloudLockList;
class TCloudSums;
class TManualResetEvent;

// The files of the cloud store: one WebDAV folder of CSV index files (the password files
// encrypted) and folders of data files, shared by every worker of a cloud run.
namespace CloudFiles
{
// The folder of the cloud store under an own server's WebDAV root.
inline constexpr const char* CloudFolder = "Brackenfold";
inline constexpr const char* TemplatesFile = "Templates.csv";
inline constexpr const char* PassGroupsFile = "PassGroups.csv";
inline constexpr const char* PassEntriesFile = "PassEntries.csv";
inline constexpr const char* PassLinksFile = "PassLinks.csv";
inline constexpr const char* PassFieldsFile = "PassFields.csv";
inline constexpr const char* TaskFieldsFile = "TaskFields.csv";
inline constexpr const char* PassAttachmentsFile = "PassAttachments.csv";
inline constexpr const char* CategoriesFile = "Categories.csv";
inline constexpr const char* NoteIconsFile = "NoteIcons.csv";
inline constexpr const char* NoteTreesFile = "NoteTrees.csv";
inline constexpr const char* NotesFile = "Notes.csv";
inline constexpr const char* NoteTabsFile = "NoteTabs.csv";
inline constexpr const char* NoteLinksFile = "NoteLinks.csv";
inline constexpr const char* TaskLinksFile = "TaskLinks.csv";
inline constexpr const char* ToDoLinksFile = "ToDoLinks.csv";
inline constexpr const char* NoteAttachmentsFile = "NoteAttachments.csv";
inline constexpr const char* ContAttachmentsFile = "ContAttachments.csv";
inline constexpr const char* ContGroupAttachmentsFile = "ContGroupAttachments.csv";
inline constexpr const char* ToDoListsFile = "ToDoLists.csv";

// The cloud folder's address for a profile: the service's WebDAV root for the maker's service
// (ServiceRoot), else from the profile's URL: up to "remote.php" (any case) + "/webdav/Brackenfold/";
// a URL with a path + "Brackenfold/"; a bare host + "/remote.php/webdav/Brackenfold/".
QString CloudBaseURL(TSyncType Type, const QString& ProfileURL, const QString& ServiceRoot = {});
// The address is plain http to another computer: the login, the password files and the
// attachments would cross the network unprotected (the loopback never leaves this computer).
bool PlainHttpToOtherComputer(const QString& URL);
}

// A store that raced another one: the file changed on the server since it was read (or appeared
// there since it was found missing). The caller stores no records and ends its kind's run.
ZELK_DECLARE_EXCEPTION(ECloudStoreConflict, Exception)

// What the file routines need of the run they serve: the folder, the login, the proxy, the log,
// the cancel and the old-password state of the encrypted files. The run's master fills it; every
// call makes its own client from it, so workers fetch and store at once.
struct TCloudRun
{
  // The largest index file a run reads; a larger answer fails the fetch.
  static constexpr int64_t MaxFileBytes = 256 * 1024 * 1024;

  QString BaseURL;  // ends with "/"
  QString Login;
  QString Password;  // the account password: uploads of encrypted files always use it
  TProxySettings Proxy;
  // Receives the request log (binary data hidden); any thread.
  std::function<void(const QString& Text)> OnLog;
  // Signalled to stop the run; a refused login signals it.
  TManualResetEvent* CancelEvent = nullptr;
  // The password the cloud's encrypted files were written with, when the user gave one.
  std::function<QString()> OldEncrPass;
  // No further password questions in this run.
  std::function<bool()> CancelOldEncrPass;
  // Asked when an encrypted file's check value does not match (the client's wrong-password
  // handler).
  TWrongEncryptionPasswordEvent OnWrongEncryptionPassword;
  // The sums of the index files, checked on reading and announced before writing; none: no
  // checks.
  TCloudSums* Sums = nullptr;
  // Where the locks of the run's stores are written down while held; none: not written down.
  TCloudLockList* Locks = nullptr;
  // The certificate the user trusted, by the public key ("sha256//…") of the server
  // ("scheme://host:port", ServerOf) that showed it: the run's clients pin it for that server,
  // where it passes without a verified chain; another server's certificate must verify.
  QString TrustedServer;
  QByteArray TrustedPublicKey;
  // The key to pin for requests to Url: TrustedPublicKey on the trusted server, else none.
  QByteArray KeyFor(const QString& Url) const;
  // "scheme://host:port" of an address (the scheme's port when it names none).
  static QString ServerOf(const QString& Url);

  bool Cancelled() const;
  // Stops every client of the run at once (their requests fail); clients made after it are
  // stopped as they are made. Any thread.
  void AbortClients();

  // Keeps a client known to AbortClients while it lives.
  class TClientGuard
  {
  public:
    TClientGuard(TCloudRun& Run, TWebDAV& Client);
    ~TClientGuard();
    TClientGuard(const TClientGuard&) = delete;
    TClientGuard& operator=(const TClientGuard&) = delete;

  private:
    TCloudRun& FRun;
    TWebDAV& FClient;
  };

private:
  std::mutex FClientsLock;
  std::vector<TWebDAV*> FClients;
  bool FAborted = false;
};

namespace CloudFiles
{
// A client of the run: its login, proxy and log (binary data hidden), 2 transfer workers, the
// encryption password and the wrong-password handler.
void SetupClient(TCloudRun& Run, TWebDAV& Client, const QString& EncryptionPassword);

// Fetches one file of the cloud folder into Stream (decrypted when Encrypted) and rewinds it. A
// missing file, and an encrypted one whose password question was cancelled, leave Stream empty;
// so does a cancelled run. ETag, when given, receives the file's tag (empty when it is missing);
// Found whether the server had the file (also when its password question was cancelled).
// A refused login cancels the run and raises language text 1037.
void WebDAVLoadFile(TCloudRun& Run, const QString& FileName, QIODevice& Stream, bool Encrypted, QString* ETag = nullptr,
                    bool* Found = nullptr);
// Writes Stream as that file, replacing it or making it. With ETagRead (the tag WebDAVLoadFile
// gave) the write happens only while the server still holds that version (If-Match; an empty
// tag: only while there is no such file): another run's store in between raises
// ECloudStoreConflict and changes nothing. The file is locked for the write (also one made new),
// so that the check and the write are one step for every vault that locks; a file locked by
// another store raises ECloudStoreConflict too. A weak tag (a file changed within the server's last
// second) meets no If-Match: with BytesRead (the file as read, undecrypted) the file's bytes
// are compared under the lock instead.
void WebDAVStoreFile(TCloudRun& Run, const QString& FileName, QIODevice& Stream, bool Encrypted,
                     const QString* ETagRead = nullptr, const QByteArray* BytesRead = nullptr);

// Releases the locks an earlier run of this vault's profile took and never released (killed
// while it stored): each with its own token, so that this run's stores need not wait until they
// run out. Locks written down for another folder are struck off unasked, as the login is this
// folder's. Whatever the server answers, the lock is struck off: one not released runs out by
// itself.
void ReleaseLeftLocks(TCloudRun& Run);

// A text value of an index file: quoted, with inner quotes doubled, when it holds a double
// quote, a ";", a CR or an LF; else as it is.
QString QuotedStr(const QString& Text);
// The value texts of the event, to-do and contact writers: empty for the default (a zero time,
// false).
QString ToValueStr(const QString& Value, const QString& Default);
QString ToValueStr(int64_t Value, int64_t Default);
QString ToValueStr(TDateTime Value);
QString ToValueStr(bool Value);
// A date-time as the index files write it: UTC "yyyymmddThhnnssZ", or the eight date digits of
// a local midnight.
QString DateText(TDateTime Value);
// Reads one back (UTC texts into local time); a text that names no day of the years 1 to 9999
// reads as no time.
TDateTime ParseDateText(const QString& Text);
// The lines of an index file as it is stored: UTF-8 with a byte-order mark, CR LF after every
// line, the last one included.
QByteArray CSVBytes(const QStringList& Lines);
// One row: every value followed by ";".
QString CSVRow(const QStringList& Values);
}
