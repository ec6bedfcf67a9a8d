/*
 * Keeps the categories of events and to-dos, and moves them between memory, the Categories table
 * and streams. The kind of a category has no column: it is a prefix of the stored name, taken off
 * on loading and put back on storing. Setters end in Changed, which flags the category for Store,
 * while loading and AddNew write fields directly. The list loads chosen kinds, repairs their
 * display order, and finds or adds categories; database writes and additions by name or from
 * another list need the right to edit categories.
 */
#include "model/types/Category.h"

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "model/items/StreamString.h"
#include "model/items/WriteTransaction.h"

namespace
{
const QString SubscriptionPrefix = QStringLiteral("_$subscription$_");
const QString GoogleSharedPrefix = QStringLiteral("_$googleshared$_");
// Both prefixes are 16 characters long, which lets LoadFromSQL cut either with one length. A
// further prefix must have that length too.
constexpr int PrefixLength = 16;
// The stock category names, one piece per id, and the text that means "no category".
constexpr int StockNamesText = 875;
constexpr int NoCategoryText = 899;

// The reverse of GetCategoryType; the two must know the same prefixes, or a stored kind would not
// be recognised on loading.
QString TypePrefix(TCategoryType Type)
{
  switch (Type)
  {
  case ctSubscriptionCat: return SubscriptionPrefix;
  case ctGoogleShared: return GoogleSharedPrefix;
  default: return QString();
  }
}

bool MayEditCategories()
{
  return !Access::NoEditCategory;
}
}

TCategoryType GetCategoryType(const QString& Name)
{
  if (Name.startsWith(SubscriptionPrefix))
    return ctSubscriptionCat;
  if (Name.startsWith(GoogleSharedPrefix))
    return ctGoogleShared;
  return ctCategory;
}

// ---------------------------------------------------------------------------------------------
// TCategory

TCategory::TCategory(TCategoryList* List) : FList(List), FLastChanged(Clock::Now()) {}

QString TCategory::GetName() const
{
  // Ids below 100 select their piece of the language text, so an unnamed stock category follows
  // the language. A user category without a name gives an empty string.
  if (FName.isEmpty() && FidCategory < 100)
    return GetLangSubStr(StockNamesText, FidCategory);
  return FName;
}

void TCategory::SetidCategory(int32_t Value)
{
  if (Value == FidCategory)
    return;
  FidCategory = Value;
  if (Value == 0)
  {
    FColor = clNone;
    FType = ctCategory;
  }
  Changed();
}

void TCategory::SetName(const QString& Value)
{
  // Compared with the shown name, so confirming an unchanged stock name in an editor does not fix
  // it in one language.
  if (Value == GetName())
    return;
  FName = Value;
  Changed();
}

void TCategory::SetColor(TColor Value)
{
  if (Value == FColor)
    return;
  FColor = Value;
  Changed();
}

void TCategory::SetIndex(int32_t Value)
{
  if (Value == FIndex)
    return;
  FIndex = Value;
  Changed();
}

void TCategory::SetType(TCategoryType Value)
{
  if (Value == FType)
    return;
  FType = Value;
  Changed();
}

void TCategory::Changed()
{
  // Stamp and flag come before the callback, so a listener already sees the category as modified.
  FLastChanged = Clock::Now();
  FModified = true;
  if (FOnChanged)
    FOnChanged(*this);
}

void TCategory::Assign(const TCategory* Category, bool FullCopy)
{
  if (!Category)
    return;
  // The callback is parked in a local variable during a full copy, which keeps the setters below
  // silent, and swapped back at the end.
  std::function<void(TCategory&)> OnChanged;
  if (FullCopy)
    std::swap(OnChanged, FOnChanged);
  // The id goes first: setting 0 resets colour and kind, and SetName compares with a name that
  // depends on the id.
  SetidCategory(Category->FidCategory);
  // An unnamed stock category has only its language text to give, and that is not copied as a
  // name.
  if (!Category->FName.isEmpty() || Category->FidCategory >= 100)
    SetName(Category->GetName());
  SetColor(Category->FColor);
  SetIndex(Category->FIndex);
  SetType(Category->FType);
  if (FullCopy)
  {
    // The setters have stamped and flagged this category by now, so the source's change state must
    // be taken over after them.
    FModified = Category->FModified;
    FLastChanged = Category->FLastChanged;
    std::swap(OnChanged, FOnChanged);
  }
}

void TCategory::LoadFromSQL(TSQL& Row)
{
  // A null id, like 0, means no category, and the other columns are then not read.
  SetidCategory(Row.Fields(0).IsNull() ? 0 : Row.Fields(0).AsInteger());
  if (FidCategory != 0)
  {
    FLastChanged = AsDateTime(Row.Fields(1));
    QString Name = Row.Fields(2).IsNull() ? QString() : Row.Fields(2).AsUTF8String();
    FType = GetCategoryType(Name);
    // A stored "_$googleshared$_Team" becomes the kind ctGoogleShared with the name "Team".
    if (FType != ctCategory)
      Name.remove(0, PrefixLength);
    FName = Name;
    FColor = Row.Fields(3).IsNull() ? clNone : static_cast<TColor>(Row.Fields(3).AsInteger());
    FIndex = Row.Fields(4).IsNull() ? 0 : Row.Fields(4).AsInteger();
  }
  // SetidCategory may have flagged the category through Changed, so the flag is cleared at the
  // end.
  FModified = false;
}

void TCategory::StoreToSQL(TSQL& Statement)
{
  SetAsDateTime(Statement.Params(0), FLastChanged);
  // Writes FName rather than GetName: an unnamed stock category is stored without a name and keeps
  // following the language.
  Statement.Params(1).SetAsUTF8String(TypePrefix(FType) + FName);
  Statement.Params(2).SetAsInteger(static_cast<int32_t>(FColor));
  Statement.Params(3).SetAsInteger(FIndex);
  Statement.Params(4).SetAsInteger(FidCategory);
  Statement.ExecQuery();
  FModified = false;
}

void TCategory::Store(bool InTransaction)
{
  // Without the right to edit, the method returns quietly and the category stays flagged as
  // modified.
  if (!FModified || !MayEditCategories())
    return;
  TDB& DB = FList->DB();
  TWriteTransaction Transaction(DB, InTransaction);
  UpdateElseInsert(
    DB,
    QStringLiteral("update Categories set LastChanged=:P0,Name=:P1,Color=:P2,CategoryIndex=:P3 where idCategory=:P4"),
    QStringLiteral(
      "insert into Categories (LastChanged,Name,Color,CategoryIndex,idCategory) values(:P0,:P1,:P2,:P3,:P4)"),
    [this](TSQL& Statement) { StoreToSQL(Statement); });
  Transaction.Commit();
}

void TCategory::LoadFromStream(QIODevice& Stream)
{
  const int32_t id = LoadValueFromStream<int32_t>(Stream);
  QString Name;
  TColor Color = clNone;
  uint8_t Type = ctCategory;
  if (id != 0)
  {
    LoadStrFromStream(Stream, Name);
    Color = static_cast<TColor>(LoadValueFromStream<int32_t>(Stream));
    Type = LoadValueFromStream<uint8_t>(Stream);
    // Checked before the cast below, since a byte above the last kind has no enum value.
    if (Type > ctGoogleShared)
      throw EReadError(QStringLiteral("The stream holds an unknown kind of category."));
  }
  // Taken over only once all of it was read, so a bad stream changes nothing.
  SetidCategory(id);
  if (id != 0)
  {
    FName = Name;
    FColor = Color;
    FType = static_cast<TCategoryType>(Type);
  }
  // Needed even after SetidCategory, which returns without flagging when the id is the same as
  // before.
  FModified = true;
}

void TCategory::StoreToStream(QIODevice& Stream) const
{
  StoreValueToStream<int32_t>(Stream, FidCategory);
  if (FidCategory == 0)
    return;
  // The name goes out without prefix, as the kind follows in its own byte. Position and change
  // time are not part of the stream.
  StoreStrToStream(Stream, FName);
  StoreValueToStream<int32_t>(Stream, static_cast<int32_t>(FColor));
  StoreValueToStream<uint8_t>(Stream, FType);
}

// ---------------------------------------------------------------------------------------------
// TCategoryList

TCategoryList::TCategoryList(TDB& DB) : FDB(DB) {}

// Does not flag the new category as modified. A caller that wants it stored must use a setter, as
// FindCategory does, or set FModified, as AddCategory does; LoadFromSQL relies on loaded rows
// staying unflagged.
TCategory* TCategoryList::AddNew()
{
  auto Category = std::make_unique<TCategory>(this);
  Category->FidCategory = CreateID(100);
  // One after the last category's position; in an empty list the initial -1 stays.
  if (Count() > 0)
    Category->FIndex = Get(Count() - 1)->FIndex + 1;
  return Append(std::move(Category));
}

int TCategoryList::IndexOfCategory(int32_t idCategory) const
{
  return LastIndexOf([&](const TCategory& C) { return C.FidCategory == idCategory; });
}

int TCategoryList::IndexOfCategory(const QString& Name) const
{
  return LastIndexOf([&](const TCategory& C) { return C.GetName() == Name; });
}

TCategory* TCategoryList::FindCategory(int32_t idCategory) const
{
  const int Index = IndexOfCategory(idCategory);
  return Index < 0 ? nullptr : Get(Index);
}

int32_t TCategoryList::FindCategory(const QString& Name, bool AllowAdd)
{
  if (Name.isEmpty() || Name == GetLangStr(NoCategoryText))
    return 0;
  const int Index = IndexOfCategory(Name);
  if (Index >= 0)
    return Get(Index)->FidCategory;
  if (!AllowAdd || !MayEditCategories())
    return 0;
  TCategory* Category = AddNew();
  // SetName flags the new category, but its row is written only when it is stored, so the returned
  // id may not be in the table yet.
  Category->SetName(Name);
  return Category->FidCategory;
}

void TCategoryList::AddCategory(const TCategory* Category)
{
  if (!Category || !MayEditCategories() || Category->FidCategory == 0 || IndexOfCategory(Category->FidCategory) >= 0)
    return;
  TCategory* Added = AddNew();
  // The source's id replaces the random one, so items that refer to it find this category. The
  // position is the one AddNew gave.
  Added->FidCategory = Category->FidCategory;
  Added->FName = Category->FName;
  Added->FColor = Category->FColor;
  Added->FModified = true;
}

void TCategoryList::DeleteCategory(int32_t idCategory, bool InTransaction)
{
  if (!MayEditCategories())
    return;
  // The row is deleted even when this list does not hold the category, for example because only
  // some kinds were loaded.
  FDB.ExecWriteSQL(1, QStringLiteral("delete from Categories where idCategory=:P0"), idCategory, InTransaction);
  const int Index = IndexOfCategory(idCategory);
  if (Index >= 0)
    Erase(Index);
}

void TCategoryList::Load(uint8_t Types)
{
  LoadFromSQL(FDB.ExecReadSQL(QStringLiteral(
                "select idCategory,LastChanged,Name,Color,CategoryIndex from Categories order by CategoryIndex")),
              Types);
}

void TCategoryList::LoadForPick(int32_t SelectedId)
{
  Load(CategoryTypeBit(ctCategory));
  if (SelectedId <= 0 || IndexOfCategory(SelectedId) >= 0)
    return;
  // The first load left the selected category out, so its kind is read from its stored name. For a
  // subscription category the second load then asks for bits 1 and 2, a set of 3.
  const TCategoryType Type = GetCategoryType(
    FDB.ReadFieldAsUTF8String(QStringLiteral("select Name from Categories where idCategory=:P0"), SelectedId));
  if (Type != ctCategory)
    Load(CategoryTypeBit(ctCategory) | CategoryTypeBit(Type));
}

void TCategoryList::LoadFromSQL(TSQL& Statement, uint8_t Types)
{
  Clear();
  {
    TStatementCloser Closer(Statement);
    for (; !Statement.Eof(); Statement.Next())
    {
      // The kind is known only from the name prefix, so rows are filtered here and not in the SQL.
      const QString Name = Statement.Fields(2).IsNull() ? QString() : Statement.Fields(2).AsUTF8String();
      if (Types & CategoryTypeBit(GetCategoryType(Name)))
        AddNew()->LoadFromSQL(Statement);
    }
  }
  // Display positions must strictly increase; the first two keep theirs as stored.
  for (int I = 2; I < Count(); ++I)
  {
    // Each position is compared with the one before it, already corrected: 0, 3, 3, 2, 9 becomes
    // 0, 3, 4, 5, 9. Moved categories are flagged, so storing the list after a mere load can write
    // rows.
    TCategory* Category = Get(I);
    const int32_t Before = Get(I - 1)->FIndex;
    if (Category->FIndex <= Before)
    {
      Category->FIndex = Before + 1;
      Category->FLastChanged = Clock::Now();
      Category->FModified = true;
    }
  }
}

void TCategoryList::Store(bool InTransaction)
{
  StoreAll(FDB, InTransaction);
}
