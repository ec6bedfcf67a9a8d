/*
 * Collects language files into a table, picks one and hands its texts to SetLangTexts. InitLang
 * runs the whole sequence: clear the table, scan the folders, choose an index, then call
 * SetLanguage. Languages are referred to by their position in LanguageTable; entries are only
 * appended, so an index holds until ClearLanguages. The table and CurLanguage are shared by all
 * functions here without a lock.
 */
#include "foundation/settings/LangStr.h"

#include "foundation/core/FileUtils.h"
#include "foundation/settings/IniFile.h"
#include "foundation/settings/Params.h"
#include "foundation/text/StringUtils.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

namespace
{
std::vector<TLanguage> LanguageTable;
int CurLanguage = -1;

// Windows primary language ids by ISO 639 language; the sub-language of the common
// country comes from the table below, others get SUBLANG_DEFAULT (1).
struct TPrimaryLanguage
{
  QLocale::Language Language;
  int32_t Primary;
};
// These are the low ten bits of a Windows language id. Some languages share a value, such as
// Croatian and Serbian with 0x1A, so an id cannot always be turned back into one language.
constexpr TPrimaryLanguage PrimaryLanguages[] = {
  {QLocale::Arabic, 0x01},     {QLocale::Bulgarian, 0x02},  {QLocale::Catalan, 0x03},
  {QLocale::Chinese, 0x04},    {QLocale::Czech, 0x05},      {QLocale::Danish, 0x06},
  {QLocale::German, 0x07},     {QLocale::Greek, 0x08},      {QLocale::English, 0x09},
  {QLocale::Spanish, 0x0A},    {QLocale::Finnish, 0x0B},    {QLocale::French, 0x0C},
  {QLocale::Hebrew, 0x0D},     {QLocale::Hungarian, 0x0E},  {QLocale::Icelandic, 0x0F},
  {QLocale::Italian, 0x10},    {QLocale::Japanese, 0x11},   {QLocale::Korean, 0x12},
  {QLocale::Dutch, 0x13},      {QLocale::NorwegianBokmal, 0x14}, {QLocale::NorwegianNynorsk, 0x14},
  {QLocale::Polish, 0x15},     {QLocale::Portuguese, 0x16}, {QLocale::Romanian, 0x18},
  {QLocale::Russian, 0x19},    {QLocale::Croatian, 0x1A},   {QLocale::Serbian, 0x1A},
  {QLocale::Slovak, 0x1B},     {QLocale::Albanian, 0x1C},   {QLocale::Swedish, 0x1D},
  {QLocale::Thai, 0x1E},       {QLocale::Turkish, 0x1F},    {QLocale::Urdu, 0x20},
  {QLocale::Indonesian, 0x21}, {QLocale::Ukrainian, 0x22},  {QLocale::Belarusian, 0x23},
  {QLocale::Slovenian, 0x24},  {QLocale::Estonian, 0x25},   {QLocale::Latvian, 0x26},
  {QLocale::Lithuanian, 0x27}, {QLocale::Persian, 0x29},    {QLocale::Vietnamese, 0x2A},
  {QLocale::Armenian, 0x2B},   {QLocale::Basque, 0x2D},     {QLocale::Macedonian, 0x2F},
  {QLocale::Afrikaans, 0x36},  {QLocale::Georgian, 0x37},   {QLocale::Hindi, 0x39},
  {QLocale::Malay, 0x3E},      {QLocale::Kazakh, 0x3F},     {QLocale::Galician, 0x56},
};

// Countries whose Windows sub-language is not SUBLANG_DEFAULT.
struct TCountryLanguage
{
  QLocale::Language Language;
  QLocale::Territory Territory;
  int32_t Id;
};
// Each id is the sub-language shifted left by ten bits plus the primary id: 0x0809 is (2 << 10) |
// 0x09.
constexpr TCountryLanguage CountryLanguages[] = {
  {QLocale::English, QLocale::UnitedKingdom, 0x0809}, {QLocale::English, QLocale::Australia, 0x0C09},
  {QLocale::English, QLocale::Canada, 0x1009},        {QLocale::English, QLocale::NewZealand, 0x1409},
  {QLocale::English, QLocale::Ireland, 0x1809},       {QLocale::German, QLocale::Switzerland, 0x0807},
  {QLocale::German, QLocale::Austria, 0x0C07},        {QLocale::French, QLocale::Belgium, 0x080C},
  {QLocale::French, QLocale::Canada, 0x0C0C},         {QLocale::French, QLocale::Switzerland, 0x100C},
  {QLocale::Spanish, QLocale::Spain, 0x0C0A},         {QLocale::Spanish, QLocale::Mexico, 0x080A},
  {QLocale::Italian, QLocale::Switzerland, 0x0810},   {QLocale::Dutch, QLocale::Belgium, 0x0813},
  {QLocale::Portuguese, QLocale::Portugal, 0x0816},   {QLocale::Chinese, QLocale::China, 0x0804},
  {QLocale::Chinese, QLocale::Singapore, 0x1004},     {QLocale::Chinese, QLocale::HongKong, 0x0C04},
  {QLocale::Swedish, QLocale::Finland, 0x081D},       {QLocale::NorwegianNynorsk, QLocale::Norway, 0x0814},
  {QLocale::Serbian, QLocale::Serbia, 0x241A},
};
}

const std::vector<TLanguage>& Languages()
{
  return LanguageTable;
}

int CurrentLanguage()
{
  return CurLanguage;
}

int32_t ParseLanguageId(const QString& text)
{
  // Characters beyond Latin-1 are no digits either way; toLatin1 turns them into "?".
  return HexStrToInt(text.toLatin1());
}

// The country table has to be searched first, as the primary table would match any country of the
// language. English in the United States is not in the former, so it gives (1 << 10) | 0x09 =
// 0x0409.
int32_t LocaleToLanguageId(const QLocale& locale)
{
  for (const TCountryLanguage& entry : CountryLanguages)
    if (entry.Language == locale.language() && entry.Territory == locale.territory())
      return entry.Id;
  for (const TPrimaryLanguage& entry : PrimaryLanguages)
    if (entry.Language == locale.language())
      return (1 << 10) | entry.Primary;
  return 0;
}

// CurLanguage must be reset with the table: SetLanguage ignores an index equal to the current one,
// so a stale 0 would keep the first file of a new table from loading.
void ClearLanguages()
{
  LanguageTable.clear();
  SetLangTexts({});
  CurLanguage = -1;
}

// Paths are compared without regard to case, and a file already listed returns its existing index.
// InitLang relies on this to turn the stored file name into an index after the scan.
int AddLanguageFile(const QString& fileName)
{
  for (size_t i = 0; i < LanguageTable.size(); ++i)
    if (LanguageTable[i].FileName.compare(fileName, Qt::CaseInsensitive) == 0)
      return static_cast<int>(i);
  if (!QFileInfo(fileName).isFile())
    return -1;
  try
  {
    const TIniFile ini(fileName);
    TLanguage language;
    language.Name = ini.ReadString("Info", "LanguageName");
    // The name decides whether a file is accepted; a missing id does not exclude it.
    if (language.Name.isEmpty())
      return -1;
    language.ID = ParseLanguageId(ini.ReadString("Info", "LanguageID"));
    language.FileName = fileName;
    language.TranslatorName = ini.ReadString("Info", "TranslatorName");
    language.TranslatorURL = ini.ReadString("Info", "TranslatorURL");
    LanguageTable.push_back(std::move(language));
    return static_cast<int>(LanguageTable.size()) - 1;
  }
  catch (const EIniFileError&)
  {
    return -1;  // unreadable or oversized: not a language file
  }
}

// Sorting by name makes the table order, and with it the first-file fallback of InitLang,
// independent of the file system. A missing folder adds nothing.
void LoadLangFiles(const QString& folder)
{
  const QDir dir(folder);
  for (const QString& name : dir.entryList({"*.lng"}, QDir::Files, QDir::Name | QDir::IgnoreCase))
    AddLanguageFile(dir.filePath(name));
}

// The range check also covers an empty table: InitLang then passes 0, nothing is selected and
// CurLanguage stays -1.
void SetLanguage(int index)
{
  if (index < 0 || index >= static_cast<int>(LanguageTable.size()) || index == CurLanguage)
    return;
  CurLanguage = index;
  std::vector<std::pair<QString, QString>> texts;
  try
  {
    const TIniFile ini(LanguageTable[index].FileName);
    texts = ini.ReadSectionValues("Texts");
  }
  catch (const EIniFileError&)
  {
    // The file vanished or grew since it was found: no texts rather than a crash.
  }
  // Also runs after a failed read, so the texts of the previous language do not remain in use
  // under the new one.
  SetLangTexts(std::move(texts));
  Params::Options.LanguageFile = LanguageTable[index].FileName;
}

// The first match in table order wins when several files have the same id.
int GetLanguage(int32_t languageId)
{
  for (size_t i = 0; i < LanguageTable.size(); ++i)
    if (LanguageTable[i].ID == languageId)
      return static_cast<int>(i);
  return -1;
}

bool InitLang()
{
  return InitLang(Params::ProgramFolder, LocaleToLanguageId(QLocale::system()));
}

bool InitLang(const QString& programFolder, int32_t userLocaleId)
{
  ClearLanguages();
  const QString folder = IncludeTrailingPathDelimiter(programFolder);
  LoadLangFiles(folder + "Languages/");
  // The program folder itself is scanned only when "Languages/" gave no usable file.
  if (LanguageTable.empty())
    LoadLangFiles(folder);

  int index = -1;
  // Only the file name of the stored path is used, so the choice survives a move of the program
  // folder.
  const QString stored = QFileInfo(Params::Options.LanguageFile).fileName();
  if (!stored.isEmpty())
  {
    index = AddLanguageFile(folder + "Languages/" + stored);
    if (index < 0)
      index = AddLanguageFile(folder + stored);
  }
  if (index < 0 && (userLocaleId & 0xFFFF) != 0)
  {
    // The exact id is tried before the bare language: for 0x0C07 a file with that id wins, else
    // one whose id is just 0x07.
    index = GetLanguage(userLocaleId & 0xFFFF);
    if (index < 0 && (userLocaleId & 0xFF) != 0)
      index = GetLanguage(userLocaleId & 0xFF);
  }
  if (index < 0)
  {
    // No match gives -1, which becomes 0, the first file in the table.
    index = GetLanguage(9);
    if (index <= 0)
      index = 0;
  }
  SetLanguage(index);
  // False means that the table was empty, since otherwise index is a valid position by now.
  return CurLanguage >= 0;
}
