#include "foundation/text/Spell.h"

#include "foundation/settings/Params.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringConverter>
#include <hunspell/hunspell.hxx>

TDictionary::TDictionary(QString language) : FLanguage(std::move(language)) {}

TDictionary::~TDictionary() = default;

void TDictionary::Load(const QString& folder)
{
  const QString aff = folder + FLanguage + ".aff";
  const QString dic = folder + FLanguage + ".dic";
  // Hunspell reports no missing file; it would give a dictionary that knows no word.
  if (!QFileInfo(aff).isFile() || !QFileInfo(dic).isFile())
    throw ESpellError(QStringLiteral("The dictionary files of \"%1\" are missing.").arg(FLanguage));
  FHunspell = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
  FEncoding = QString::fromStdString(FHunspell->get_dict_encoding());
}

bool TDictionary::Check(const QString& word) const
{
  if (!FHunspell)
    return false;
  QStringEncoder encoder(FEncoding.toUtf8().constData());
  if (!encoder.isValid())
    encoder = QStringEncoder(QStringEncoder::Utf8);
  const QByteArray bytes = encoder.encode(word);
  if (encoder.hasError())
    return false;
  return FHunspell->spell(bytes.toStdString());
}

TDictionary* TDictionaries::Add(std::unique_ptr<TDictionary> dictionary)
{
  FItems.push_back(std::move(dictionary));
  return FItems.back().get();
}

int TDictionaries::IndexOfDictionary(const QString& language) const
{
  for (int i = 0; i < Count(); ++i)
    if (FItems[size_t(i)]->Language().compare(language, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

void TDictionaries::Delete(int index)
{
  FItems.erase(FItems.begin() + index);
}

void TDictionaries::SetActive(const QString& language, bool active)
{
  if (const int index = IndexOfDictionary(language); index >= 0)
    Get(index)->SetActive(active);
}

QString TDictionaries::GetNotActiveDictStr() const
{
  QStringList off;
  for (const auto& dictionary : FItems)
    if (!dictionary->GetActive())
      off << dictionary->Language();
  return off.join(',');
}

QString TSpell::DictionaryFolder() const
{
  return FFolder.isEmpty() ? Params::DataFolder + "Dictionaries/" : FFolder;
}

void TSpell::SetDictionaryFolder(const QString& folder)
{
  FFolder = folder;
}

TDictionary* TSpell::Load(const QString& language)
{
  if (const int index = FDictionaries.IndexOfDictionary(language); index >= 0)
  {
    FDictionaries.Get(index)->SetActive(true);
    return FDictionaries.Get(index);
  }
  auto dictionary = std::make_unique<TDictionary>(language);
  dictionary->Load(DictionaryFolder());
  return FDictionaries.Add(std::move(dictionary));
}

void TSpell::LoadInstalled(const QString& notActive)
{
  const QStringList off = notActive.split(',', Qt::SkipEmptyParts);
  const QDir folder(DictionaryFolder());
  for (const QFileInfo& dic : folder.entryInfoList({"*.dic"}, QDir::Files, QDir::Name))
  {
    const QString language = dic.completeBaseName();
    if (FDictionaries.IndexOfDictionary(language) >= 0 || !folder.exists(language + ".aff"))
      continue;
    try
    {
      TDictionary* dictionary = Load(language);
      dictionary->SetActive(!off.contains(language, Qt::CaseInsensitive));
    }
    catch (const ESpellError&)
    {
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
  return !anyActive;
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
    const QLocale::Territory territory = QLocale::codeToTerritory(parts[i]);
    if (territory != QLocale::AnyTerritory)
    {
      text += " (" + QLocale::territoryToString(territory) + ")";
      break;
    }
  }
  return text;
}
