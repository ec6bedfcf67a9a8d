#include "model/items/TagStore.h"

#include <algorithm>
#include <map>

#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/db/ChangedItems.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "foundation/text/StringUtils.h"
#include "model/items/ItemType.h"
#include "model/items/ItemUtils.h"
#include "model/items/WriteTransaction.h"

using TagStore::TagColorBytes;
using TagStore::TagsColumnBytes;

namespace
{
constexpr int TagsTooLongText = /*lang*/ 3420;
constexpr int TagTooLongForColorText = /*lang*/ 3421;

const TItemType TagTypes[] = {itContact, itContGroup, itNote, itTask, itToDo, itMessage, itPassEntry};

// The colour rows as the vault holds them after the last load or store of this program: tag
// (exact) → colour. Only rows that differ from these are written, so rows of tags that this
// program never touched (another user's, in a shared vault) survive every store.
std::map<QString, int32_t> StoredColors;

// Messages have no trash: their Status is their folder state.
QString LiveFilter(TItemType Type, bool LiveOnly)
{
  return LiveOnly && Type != itMessage ? QStringLiteral(" and Status<>1") : QString();
}

bool HasTag(const QStringList& Tags, const QString& Tag)
{
  return Tags.contains(Tag, Qt::CaseInsensitive);
}

// The stored tags of one item; false when the item has no (readable) row.
bool ReadItemTags(TDB& DB, TItemType Type, int64_t ID, QString& Text)
{
  TSQL& SQL = DB.PrepareReadSQL(EditViewSQL(Type, "select Tags from %1 where %2=:P0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(ID);
  SQL.ExecQuery();
  if (SQL.Eof())
    return false;
  Text = SQL.Fields(0).AsUTF8String();
  return true;
}

// Calls Visit(id, tags text) for every row of the type that has tags.
template <typename TVisit>
void ForEachTaggedItem(TDB& DB, TItemType Type, bool LiveOnly, TVisit&& Visit)
{
  TSQL& SQL =
    DB.ExecReadSQL(EditViewSQL(Type, "select %2,Tags from %1 where Tags<>''%3").arg(LiveFilter(Type, LiveOnly)));
  TStatementCloser Closer(SQL);
  for (; !SQL.Eof(); SQL.Next())
    Visit(SQL.Fields(0).AsInt64(), SQL.Fields(1).AsUTF8String());
}

// The listed ids whose own type is Type, in list order; texts that are no id are left out.
std::vector<int64_t> IDsOfType(const QStringList& IDs, TItemType Type)
{
  std::vector<int64_t> Result;
  for (const QString& Text : IDs)
  {
    bool Ok = false;
    const int64_t ID = Text.trimmed().toLongLong(&Ok);
    if (Ok && GetItemType(ID) == Type)
      Result.push_back(ID);
  }
  return Result;
}

// Calls Visit(type, id, tags text) for each listed item of an offered type that has a row, type
// by type in list order; returns how many did.
template <typename TVisit>
int ForEachListedItem(TDB& DB, const QString& IDs, TVisit&& Visit)
{
  const QStringList IDList = SplitIDs(IDs);
  int Found = 0;
  for (TItemType Type : TagTypes)
  {
    if (!Params::IsItemEnabled(Type))
      continue;
    for (int64_t ID : IDsOfType(IDList, Type))
    {
      QString Text;
      if (!ReadItemTags(DB, Type, ID, Text))
        continue;
      ++Found;
      Visit(Type, ID, Text);
    }
  }
  return Found;
}

void CountTag(TTagCountList& List, const QString& Tag)
{
  const auto Entry = std::find_if(List.begin(), List.end(), [&](const TTagCount& E) {
    return E.Tag.compare(Tag, Qt::CaseInsensitive) == 0;
  });
  if (Entry != List.end())
    ++Entry->Count;
  else
    List.push_back({Tag, 1});
}

struct TTagsChange
{
  TItemType Type;
  int64_t ID;
  QString Text;
};

// Checked before the first write, so a text the column cannot hold never fails half a store.
void CheckTagsFit(const QString& Text)
{
  if (Text.toUtf8().size() > TagsColumnBytes)
    throw ETagError(GetLangStr(TagsTooLongText));
}

void CheckColorTagFits(const QString& Tag)
{
  if (Tag.toUtf8().size() > TagColorBytes)
    throw ETagError(GetLangStr(TagTooLongForColorText));
}

// Inside the caller's write transaction 1.
void WriteTagsChanges(TDB& DB, const std::vector<TTagsChange>& Changes)
{
  for (const TTagsChange& Change : Changes)
  {
    TSQL& SQL = DB.PrepareWriteSQL(
      1, EditViewSQL(Change.Type, "update %1 set Tags=:P0,LastChanged=current_timestamp where %2=:P1"));
    SQL.Params(0).SetAsUTF8String(Change.Text);
    SQL.Params(1).SetAsInt64(Change.ID);
    SQL.ExecQuery();
    TChangedItems::Note(DB, Change.Type, Change.ID, icChanged);
  }
}

// What a colour list asks of the TagColors table beyond what it held at the last load or store.
struct TColorChanges
{
  std::map<QString, int32_t> Writes;  // inserted or recoloured
  QStringList Deletes;
  bool IsEmpty() const { return Writes.empty() && Deletes.isEmpty(); }
};

TColorChanges ColorChanges(const TNameValueList& Colors, const QStringList& KnownTags)
{
  std::map<QString, int32_t> Wanted;
  for (int i = 0; i < Colors.Count(); ++i)
  {
    bool Ok = false;
    const int32_t Color = Colors.ValueAt(i).toInt(&Ok);
    if (Ok)
      Wanted.emplace(Colors.Name(i), Color);
  }
  TColorChanges Changes;
  for (const auto& [Tag, Color] : Wanted)
  {
    const auto Stored = StoredColors.find(Tag);
    if ((Stored == StoredColors.end() || Stored->second != Color) && HasTag(KnownTags, Tag))
    {
      CheckColorTagFits(Tag);
      Changes.Writes.emplace(Tag, Color);
    }
  }
  for (const auto& [Tag, Color] : StoredColors)
    if (!Wanted.contains(Tag))
      Changes.Deletes << Tag;
  return Changes;
}

// Inside the caller's write transaction 1.
void WriteColorChanges(TDB& DB, const TColorChanges& Changes)
{
  for (const QString& Tag : Changes.Deletes)
  {
    // A delete gets no automatic encryption; the cipher gives equal texts equal bytes.
    QByteArray Bytes = Tag.toUtf8();
    DB.EncodeBuffer(Bytes.data(), static_cast<int>(Bytes.size()));
    TSQL& SQL = DB.PrepareWriteSQL(1, QStringLiteral("delete from TagColors where Tag=:P0"));
    SQL.Params(0).SetAsBytes(Bytes);
    SQL.ExecQuery();
  }
  // Named copies, not structured bindings: C++20 lets a lambda capture a binding, but
  // clang 14 (the fuzz build's compiler) refuses it.
  for (const auto& Write : Changes.Writes)
  {
    const QString& Tag = Write.first;
    const int32_t Color = Write.second;
    UpdateElseInsert(DB, QStringLiteral("update TagColors set Color=:P0 where Tag=:P1"),
                     QStringLiteral("insert into TagColors (Color,Tag) values(:P0,:P1)"), [&](TSQL& SQL) {
                       SQL.Params(0).SetAsInteger(Color);
                       SQL.Params(1).SetAsUTF8String(Tag);
                       SQL.ExecQuery();
                     });
  }
}

void ColorChangesStored(const TColorChanges& Changes)
{
  for (const QString& Tag : Changes.Deletes)
    StoredColors.erase(Tag);
  for (const auto& [Tag, Color] : Changes.Writes)
    StoredColors[Tag] = Color;
}

// The lines of a colour or shortcut list follow a renamed tag: the old name's line (exact
// name) takes the new name, replacing a line of that name; removing a tag drops its line.
// A new name's own line stays when the old name has none.
void RenameLine(TNameValueList& List, const QString& OldName, const QString& NewName)
{
  bool HasOld = false;
  for (int i = 0; i < List.Count() && !HasOld; ++i)
    HasOld = List.Name(i) == OldName;
  if (!HasOld)
    return;
  for (int i = List.Count() - 1; i >= 0; --i)
  {
    if (!NewName.isEmpty() && List.Name(i) == NewName)
      List.Delete(i);
    else if (List.Name(i) == OldName)
    {
      if (NewName.isEmpty())
        List.Delete(i);
      else
        List.SetLine(i, NewName, List.ValueAt(i));
    }
  }
}

int IndexOfTagName(const QStringList& Names, const QString& Tag)
{
  for (int i = 0; i < Names.size(); ++i)
    if (Names[i].compare(Tag, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

void AddTagNameTo(QStringList& Names, const QString& Tag)
{
  if (Tag.isEmpty() || IndexOfTagName(Names, Tag) >= 0)
    return;
  const auto At = std::lower_bound(Names.begin(), Names.end(), Tag, [](const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) < 0;
  });
  Names.insert(At, Tag);
}

void RemoveTagNameFrom(QStringList& Names, const QString& Tag)
{
  const int i = IndexOfTagName(Names, Tag);
  if (i >= 0)
    Names.removeAt(i);
}
}

QStringList ReadTagsText(const QString& Text)
{
  return ReadCommaList(Text);
}

QString TagsText(const QStringList& Tags)
{
  return StringsToCommaTextQuoted(Tags);
}

QString TagsForDisplay(const QString& Text)
{
  QStringList Tags = ReadTagsText(Text);
  if (Params::Tags.Sort)
  {
    const auto Less = [](const QString& A, const QString& B) { return AnsiCompareText(A, B) < 0; };
    const auto Same = [](const QString& A, const QString& B) { return AnsiCompareText(A, B) == 0; };
    std::stable_sort(Tags.begin(), Tags.end(), Less);
    Tags.erase(std::unique(Tags.begin(), Tags.end(), Same), Tags.end());
  }
  return Tags.join(QLatin1String(", "));
}

int LoadTagsCounts(TDB& DB, const QString& IDs, TTagCountList& List)
{
  for (TTagCount& Entry : List)
    Entry.Count = 0;
  return ForEachListedItem(DB, IDs, [&](TItemType, int64_t, const QString& Text) {
    for (const QString& Tag : ReadTagsText(Text))
      CountTag(List, Tag);
  });
}

void LoadTagsAndCounts(TDB& DB, TTagCountList& List)
{
  List.clear();
  for (TItemType Type : TagTypes)
  {
    if (!Params::IsItemEnabled(Type))
      continue;
    ForEachTaggedItem(DB, Type, true, [&](int64_t, const QString& Text) {
      QStringList Seen;
      for (const QString& Tag : ReadTagsText(Text))
        if (!HasTag(Seen, Tag))
        {
          Seen << Tag;
          CountTag(List, Tag);
        }
    });
  }
}

QString LoadItemsOfTag(TDB& DB, const QString& Tag)
{
  const bool AnyTag = Tag == QLatin1String("\r");
  const QString Wanted = Tag.trimmed();
  if (!AnyTag && Wanted.isEmpty())
    return QString();
  QStringList IDs;
  for (TItemType Type : TagTypes)
  {
    if (!Params::IsItemEnabled(Type))
      continue;
    ForEachTaggedItem(DB, Type, true, [&](int64_t ID, const QString& Text) {
      const QStringList Tags = ReadTagsText(Text);
      if (AnyTag ? !Tags.isEmpty() : HasTag(Tags, Wanted))
        IDs << QString::number(ID);
    });
  }
  return IDs.join(u',');
}

int StoreTags(TDB& DB, const QString& IDs, const QStringList& AddList, const QStringList& KeepList)
{
  std::vector<TTagsChange> Changes;
  const int Found = ForEachListedItem(DB, IDs, [&](TItemType Type, int64_t ID, const QString& Stored) {
    QStringList Tags;
    for (const QString& Tag : ReadTagsText(Stored))
      if (HasTag(AddList, Tag) || HasTag(KeepList, Tag))
        Tags << Tag;
    for (const QString& Tag : AddList)
      if (!HasTag(Tags, Tag))
        Tags << Tag;
    const QString Text = TagsText(Tags);
    if (Text != Stored)
    {
      CheckTagsFit(Text);
      Changes.push_back({Type, ID, Text});
    }
  });
  if (!Changes.empty())
  {
    TWriteTransaction Transaction(DB, false);
    WriteTagsChanges(DB, Changes);
    Transaction.Commit();
  }
  return Found;
}

void TagsRename(TDB& DB, const QString& OldName, const QString& NewName)
{
  if (OldName.isEmpty() || OldName == NewName)
    return;
  std::vector<TTagsChange> Changes;
  for (TItemType Type : TagTypes)
    ForEachTaggedItem(DB, Type, false, [&](int64_t ID, const QString& Stored) {
      QStringList Tags = ReadTagsText(Stored);
      if (!HasTag(Tags, OldName))
        return;
      // An item that carries the new name already keeps that one; a case-only rename of the
      // old name is no such tag.
      bool Placed = std::any_of(Tags.begin(), Tags.end(), [&](const QString& Tag) {
        return Tag.compare(NewName, Qt::CaseInsensitive) == 0 && Tag.compare(OldName, Qt::CaseInsensitive) != 0;
      });
      for (int i = 0; i < Tags.size();)
      {
        if (Tags[i].compare(OldName, Qt::CaseInsensitive) != 0)
          ++i;
        else if (NewName.isEmpty() || Placed)
          Tags.removeAt(i);
        else
        {
          Tags[i++] = NewName;
          Placed = true;
        }
      }
      const QString Text = TagsText(Tags);
      if (Text != Stored)
      {
        CheckTagsFit(Text);
        Changes.push_back({Type, ID, Text});
      }
    });

  // The registry as it will be, on copies, so a failed write leaves it as it was.
  Params::TTagsParams& Registry = Params::Tags;
  QStringList Names = Registry.TagNames;
  RemoveTagNameFrom(Names, OldName);
  AddTagNameTo(Names, NewName);
  TNameValueList Colors = Registry.TagColors;
  Colors.OnChange = nullptr;
  RenameLine(Colors, OldName, NewName);
  const TColorChanges ColorWrites = ColorChanges(Colors, Names);

  TWriteTransaction Transaction(DB, false);
  WriteTagsChanges(DB, Changes);
  WriteColorChanges(DB, ColorWrites);
  Transaction.Commit();

  ColorChangesStored(ColorWrites);
  Registry.TagNames = Names;
  if (Colors.Text() != Registry.TagColors.Text())
    Registry.TagColors.SetText(Colors.Text());
  RenameLine(Registry.TagShortcuts, OldName, NewName);
}

void AddTagName(const QString& Tag)
{
  AddTagNameTo(Params::Tags.TagNames, Tag.trimmed());
}

void RemoveTagName(const QString& Tag)
{
  RemoveTagNameFrom(Params::Tags.TagNames, Tag);
}

void LoadTagsColors(TDB& DB)
{
  QStringList Lines;
  std::map<QString, int32_t> Stored;
  {
    TSQL& SQL = DB.ExecReadSQL(QStringLiteral("select Tag,Color from TagColors"));
    TStatementCloser Closer(SQL);
    for (; !SQL.Eof(); SQL.Next())
    {
      if (SQL.Fields(1).IsNull())
        continue;
      const QString Tag = SQL.Fields(0).AsUTF8String();
      const int32_t Color = SQL.Fields(1).AsInteger();
      Lines << Tag + QChar(1) + QString::number(Color);
      Stored[Tag] = Color;
    }
  }
  StoredColors = std::move(Stored);
  Params::Tags.TagColors.SetText(Lines.join(u'\n'));
  Params::Tags.TagColorsChanged = false;
}

void StoreTagsColors(TDB& DB)
{
  if (!Params::Tags.TagColorsChanged)
    return;
  const TColorChanges Changes = ColorChanges(Params::Tags.TagColors, Params::Tags.TagNames);
  if (Changes.IsEmpty())
    return;
  TWriteTransaction Transaction(DB, false);
  WriteColorChanges(DB, Changes);
  Transaction.Commit();
  ColorChangesStored(Changes);
}

void SetTagColor(TDB& DB, const QString& Tag, int32_t Color)
{
  const QString Value = Color == clNone ? QString() : QString::number(Color);
  if (Value == Params::Tags.TagColors.Value(Tag) && !Params::Tags.TagColorsChanged)
    return;
  if (!Value.isEmpty())
    CheckColorTagFits(Tag);
  Params::Tags.TagColors.SetValue(Tag, Value);
  AddTagName(Tag);
  StoreTagsColors(DB);
}

uint16_t GetTagShortcut(const QString& Tag)
{
  bool Ok = false;
  const uint Shortcut = Params::Tags.TagShortcuts.Value(Tag).toUInt(&Ok);
  return Ok && Shortcut <= 0xFFFF ? static_cast<uint16_t>(Shortcut) : 0;
}

void SetTagShortcut(const QString& Tag, uint16_t Shortcut)
{
  Params::Tags.TagShortcuts.SetValue(Tag, Shortcut == 0 ? QString() : QString::number(Shortcut));
}
