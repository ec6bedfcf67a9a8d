/*
 * Builds and holds the list of languages a message can be translated into. JSON in the service's
 * form is filtered by a resource of offered codes, completed with names from another and sorted.
 * The result is an immutable list behind one shared pointer: readers copy the pointer under a lock
 * and then read without it, while a refresh swaps in a new list. Lookups by code work on such a
 * copy, and a fixed table maps interface language files to codes.
 */
#include "mail/translate/TranslateLanguages.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

namespace
{
// Lines are split at "\n" alone, so the resources must not use "\r\n": the "\r" would stay on the
// line and codes would not match. A resource that cannot be opened gives no lines.
QStringList ResourceLines(const QString& Name)
{
  QFile File(QStringLiteral(":/mail/translate/") + Name);
  if (!File.open(QIODevice::ReadOnly))
    return {};
  return QString::fromUtf8(File.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QByteArray ResourceBytes(const QString& Name)
{
  QFile File(QStringLiteral(":/mail/translate/") + Name);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The value of Key among "key=value" lines, case ignored; empty when none.
QString ValueOf(const QStringList& Lines, const QString& Key)
{
  for (const QString& Line : Lines)
  {
    // Only the first "=" separates, as the value holds pairs itself: "de=en=German,fr=Allemand"
    // gives "en=German,fr=Allemand" for "de".
    const qsizetype Equals = Line.indexOf(u'=');
    if (Equals > 0 && QStringView(Line).left(Equals).compare(Key, Qt::CaseInsensitive) == 0)
      return Line.mid(Equals + 1);
  }
  return {};
}

// A missing field or one that is no string gives an empty text; get would throw on the wrong type.
QString JSONText(const nlohmann::ordered_json& Object, const char* Name)
{
  const auto Found = Object.find(Name);
  return Found != Object.end() && Found->is_string() ? QString::fromStdString(Found->get<std::string>()) : QString();
}

std::mutex& ListLock()
{
  static std::mutex Lock;
  return Lock;
}

// Call with ListLock held. The first call runs ReadLanguagesJSON under that lock, so that function
// must not call TranslationLanguages or LangByID: the mutex is not recursive and the thread would
// block itself.
std::shared_ptr<const TATLanguageList>& List()
{
  static std::shared_ptr<const TATLanguageList> Shared =
    std::make_shared<const TATLanguageList>(ReadLanguagesJSON(ResourceBytes(QStringLiteral("DEFAULT_LANGS"))));
  return Shared;
}

// The user-interface language files and the translation language of each.
const char* const FileLanguages[][2] = {
  {"Belarusian", "ru"},      {"Bengali", "bn"},      {"Bulgarian", "bg"},         {"Catalan", "ca"},
  {"Chinese_Simpl", "zh-Hans"}, {"Chinese_Tradi", "zh-Hant"}, {"Croatian", "hr"},  {"Czech", "cs"},
  {"Danish", "da"},          {"Dutch", "nl"},        {"English", "en"},           {"Farsi", "fa"},
  {"French", "fr"},          {"German", "de"},       {"Greek", "el"},             {"Hebrew", "he"},
  {"Hindi", "hi"},           {"Hungarian", "hu"},    {"Indonesian", "id"},        {"Italian", "it"},
  {"Korean", "ko"},          {"Latvian", "lv"},      {"Norwegian", "nb"},         {"Polish", "pl"},
  {"PortugueseBR", "pt"},    {"PortuguesePT", "pt-PT"}, {"Romanian", "ro"},       {"Russian", "ru"},
  {"SerbianCYR", "sr-Cyrl"}, {"SerbianLAT", "sr-Latn"}, {"Slovak", "sk"},         {"Spanish", "es"},
  {"Turkish", "tr"},         {"Ukrainian", "uk"},    {"Vietnamese", "vi"}};
}

// With "en=German,fr=Allemand" the code "fr" gives "Allemand" and "it" falls back to FName. Letter
// case counts here, unlike in LangByID. A pair without "=" is passed over, as it has no name to
// return.
QString TATLanguage::NatNameOn(const QString& Code) const
{
  // Commas are the only separators: names may hold spaces.
  for (const QString& Pair : FLangNames.split(u','))
    if (Pair.section(u'=', 0, 0) == Code && Pair.contains(u'='))
      return Pair.section(u'=', 1);
  return FName;
}

TATLanguageList ReadLanguagesJSON(const QByteArray& JSON)
{
  TATLanguageList Languages;
  const auto Document = nlohmann::ordered_json::parse(JSON.begin(), JSON.end(), nullptr, false);
  if (Document.is_discarded() || !Document.is_object())
    return Languages;
  const auto Translation = Document.find("translation");
  if (Translation == Document.end() || !Translation->is_object())
    return Languages;
  const QStringList Allowed = ResourceLines(QStringLiteral("ALLOWED_LANGS"));
  const QStringList Names = ResourceLines(QStringLiteral("LANG_NAMES"));
  for (auto It = Translation->begin(); It != Translation->end(); ++It)
  {
    const QString Code = QString::fromStdString(It.key());
    const auto& Value = It.value();
    if (!Allowed.contains(Code, Qt::CaseInsensitive) || !Value.is_object())
      continue;
    Languages.push_back(TATLanguage{JSONText(Value, "name"), Code, JSONText(Value, "nativeName"), ValueOf(Names, Code),
                                    JSONText(Value, "dir") == QLatin1String("rtl")});
  }
  // The order is by character code, so "Türkçe" comes before "Čeština". Languages with equal own
  // names keep their order in the JSON, which ordered_json preserves.
  std::stable_sort(Languages.begin(), Languages.end(), [](const TATLanguage& A, const TATLanguage& B) {
    return QString::compare(A.FNatName, B.FNatName, Qt::CaseSensitive) < 0;
  });
  return Languages;
}

void ParseLangsJSon(const QByteArray& JSON)
{
  // Parsed before the lock is taken, so readers wait for no more than the swap.
  auto Fresh = std::make_shared<const TATLanguageList>(ReadLanguagesJSON(JSON));
  const std::lock_guard<std::mutex> Hold(ListLock());
  List() = std::move(Fresh);
}

// The returned pointer keeps its list alive after a refresh has replaced it.
std::shared_ptr<const TATLanguageList> TranslationLanguages()
{
  const std::lock_guard<std::mutex> Hold(ListLock());
  return List();
}

std::optional<TATLanguage> LangByID(const QString& Code)
{
  const auto Languages = TranslationLanguages();
  for (const TATLanguage& Language : *Languages)
    if (Language.FID.compare(Code, Qt::CaseInsensitive) == 0)
      return Language;
  return std::nullopt;
}

QString LangFromFile(const QString& FileName)
{
  // Only the last extension is cut: "German.lng" is found as "German" and gives "de", while
  // "German.old.lng" is looked up as "German.old" and gives "en".
  const QString Base = QFileInfo(FileName).completeBaseName();
  for (const auto& Entry : FileLanguages)
    if (Base.compare(QLatin1String(Entry[0]), Qt::CaseInsensitive) == 0)
      return QString::fromLatin1(Entry[1]);
  return QStringLiteral("en");
}

QString CurDefTransLang(const QString& Chosen, const QString& LanguageFile)
{
  // The chosen code is returned unchecked, so it need not be in the current list.
  if (!Chosen.isEmpty())
    return Chosen;
  return LangFromFile(LanguageFile);
}
