#include "model/items/ItemURL.h"

#include "foundation/db/DB.h"
#include "foundation/text/StringUtils.h"
#include "model/items/ItemType.h"

#include <algorithm>

namespace
{
const QString Scheme = QStringLiteral("zelk://");
const QString DatabaseExt = QStringLiteral(".zelk");

QString URLWord(TItemType ItemType)
{
  return QString::fromLatin1(GetItemTypeInfo(ItemType).URLWord);
}

QString NoteTabLink(const QString& DatabaseName, int64_t idNote, int64_t idTab)
{
  return Scheme + DatabaseName + u'/' + URLWord(itNote) + u'/' + QString::number(idNote) + u'/' +
         QString::number(idTab);
}

// The first type whose module word this is, itUnknownURLType for none.
int ItemTypeOfWord(const QString& Word)
{
  if (Word.isEmpty())
    return itUnknownURLType;
  for (int Type = 0; Type < ItemTypeCount; ++Type)
    if (Word == QLatin1String(GetItemTypeInfo(static_cast<TItemType>(Type)).URLWord))
      return Type;
  return itUnknownURLType;
}

// The segments from the module word on: word, id, tab id, anchor id; missing ones empty.
QString Segment(const QString& URL, int Index)
{
  int Position = URLGetPosItemTypeStr(URL);
  QString Result;
  for (int i = 0; i <= Index; ++i)
    Result = Position < URL.size() ? ExtractSubString(URL, Position, u'/') : QString();
  return Result;
}

bool IsDecimalID(QStringView Text)
{
  bool Ok = false;
  (void)Text.toLongLong(&Ok);
  return Ok && !Text.isEmpty() && (Text[0].isDigit() || Text[0] == u'-');
}

// True when Tail, what follows a database name in a URL, is an item part the links write:
// nothing, or "/" + a module word (empty for types without one) + "/" + the id, then at most
// a tab id and an anchor id.
bool IsItemPart(QStringView Tail)
{
  if (Tail.isEmpty())
    return true;
  if (!Tail.startsWith(u'/'))
    return false;
  const QList<QStringView> Parts = Tail.mid(1).split(u'/');
  if (Parts.size() < 2 || Parts.size() > 4)
    return false;
  if (!Parts[0].isEmpty() && ItemTypeOfWord(Parts[0].toString()) == itUnknownURLType)
    return false;
  return std::all_of(Parts.begin() + 1, Parts.end(), IsDecimalID);
}
}

namespace
{
TStoredItemLinkReceiver* InnermostReceiver = nullptr;
}

TStoredItemLinkReceiver::TStoredItemLinkReceiver(std::function<void(const QString& Link)> Receive)
  : FReceive(std::move(Receive)), FOuter(InnermostReceiver)
{
  InnermostReceiver = this;
}

TStoredItemLinkReceiver::~TStoredItemLinkReceiver()
{
  InnermostReceiver = FOuter;
}

void ItemLinkStored(const QString& Link)
{
  LastStoredItemLink = Link;
  TStoredItemLinkReceiver* Receiver = InnermostReceiver;
  if (!Receiver || Receiver->FReceived)
    return;
  Receiver->FReceived = true;
  if (Receiver->FReceive)
    Receiver->FReceive(Link);
}

QString GetItemLink(TDB& DB, TItemType ItemType, int64_t idItem, int64_t idParent)
{
  const QString Name = DB.DatabaseName();
  switch (ItemType)
  {
    case itNoteTab:
      return NoteTabLink(Name, idParent, idItem);
    case itAnchor:
    {
      const int64_t idNote =
        DB.ReadFieldAsInt64(QStringLiteral("select idNote from NoteTabEditView where idNoteTab=:P0"), idParent);
      return NoteTabLink(Name, idNote, idParent) + u'/' + QString::number(idItem);
    }
    default:
      return Scheme + Name + u'/' + URLWord(ItemType) + u'/' + QString::number(idItem);
  }
}

bool IsZELKURL(const QString& Text)
{
  return Text.startsWith(Scheme, Qt::CaseInsensitive);
}

bool IsShortLink(const QString& Text)
{
  if (!Text.startsWith(u'/'))
    return false;
  int Position = 1;
  if (ItemTypeOfWord(ExtractSubString(Text, Position, u'/')) == itUnknownURLType || Position >= Text.size())
    return false;
  return IsDecimalID(ExtractSubString(Text, Position, u'/'));
}

bool IsFileLink(const QString& Text)
{
  if (Text.startsWith(u'/'))
    return !IsShortLink(Text);
  return Text.startsWith(QLatin1String("\\\\")) || (Text.size() >= 2 && Text[1] == u':');
}

namespace
{
QString ExtractDatabaseName(const QString& URL)
{
  if (!IsZELKURL(URL))
    return QString();
  // A folder may have ".zelk" in its name ("x.zelkfiles", even "x.zelk"): the name ends where a
  // segment ends in ".zelk" and an item part follows; when none is well formed, at the first
  // segment that ends in ".zelk".
  QString First;
  for (int Found = URL.indexOf(DatabaseExt, Scheme.size(), Qt::CaseInsensitive); Found >= 0;
       Found = URL.indexOf(DatabaseExt, Found + 1, Qt::CaseInsensitive))
  {
    const int End = Found + DatabaseExt.size();
    if (End < URL.size() && URL[End] != u'/')
      continue;
    const QString Name = URL.mid(Scheme.size(), End - Scheme.size());
    if (IsItemPart(QStringView(URL).mid(End)))
      return Name;
    if (First.isEmpty())
      First = Name;
  }
  return First;
}
}

QString URLExtactDatabaseName(const QString& URL)
{
  // The same link is often asked again at once (a contact's link in each event of its series).
  thread_local QString LastURL;
  thread_local QString LastName;
  if (LastURL.isNull() || URL != LastURL)
  {
    LastName = ExtractDatabaseName(URL);
    LastURL = URL;
  }
  return LastName;
}

bool IsURLInDB(const QString& URL, const TDB& DB)
{
  const QString Name = DB.DatabaseName();
  return !Name.isEmpty() && URLExtactDatabaseName(URL) == Name;
}

int URLGetPosItemTypeStr(const QString& URL)
{
  if (URL.isEmpty())
    return 0;
  const QString Name = URLExtactDatabaseName(URL);
  if (!Name.isEmpty())
    return Scheme.size() + Name.size() + 1;
  return URL.startsWith(u'/') ? 1 : 0;
}

int URLExtactItemType(const QString& URL)
{
  return URL.isEmpty() ? itUnknownURLType : ItemTypeOfWord(Segment(URL, 0));
}

int64_t URLExtactItemID(const QString& URL)
{
  bool Ok = false;
  const int64_t ID = Segment(URL, 1).toLongLong(&Ok);
  return Ok ? ID : 0;
}

QString URLExtactParams(const QString& URL)
{
  return Segment(URL, 2);
}

QString URLExtactParams2(const QString& URL)
{
  return Segment(URL, 3);
}

QString LinkToShortLink(const TDB& DB, const QString& Link)
{
  if (!IsURLInDB(Link, DB))
    return Link;
  return Link.mid(Scheme.size() + DB.DatabaseName().size());
}

QString ShortLinkToLink(const TDB& DB, const QString& Link)
{
  return IsShortLink(Link) ? Scheme + DB.DatabaseName() + Link : Link;
}
