#include "model/exchange/CSVExport.h"

#include "foundation/core/FileUtils.h"
#include "model/items/ZELKItemList.h"
#include "model/views/View.h"

QChar RegionalListSeparator(const QLocale& Locale)
{
  return Locale.decimalPoint() == QStringLiteral(",") ? u';' : u',';
}

QString CSVField(const QString& Value, QChar Delimiter)
{
  if (!Value.contains(u'"') && !Value.contains(Delimiter) && !Value.contains(u'\r') && !Value.contains(u'\n'))
    return Value;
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
  for (const TField* Column : Visible)
    Text += CSVField(Column->GetName(), Delimiter) + Delimiter;
  Text += LineEnd;
  for (int I = 0; I < List.Count(); ++I)
  {
    TZELKItem& Item = *List.Get(I);
    for (const TField* Column : Visible)
      Text += CSVField(View.GetFieldText(Item, Column->FidField, true), Delimiter) + Delimiter;
    Text += LineEnd;
  }
  WriteFileAtomically(FileName, QByteArrayLiteral("\xEF\xBB\xBF") + Text.toUtf8());
  return List.Count();
}
