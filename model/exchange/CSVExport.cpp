/*
 * Builds the CSV text of a view's visible columns and a list's items in memory, then hands it to
 * WriteFileAtomically. CSVExport picks the columns once and uses that selection for the header and
 * for the rows, so the two stay aligned. Captions and values both pass through CSVField, which
 * must get the same delimiter that the fields are joined with.
 */
#include "model/exchange/CSVExport.h"

#include "foundation/core/FileUtils.h"
#include "model/items/ZELKItemList.h"
#include "model/types/ToDoList.h"
#include "model/views/View.h"

namespace
{
constexpr int32_t ToDoPathField = 398;
}

QChar RegionalListSeparator(const QLocale& Locale)
{
  return Locale.decimalPoint() == QStringLiteral(",") ? u';' : u',';
}

QString CSVField(const QString& Value, QChar Delimiter)
{
  if (!Value.contains(u'"') && !Value.contains(Delimiter) && !Value.contains(u'\r') && !Value.contains(u'\n'))
    return Value;
  // With ; as the delimiter, a"b;c becomes "a""b;c".
  QString Quoted = Value;
  Quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + Quoted + u'"';
}

int CSVExport(TView& View, TZELKItemList& List, const QString& FileName, QChar Delimiter)
{
  TFieldList& Columns = View.GetFields();
  std::vector<TField*> Visible;
  for (int I = 0; I < Columns.Count(); ++I)
    if (Columns.Get(I)->GetVisible())
      Visible.push_back(Columns.Get(I));

  const QString LineEnd = QStringLiteral("\r\n");
  QString Text;
  // The delimiter follows the last field too: two columns give A;B; and TCSVTable::Load reads that
  // back as two columns.
  for (const TField* Column : Visible)
    Text += CSVField(Column->GetName(), Delimiter) + Delimiter;
  Text += LineEnd;
  // A to-do's path names its parents, which an export of a selection may leave out of the
  // list: the path comes from the same to-do among all of them.
  std::unique_ptr<TToDoList> AllToDos;
  const auto PathOf = [&](TZELKItem& Item) {
    // Loaded when the first path is asked for and kept for the other rows, so an export without
    // the path column does not load it.
    if (!AllToDos)
    {
      AllToDos = std::make_unique<TToDoList>(List.GetDB());
      AllToDos->LoadAll();
    }
    TZELKItem* Same = AllToDos->FindItem(Item.GetidItem());
    return Same ? Same->GetPath() : Item.GetPath();
  };
  const bool ToDos = List.GetItemType() == itToDo;
  for (int I = 0; I < List.Count(); ++I)
  {
    TZELKItem& Item = *List.Get(I);
    for (const TField* Column : Visible)
    {
      const QString Value =
        ToDos && Column->FidField == ToDoPathField ? PathOf(Item) : View.GetFieldText(Item, Column->FidField, true);
      Text += CSVField(Value, Delimiter) + Delimiter;
    }
    Text += LineEnd;
  }
  WriteFileAtomically(FileName, QByteArrayLiteral("\xEF\xBB\xBF") + Text.toUtf8());
  return List.Count();
}
