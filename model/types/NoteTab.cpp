#include "model/types/NoteTab.h"

#include <QIODevice>
#include <algorithm>

#include "foundation/core/Clock.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "model/items/Anchor.h"
#include "model/items/BlobCompression.h"
#include "model/items/ItemAccess.h"
#include "model/items/ItemType.h"
#include "model/items/ItemUtils.h"
#include "model/items/LinkCaptions.h"
#include "model/items/StreamString.h"
#include "model/items/StreamValue.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Note.h"
#include "model/types/RTFLinkFields.h"

namespace
{
// The stem of new tab names.
constexpr int NewTabText = /*lang*/ 419;
// The Text column holds this many bytes of the plain text, Text2 the rest.
constexpr qsizetype TextBytes = 4000;
constexpr int ReadAccessColumn = 9;
}

QByteArray EncodeLink(const QString& URL)
{
  QByteArray Bytes;
  Bytes.reserve(URL.size());
  for (QChar C : URL)
    if (C.unicode() < 256)
      Bytes += static_cast<char>(C.unicode());
    else
      Bytes += "\\u" + QByteArray::number(C.unicode());
  return Bytes;
}

// ---------------------------------------------------------------------------------------------
// TNoteTab

TNoteTab::TNoteTab(TNoteTabList* List) : TZELKItem(List, itNoteTab) {}

TNoteTab::TNoteTab(TNoteTabList* List, TFromRow Row) : TZELKItem(List, Row) {}

TNoteTab::~TNoteTab() = default;

TNoteTabList* TNoteTab::GetTabList() const
{
  return static_cast<TNoteTabList*>(FList);
}

TNote* TNoteTab::GetNote() const
{
  return GetTabList()->GetNote();
}

void TNoteTab::TabChanged()
{
  Changed();
  StampNote();
}

void TNoteTab::StampNote()
{
  if (TNote* Note = GetNote())
    Note->FLastChanged = FLastChanged;
}

void TNoteTab::SetSubject(const QString& Name)
{
  SetValue(FSubject, Name);
}

void TNoteTab::SetText(const QString& Text)
{
  if (GetNetworkReadOnly() || Text == FText)
    return;
  DoBeforeChange();
  FText = Text;
  FFormatedText.buffer().clear();
  FFormatedText.seek(0);
  FCarPos = -1;
  FUserDataModified = true;
  TabChanged();
}

void TNoteTab::SetContent(const QString& Text, const QByteArray& FormatedText)
{
  if (GetNetworkReadOnly())
    return;
  DoBeforeChange();
  FText = Text;
  FFormatedText.buffer() = FormatedText;
  FFormatedText.seek(0);
  TabChanged();
}

void TNoteTab::SetCarPos(int32_t Value)
{
  if (Value == FCarPos)
    return;
  FCarPos = Value;
  FUserDataModified = true;
}

void TNoteTab::SetColor(uint32_t Value)
{
  SetValue(FColor, Value);
}

void TNoteTab::SetBackColor(uint32_t Value)
{
  SetValue(FBackColor, Value);
}

void TNoteTab::SetResizedImages(const QString& Value)
{
  SetValue(FResizedImages, Value);
}

namespace
{
// The place of a side in the stored order left, top, right, bottom.
int MarginSlot(TNoteTabSide Side)
{
  switch (Side)
  {
  case nsLeft: return 0;
  case nsTop: return 1;
  case nsRight: return 2;
  case nsBottom: return 3;
  }
  return -1;
}

int64_t PackMargins(const int16_t (&Margins)[4])
{
  uint64_t Packed = 0;
  for (int I = 0; I < 4; ++I)
    Packed |= uint64_t(uint16_t(Margins[I])) << (16 * I);
  return static_cast<int64_t>(Packed);
}

void UnpackMargins(int64_t Packed, int16_t (&Margins)[4])
{
  for (int I = 0; I < 4; ++I)
    Margins[I] = static_cast<int16_t>(uint16_t(uint64_t(Packed) >> (16 * I)));
}
}

int16_t TNoteTab::GetMargin(TNoteTabSide Side) const
{
  const int Slot = MarginSlot(Side);
  return Slot < 0 ? -1 : FMargins[Slot];
}

void TNoteTab::SetMargin(TNoteTabSide Side, int16_t Value)
{
  const int Slot = MarginSlot(Side);
  if (Slot >= 0)
    SetValue(FMargins[Slot], Value);
}

TAnchorList& TNoteTab::GetAnchors()
{
  if (!FAnchors)
    FAnchors = std::make_unique<TAnchorList>(GetDB(), FidItem);
  FAnchors->FidParent = FidItem;
  return *FAnchors;
}

void TNoteTab::SetStatus(uint8_t Value)
{
  if (GetNetworkReadOnly() || Value == GetStatus())
    return;
  TZELKItem::SetStatus(Value);
  if (TNote* Note = GetNote())
  {
    if (GetStatus() == isPublic)
      Note->SetStatus(isPublic);
    StampNote();
  }
}

void TNoteTab::SetStatusReadOnly(bool Value)
{
  if (Value == GetStatusReadOnly())
    return;
  TZELKItem::SetStatusReadOnly(Value);
  StampNote();
}

int64_t TNoteTab::GetidParent() const
{
  const TNote* Note = GetNote();
  return Note ? Note->FidItem : 0;
}

QString TNoteTab::GetPath()
{
  TNote* Note = GetNote();
  return Note ? Note->GetPath() + Note->FSubject + u'\\' : QString();
}

QString TNoteTab::GetShortText() const
{
  return const_cast<TNoteTab*>(this)->GetPath() + FSubject;
}

QString TNoteTab::GetFullText()
{
  return FSubject + QLatin1String(":\r\n") + FText;
}

TLinkCaptionRename TNoteTab::LinkCaptionRename() const
{
  const TNote* Note = GetNote();
  return TLinkCaptionRename(GetItemLink(), FSubjectOrig, FSubject, TLinkCaptionRename::NoteTab,
                            Note ? Note->FSubject : QString());
}

void TNoteTab::Assign(const TZELKItem& Item, bool FullCopy)
{
  const auto* Source = dynamic_cast<const TNoteTab*>(&Item);
  if (!Source || Source == this || (GetNetworkReadOnly() && !FullCopy))
  {
    TZELKItem::Assign(Item, FullCopy);
    return;
  }
  FSubject = Source->FSubject;
  FText = Source->FText;
  FFormatedText.buffer() = Source->FFormatedText.data();
  FFormatedText.seek(0);
  FCarPos = Source->FCarPos;
  FColor = Source->FColor;
  FBackColor = Source->FBackColor;
  FResizedImages = Source->FResizedImages;
  std::copy(std::begin(Source->FMargins), std::end(Source->FMargins), std::begin(FMargins));
  TZELKItem::Assign(Item, FullCopy);
  if (Source->FAnchors)
    GetAnchors().Assign(*Source->FAnchors, FullCopy);
  else if (FAnchors)
    FAnchors->Clear();
}

// ---------------------------------------------------------------------------------------------
// Item links inside the formatted text

void TNoteTab::StoreRTFURLToLinks(QByteArray& RTF)
{
  MapRTFTargets(RTF, [this](const QByteArray& Target) {
    if (!Target.startsWith("zelk://"))
      return Target;
    return QByteArray::number(AddLink(DecodeFieldTarget(Target)));
  });
}

void TNoteTab::LoadLinksToRTFURL()
{
  QByteArray& RTF = FFormatedText.buffer();
  if (!RTF.contains(RTFFieldStart))
    return;
  QByteArray Changed = RTF;
  if (MapRTFTargets(Changed, [this](const QByteArray& Target) {
        bool Ok = false;
        const int64_t idLink = Target.toLongLong(&Ok);
        const QString URL = Ok ? GetLink(idLink) : QString();
        if (URL.isEmpty())
          return Target;
        return EncodeLink(QString(URL).replace(QLatin1String("\\"), QLatin1String("\\\\")));
      }))
    RTF = Changed;
  FFormatedText.seek(0);
}

// ---------------------------------------------------------------------------------------------
// Rows

void TNoteTab::LoadFormatedText()
{
  TSQL& SQL = GetDB().PrepareReadSQL(QStringLiteral("select FormatedText from NoteTabEditView where idNoteTab=:P0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(FidItem);
  SQL.ExecQuery();
  FFormatedText.buffer().clear();
  if (!SQL.Eof())
    DecompressFieldToStream(SQL.Fields(0), FFormatedText);
  LoadLinksToRTFURL();
}

void TNoteTab::LoadFromSQL(TFbSQL& Row)
{
  SetidItem(Row.Fields(0).AsInt64());
  FLastChanged = AsDateTime(Row.Fields(1));
  FSubject = Row.Fields(2).AsUTF8String();
  // A character may be split between the two columns: join the bytes before decoding.
  FText = QString::fromUtf8(Row.Fields(3).AsBytes() + Row.Fields(11).AsBytes());
  FFormatedText.buffer().clear();
  FFormatedText.seek(0);
  DecompressFieldToStream(Row.Fields(4), FFormatedText);
  FCarPos = Row.Fields(5).IsNull() ? -1 : Row.Fields(5).AsInteger();
  FColor = static_cast<uint32_t>(Row.Fields(6).IsNull() ? NoteTabNoColor : Row.Fields(6).AsInteger());
  FIndex = Row.Fields(7).AsInteger();
  FidEditor = Row.Fields(8).AsInteger();
  FReadAccess = Row.Fields(9).AsInt64();
  FWriteAccess = Row.Fields(10).AsInt64();
  FBackColor = static_cast<uint32_t>(Row.Fields(12).IsNull() ? NoteTabNoColor : Row.Fields(12).AsInteger());
  FResizedImages = Row.Fields(13).AsUTF8String();
  if (Row.Fields(14).IsNull())
    std::fill(std::begin(FMargins), std::end(FMargins), int16_t(-1));
  else
    UnpackMargins(Row.Fields(14).AsInt64(), FMargins);
  FModified = false;
  FUserDataModified = false;
  FAttNamesLoaded = false;
  FIsStored = true;
  FSubjectOrig = FSubject;
  LoadLinksToRTFURL();
}

void TNoteTab::StoreToSQL(TFbSQL& Statement)
{
  // The text links are made again from the formatted text.
  if (HasLinks())
    GetLinks().Clear();
  QByteArray RTF = FFormatedText.data();
  StoreRTFURLToLinks(RTF);
  QBuffer Stored(&RTF);
  Stored.open(QIODevice::ReadOnly);
  const QByteArray Text = FText.toUtf8();
  Statement.Params(0).SetAsInt64(GetidParent());
  Statement.Params(1).SetAsUTF8String(FSubject);
  Statement.Params(2).SetAsBytes(Text.left(TextBytes));
  CompressStreamToField(&Stored, Statement.Params(3));
  // No colour is stored as none, as the background is.
  if (FColor == NoteTabNoColor)
    Statement.Params(4).Clear();
  else
    Statement.Params(4).SetAsInteger(static_cast<int32_t>(FColor));
  Statement.Params(5).SetAsInt64(FReadAccess);
  Statement.Params(6).SetAsInt64(FWriteAccess);
  SetAsDateTime(Statement.Params(7), FCreated);
  SetAsDateTime(Statement.Params(8), FLastChanged);
  if (Text.size() > TextBytes)
    Statement.Params(9).SetAsBytes(Text.mid(TextBytes));
  else
    Statement.Params(9).Clear();
  if (FBackColor == NoteTabNoColor)
    Statement.Params(10).Clear();
  else
    Statement.Params(10).SetAsInteger(static_cast<int32_t>(FBackColor));
  Statement.Params(11).SetAsUTF8String(FResizedImages);
  Statement.Params(12).SetAsInt64(PackMargins(FMargins));
  Statement.Params(13).SetAsInt64(FidItem);
  Statement.ExecQuery();
  FModified = false;
}

void TNoteTab::Store(bool InTransaction)
{
  StoreItem(
    InTransaction,
    [this](bool New) {
      StoreToSQL(GetDB().PrepareWriteSQL(1, New ? GetList()->FStoreNewSQL : GetList()->FStoreUpdSQL));
      if (FAnchors)
        FAnchors->Store(New);
    },
    [this] {
      UpdateElseInsert(GetDB(), GetList()->FUserDataUpdSQL, GetList()->FUserDataNewSQL, [this](TSQL& SQL) {
        SQL.Params(0).SetAsInteger(FCarPos);
        SQL.Params(1).SetAsInteger(FIndex);
        SQL.Params(2).SetAsInt64(FidItem);
        SQL.ExecQuery();
      });
    });
}

// ---------------------------------------------------------------------------------------------
// Stream form

void TNoteTab::StoreToStream(QIODevice& Stream)
{
  StoreValueToStream<int64_t>(Stream, FReadAccess);
  StoreValueToStream<int64_t>(Stream, FWriteAccess);
  StoreStrToStream(Stream, FSubject);
  StoreStrToStream(Stream, FText);
  const QByteArray& RTF = FFormatedText.data();
  StoreValueToStream<int32_t>(Stream, static_cast<int32_t>(RTF.size()));
  WriteStreamBytes(Stream, RTF.constData(), RTF.size());
  StoreValueToStream<int32_t>(Stream, FCarPos);
  StoreValueToStream<uint32_t>(Stream, FColor);
  if (FAnchors)
    FAnchors->StoreToStream(Stream);
  else
    StoreValueToStream<int32_t>(Stream, 0);
  StoreValueToStream<uint32_t>(Stream, FBackColor);
  StoreStrToStream(Stream, FResizedImages);
  for (int16_t Margin : FMargins)
    StoreValueToStream<int16_t>(Stream, Margin);
}

void TNoteTab::LoadFromStream(QIODevice& Stream)
{
  // Everything is read before anything is taken over, so a bad stream changes nothing.
  const int64_t ReadAccess = LoadValueFromStream<int64_t>(Stream);
  const int64_t WriteAccess = LoadValueFromStream<int64_t>(Stream);
  const QString Name = LoadStrFromStream(Stream);
  const QString Text = LoadStrFromStream(Stream);
  const QByteArray RTF = LoadBytesFromStream(Stream, LoadCountFromStream(Stream, 1));
  const int32_t CarPos = LoadValueFromStream<int32_t>(Stream);
  const uint32_t Color = LoadValueFromStream<uint32_t>(Stream);
  TAnchorList Anchors(GetDB(), FidItem);
  Anchors.LoadFromStream(Stream);
  const uint32_t BackColor = LoadValueFromStream<uint32_t>(Stream);
  const QString ResizedImages = LoadStrFromStream(Stream);
  int16_t Margins[4];
  for (int16_t& Margin : Margins)
    Margin = LoadValueFromStream<int16_t>(Stream);

  FReadAccess = ReadAccess;
  FWriteAccess = WriteAccess;
  FSubject = Name;
  FText = Text;
  FFormatedText.buffer() = RTF;
  FFormatedText.seek(0);
  FCarPos = CarPos;
  FColor = Color;
  if (Anchors.Count() > 0)
    GetAnchors().Assign(Anchors, false);
  else if (FAnchors)
    FAnchors->Clear();
  FBackColor = BackColor;
  FResizedImages = ResizedImages;
  std::copy(std::begin(Margins), std::end(Margins), std::begin(FMargins));
}

// ---------------------------------------------------------------------------------------------
// TNoteTabList

TNoteTabList::TNoteTabList(TDB& DB, TNote* Note)
  : TZELKItemList(DB, itNoteTab), FNewName(GetLangStr(NewTabText) + u' '), FNote(Note)
{
  FStoreNewSQL = QStringLiteral(
    "insert into NoteTabEditView (idNote,Name,Text,FormatedText,Color,ReadAccess,WriteAccess,Created,LastChanged,"
    "Text2,BackColor,ResizedImages,Margins,idNoteTab) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12,"
    ":P13)");
  FStoreUpdSQL = QStringLiteral(
    "update NoteTabEditView set idNote=:P0,Name=:P1,Text=:P2,FormatedText=:P3,Color=:P4,ReadAccess=:P5,"
    "WriteAccess=:P6,Created=:P7,LastChanged=:P8, Text2=:P9,BackColor=:P10,ResizedImages=:P11,Margins=:P12 "
    "where idNoteTab=:P13");
  FUserDataUpdSQL = QStringLiteral("update NoteTabUserDataView set CarPos=:P0,TabIndex=:P1 where idNoteTab=:P2");
  FUserDataNewSQL = QStringLiteral("insert into NoteTabUserDataView (CarPos,TabIndex,idNoteTab) values(:P0,:P1,:P2)");
  FOrderBy = QStringLiteral("TabIndex");
  if (Note)
  {
    const TZELKItemList* Notes = Note->GetList();
    FLoadPrivate = Notes->FLoadPrivate;
    FSelectStr =
      Notes->FSelectStr.contains(QLatin1String("Status=1")) ? QStringLiteral("Status=1") : QStringLiteral("Status=0");
  }
  else
    FSelectStr = QStringLiteral("Status=0");
}

TNoteTabList::~TNoteTabList()
{
  Clear();
}

TNoteTab* TNoteTabList::AddNew()
{
  int Highest = 0;
  for (int I = 0; I < Count(); ++I)
  {
    const QString& Name = Get(I)->FSubject;
    bool Number = false;
    const int N = Name.startsWith(FNewName) ? Name.mid(FNewName.size()).toInt(&Number) : 0;
    if (Number)
      Highest = std::max(Highest, N);
  }
  const int Index = Count() == 0 ? 0 : Get(Count() - 1)->FIndex + 1;
  auto Tab = std::make_unique<TNoteTab>(this);
  Tab->FSubject = FNewName + QString::number(Highest + 1);
  if (FNote)
  {
    Tab->FReadAccess = FNote->FReadAccess;
    Tab->FWriteAccess = FNote->FWriteAccess;
  }
  Tab->SetIndex(Index);
  return static_cast<TNoteTab*>(Add(std::move(Tab)));
}

void TNoteTabList::LoadFromSQL(TFbSQL& SQL)
{
  AddRows<TNoteTab>(SQL, ReadAccessColumn, this);
  SQL.Close();
}

void TNoteTabList::Load()
{
  Clear();
  TSQL& SQL = GetDB().PrepareReadSQL(QStringLiteral("select %1 from %2 where idNote=:P0 and %3 order by TabIndex")
                                       .arg(FLoadFields, FLoadTable, FSelectStr));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(FNote ? FNote->FidItem : 0);
  SQL.ExecQuery();
  LoadFromSQL(SQL);
}

void TNoteTabList::Load(int64_t idTab)
{
  TSQL& SQL = GetDB().PrepareReadSQL(QStringLiteral("select %1 from %2 where idNoteTab=:P0 and idNote=:P1 and %3")
                                       .arg(FLoadFields, FLoadTable, FSelectStr));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(idTab);
  SQL.Params(1).SetAsInt64(FNote ? FNote->FidItem : 0);
  SQL.ExecQuery();
  LoadFromSQL(SQL);
}

void TNoteTabList::Load(const QString& IDs)
{
  for (const QString& ID : SplitIDs(IDs))
    Load(ID.trimmed().toLongLong());
}

void TNoteTabList::Store(bool InTransaction)
{
  StoreItems(InTransaction);
}

void TNoteTabList::DeleteItem(TZELKItem* Item, bool ToTrash, TFbSQL* Statement, bool InTransaction)
{
  TZELKItemList::DeleteItem(Item, ToTrash, Statement, InTransaction);
  if (FNote)
    FNote->FLastChanged = Clock::Now();
}

void TNoteTabList::LoadFromStream(QIODevice& Stream)
{
  Clear();
  const int32_t Number = LoadCountFromStream(Stream, 1);
  for (int32_t I = 0; I < Number; ++I)
    AddNew()->LoadFromStream(Stream);
}

void TNoteTabList::LoadHistory(int32_t idHistory)
{
  Clear();
  TSQL& SQL = GetDB().ExecReadSQL(
    QStringLiteral("select %1 from HistNoteTabView where idNoteHistory=%2")
      .arg(QLatin1String(GetItemTypeInfo(itNoteTab).HistoryLoadFields), QString::number(idHistory)));
  TStatementCloser Closer(SQL);
  LoadFromSQL(SQL);
  for (int I = 0; I < Count(); ++I)
    Get(I)->FHistory = true;
}

void UndeleteTabs(TDB& DB, const QString& IDs, int64_t idNote)
{
  const QStringList List = SplitIDs(IDs);
  if (List.isEmpty())
    return;
  TWriteTransaction Transaction(DB, false);
  TSQL& Undelete = DB.PrepareWriteSQL(1, QStringLiteral("update NoteTabEditView set Status=0 where idNoteTab=:P0"));
  for (const QString& ID : List)
  {
    Undelete.Params(0).SetAsInt64(ID.trimmed().toLongLong());
    Undelete.ExecQuery();
  }
  NoteWrittenItems(DB, itNoteTab, IDs, icRestored);
  if (idNote != 0)
    DB.ExecWriteSQL(
      1,
      QStringLiteral("update NoteTabEditView set idNote=%1 where Status=0 and idNote not in(select idNote "
                     "from NoteEditView where Status=0)")
        .arg(idNote),
      true);
  TSQL& Stamp =
    DB.PrepareWriteSQL(1, QStringLiteral("update NoteEditView set LastChanged=current_timestamp where "
                                         "idNote=(select idNote from NoteTabEditView where idNoteTab=:P0)"));
  for (const QString& ID : List)
  {
    Stamp.Params(0).SetAsInt64(ID.trimmed().toLongLong());
    Stamp.ExecQuery();
  }
  Transaction.Commit();
}
