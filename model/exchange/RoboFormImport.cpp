/*
 * Turns a saved RoboForm HTML print-out into vault entries. The text is cut so that each tag
 * starts a line, and one pass over the lines builds entries from the class names in the tags.
 * Field cells are taken as a name, then its value; the name alone decides whether the value
 * becomes the user name or the password, and other values are dropped.
 */
#include "model/exchange/RoboFormImport.h"

#include "foundation/settings/LangStr.h"
#include "foundation/text/HTMLEntities.h"
#include "foundation/text/StringUtils.h"
#include "model/exchange/ImportFile.h"
#include "model/types/PassEntryField.h"

bool FieldPossiblyUsername(const QString& Name)
{
  const QString Lower = Name.toLower();
  for (const char* Part : {"user", "name", "log", "mail", "uid"})
    if (Lower.contains(QLatin1String(Part)))
      return true;
  // Single letters count only as the whole name; as parts they would match nearly everything.
  return Lower == u"n" || Lower == u"e" || Lower == u"l" || Lower == u"u";
}

bool FieldPossiblyPassword(const QString& Name)
{
  const QString Lower = Name.toLower();
  for (const char* Part : {"pass", "pwd", "psw"})
    if (Lower.contains(QLatin1String(Part)))
      return true;
  return Lower == u"p";
}

namespace
{
constexpr int NotRoboFormText = /*lang*/ 1612;

// An empty value does not count, so a later field can still fill that place.
bool HasValue(const TPassImport::TEntry& Entry, int32_t idField)
{
  for (const auto& [id, Value] : Entry.Values)
    if (id == idField && !Value.isEmpty())
      return true;
  return false;
}
}

TPassImport ReadRoboFormHTML(const QByteArray& Bytes)
{
  QString Text = DecodeImportText(Bytes, TNoMarkEncoding::Ansi);
  // Must precede the line split: "pass<WBR>word" would otherwise be cut after "pass".
  Text.remove(QStringLiteral("<WBR>"), Qt::CaseInsensitive);
  Text.remove(QStringLiteral("&shy;"), Qt::CaseInsensitive);
  Text.replace(QStringLiteral("<"), QStringLiteral("\r\n<"));

  TPassImport Import;
  TPassImport::TEntry* Entry = nullptr;
  QString PendingName;
  for (const QString& Line : TextToLines(Text))
  {
    // Entities are decoded only after the split, so "a&lt;b" stays one value.
    const QString Value = DecodeHTMLEntities(Line.mid(Line.indexOf(u'>') + 1));
    if (Line.contains(QLatin1String("class=caption")))
    {
      Entry = &Import.AddEntry();
      if (!Value.isEmpty())
        Entry->Values.emplace_back(PassField::Title, Value);
    }
    else if (!Entry)
      continue;
    else if (Line.contains(QLatin1String("class=subcaption")))
    {
      // One URL per entry: the last subcaption wins.
      std::erase_if(Entry->Values, [](const auto& Pair) { return Pair.first == PassField::URL; });
      Entry->Values.emplace_back(PassField::URL, Value);
    }
    else if (Line.contains(QLatin1String("class=field")) && PendingName.trimmed().isEmpty())
      PendingName = Value;
    else if (Line.contains(QLatin1String("class=field")) || Line.contains(QLatin1String("class=wordbreakfield")))
    {
      // User name is tried first: "Login password" fills it while it is empty, else the password.
      if (FieldPossiblyUsername(PendingName) && !HasValue(*Entry, PassField::UserName))
        Entry->Values.emplace_back(PassField::UserName, Value);
      else if (FieldPossiblyPassword(PendingName) && !HasValue(*Entry, PassField::Password))
        Entry->Values.emplace_back(PassField::Password, Value);
      // With the name empty, the next field cell is read as a name again.
      PendingName.clear();
    }
  }
  return Import;
}

TPassImport::TResult PassImportRoboformHTML(TDB& DB, const QString& FileName, int64_t idGroup)
{
  const TPassImport Import = ReadRoboFormHTML(ReadImportBytes(FileName));
  // Every login of a print-out starts with its caption: a file without one is another kind of
  // file, and saying so beats reporting that nothing was imported.
  if (Import.Entries().empty())
    throw EImportFormat(GetLangStr(NotRoboFormText));
  return Import.Store(DB, idGroup);
}
