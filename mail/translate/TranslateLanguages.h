#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// The languages a message can be translated into: the codes the program offers (a resource),
// with the names the translation service gives them. The run's list starts from a list shipped
// with the program and is replaced by the service's when it is refreshed; a refresh builds the
// new list apart and swaps it in, so a reader on another thread sees the old list or the new
// one, never half of either.

// One offered language.
struct TATLanguage
{
  QString FName;       // the English name
  QString FID;         // the code, as "de" or "zh-Hans"
  QString FNatName;    // the language's own name
  QString FLangNames;  // its names in the other languages: "code=name" pairs, comma-separated
  bool FRTL = false;   // written right to left

  // The language's name in the language Code, the English name when the list has none.
  QString NatNameOn(const QString& Code) const;
};

using TATLanguageList = std::vector<TATLanguage>;

// The list in a service answer (an object "translation" of code → {"name", "nativeName",
// "dir"}), kept to the offered codes and sorted by own name (ordinal, case-sensitive). Empty for
// text that is not such an answer.
TATLanguageList ReadLanguagesJSON(const QByteArray& JSON);
// Replaces the run's list with the one in JSON (empty when it is none).
void ParseLangsJSon(const QByteArray& JSON);
// The run's list as it is now; the shipped one until a refresh replaced it.
std::shared_ptr<const TATLanguageList> TranslationLanguages();
// The language of the code (letter case ignored), none when it is not in the list.
std::optional<TATLanguage> LangByID(const QString& Code);

// The translation language of a user-interface language file: its base name looked up (case
// ignored) among the program's language files; "en" for any other.
QString LangFromFile(const QString& FileName);
// The language a message is translated into by default: the chosen one when set, else the
// user-interface language's, else "en".
QString CurDefTransLang(const QString& Chosen, const QString& LanguageFile);
