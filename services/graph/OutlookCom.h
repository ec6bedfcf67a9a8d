#pragma once

#include "services/graph/OCCalendar.h"
#include "services/graph/OCCategory.h"
#include "services/graph/OCContact.h"
#include "services/graph/OCMail.h"
#include "services/graph/OCTask.h"
#include "services/oauth/OAuthConnection.h"

#include <QDate>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TOutlookCom;

// The Windows name of the system's time zone that event times are sent with; "UTC" when the
// system's zone has none.
const QString& OCTimeZoneName();

// An error answer of the service: its message, and the status it came with.
class EOCServiceError : public Exception
{
public:
  EOCServiceError(const QString& message, long status, const QString& code)
    : Exception(message), FStatus(status), FCode(code)
  {
  }
  long Status() const { return FStatus; }
  const QString& Code() const { return FCode; }

private:
  long FStatus;
  QString FCode;
};

// The collections InternalLoad reads.
enum TOCLoadKind : std::uint8_t
{
  oclkCalendars = 0,
  oclkContactFolders = 2,
  oclkContacts = 3,
  oclkTaskFolders = 4,
  oclkTasks = 5,
  oclkMailFolders = 6,
  oclkMailMessages = 7,
  oclkCategories = 8
};

using TOCItemReceivedEvent = std::function<void(TOutlookCom& Sender, TOCMailMessage* Message, int Index)>;

// Asked for an authorization code when no token can be had otherwise: the handler opens the
// address and writes the code it got into the last argument (empty when the user gave up).
using TOCCodeRequestEvent =
  std::function<void(TOutlookCom& Sender, const QString& WebAuthorizationURL, QString& AuthorizationCode)>;

// The client of the Graph interface and of the identity platform's code and refresh grants:
// the account's tokens, the request pattern every Graph operation follows (bearer header, one
// new token and retry after 401/403, the server's error message) and the account's address.
// One thread uses an object at a time.
class TOutlookCom
{
public:
  // graphBase and loginBase are "https://host" forms of the Graph and identity platform hosts.
  TOutlookCom(const QString& graphBase, const QString& loginBase);

  TOAuthConnection& HTTP() { return FHTTP; }

  QString ApplicationID() const { return FApplicationID; }
  void SetApplicationID(const QString& value) { FApplicationID = value; }
  QString RefreshToken() const { return FRefreshToken; }
  // A changed refresh token drops the access token; the same one keeps it.
  void SetRefreshToken(const QString& Value);
  QString AccessToken() const { return FAccessToken; }
  void SetAccessToken(const QString& value) { FAccessToken = value; }
  QString CustomScopes() const { return FCustomScopes; }
  void SetCustomScopes(const QString& value) { FCustomScopes = value; }
  QString RedirectURI() const { return FRedirectURI; }
  void SetRedirectURI(const QString& value) { FRedirectURI = value; }
  // The PKCE verifier of the code grant: a new one per client, or the one the authorize
  // address was made with.
  void SetCodeVerifier(const QString& value) { FCodeVerifier = value; }
  TOCCodeRequestEvent OnAuthorizationCodeRequest;
  // This client's log: its traffic (secrets masked) and its own lines.
  void SetLog(const TOAuthLog& log);

  // The Graph address of a path ("/me").
  QString GraphURL(const QString& path) const { return FGraphBase + path; }
  QString IdentityBase() const { return FIdentityBase; }
  // The authorization address of the code grant.
  QString GetCodeURL() const;
  // Makes sure of an access token: the refresh grant, else a code through
  // OnAuthorizationCodeRequest. Throws "Authorization error" when neither can be had.
  void CheckToken();
  // Exchanges an authorization code for the tokens.
  void GetTokens(const QString& Code);

  QString GetUserName();
  QString GetUserID();
  QString GetUserEMail();
  void GetAccountInfo();

  // A GET by the request pattern; the reply text, empty when the request was cancelled.
  QByteArray GetItem(const QString& URL);
  // Sends a JSON body by method; the reply of a 200 or 201, else empty.
  QByteArray StoreItem(const QByteArray& Method, const QString& URL, const QByteArray& Body);
  void DeleteItem(const QString& URL);
  // Ends the running operation from another thread.
  void CancelProgress();
  bool Cancelled() const { return FCancel; }
  // Lets the next operation run after a cancelled one.
  void ResetCancel()
  {
    FCancel = false;
    FHTTP.ResetCancel();
  }
  // The zone name event times are sent with: "UTC" sends them in UTC, any other name as the
  // local wall-clock time.
  QString TimeZoneName = OCTimeZoneName();

  // One request by the pattern: bearer header (when asked) and extra header lines, one new
  // token and repeat after 401/403 unless retried is already set, a JSON error raised as
  // EOCServiceError. Any 2xx answer is returned.
  TOAuthAnswer Call(const QByteArray& method, const QString& url, const QByteArray& body = {},
                    const QByteArray& contentType = {}, const QList<QByteArray>& headers = {}, bool bearer = true);
  TOAuthAnswer Call(const QByteArray& method, const QString& url, const QByteArray& body, const QByteArray& contentType,
                    const QList<QByteArray>& headers, bool bearer, bool& retried);

  // Paged and delta reads of a collection under the user. DeltaToken empty: a plain load;
  // "empty": the first delta run; "*" (messages): pages are read, no object is made; any other
  // text: the token of an earlier run. NewDeltaToken is set only when a delta run ends.
  void InternalLoad(TOCLoadKind Kind, const QString& ID, QString& NewDeltaToken, const QString& Mode,
                    const QString& DeltaToken);
  int Top = 1000;                        // page size
  QString Select;                        // "$select" of the next load only
  QString Expand;                        // "$expand" of the next load only; "empty" suppresses it
  QDate MailMinDate;                     // messages received on or after it, when valid
  bool MailDescendingDateOrder = false;  // newest messages first
  TOCItemReceivedEvent OnItemReceived;

  // Mail folders.
  int MailFoldersCount() const { return int(FMailFolders.size()); }
  TOCMailFolder* GetMailFolder(int Index) const { return FMailFolders[size_t(Index)].get(); }
  TOCMailFolder* GetMailFolder(const QString& ID) const;
  // Reads a folder's children (the whole subtree with WithSubfolders) or, without a parent,
  // the well-known folders with their children and then the root's children. A well-known
  // folder the mailbox does not have (404) is left out; any other failure ends the read and the
  // list counts as incomplete (MailFoldersComplete), so that nobody takes a missing folder for
  // one deleted on the server.
  void LoadMailFolders(const QString& ParentFolderID, bool WithSubfolders, bool ClearBefore);
  bool MailFoldersComplete() const { return FMailFoldersError.isEmpty(); }
  QString MailFoldersError() const { return FMailFoldersError; }
  TOCMailFolder* LoadMailFolderByID(const QString& FolderID);
  TOCMailFolder* CreateMailFolder(const QString& AName, const QString& FolderID);
  void RenameMailFolder(TOCMailFolder* MailFolder, const QString& NewName);
  void MoveMailFolder(TOCMailFolder* MailFolder, const QString& NewParentID);
  TOCMailFolder* CopyMailFolder(TOCMailFolder* MailFolder, const QString& NewParentID);
  void DeleteMailFolder(TOCMailFolder* MailFolder, bool LocalItemOnly);
  void DeleteMailFolderByID(const QString& ID);
  void DeleteMailFolderBranch(const QString& ID, bool WithFolder);
  void ClearMailFolders() { FMailFolders.clear(); }

  // Mail messages.
  int MailMessagesCount() const { return int(FMailMessages.size()); }
  TOCMailMessage* GetMailMessage(int Index) const { return FMailMessages[size_t(Index)].get(); }
  TOCMailMessage* NewMailMessage(const QString& FolderID, bool AsFirst);
  void LoadMailMessages(const QString& FolderID, bool LoadFull, bool LoadInfo);
  // A delta run from DeltaToken ("empty" when empty); the next token, empty when none came.
  QString LoadMailMessagesSync(const QString& FolderID, const QString& DeltaToken, bool LoadFull, bool LoadInfo);
  TOCMailMessage* LoadMailMessage(const QString& MailMessageID, bool LoadFull);
  // Uploads a raw MIME message; the message the service made.
  TOCMailMessage* ImportMailMessage(const QByteArray& MIME, bool AsFirst);
  void MoveMailMessage(TOCMailMessage* MailMessage, const QString& NewParentID);
  // The moved or copied message's new id, from the answer's Location; empty when it has none.
  QString MoveMailMessageByID(const QString& ID, const QString& NewParentID);
  TOCMailMessage* CopyMailMessage(TOCMailMessage* MailMessage, const QString& NewParentID);
  QString CopyMailMessageByID(const QString& ID, const QString& NewParentID);
  void DeleteMailMessage(TOCMailMessage* MMessage, bool LocalItemOnly);
  void DeleteMailMessageByID(const QString& ID, bool LocalItemOnly);
  void ClearMailMessages() { FMailMessages.clear(); }
  // The raw MIME source of a message; empty for an empty id.
  QByteArray LoadMIME(const QString& ID);
  void StoreMailMessageByID(const QString& ID, const QByteArray& Content);
  // Calendars.
  int CalendarsCount() const { return int(FCalendars.size()); }
  TOCCalendar* GetCalendar(int Index) const { return FCalendars[size_t(Index)].get(); }
  TOCCalendar* GetCalendar(const QString& ID) const;
  void LoadCalendars();
  // Creates a calendar (Color occcNoColor: the service's choice) and reads it back.
  TOCCalendar* CreateCalendar(const QString& Name, TOCCalendarColor Color);
  // Sends only what differs: the name, and the colour unless it is occcNoColor.
  void ChangeCalendar(TOCCalendar* Calendar, const QString& Name, TOCCalendarColor Color);
  void DeleteCalendar(TOCCalendar* Calendar, bool LocalItemOnly);
  void DeleteCalendarByID(const QString& ID);
  // Deletes an event and drops it from every listed calendar.
  void DeleteEventByID(const QString& ID);

  // Contact folders.
  int ContactFoldersCount() const { return int(FContactFolders.size()); }
  TOCContactFolder* GetContactFolder(int Index) const { return FContactFolders[size_t(Index)].get(); }
  TOCContactFolder* GetContactFolder(const QString& ID) const;
  void LoadContactFolders();

  // Contacts (the user's when FolderID is blank).
  int ContactsCount() const { return int(FContacts.size()); }
  TOCContact* GetContact(int Index) const { return FContacts[size_t(Index)].get(); }
  TOCContact* GetContact(const QString& ID) const;
  void LoadContacts(const QString& FolderID);
  // A delta run from DeltaToken ("empty" when empty), appending to the listed contacts; the
  // next token, empty when none came.
  QString LoadContactsSync(const QString& FolderID, const QString& DeltaToken);
  // Reads one contact into the listed one with its id, or a new one; none when nothing was read.
  TOCContact* LoadContact(const QString& ContactID);
  TOCContact* NewContact();
  void DeleteContact(TOCContact* Contact, bool LocalItemOnly);
  void DeleteContactByID(const QString& ID);

  // To Do lists.
  int TaskFoldersCount() const { return int(FTaskFolders.size()); }
  TOCTaskFolder* GetTaskFolder(int Index) const { return FTaskFolders[size_t(Index)].get(); }
  TOCTaskFolder* GetTaskFolder(const QString& ID) const;
  void LoadTaskFolders();
  TOCTaskFolder* CreateTaskFolder(const QString& AName);
  void RenameTaskFolder(TOCTaskFolder* TaskFolder, const QString& NewName);
  void DeleteTaskFolder(TOCTaskFolder* TaskFolder, bool LocalItemOnly);
  void DeleteTaskFolderByID(const QString& ID);

  // To Do tasks.
  int TasksCount() const { return int(FTasks.size()); }
  TOCTask* GetTask(int Index) const { return FTasks[size_t(Index)].get(); }
  TOCTask* GetTask(const QString& ID) const;
  void LoadTasks(const QString& FolderID);
  // A delta run from DeltaToken ("empty" when empty), appending to the listed tasks.
  QString LoadTasksSync(const QString& FolderID, const QString& DeltaToken);
  TOCTask* NewTask(const QString& FolderID);
  // Reads one task into the listed task with its id, or a new one; none when nothing was read.
  TOCTask* LoadTask(const QString& FolderID, const QString& TaskID);
  // Deletes on the service when the list is known, and drops every listed task with the id.
  void DeleteTaskByID(const QString& FolderID, const QString& ID);
  void DeleteTask(TOCTask* Task, bool LocalItemOnly);

  // Master categories.
  int CategoriesCount() const { return int(FCategories.size()); }
  TOCCategory* GetCategory(int Index) const { return FCategories[size_t(Index)].get(); }
  void LoadCategories();
  // A listed category; nothing is sent until its Store.
  TOCCategory* NewCategory(const QString& DisplayName, TOCColorPreset Color);
  void DeleteCategory(TOCCategory* Category, bool LocalItemOnly);

  // The ids of the messages a search finds, comma-separated, in their address-safe form.
  QString MailSearch(const QString& Query);

private:
  QString Scopes() const;
  QByteArray Send(const QByteArray& method, const QString& url, const QByteArray& body, const QByteArray& contentType,
                  bool bodySuccess);
  QByteArray PostTokenForm(const QByteArray& body);
  void Log(const QString& line) const;
  TOCMailFolder* ReadFolder(const QByteArray& json, bool* isNew = nullptr);
  QString MessageByIDAction(const QString& ID, const QString& NewParentID, const char* action);

  TOAuthConnection FHTTP;
  QString FGraphBase;
  QString FIdentityBase;
  QString FApplicationID;
  QString FRefreshToken;
  QString FAccessToken;
  QString FUserName;
  QString FUserID;
  QString FUserEMail;
  std::atomic<bool> FCancel{false};
  QString FCustomScopes;
  QString FRedirectURI;
  QString FCodeVerifier;
  TOAuthLog FLog;
  std::vector<std::unique_ptr<TOCMailFolder>> FMailFolders;
  std::vector<std::unique_ptr<TOCMailMessage>> FMailMessages;
  QString FMailFoldersError;
  std::vector<std::unique_ptr<TOCCategory>> FCategories;
  std::vector<std::unique_ptr<TOCCalendar>> FCalendars;
  std::vector<std::unique_ptr<TOCContactFolder>> FContactFolders;
  std::vector<std::unique_ptr<TOCContact>> FContacts;
  std::vector<std::unique_ptr<TOCTaskFolder>> FTaskFolders;
  std::vector<std::unique_ptr<TOCTask>> FTasks;
};

// The default scopes of the code grant.
extern const char* const OCDefaultScopes;
