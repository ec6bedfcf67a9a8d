// The mailbox side of the Graph client: paged and delta reads, mail folders and messages.
#include "services/graph/OutlookCom.h"

#include "services/graph/OCLists.h"
#include "services/graph/OCPage.h"
#include "services/oauth/OAuthText.h"

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;
using OCLists::Drop;
using OCLists::DropID;
using OCLists::FindByID;

namespace
{
// The well-known folders read before the root's children, in this order.
const TOCMailFolderType WellKnownFolders[] = {ocmftInbox,
                                              ocmftJunkEmail,
                                              ocmftDrafts,
                                              ocmftSentItems,
                                              ocmftDeletedItems,
                                              ocmftArchive,
                                              ocmftOutbox,
                                              ocmftClutter,
                                              ocmftConversationHistory,
                                              ocmftScheduled,
                                              ocmftConflicts,
                                              ocmftLocalFailures,
                                              ocmftRecoverableItemsDeletions,
                                              ocmftSearchFolders,
                                              ocmftServerFailures,
                                              ocmftSyncIssues};

const QByteArray JSONType = "application/json; charset=UTF-8";

// Starts with "?", so it fits only an address that has no query yet. Import, move and copy append
// it so that their replies carry the full selection and not Graph's default fields.
QString FullQuery()
{
  return QStringLiteral("?$select=") + QLatin1String(OCMessageFullSelect) + QStringLiteral("&$expand=") +
         QLatin1String(OCMessageSizeExpand);
}

// An empty parent stands for the top of the mailbox and is sent as "msgfolderroot". The folder and
// message moves and copies all build their body here, so they share that rule.
QByteArray DestinationBody(const QString& parentID)
{
  const json body{{"destinationId", (parentID.isEmpty() ? QStringLiteral("msgfolderroot") : parentID).toStdString()}};
  return QByteArray::fromStdString(body.dump());
}

// Used for contact folders and for the delta addresses: an ID of blanks alone counts as no ID and
// leads to the default collection instead of a broken path.
bool HasNonBlank(const QString& text)
{
  return !text.trimmed().isEmpty();
}

}

// Reads one kind of item page by page and appends to the matching list, which the caller clears
// first if it wants a fresh one. DeltaToken picks the way: empty is a plain paged read, the word
// "empty" starts a delta round at the /delta address, and anything else resumes a round from that
// token. NewDeltaToken is handed to run.Next, which also decides whether another page follows.
void TOutlookCom::InternalLoad(TOCLoadKind Kind, const QString& ID, QString& NewDeltaToken, const QString& Mode,
                               const QString& DeltaToken)
{
  TOCRun run;
  QString base;
  bool retried = false;
  const bool startDelta = DeltaToken == QLatin1String("empty");
  // A resumed round starts from a delta link, so buildBase and its filters, order and selection
  // are skipped. Only contacts, tasks and messages get such a link; for the other kinds it stays
  // empty and the plain address is used.
  if (!DeltaToken.isEmpty() && !startDelta)
  {
    if (Kind == oclkContacts)
      run.DeltaLink =
        GraphURL(HasNonBlank(ID) ? QStringLiteral("/me/contactFolders/") + ID + QStringLiteral("/contacts/delta")
                                 : QStringLiteral("/me/contacts/delta"));
    else if (Kind == oclkTasks)
      run.DeltaLink = GraphURL(QStringLiteral("/me/todo/lists/") + ID + QStringLiteral("/tasks/delta"));
    else if (Kind == oclkMailMessages)
      run.DeltaLink = GraphURL(HasNonBlank(ID) ? QStringLiteral("/me/mailFolders/") + ID + QStringLiteral("/messages/delta")
                                           : QStringLiteral("/me/messages/delta"));
    // Without this test, a kind that has no delta address would end up with a link made of the
    // query alone.
    if (!run.DeltaLink.isEmpty())
      run.DeltaLink += QStringLiteral("?$deltatoken=") + DeltaToken;
  }
  FCancel = false;
  FHTTP.ResetCancel();
  // Select and Expand hold for one load only. They are taken and cleared before the first request,
  // so the nested folder loads started further down, and the next call, do not inherit them.
  const QString select = Select;
  const QString expand = Expand;
  Select.clear();
  Expand.clear();
  auto buildBase = [&] {
    QString path;
    switch (Kind)
    {
    case oclkCalendars: path = QStringLiteral("/me/calendars"); break;
    case oclkContactFolders: path = QStringLiteral("/me/contactFolders"); break;
    case oclkTaskFolders: path = QStringLiteral("/me/todo/lists"); break;
    case oclkCategories: path = QStringLiteral("/me/outlook/masterCategories"); break;
    case oclkContacts:
      path = HasNonBlank(ID) ? QStringLiteral("/me/contactFolders/") + ID + QStringLiteral("/contacts")
                             : QStringLiteral("/me/contacts");
      // Only a round that is just starting needs /delta here; a resumed one already has it in
      // run.DeltaLink.
      if (startDelta)
        path += QStringLiteral("/delta");
      break;
    case oclkTasks:
      path = QStringLiteral("/me/todo/lists/") + ID + QStringLiteral("/tasks");
      if (startDelta)
        path += QStringLiteral("/delta");
      break;
    case oclkMailFolders:
      path = ID.isEmpty() ? QStringLiteral("/me/mailFolders")
                          : QStringLiteral("/me/mailFolders/") + ID + QStringLiteral("/childFolders");
      break;
    case oclkMailMessages:
      path = ID.isEmpty() ? QStringLiteral("/me/messages")
                          : QStringLiteral("/me/mailFolders/") + ID + QStringLiteral("/messages");
      if (startDelta)
        path += QStringLiteral("/delta");
      break;
    }
    QString url = GraphURL(path);
    // At the start of a delta round the page size stays out of the address; Top still reaches
    // run.Headers with each request.
    if (Top > 0 && !startDelta)
      AddParam(url, QStringLiteral("$top=") + QString::number(Top));
    // Only the date goes into the filter, and its spaces are already encoded: 5 March 2024 gives
    // "$filter=receivedDateTime%20ge%202024-03-05".
    if (Kind == oclkMailMessages && MailMinDate.isValid())
      AddParam(url,
               QStringLiteral("$filter=receivedDateTime%20ge%20") + MailMinDate.toString(QStringLiteral("yyyy-MM-dd")));
    if (Kind == oclkMailMessages && MailDescendingDateOrder)
      AddParam(url, QStringLiteral("$orderby=receivedDateTime%20desc"));
    // A selection set by the caller wins over the defaults. For messages only the mode "full"
    // brings the long selection; "info" and an empty mode both get the short one.
    if (!select.isEmpty())
      AddParam(url, QStringLiteral("$select=") + select);
    else if (Kind == oclkCalendars)
      AddParam(url, QStringLiteral("$select=id,name,canEdit,changeKey,color,hexColor"));
    else if (Kind == oclkMailMessages)
      AddParam(url, QStringLiteral("$select=") +
                      QLatin1String(Mode == QLatin1String("full") ? OCMessageFullSelect : OCMessageShortSelect));
    if (!expand.isEmpty())
    {
      // The word "empty" in Expand suppresses the expansion altogether, whereas an Expand left
      // unset gives messages the size expansion, except at the start of a delta round.
      if (expand != QLatin1String("empty"))
        AddParam(url, QStringLiteral("$expand=") + expand);
    }
    else if (Kind == oclkMailMessages && !startDelta)
      AddParam(url, QStringLiteral("$expand=") + QLatin1String(OCMessageSizeExpand));
    return url;
  };
  do
  {
    // The base address is built once, and only when no link is there to follow.
    if (base.isEmpty() && run.NextLink.isEmpty() && run.DeltaLink.isEmpty())
      base = buildBase();
    const TOAuthAnswer answer =
      Call("GET", run.Address(base), {}, {}, run.Headers(!DeltaToken.isEmpty(), Top), true, retried);
    // Leaving here means that run.Next never sees this page, so the page changes neither the links
    // nor the token. Items of earlier pages stay listed.
    if (FCancel)
      return;
    // Any status but 200 counts as an empty page. With no link to follow the load then ends
    // quietly; otherwise run.Next decides how to go on.
    const TOCPage page = answer.Status == 200
                           ? ReadOCPage(answer.Body, !(Kind == oclkMailMessages && DeltaToken == QLatin1String("*")))
                           : TOCPage();
    if (page.IsObject)
    {
      run.Read(page);
      for (const QByteArray& text : page.Items)
      {
        if (Kind == oclkMailFolders)
        {
          // Only a folder seen for the first time has its subtree read. Inbox, for example, is
          // listed as a well-known folder and turns up again among the root's children; isNew is
          // false then, and its children are not fetched twice.
          bool isNew = false;
          TOCMailFolder* folder = ReadFolder(text, &isNew);
          // The nested load appends to the same FMailFolders while this page is being walked. That
          // is fine because the page's items are separate texts and the list holds pointers, so
          // growing it does not move a folder. A failure inside is recorded by LoadMailFolders and
          // does not stop this loop.
          if (Mode == QLatin1String("sub") && isNew && folder->ChildFolderCount() > 0)
            LoadMailFolders(folder->ID(), true, false);
        }
        else if (Kind == oclkMailMessages)
        {
          FMailMessages.push_back(std::make_unique<TOCMailMessage>(*this));
          TOCMailMessage* message = FMailMessages.back().get();
          message->ParseJSON(text);
          message->SetFullyLoaded(Mode == QLatin1String("full"));
          // The message is already in the list and parsed when the handler runs, and the index is
          // its place there: the third message comes with 2.
          if (OnItemReceived)
            OnItemReceived(*this, message, int(FMailMessages.size()) - 1);
        }
        else if (Kind == oclkCalendars)
        {
          FCalendars.push_back(std::make_unique<TOCCalendar>(*this));
          FCalendars.back()->ParseJSON(text);
        }
        else if (Kind == oclkContactFolders)
        {
          FContactFolders.push_back(std::make_unique<TOCContactFolder>(*this));
          FContactFolders.back()->ParseJSON(text);
        }
        else if (Kind == oclkTaskFolders)
        {
          FTaskFolders.push_back(std::make_unique<TOCTaskFolder>(*this));
          FTaskFolders.back()->ParseJSON(text);
        }
        else if (Kind == oclkTasks)
          NewTask(ID)->ParseJSON(text);
        else if (Kind == oclkCategories)
          NewCategory(QString(), occpNone)->ParseJSON(text);
        else if (Kind == oclkContacts)
          NewContact()->ParseJSON(text);
        // Checked after each item, so a cancel made in OnItemReceived or during a nested folder
        // load stops the rest of the page too.
        if (FCancel)
          return;
      }
    }
    else if (run.NextLink.isEmpty() && run.DeltaLink.isEmpty())
      return;
    if (FCancel)
      return;
  }
  while (run.Next(NewDeltaToken));
}

// Parses into a fresh object first, because the ID is known only after that, and then either
// refreshes the listed folder with the same ID or appends the new one. The list owns the folder
// returned. A folder without an ID is never matched and is always appended.
TOCMailFolder* TOutlookCom::ReadFolder(const QByteArray& json, bool* isNew)
{
  if (isNew)
    *isNew = false;
  auto folder = std::make_unique<TOCMailFolder>(*this);
  folder->ParseJSON(json);
  // A folder listed already (a well-known folder is also a child of the root) is refreshed in
  // place, so that it stays one entry.
  if (!folder->ID().isEmpty())
    for (auto it = FMailFolders.rbegin(); it != FMailFolders.rend(); ++it)
      if ((*it)->ID() == folder->ID())
      {
        (*it)->ParseJSON(json);
        (*it)->ClearEntryID();
        // isNew still holds the false set at the start, which keeps InternalLoad from descending
        // again.
        return it->get();
      }
  FMailFolders.push_back(std::move(folder));
  if (isNew)
    *isNew = true;
  return FMailFolders.back().get();
}

TOCMailFolder* TOutlookCom::GetMailFolder(const QString& ID) const
{
  return FindByID(FMailFolders, ID);
}

// With a parent, reads only that folder's children; without one, reads the well-known folders,
// each followed by its children, and then the root's children. Failures of type Exception do not
// reach the caller: they are logged, and the first one stays in FMailFoldersError, so a caller has
// to look there to tell a complete list from a partial one.
void TOutlookCom::LoadMailFolders(const QString& ParentFolderID, bool WithSubfolders, bool ClearBefore)
{
  if (ClearBefore)
  {
    // This destroys the folders, so pointers handed out earlier end here. The nested loads pass
    // false for ClearBefore to keep what has been gathered and the first error.
    FMailFolders.clear();
    FMailFoldersError.clear();
  }
  QString token;
  auto guarded = [&](auto&& step) {
    try
    {
      step();
      return true;
    }
    catch (const Exception& e)
    {
      // Only the first failure is kept, since later ones often follow from it; the log gets each
      // of them.
      if (FMailFoldersError.isEmpty())
        FMailFoldersError = e.Message().isEmpty() ? QStringLiteral("The folder list could not be read") : e.Message();
      Log(QStringLiteral("Mail folders: ") + e.Message());
      return false;
    }
  };
  // Without "sub" a load still lists the direct children of the folder it is given, but goes no
  // deeper.
  const QString mode = WithSubfolders ? QStringLiteral("sub") : QString();
  if (!ParentFolderID.isEmpty())
  {
    guarded([&] { InternalLoad(oclkMailFolders, ParentFolderID, token, mode, {}); });
    return;
  }
  for (TOCMailFolderType type : WellKnownFolders)
  {
    bool stop = false;
    // The step has two layers. The inner one turns a 404 for the well-known folder itself into a
    // normal return. The outer one notes any other failure in stop and throws it on, so that
    // guarded can record it. A 404 while reading the folder's children is outside the inner layer
    // and counts as a failure.
    guarded([&] {
      try
      {
        TOCMailFolder* folder = nullptr;
        try
        {
          folder = LoadMailFolderByID(OCMailFolderName(type));
        }
        catch (const EOCServiceError& e)
        {
          // A mailbox without this well-known folder says so with 404, and most mailboxes lack
          // some: an answer, no gap in the list. The root's listing names every folder there is.
          if (e.Status() == 404)
            return;
          throw;
        }
        if (folder)
          InternalLoad(oclkMailFolders, folder->ID(), token, mode, {});
      }
      catch (...)
      {
        stop = true;
        throw;
      }
    });
    // A real failure ends the whole listing: if Inbox fails, the other 15 well-known folders and
    // the root are not asked for.
    if (stop || FCancel)
      return;
  }
  // The root comes last. Well-known folders among its children are refreshed where they stand, so
  // they keep their place at the front of the list.
  guarded([&] { InternalLoad(oclkMailFolders, QStringLiteral("msgfolderroot"), token, mode, {}); });
}

// FolderID may be a real ID or a well-known name, as both fit the same address. Returns null on an
// empty reply; otherwise the folder is in the list, new or refreshed.
TOCMailFolder* TOutlookCom::LoadMailFolderByID(const QString& FolderID)
{
  const QByteArray reply = GetItem(GraphURL(QStringLiteral("/me/mailFolders/") + FolderID));
  if (reply.isEmpty())
    return nullptr;
  TOCMailFolder* folder = ReadFolder(reply);
  // When the parsed folder has no type, the name it was asked for by supplies one.
  if (folder->FolderType() == ocmftNoType)
    folder->SetFolderType(OCMailFolderTypeByName(FolderID));
  return folder;
}

// The new folder joins the list only after the server has answered; an empty reply gives null and
// leaves the list alone.
TOCMailFolder* TOutlookCom::CreateMailFolder(const QString& AName, const QString& FolderID)
{
  const QString url = FolderID.isEmpty()
                        ? GraphURL(QStringLiteral("/me/mailFolders"))
                        : GraphURL(QStringLiteral("/me/mailFolders/") + FolderID + QStringLiteral("/childFolders"));
  const QByteArray reply =
    StoreItem("POST", url, QByteArray::fromStdString(json{{"displayName", AName.toStdString()}}.dump()));
  if (reply.isEmpty())
    return nullptr;
  auto folder = std::make_unique<TOCMailFolder>(*this);
  folder->ParseJSON(reply);
  TOCMailFolder* made = folder.get();
  // Without a parent, or with one that is not listed, the folder goes to the end.
  auto at = FMailFolders.end();
  if (!FolderID.isEmpty())
    for (auto it = FMailFolders.rbegin(); it != FMailFolders.rend(); ++it)
      if ((*it)->ID() == FolderID)
      {
        // The base of a reverse iterator is the element after the one it points at. With A, B, C
        // listed and B as parent it points at C, so the new folder lands between B and C, right
        // behind its parent.
        at = it.base();
        break;
      }
  FMailFolders.insert(at, std::move(folder));
  return made;
}

// An unchanged name sends no request. The object takes its new name from the reply, never from
// NewName, so after an empty reply it still shows the old one.
void TOutlookCom::RenameMailFolder(TOCMailFolder* MailFolder, const QString& NewName)
{
  if (!MailFolder || NewName == MailFolder->DisplayName())
    return;
  const QByteArray reply = StoreItem("PATCH", GraphURL(QStringLiteral("/me/mailFolders/") + MailFolder->ID()),
                                     QByteArray::fromStdString(json{{"displayName", NewName.toStdString()}}.dump()));
  if (reply.isEmpty())
    return;
  MailFolder->ParseJSON(reply);
  MailFolder->ClearEntryID();
}

// Moving to the present parent does nothing. After a move the folder has its new parent but keeps
// its old position in FMailFolders, so the order of the list does not follow the tree.
void TOutlookCom::MoveMailFolder(TOCMailFolder* MailFolder, const QString& NewParentID)
{
  if (!MailFolder || NewParentID == MailFolder->ParentFolderID())
    return;
  const QByteArray reply =
    StoreItem("POST", GraphURL(QStringLiteral("/me/mailFolders/") + MailFolder->ID() + QStringLiteral("/move")),
              DestinationBody(NewParentID));
  if (reply.isEmpty())
    return;
  MailFolder->ParseJSON(reply);
  MailFolder->ClearEntryID();
}

// Copying into the folder's present parent is refused with null, unlike CopyMailMessage, which
// allows it. The pointer stays valid while the subtree is loaded, as the list stores pointers to
// the folders and not the folders themselves.
TOCMailFolder* TOutlookCom::CopyMailFolder(TOCMailFolder* MailFolder, const QString& NewParentID)
{
  if (!MailFolder || NewParentID == MailFolder->ParentFolderID())
    return nullptr;
  const QByteArray reply =
    StoreItem("POST", GraphURL(QStringLiteral("/me/mailFolders/") + MailFolder->ID() + QStringLiteral("/copy")),
              DestinationBody(NewParentID));
  if (reply.isEmpty())
    return nullptr;
  FMailFolders.push_back(std::make_unique<TOCMailFolder>(*this));
  TOCMailFolder* copy = FMailFolders.back().get();
  copy->ParseJSON(reply);
  // The copy, not the last folder listed: its subtree is listed after it.
  if (copy->ChildFolderCount() > 0)
    LoadMailFolders(copy->ID(), true, false);
  return copy;
}

void TOutlookCom::DeleteMailFolder(TOCMailFolder* MailFolder, bool LocalItemOnly)
{
  if (!MailFolder)
    return;
  // The ID is copied because the branch removal below destroys MailFolder while still comparing
  // against it.
  const QString id = MailFolder->ID();
  // The server goes first: if the request throws, the local list still shows the folder.
  if (!LocalItemOnly && !id.isEmpty())
    DeleteItem(GraphURL(QStringLiteral("/me/mailFolders/") + id));
  DeleteMailFolderBranch(id, true);
}

void TOutlookCom::DeleteMailFolderByID(const QString& ID)
{
  DeleteItem(GraphURL(QStringLiteral("/me/mailFolders/") + ID));
  DeleteMailFolderBranch(ID, true);
}

// Removes the folders below ID, at any depth, and with WithFolder the one named ID as well. Each
// call clears the branches of its direct children by recursion and then erases those children
// itself. It works on the local list only.
void TOutlookCom::DeleteMailFolderBranch(const QString& ID, bool WithFolder)
{
  QList<const TOCMailFolder*> children;
  for (int i = MailFoldersCount() - 1; i >= 0; --i)
  {
    // The recursion may have shortened the list by more than one. Deleting P from P, G1, G2, C,
    // where G1 and G2 lie in C: at i = 3 the recursion on C leaves P, C, so i = 2 is past the end.
    // At i = 1 C is met again, which does no harm as its branch is already empty.
    if (i >= MailFoldersCount())
      continue;
    const TOCMailFolder* folder = GetMailFolder(i);
    // The own id as parent (a corrupt reply) would recurse for ever.
    if (folder->RawParentFolderID() == ID && folder->ID() != ID)
    {
      children << folder;
      DeleteMailFolderBranch(folder->ID(), false);
    }
  }
  // Erasing waits until the walk is over, so the pointers collected in children stay valid until
  // here.
  std::erase_if(FMailFolders, [&](const auto& folder) {
    return children.contains(folder.get()) || (WithFolder && folder->ID() == ID);
  });
}

// Creates a local message without asking the server. It counts as fully loaded since there is
// nothing to fetch for it yet. The list owns it.
TOCMailMessage* TOutlookCom::NewMailMessage(const QString& FolderID, bool AsFirst)
{
  auto message = std::make_unique<TOCMailMessage>(*this);
  message->SetFullyLoaded(true);
  message->SetParentFolderID(FolderID);
  TOCMailMessage* made = message.get();
  FMailMessages.insert(AsFirst ? FMailMessages.begin() : FMailMessages.end(), std::move(message));
  return made;
}

// Replaces the message list, so pointers to earlier messages end here. LoadInfo outranks LoadFull
// when both are set.
void TOutlookCom::LoadMailMessages(const QString& FolderID, bool LoadFull, bool LoadInfo)
{
  FMailMessages.clear();
  QString token;
  InternalLoad(oclkMailMessages, FolderID, token,
               LoadInfo   ? QStringLiteral("info")
               : LoadFull ? QStringLiteral("full")
                          : QString(),
               {});
}

// An empty DeltaToken is turned into the word "empty", which makes InternalLoad start a new round
// instead of a plain read. Pass the returned token to the next call. If the load is cancelled on
// its first page the token is empty, and the next call starts afresh.
QString TOutlookCom::LoadMailMessagesSync(const QString& FolderID, const QString& DeltaToken, bool LoadFull,
                                          bool LoadInfo)
{
  FMailMessages.clear();
  QString token;
  InternalLoad(oclkMailMessages, FolderID, token,
               LoadInfo   ? QStringLiteral("info")
               : LoadFull ? QStringLiteral("full")
                          : QString(),
               DeltaToken.isEmpty() ? QStringLiteral("empty") : DeltaToken);
  return token;
}

// A message already in the list is refreshed in place, so pointers to it stay good; one not listed
// is appended. An empty reply gives null and leaves the list as it was.
TOCMailMessage* TOutlookCom::LoadMailMessage(const QString& MailMessageID, bool LoadFull)
{
  TOCMailMessage* message = FindByID(FMailMessages, MailMessageID);
  const QString url = GraphURL(QStringLiteral("/me/messages/") + MailMessageID + QStringLiteral("?$select=") +
                               QLatin1String(LoadFull ? OCMessageFullSelect : OCMessageShortSelect) +
                               QStringLiteral("&$expand=") + QLatin1String(OCMessageSizeExpand));
  const QByteArray reply = GetItem(url);
  if (reply.isEmpty())
    return nullptr;
  if (!message)
  {
    FMailMessages.push_back(std::make_unique<TOCMailMessage>(*this));
    message = FMailMessages.back().get();
  }
  const bool full = message->IsFullyLoaded();
  message->ParseJSON(reply);
  message->SetFullyLoaded(full);
  return message;
}

// Graph takes a message in MIME form as base64 text with the type text/plain, not as JSON. The
// list gains an entry only on 200 or 201, and the message's fields then come from the reply.
TOCMailMessage* TOutlookCom::ImportMailMessage(const QByteArray& MIME, bool AsFirst)
{
  FCancel = false;
  FHTTP.ResetCancel();
  const TOAuthAnswer answer =
    Call("POST", GraphURL(QStringLiteral("/me/messages") + FullQuery()), MIME.toBase64(), "text/plain");
  if (answer.Status != 200 && answer.Status != 201)
    return nullptr;
  TOCMailMessage* message = NewMailMessage(QString(), AsFirst);
  message->ParseJSON(answer.Body);
  return message;
}

// Graph can give a moved message a new ID. Parsing the reply into the same object brings that ID
// in, so later calls with this object address the moved message.
void TOutlookCom::MoveMailMessage(TOCMailMessage* MailMessage, const QString& NewParentID)
{
  if (!MailMessage || NewParentID == MailMessage->ParentFolderID())
    return;
  const QByteArray reply = StoreItem(
    "POST", GraphURL(QStringLiteral("/me/messages/") + MailMessage->ID() + QStringLiteral("/move") + FullQuery()),
    DestinationBody(NewParentID));
  if (reply.isEmpty())
    return;
  MailMessage->ParseJSON(reply);
  MailMessage->ClearEntryID();
}

// Moves or copies by ID alone and returns the ID of the resulting message, or an empty string if
// the status is neither 200 nor 201. The local lists are not touched, so a listed message keeps
// its old data.
QString TOutlookCom::MessageByIDAction(const QString& ID, const QString& NewParentID, const char* action)
{
  FCancel = false;
  FHTTP.ResetCancel();
  const TOAuthAnswer answer =
    Call("POST", GraphURL(QStringLiteral("/me/messages/") + ID + QLatin1Char('/') + QLatin1String(action)),
         DestinationBody(NewParentID), JSONType);
  if (answer.Status != 200 && answer.Status != 201)
    return {};
  const QString location = QString::fromUtf8(answer.Headers.value("location"));
  const int at = location.indexOf(QStringLiteral("messages('"));
  // Without the address of the new message, the message the answer holds names it.
  if (at < 0)
    return ReadJSONMember(answer.Body, "id");
  // The text searched for, messages(', is 10 characters long. An address ending in
  // messages('AAB1') therefore leaves AAB1') here, and the cut at the closing quote gives AAB1.
  const QString rest = location.mid(at + 10);
  const int end = rest.indexOf(QStringLiteral("')"));
  return end < 0 ? rest : rest.left(end);
}

QString TOutlookCom::MoveMailMessageByID(const QString& ID, const QString& NewParentID)
{
  return MessageByIDAction(ID, NewParentID, "move");
}

QString TOutlookCom::CopyMailMessageByID(const QString& ID, const QString& NewParentID)
{
  return MessageByIDAction(ID, NewParentID, "copy");
}

TOCMailMessage* TOutlookCom::CopyMailMessage(TOCMailMessage* MailMessage, const QString& NewParentID)
{
  if (!MailMessage)
    return nullptr;
  const QByteArray reply = StoreItem(
    "POST", GraphURL(QStringLiteral("/me/messages/") + MailMessage->ID() + QStringLiteral("/copy") + FullQuery()),
    DestinationBody(NewParentID));
  if (reply.isEmpty())
    return nullptr;
  FMailMessages.push_back(std::make_unique<TOCMailMessage>(*this));
  FMailMessages.back()->ParseJSON(reply);
  return FMailMessages.back().get();
}

// The server is asked first, so if the request throws the message stays listed. Without an ID, or
// with LocalItemOnly, only the list entry goes.
void TOutlookCom::DeleteMailMessage(TOCMailMessage* MMessage, bool LocalItemOnly)
{
  if (!MMessage)
    return;
  if (!LocalItemOnly && !MMessage->ID().isEmpty())
    DeleteItem(GraphURL(QStringLiteral("/me/messages/") + MMessage->ID()));
  Drop(FMailMessages, MMessage);
}

void TOutlookCom::DeleteMailMessageByID(const QString& ID, bool LocalItemOnly)
{
  if (!LocalItemOnly && !ID.isEmpty())
    DeleteItem(GraphURL(QStringLiteral("/me/messages/") + ID));
  DropID(FMailMessages, ID);
}

// The /$value address returns the message as raw MIME and not as JSON.
QByteArray TOutlookCom::LoadMIME(const QString& ID)
{
  if (ID.isEmpty())
    return {};
  FCancel = false;
  FHTTP.ResetCancel();
  return Call("GET", GraphURL(QStringLiteral("/me/messages/") + ID + QStringLiteral("/$value"))).Body;
}

// Content goes out unchanged as the body of the PATCH. The reply is not parsed, so a listed copy
// of the message keeps its old values.
void TOutlookCom::StoreMailMessageByID(const QString& ID, const QByteArray& Content)
{
  if (!ID.isEmpty() && !Content.isEmpty())
    StoreItem("PATCH", GraphURL(QStringLiteral("/me/messages/") + ID), Content);
}

// Collects the IDs of all hits, 25 at a time, into one text separated by commas; no hits give an
// empty string. The messages themselves are not loaded.
QString TOutlookCom::MailSearch(const QString& Query)
{
  FCancel = false;
  FHTTP.ResetCancel();
  QString result;
  bool retried = false;
  int offset = 0;
  for (;;)
  {
    const json request{{"requests", json::array({json{{"entityTypes", json::array({"message"})},
                                                      {"query", json{{"queryString", Query.toStdString()}}},
                                                      {"from", offset},
                                                      {"size", 25}}})}};
    TOAuthAnswer answer;
    try
    {
      answer = Call("POST", GraphURL(QStringLiteral("/search/query")), QByteArray::fromStdString(request.dump()),
                    JSONType, {}, true, retried);
    }
    catch (const EOCServiceError& e)
    {
      // For this code the service error is replaced by a message the user can act on; other errors
      // pass through unchanged.
      if (e.Code().compare(QLatin1String("authenticationerror"), Qt::CaseInsensitive) == 0)
        throw Exception(QStringLiteral(
          "This feature is not available for personal Microsoft accounts (only works on work or school accounts)."));
      throw;
    }
    bool more = false;
    if (answer.Status == 200 || answer.Status == 201)
    {
      // Parsing with exceptions turned off yields a discarded value for a broken reply. That is no
      // object, so more stays false and the search ends with the IDs found so far.
      const json reply =
        json::parse(answer.Body.constData(), answer.Body.constData() + answer.Body.size(), nullptr, false);
      const json* container = nullptr;
      if (reply.is_object() && reply.contains("value") && reply["value"].is_array() && !reply["value"].empty())
      {
        const json& first = reply["value"][0];
        if (first.is_object() && first.contains("hitsContainers") && first["hitsContainers"].is_array() &&
            !first["hitsContainers"].empty())
          container = &first["hitsContainers"][0];
      }
      if (container && container->is_object())
      {
        const auto moreIt = container->find("moreResultsAvailable");
        // A missing or non-boolean flag counts as the last page, which keeps the loop from running
        // on without end.
        more = moreIt != container->end() && moreIt->is_boolean() && moreIt->get<bool>();
        const auto hits = container->find("hits");
        if (hits != container->end() && hits->is_array())
          for (const json& hit : *hits)
            if (hit.is_object() && hit.contains("hitId") && hit["hitId"].is_string())
            {
              if (!result.isEmpty())
                result += QLatin1Char(',');
              QString id = QString::fromStdString(hit["hitId"].get<std::string>());
              // Rewrites the ID for use in an address: a+b/c becomes a_b-c. These pairs are the
              // reverse of the usual URL-safe base64, where + becomes - and / becomes _, so a
              // standard converter would not do.
              result += id.replace(QLatin1Char('+'), QLatin1Char('_')).replace(QLatin1Char('/'), QLatin1Char('-'));
            }
      }
    }
    if (!more || FCancel)
      return result;
    // Has to match the size in the request: the pages start at 0, 25, 50.
    offset += 25;
  }
}
