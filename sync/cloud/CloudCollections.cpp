/*
 * Finds or makes the server collection that a profile's items live in and decides whether a run
 * has work there. Opening a collection yields its URL and CTag, from which TCollectionGate builds
 * the value it compares with the one saved in the profile. The gate also weighs the latest local
 * change and the caller's answer from HasDeletedItems. The gate and the sync token keeper write to
 * the profile only if Passed was called before Store, so a run that broke off leaves the old state
 * and is repeated.
 */
#include "sync/cloud/CloudCollections.h"

#include <QSet>
#include <QUrl>
#include <algorithm>

#include "foundation/crypto/ContentHash.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "platform/core/Exception.h"
#include "services/caldav/CDCalendar.h"
#include "services/carddav/CDAddressbook.h"

namespace CloudCollections
{
QString CalDAVBaseURL(TSyncType Type, const QString& ProfileURL, const QString& ServiceRoot)
{
  if (Type != stZELKCloud)
    return ProfileURL;
  // Only scheme, login, host and port survive from the root: a path of /remote.php/webdav/ becomes
  // /zelk/remote.php/caldav/.
  const QUrl Root(ServiceRoot);
  return Root.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString() +
         QStringLiteral("/zelk/remote.php/caldav/");
}

QString CardDAVBaseURL(TSyncType Type, const QString& ProfileURL, const QString& ServiceRoot)
{
  if (Type != stZELKCloud)
    return ProfileURL;
  const QUrl Root(ServiceRoot);
  return Root.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString() + QStringLiteral("/zelk/");
}

int64_t GetCalendarID(const QString& URL)
{
  QString Path = URL;
  if (Path.endsWith(u'/'))
    Path.chop(1);
  // With or without its final slash, ".../calendars/work/" hashes "work". Text without a slash is
  // hashed whole, as lastIndexOf then gives -1 and the cut starts at 0.
  return GetStrHashInt64(Path.mid(Path.lastIndexOf(u'/') + 1));
}

int32_t GetCalendarHash(const TCDCollection& Collection)
{
  // Name and colour are hashed as one text, so a change of either shows as a different number;
  // only the low 32 bits are kept.
  return static_cast<int32_t>(GetStrHashInt64(Collection.FName + u'|' + QString::number(Collection.FCalendarColor)) &
                              0xFFFFFFFF);
}

TOpenedCollection OpenSingleCollection(TCDCalendar& Root, const std::function<void(const QString&)>& Log)
{
  const QString Name = QString::fromLatin1(SingleCollectionName);
  const auto& Calendars = Root.GetCalendars();
  const TCDCollection* Found = nullptr;
  for (auto It = Calendars.rbegin(); It != Calendars.rend() && !Found; ++It)
    if ((*It)->FName == Name)
      Found = It->get();
  TOpenedCollection Result;
  if (!Found)
  {
    if (Log)
      Log(QStringLiteral("CreateCalendar"));
    Found = Root.CreateCalendar(Name, 0, clNone);
    Result.Created = true;
  }
  Result.URL = Found->FURL;
  // Must come before the CTag is asked for: GetCalendarCTag takes no address and works on Root's
  // current one.
  Root.SetBaseURL(Result.URL);
  // A collection just made was listed without its CTag.
  Result.CTag = Result.Created ? Root.GetCalendarCTag() : Found->FCTag;
  return Result;
}

TOpenedCollection OpenAddressbook(TCDAddressbook& Root, const std::function<void(const QString&)>& Log)
{
  const QString Name = QString::fromLatin1(SingleCollectionName);
  // Entries read "name=URL", their CTags beside them.
  const QStringList& Books = Root.GetAddressbooks();
  TOpenedCollection Result;
  int Found = -1;
  for (int I = int(Books.size()) - 1; I >= 0 && Found < 0; --I)
    if (Books[I].section(u'=', 0, 0) == Name)
      Found = I;
  if (Found < 0)
  {
    if (Log)
      Log(QStringLiteral("CreateAddressbook"));
    Root.CreateAddressbook(Name);
    Result.Created = true;
    // The new book is taken to be the last entry of the list, which is read again from Root
    // because the creation changed it.
    Found = int(Root.Addressbooks().size()) - 1;
    if (Found < 0)
      throw Exception(QStringLiteral("CreateAddressbook ") + Name);
  }
  // Everything after the first "=" is the URL, so one that itself contains "=" stays whole.
  Result.URL = Root.Addressbooks()[Found].section(u'=', 1);
  // The CTag list may be shorter than the book list; a missing entry counts as empty and is asked
  // for below.
  const QString CTag = Found < Root.CTags().size() ? Root.CTags()[Found] : QString();
  Root.SetBaseURL(Result.URL);
  // A book just made was listed without its CTag.
  Result.CTag = Result.Created || CTag.isEmpty() ? Root.GetAddressbookCTag() : CTag;
  if (Log)
    Log(QStringLiteral("AddressbookCTag ") + Result.CTag);
  return Result;
}

bool HasDeletedItems(TDB& DB, TItemType ItemType, const TSyncInfoList& Records, int32_t idAccount)
{
  // An event row counts if it has no parent or is its own parent, which leaves out the other rows
  // of a series. Kinds other than events and contacts fall to the to-do query.
  const QString SQLText =
    ItemType == itTask
      ? QStringLiteral("select idTask from TaskEditView where Status=0 and (idParent=0 or idParent=idTask) and "
                       "Calendar in(select idCalendar from CalendarEditView where idAccount=:P0)")
    : ItemType == itContact
      ? QStringLiteral("select idContact from ContactEditView where Status=0 and CollAdr=0 and idAccount=:P0")
      : QStringLiteral("select idToDo from ToDoEditView where Status=0 and idList in(select idToDoList from "
                       "ToDoListEditView where idAccount=:P0)");
  QSet<int64_t> Live;
  TSQL& SQL = DB.PrepareReadSQL(SQLText);
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInteger(idAccount);
  SQL.ExecQuery();
  for (; !SQL.Eof(); SQL.Next())
    Live.insert(SQL.Fields(0).AsInt64());
  // Differing counts settle it early, so an item added since the records were made gives true as
  // well.
  if (Live.size() != Records.Count())
    return true;
  // Equal counts can hide a swap: with five records, one item deleted and another added still
  // leaves five live items, but the deleted one's record finds no match.
  for (int I = 0; I < Records.Count(); ++I)
    if (!Live.contains(Records.Get(I)->FidLocalRecord))
      return true;
  return false;
}

TDateTime LatestEventChange(TDB& DB, int32_t idAccount)
{
  return DB.ReadFieldAsDateTime(QStringLiteral("select Max(LastChanged) from TaskEditView where Status=0 and Calendar "
                                               "in(select idCalendar from CalendarEditView where idAccount=:P0)"),
                                idAccount);
}

TDateTime LatestToDoChange(TDB& DB, int32_t idAccount)
{
  return DB.ReadFieldAsDateTime(QStringLiteral("select Max(LastChanged) from ToDoEditView where Status=0 and idList "
                                               "in(select idToDoList from ToDoListEditView where idAccount=:P0)"),
                                idAccount);
}

TDateTime LatestContactChange(TDB& DB, int32_t idAccount)
{
  // The contact fields are read without an account filter, so a changed field definition counts
  // for every account's contacts.
  const TDateTime Times[] = {
    DB.ReadFieldAsDateTime(
      QStringLiteral("select Max(LastChanged) from ContactEditView where Status=0 and CollAdr=0 and idAccount=:P0"),
      idAccount),
    DB.ReadFieldAsDateTime(QStringLiteral("select Max(LastChanged) from GroupEditView where Status=0 and idAccount=:P0"),
                           idAccount),
    DB.ReadFieldAsDateTime(QStringLiteral("select Max(LastChanged) from ContactFieldFullView where Enabled=1"))};
  return *std::max_element(std::begin(Times), std::end(Times),
                           [](TDateTime A, TDateTime B) { return A.Value() < B.Value(); });
}

bool NeedsRun(const QString& SavedCTags, const QString& NewCTags, TDateTime LatestLocalChange, TDateTime LastSeen,
              bool HasDeleted)
{
  // An empty saved value forces a run even if the new one is empty too.
  if (SavedCTags.isEmpty() || SavedCTags != NewCTags)
    return true;
  // Strictly later: with both times at 45000.5 there is nothing new, while the smallest step
  // beyond it asks for a run.
  return LatestLocalChange.Value() > LastSeen.Value() || HasDeleted;
}

TCollectionGate::TCollectionGate(const TThreadParam& Profile, const QString& CTagKey, const QString& LastSeenKey,
                                 const TOpenedCollection& Opened, int RecordCount, TDateTime Latest)
  : FCTagKey(CTagKey), FLastSeenKey(LastSeenKey), FNewCTag(Opened.URL + u'=' + Opened.CTag), FLatest(Latest)
{
  bool IsNumber = false;
  const double Seen = Profile.FParams.Value(LastSeenKey).toDouble(&IsNumber);
  // A missing or unreadable number falls back to the default time instead of failing.
  FLastSeen = IsNumber ? TDateTime(Seen) : TDateTime();
  // Without records the saved CTag stays empty, which makes Needed answer true whatever the server
  // reports.
  if (RecordCount > 0)
    FSavedCTag = Profile.FParams.Value(CTagKey);
  const QString SavedURL = FSavedCTag.left(FSavedCTag.indexOf(u'='));
  // An empty saved URL is no proof of a move, so a first run counts as new only if it made the
  // collection itself.
  FNewCollection = Opened.Created || (!SavedURL.isEmpty() && SavedURL != Opened.URL);
}

bool TCollectionGate::Needed(bool HasDeleted) const
{
  return NeedsRun(FSavedCTag, FNewCTag, FLatest, FLastSeen, HasDeleted);
}

void TCollectionGate::Store(TThreadParam& Profile) const
{
  if (!FPassed)
    return;
  Profile.FParams.SetValue(FCTagKey, FNewCTag);
  // Seventeen significant digits bring a double back unchanged. With fewer, the value read back
  // could be slightly lower than the stored change, and each later run would take it for a new
  // edit.
  Profile.FParams.SetValue(FLastSeenKey, QString::number(FLatest.Value(), 'g', 17));
}

TSyncTokenKeeper::TSyncTokenKeeper(const TThreadParam& Profile, const QString& Key, const QString& URL)
  : FKey(Key), FURL(URL)
{
  const QString Saved = Profile.FParams.Value(Key);
  // The "=" belongs to the comparison: without it, a token saved for "/work2" would pass for one
  // of "/work". Cutting by the URL's length keeps any "=" inside the token.
  if (Saved.startsWith(URL + u'='))
    Token = Saved.mid(URL.size() + 1);
}

void TSyncTokenKeeper::Store(TThreadParam& Profile) const
{
  // A passed run that got no new token clears the key, so the next one starts without a token
  // rather than with an outdated one.
  if (FPassed)
    Profile.FParams.SetValue(FKey, NewToken.isEmpty() ? QString() : FURL + u'=' + NewToken);
}
}
