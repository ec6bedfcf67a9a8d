#include "model/types/NoteIcon.h"

#include <QBuffer>

#include "foundation/core/Clock.h"
#include "foundation/core/ImageList.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/WriteTransaction.h"

namespace
{
const QString LoadSQL = QStringLiteral(
  "select idNoteIcon,LastChanged,Icon,IconIndex,LastUsed from NoteIcons order by LastChanged,idNoteIcon");
const QString InsertSQL =
  QStringLiteral("insert into NoteIcons (LastChanged,Icon,IconIndex,LastUsed,idNoteIcon) values(:P0,:P1,:P2,:P3,:P4)");
const QString UpdateSQL =
  QStringLiteral("update NoteIcons set LastChanged=:P0,Icon=:P1,IconIndex=:P2,LastUsed=:P3 where idNoteIcon=:P4");

bool MayEditNoteIcons()
{
  return !Access::NoEditNoteIcon;
}
}

// ---------------------------------------------------------------------------------------------
// TNoteIcon

TNoteIcon::TNoteIcon(TNoteIconList* List) : FList(List), FidNoteIcon(CreateID(100)), FLastChanged(Clock::Now()) {}

TPicture& TNoteIcon::GetIcon()
{
  if (!FIcon)
  {
    FIcon = std::make_unique<TPicture>();
    FIcon->OnChange = [this] { OnIconChange(); };
  }
  return *FIcon;
}

void TNoteIcon::OnIconChange()
{
  FUndecodedIcon.clear();
  FLastChanged = Clock::Now();
  FModified = true;
}

void TNoteIcon::SetIndex(int32_t Value)
{
  if (Value == FIndex)
    return;
  FIndex = Value;
  FLastChanged = Clock::Now();
  FModified = true;
}

void TNoteIcon::SetLastUsed(TDateTime Value)
{
  if (Value == FLastUsed)
    return;
  FLastUsed = Value;
  FModified = true;
}

void TNoteIcon::LoadFromSQL(TSQL& Row)
{
  FidNoteIcon = Row.Fields(0).AsInteger();
  FUndecodedIcon.clear();
  if (!Row.Fields(2).IsNull())
  {
    const QByteArray Bytes = Row.Fields(2).AsBytes();
    QBuffer Stream;
    Stream.setData(Bytes);
    Stream.open(QIODevice::ReadOnly);
    try
    {
      PictureLoadFromStream(GetIcon(), Stream);
    }
    catch (const EInvalidGraphic&)
    {
      // One damaged picture must not keep the other icons from loading; this one shows none.
      // Its bytes may be a format another installation reads: they stay as they are.
      FIcon->Clear();
      FUndecodedIcon = Bytes;
    }
  }
  FIndex = Row.Fields(3).IsNull() ? 0 : Row.Fields(3).AsInteger();
  FLastUsed = AsDateTime(Row.Fields(4));
  FLastChanged = AsDateTime(Row.Fields(1));
  FModified = false;
}

void TNoteIcon::StoreToSQL(TSQL& Statement)
{
  SetAsDateTime(Statement.Params(0), FLastChanged);
  if (FIcon && FIcon->Width() > 0)
    Statement.Params(1).SetAsBytes(FIcon->SaveToBytes());
  else if (!FUndecodedIcon.isEmpty())
    Statement.Params(1).SetAsBytes(FUndecodedIcon);
  else
    Statement.Params(1).Clear();
  Statement.Params(2).SetAsInteger(FIndex);
  SetAsDateTime(Statement.Params(3), FLastUsed);
  Statement.Params(4).SetAsInteger(FidNoteIcon);
  Statement.ExecQuery();
  FModified = false;
}

void TNoteIcon::Store(bool InTransaction)
{
  if (!FModified || !MayEditNoteIcons())
    return;
  TDB& DB = FList->DB();
  TWriteTransaction Transaction(DB, InTransaction);
  UpdateElseInsert(DB, UpdateSQL, InsertSQL, [this](TSQL& Statement) { StoreToSQL(Statement); });
  Transaction.Commit();
}

// ---------------------------------------------------------------------------------------------
// TNoteIconList

TNoteIconList::TNoteIconList(TDB& DB) : FDB(DB) {}

TNoteIcon* TNoteIconList::AddNew()
{
  return Append(std::make_unique<TNoteIcon>(this));
}

int TNoteIconList::IndexOfIcon(int32_t id) const
{
  return LastIndexOf([&](const TNoteIcon& Icon) { return Icon.FidNoteIcon == id; });
}

TNoteIcon* TNoteIconList::FindIcon(int32_t id) const
{
  const int Index = IndexOfIcon(id);
  return Index < 0 ? nullptr : Get(Index);
}

TNoteIcon* TNoteIconList::FindByImageListIndex(int32_t Position) const
{
  const int Index = LastIndexOf([&](const TNoteIcon& Icon) { return Icon.FImageListIndex == Position; });
  return Index < 0 ? nullptr : Get(Index);
}

int32_t TNoteIconList::GetImageListIndex(int32_t id) const
{
  const TNoteIcon* Icon = FindIcon(id);
  return Icon ? Icon->FImageListIndex : -1;
}

void TNoteIconList::LoadAll()
{
  Clear();
  TSQL& SQL = FDB.ExecReadSQL(LoadSQL);
  TStatementCloser Closer(SQL);
  for (; !SQL.Eof(); SQL.Next())
    AddNew()->LoadFromSQL(SQL);
}

void TNoteIconList::Store(bool InTransaction)
{
  StoreAll(FDB, InTransaction);
}

void TNoteIconList::DeleteIcon(int32_t id, bool InTransaction)
{
  if (!MayEditNoteIcons())
    return;
  FDB.ExecWriteSQL(1, QStringLiteral("delete from NoteIcons where idNoteIcon=:P0"), id, InTransaction);
  const int Index = IndexOfIcon(id);
  if (Index >= 0)
    Erase(Index);
}

void TNoteIconList::StoreToImageList(TImageList& ImageList)
{
  while (ImageList.Count() > StockNoteIconCount)
    ImageList.Delete(StockNoteIconCount);
  for (const auto& Icon : FItems)
  {
    if (Icon->FidNoteIcon < 100)
      Icon->FImageListIndex = Icon->FidNoteIcon;
    else if (Icon->FIcon && Icon->FIcon->Width() > 0)
      Icon->FImageListIndex = TBXImageListAddPicture(ImageList, *Icon->FIcon, false);
  }
}
