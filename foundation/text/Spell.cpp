/*
 * Checks the spelling of words against Hunspell dictionaries, an ignore list and a user word list
 * kept on disk. A word goes through the cheap exemptions of TSpell::Spell first and then to the
 * dictionaries, which are listed when a word first needs them; TDictionary converts it to the
 * character set of its files before Hunspell sees it. Changes to the ignore, correction and user
 * lists emit SpellDictChanged, so that words are marked again. Deactivate stores the switched-off
 * languages in the same string that the next listing reads, so the choice outlives the loaded
 * dictionaries.
 */
#include "foundation/text/Spell.h"

#include "foundation/core/Notifier.h"
#include "foundation/core/ProgramFolders.h"
#include "foundation/text/Charsets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <utility>
#include <QStringConverter>
#include <hunspell/hunspell.hxx>

TDictionary::TDictionary(QString language) : FLanguage(std::move(language)) {}

// Defined here because the header only forward-declares Hunspell, and the unique_ptr needs the
// complete type to destroy it.
TDictionary::~TDictionary() = default;

void TDictionary::Load(const QString& folder, const QString& fileName)
{
  // The files may be named otherwise than the language: "de-AT" can be read from "de_AT.aff" and
  // "de_AT.dic" and still be listed as "de-AT".
  const QString name = fileName.isEmpty() ? FLanguage : fileName;
  const QString aff = folder + name + ".aff";
  const QString dic = folder + name + ".dic";
  // Hunspell reports no missing file; it would give a dictionary that knows no word.
  if (!QFileInfo(aff).isFile() || !QFileInfo(dic).isFile())
    throw ESpellError(QStringLiteral("The dictionary files of \"%1\" are missing.").arg(FLanguage));
  // Members change only from here on, after the check for missing files, so a throw above leaves
  // the dictionary as it was.
  FHunspell = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
  FEncoding = QString::fromStdString(FHunspell->get_dict_encoding());
  FFolder = folder;
}

QString TDictionary::Encoding() const
{
  // Hunspell names some sets as older programs did: "microsoft-cp1251", "ISO8859-1".
  QString name = FEncoding;
  // "microsoft-cp1251" becomes "windows-1251".
  name.replace(QStringLiteral("microsoft-cp"), QStringLiteral("windows-"), Qt::CaseInsensitive);
  // For "ISO8859-1", mid(7) is "-1", which gives "ISO-8859-1". A name already written "ISO-8859-1"
  // lacks this prefix and passes unchanged.
  if (name.startsWith(QStringLiteral("ISO8859"), Qt::CaseInsensitive))
    name = QStringLiteral("ISO-8859") + name.mid(7);
  // An empty name, as before loading, counts as Latin-1.
  return name.isEmpty() ? QStringLiteral("ISO-8859-1") : name;
}

bool TDictionary::Encode(const QString& word, QByteArray& bytes) const
{
  // A set the converters do not know falls back to UTF-8. Suggest must pick its decoder by the
  // same rule, or the suggestions would come back in another set than the word went out.
  QStringEncoder encoder(Encoding().toUtf8().constData());
  if (!encoder.isValid())
    encoder = QStringEncoder(QStringEncoder::Utf8);
  bytes = encoder.encode(word);
  // The error state is known only after the assignment above has run the conversion, so this test
  // has to come last.
  return !encoder.hasError();
}

bool TDictionary::Check(const QString& word) const
{
  QByteArray bytes;
  // Encode also fills bytes, so it must run before Hunspell is asked. The null test comes first
  // because HunspellSpell dereferences FHunspell without one.
  if (!FHunspell || !Encode(word, bytes))
    return false;
  return HunspellSpell(bytes);
}

QStringList TDictionary::Suggest(const QString& word) const
{
  QByteArray bytes;
  if (!FHunspell || !Encode(word, bytes))
    return {};
  QStringDecoder decoder(Encoding().toUtf8().constData());
  if (!decoder.isValid())
    decoder = QStringDecoder(QStringDecoder::Utf8);
  QStringList result;
  for (const std::string& suggestion : HunspellSuggest(bytes))
    result << decoder.decode(QByteArray::fromStdString(suggestion));
  return result;
}

// Called only with a loaded dictionary and a word Encode accepted; an override gets the bytes in
// the dictionary's set, not UTF-16.
bool TDictionary::HunspellSpell(const QByteArray& word) const
{
  return FHunspell->spell(word.toStdString());
}

std::vector<std::string> TDictionary::HunspellSuggest(const QByteArray& word) const
{
  return FHunspell->suggest(word.toStdString());
}

// Takes ownership. The returned pointer stays valid while the list grows, since the vector moves
// only the unique_ptrs, and ends with Delete.
TDictionary* TDictionaries::Add(std::unique_ptr<TDictionary> dictionary)
{
  FItems.push_back(std::move(dictionary));
  return FItems.back().get();
}

int TDictionaries::IndexOfDictionary(const QString& language) const
{
  // Both sides are folded the same way: "de-AT" and "de_at" each become "de_at" and match.
  const auto Key = [](QString name) { return name.replace(u'-', u'_').toLower(); };
  for (int i = 0; i < Count(); ++i)
    if (Key(FItems[size_t(i)]->Language()) == Key(language))
      return i;
  return -1;
}

// The index must be in range. The dictionary is destroyed, so pointers to it from Get or Add
// become invalid, and the ones behind it move down by one index.
void TDictionaries::Delete(int index)
{
  FItems.erase(FItems.begin() + index);
}

void TDictionaries::SetActive(const QString& language, bool active)
{
  const int index = IndexOfDictionary(language);
  // An unknown language or an unchanged switch returns before the signal, which would otherwise
  // make editors mark their words for nothing.
  if (index < 0 || Get(index)->GetActive() == active)
    return;
  Get(index)->SetActive(active);
  // Open editors keep the answers they had: they mark their words again.
  emit Notifier().SpellDictChanged();
}

QString TDictionaries::GetNotActiveDictStr() const
{
  QStringList off;
  for (const auto& dictionary : FItems)
    if (!dictionary->GetActive())
      off << dictionary->Language();
  return off.join(',');
}

QStringList TDictionaries::Suggest(const QString& word) const
{
  // The first spelling met stays: when one dictionary offers "Polish" and a later one "polish",
  // only "Polish" is listed.
  QStringList result;
  for (const auto& dictionary : FItems)
    if (dictionary->GetActive())
      for (const QString& suggestion : dictionary->Suggest(word))
        if (!result.contains(suggestion, Qt::CaseInsensitive))
          result << suggestion;
  return result;
}

namespace
{
// Constant-initialised, so a binding made while other files start up is never undone.
constinit QString* GBoundNotActive = nullptr;

// Resolved anew on each call, so a binding made later takes effect at once. The static string is
// built on first use and does not depend on the order in which files start up.
QString& NotActiveStore()
{
  static QString own;
  return GBoundNotActive ? *GBoundNotActive : own;
}
}

// The caller gets the earlier pointer and can put it back; null returns to the list kept here. The
// string must outlive its binding, because only its address is stored.
QString* BindNotActiveDictionaries(QString* list)
{
  return std::exchange(GBoundNotActive, list);
}

QString TSpell::DictionaryFolder() const
{
  return FFolder.isEmpty() ? Params::DataFolder + "Dictionaries/" : FFolder;
}

void TSpell::SetDictionaryFolder(const QString& folder)
{
  // Only the user dictionary is dropped; dictionaries already listed stay loaded.
  FFolder = folder;
  // The user dictionary of the new folder is read on its first need.
  FCustomDictLoaded = false;
  FCustomDict.clear();
}

TDictionary* TSpell::Load(const QString& language)
{
  if (const int index = FDictionaries.IndexOfDictionary(language); index >= 0)
  {
    FDictionaries.Get(index)->SetActive(true);
    return FDictionaries.Get(index);
  }
  // Added to the list only after its files are loaded: when Load throws, the unique_ptr frees the
  // object and the list is unchanged.
  auto dictionary = std::make_unique<TDictionary>(language);
  // The program's own files first; a system package names its files with "_" where the
  // program's list may name the language with "-".
  QString folder = DictionaryFolder(), fileName = language;
  const auto Has = [](const QString& at, const QString& name) {
    return QFileInfo(at + name + ".aff").isFile() && QFileInfo(at + name + ".dic").isFile();
  };
  // The inner Has(folder, fileName) ends the search, as it turns true with the first hit. For
  // "de-AT" with only "de_AT" files in a system folder, the first name fails, the second sets
  // folder and fileName, and the later ones are skipped. With no hit, folder is still the
  // program's own and Load below throws.
  if (!Has(folder, language))
    for (const QString& system : FSystemFolders)
      for (const QString& name : {language, QString(language).replace(u'-', u'_'), QString(language).replace(u'_', u'-')})
        if (!Has(folder, fileName) && Has(system, name))
        {
          folder = system;
          fileName = name;
        }
  dictionary->Load(folder, fileName);
  return FDictionaries.Add(std::move(dictionary));
}

void TSpell::LoadInstalled(const QString& notActive)
{
  const QStringList off = notActive.split(',', Qt::SkipEmptyParts);
  // The program's folder comes first, so a language it holds is already listed when a system
  // folder offers it again, and the later one is skipped.
  for (const QString& path : QStringList{DictionaryFolder()} + FSystemFolders)
  {
    const QDir folder(path);
    const QFileInfoList dics = folder.entryInfoList({"*.dic"}, QDir::Files, QDir::Name);
    // A package lists one dictionary under the names of several countries (Debian's de_BE and
    // de_LU are links to de_DE). Listed under each, it would be loaded as often, and a user
    // who switched off the one they see would still have the others checking: only the file
    // the links lead to is listed.
    QSet<QString> linkedTo;
    // A pass of its own, because links can sort before the file they lead to: "de_BE" comes before
    // "de_DE". A link whose target is not among these files is not in the set and is listed under
    // its own name.
    for (const QFileInfo& dic : dics)
      if (!dic.isSymLink())
        linkedTo.insert(dic.canonicalFilePath());
    for (const QFileInfo& dic : dics)
    {
      const QString language = dic.completeBaseName();
      // Tested before Load, which would switch a listed dictionary on again, and the line after it
      // would then overwrite its state.
      if (FDictionaries.IndexOfDictionary(language) >= 0 || !folder.exists(language + ".aff"))
        continue;
      if (dic.isSymLink() && linkedTo.contains(dic.canonicalFilePath()))
        continue;
      try
      {
        TDictionary* dictionary = Load(language);
        // Load leaves the dictionary switched on, so the stored choice is applied afterwards.
        dictionary->SetActive(!off.contains(language, Qt::CaseInsensitive));
      }
      catch (const ESpellError&)
      {
      }
    }
  }
}

bool TSpell::Check(const QString& word) const
{
  bool anyActive = false;
  for (int i = 0; i < FDictionaries.Count(); ++i)
  {
    const TDictionary* dictionary = FDictionaries.Get(i);
    if (!dictionary->GetActive())
      continue;
    anyActive = true;
    if (dictionary->Check(word))
      return true;
  }
  // Reached when no active dictionary knows the word: false if at least one was asked, true if
  // none is active.
  return !anyActive;
}

// The ranges cover printable ASCII without letters, leaving out 39, the apostrophe: "don't" is
// checked, while "mp3" and "well-known" are not. Characters beyond ASCII pass, so words in other
// scripts are checked.
bool WordIsCorrect(const QString& word)
{
  for (const QChar c : word)
  {
    const char16_t u = c.unicode();
    if ((u >= 33 && u <= 38) || (u >= 40 && u <= 64) || (u >= 91 && u <= 96) || (u >= 123 && u <= 126))
      return false;
  }
  return true;
}

QString YoToYeReplace(QString word)
{
  word.replace(QChar(0x0401), QChar(0x0415));
  word.replace(QChar(0x0451), QChar(0x0435));
  return word;
}

bool TSpell::Spell(const QString& word)
{
  // The cheap tests run first: the next step may read the user dictionary from disk, and the one
  // after it may load every installed dictionary.
  if (word.size() <= 1 || !WordIsCorrect(word))
    return true;
  if (IsIgnored(word) || InCustomDict(word))
    return true;
  if (!FActivated)
  {
    // Set before listing, so a system without dictionaries is not searched again for each word.
    // Dictionaries loaded by hand beforehand are kept, as only an empty list is filled.
    FActivated = true;
    if (FDictionaries.Count() == 0)
      LoadInstalled(NotActiveStore());
  }
  // Only the copy put to the dictionaries has its letters replaced; the ignore list and the user
  // dictionary were compared with the word as typed.
  return Check(YoToYeReplace(word));
}

QStringList TSpell::Suggest(const QString& word)
{
  // The same listing on first need as in Spell, since suggestions may be asked for before any word
  // was checked.
  if (!FActivated)
  {
    FActivated = true;
    if (FDictionaries.Count() == 0)
      LoadInstalled(NotActiveStore());
  }
  return FDictionaries.Suggest(YoToYeReplace(word));
}

void TSpell::Deactivate()
{
  // Must precede the loop: once the dictionaries are gone, the list would come out empty and the
  // user's choice would be lost.
  NotActiveStore() = FDictionaries.GetNotActiveDictStr();
  while (FDictionaries.Count() > 0)
    FDictionaries.Delete(FDictionaries.Count() - 1);
  // With the flag cleared and the list empty, the next Spell or Suggest lists the dictionaries
  // again.
  FActivated = false;
}

void TSpell::AddIgnore(const QString& word)
{
  if (IsIgnored(word))
    return;
  FIgnore << word;
  emit Notifier().SpellDictChanged();
}

bool TSpell::IsIgnored(const QString& word) const
{
  return FIgnore.contains(word, Qt::CaseInsensitive);
}

bool TSpell::Replace(QString& word) const
{
  // The two lists run in parallel: FReplaceTo[i] corrects FReplaceFrom[i]. Unlike in the ignore
  // list, case counts here.
  const qsizetype index = FReplaceFrom.indexOf(word);
  if (index < 0)
    return false;
  word = FReplaceTo[index];
  return true;
}

void TSpell::AddCorrection(const QString& word, const QString& correction)
{
  // Both lists must grow together, or Replace would pair words with the wrong corrections.
  FReplaceFrom << word;
  FReplaceTo << correction;
  emit Notifier().SpellDictChanged();
}

void TSpell::ResetIgnoreAndReplace()
{
  FIgnore.clear();
  FReplaceFrom.clear();
  FReplaceTo.clear();
  emit Notifier().SpellDictChanged();
}

QString TSpell::CustomDictName() const
{
  return DictionaryFolder() + QStringLiteral("userdic.dat");
}

// Refers to the live list, which later additions and removals change; copy it to keep a state.
const QStringList& TSpell::GetCustomDict()
{
  LoadCustomDict();
  return FCustomDict;
}

bool TSpell::InCustomDict(const QString& word)
{
  return GetCustomDict().contains(word, Qt::CaseInsensitive);
}

namespace
{
bool LessIgnoringCase(const QString& a, const QString& b)
{
  return a.compare(b, Qt::CaseInsensitive) < 0;
}
}

void TSpell::AddToCustomDict(const QString& word)
{
  if (word.isEmpty() || InCustomDict(word))
    return;
  // The binary search relies on the order LoadCustomDict sorts by; InCustomDict above has already
  // loaded the list.
  FCustomDict.insert(std::lower_bound(FCustomDict.begin(), FCustomDict.end(), word, LessIgnoringCase), word);
  SaveCustomDict();
  emit Notifier().SpellDictChanged();
}

void TSpell::RemoveFromCustomDict(const QString& word)
{
  LoadCustomDict();
  const qsizetype before = FCustomDict.size();
  FCustomDict.removeIf([&word](const QString& w) { return w.compare(word, Qt::CaseInsensitive) == 0; });
  // An unchanged size means the word was not there, so nothing is written or announced.
  if (FCustomDict.size() == before)
    return;
  SaveCustomDict();
  emit Notifier().SpellDictChanged();
}

void TSpell::LoadCustomDict()
{
  if (FCustomDictLoaded)
    return;
  // Set before reading, so that a missing file is not tried again for every word checked.
  FCustomDictLoaded = true;
  FCustomDict.clear();
  FCustomDictEncoding = TFileEncoding::None;
  QFile file(CustomDictName());
  if (!file.open(QIODevice::ReadOnly))
    return;  // a missing or unreadable file is an empty dictionary
  const QByteArray bytes = file.readAll();
  QString text;
  // The byte-order mark decides the encoding and is cut off before decoding, three bytes for UTF-8
  // and two for UTF-16. A file without one is read in the legacy code page. SaveCustomDict puts
  // the same mark back.
  if (bytes.startsWith("\xEF\xBB\xBF"))
  {
    FCustomDictEncoding = TFileEncoding::Utf8;
    text = QString::fromUtf8(bytes.mid(3));
  }
  else if (bytes.startsWith("\xFF\xFE"))
  {
    FCustomDictEncoding = TFileEncoding::Utf16LE;
    text = QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
  }
  else if (bytes.startsWith("\xFE\xFF"))
  {
    FCustomDictEncoding = TFileEncoding::Utf16BE;
    text = QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
  }
  else
  {
    FCustomDictEncoding = TFileEncoding::Ansi;
    text = AnsiToString(bytes);
  }
  for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
    if (!line.trimmed().isEmpty() && !FCustomDict.contains(line.trimmed(), Qt::CaseInsensitive))
      FCustomDict << line.trimmed();
  // AddToCustomDict searches with this same comparison; another order here would put new words in
  // wrong places.
  std::sort(FCustomDict.begin(), FCustomDict.end(), LessIgnoringCase);
}

void TSpell::SaveCustomDict()
{
  const QString name = CustomDictName();
  if (FCustomDict.isEmpty())
  {
    QFile::remove(name);
    return;
  }
  const QString text = FCustomDict.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
  // Words the legacy code page cannot hold would become "?": such a file turns UTF-8.
  if (FCustomDictEncoding == TFileEncoding::None ||
      (FCustomDictEncoding == TFileEncoding::Ansi && !CanEncode(AnsiCharSet(), text)))
    FCustomDictEncoding = TFileEncoding::Utf8;
  QByteArray bytes;
  switch (FCustomDictEncoding)
  {
  case TFileEncoding::Ansi: bytes = StringToAnsi(text); break;
  case TFileEncoding::Utf16LE: bytes = "\xFF\xFE" + QStringEncoder(QStringEncoder::Utf16LE).encode(text); break;
  case TFileEncoding::Utf16BE: bytes = "\xFE\xFF" + QStringEncoder(QStringEncoder::Utf16BE).encode(text); break;
  default: bytes = "\xEF\xBB\xBF" + text.toUtf8(); break;
  }
  QDir().mkpath(DictionaryFolder());
  // QSaveFile writes to a temporary file and replaces the old one only in commit, so a failed
  // write leaves the previous dictionary intact.
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw ESpellError(QStringLiteral("The user dictionary \"%1\" cannot be written: %2").arg(name, file.errorString()));
}

TSpell& Spell()
{
  static TSpell spell;
  return spell;
}

QString DecodeDictName(const QString& code)
{
  QString name = code;
  name.replace('-', '_');
  const QStringList parts = name.split('_');
  const QLocale locale(parts.first());
  if (parts.first().isEmpty() || locale.language() == QLocale::C)
    return QStringLiteral("UNKNOWN");
  QString text = QLocale::languageToString(locale.language());
  // The last part of a code with a country names it ("de_AT", "sr_Latn_RS"); scripts and
  // variants ("Latn", "DauCu") are no countries and are left out.
  for (int i = parts.size() - 1; i >= 1; --i)
  {
    // Searched from the end: "sr_Latn_RS" meets "RS" first and gives "Serbian (Serbia)". The loop
    // stops at 1, so the language part is not taken for a country.
    const QLocale::Territory territory = QLocale::codeToTerritory(parts[i]);
    if (territory != QLocale::AnyTerritory)
    {
      text += " (" + QLocale::territoryToString(territory) + ")";
      break;
    }
  }
  return text;
}
