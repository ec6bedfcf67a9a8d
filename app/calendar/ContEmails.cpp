#include "app/calendar/ContEmails.h"

#include "foundation/text/StringUtils.h"
#include "foundation/text/URLScan.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/PackedFields.h"
#include "model/types/ContactField.h"
#include "model/types/FieldValuesItem.h"

#include <QSet>
#include <algorithm>
#include <numeric>
#include <vector>

void TContEmails::Add(const QString& text, int64_t id)
{
  FEntries << text;
  FIDs << id;
}

namespace
{
// What a position in use of the contact field definitions shows of its stored value: whether it
// can show an address at all, and for a list field the values it knows.
struct TShownField
{
  bool Text = false;
  bool List = false;
  QStringList Known;
};

std::vector<TShownField> ShownFields(const TContactFieldList& fields)
{
  std::vector<TShownField> shown(fields.EnabledCount());
  for (int i = 0; i < fields.EnabledCount(); ++i)
  {
    const TContactField* field = fields.Items(i);
    switch (field->GetType())
    {
      // A date is stored as a day number, a yes/no or check box shows its own texts: none of
      // them shows the value typed.
      case ftDate:
      case ftYesNo:
      case ftCheckBox:
        break;
      // A list field shows a stored value only when its list knows it.
      case ftComboBox:
      case ftCheckList:
        shown[i].Text = true;
        shown[i].List = true;
        shown[i].Known = field->GetValues().Lines();
        break;
      default:
        shown[i].Text = true;
    }
  }
  return shown;
}
}

void TContEmails::Build(TDB& DB)
{
  FEntries.clear();
  FIDs.clear();
  // Only the names and the packed values are read, not whole contacts: with a master password
  // every column read is decrypted on its own, and the suggestions need no other.
  TContactFieldList fields(DB, false);
  const std::vector<TShownField> shown = ShownFields(fields);
  // Each address once: a contact's address wins over the same collected one, whatever their
  // names, so that the list does not offer one recipient twice.
  QSet<QString> addresses;
  const auto addRows = [&](bool collected) {
    TSQL& sql = DB.ExecReadSQL(
      QStringLiteral("select idContact,Subject,FieldsData,FieldsData2 from ContactEditView where Status=0 and CollAdr=%1")
        .arg(collected ? 1 : 0));
    TStatementCloser closer(sql);
    for (; !sql.Eof(); sql.Next())
    {
      const QString subject = sql.Fields(1).AsUTF8String();
      // A contact without a name offers nothing; a collected address may have none.
      if (!collected && subject.isEmpty())
        continue;
      QList<std::pair<int, QString>> found;
      for (const TPackedField& record : UnpackFields(sql.Fields(2).AsBytes() + sql.Fields(3).AsBytes()))
      {
        // An address holds an at sign, or an entity where formatting wrote one.
        if (!record.Value.contains('@') && !record.Value.contains('&'))
          continue;
        const int index = fields.IndexOfField(record.idField, true);
        if (index < 0 || index >= static_cast<int>(shown.size()) || !shown[index].Text)
          continue;
        const QString plain = PlainOfStoredHTML(QString::fromUtf8(record.Value));
        if (shown[index].List && !shown[index].Known.contains(plain))
          continue;
        found.append({index, plain.trimmed()});
      }
      // In the order of the definitions, as the contact shows its fields.
      std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      const int64_t id = sql.Fields(0).AsInt64();
      for (const auto& [index, value] : found)
      {
        if (!IsEmail(value) || addresses.contains(value.toLower()))
          continue;
        addresses.insert(value.toLower());
        Add(QStringLiteral("%1 <%2>").arg(subject, value).trimmed(), id);
      }
    }
  };
  addRows(false);
  addRows(true);

  // Sorted without regard to case (by the upper-case texts the search reads too); the same
  // text twice stays once.
  QStringList upper;
  upper.reserve(FEntries.size());
  for (const QString& entry : FEntries)
    upper << entry.toUpper();
  QList<int> order(FEntries.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&upper](int a, int b) { return upper[a] < upper[b]; });
  QStringList entries;
  QList<int64_t> ids;
  FUpper.clear();
  for (int index : order)
  {
    if (!FUpper.isEmpty() && FUpper.last() == upper[index])
      continue;
    entries << FEntries[index];
    ids << FIDs[index];
    FUpper << upper[index];
  }
  FEntries = std::move(entries);
  FIDs = std::move(ids);
  FBuilt = true;
}

void TContEmails::Fill(const QString& typed, QStringList& list, QList<int64_t>& ids) const
{
  const QString upper = typed.toUpper();
  QList<bool> taken(FEntries.size(), false);
  const auto pass = [&](auto matches) {
    for (int i = 0; i < FEntries.size() && list.size() < MaxOffered; ++i)
      if (!taken[i] && matches(i))
      {
        taken[i] = true;
        list << FEntries[i];
        ids << FIDs[i];
      }
  };
  pass([&](int i) { return FindInWordBegin(upper, FUpper[i]); });
  pass([&](int i) { return FUpper[i].contains(upper); });
}
