#pragma once

#include "platform/core/Exception.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class Hunspell;

ZELK_DECLARE_EXCEPTION(ESpellError, Exception)

// One Hunspell dictionary: the files <language>.aff and <language>.dic of the dictionary
// folder. A switched-off dictionary stays loaded but takes no part in checking.
class TDictionary
{
public:
  explicit TDictionary(QString language);
  ~TDictionary();
  TDictionary(const TDictionary&) = delete;
  TDictionary& operator=(const TDictionary&) = delete;

  // Loads the two files from the folder (ending in "/"). Throws ESpellError when either is
  // missing; the dictionary is then not loaded.
  void Load(const QString& folder);
  bool Loaded() const { return FHunspell != nullptr; }
  const QString& Language() const { return FLanguage; }
  bool GetActive() const { return FActive; }
  void SetActive(bool active) { FActive = active; }
  // True for a word the dictionary knows (false while not loaded, and for a word its
  // character set cannot hold).
  bool Check(const QString& word) const;

private:
  QString FLanguage;
  bool FActive = true;
  std::unique_ptr<Hunspell> FHunspell;
  QString FEncoding;  // the character set the dictionary's files are written in
};

// The installed dictionaries, in the order they were added.
class TDictionaries
{
public:
  int Count() const { return int(FItems.size()); }
  TDictionary* Get(int index) const { return FItems[size_t(index)].get(); }
  TDictionary* Add(std::unique_ptr<TDictionary> dictionary);
  // The index of the dictionary of that language (case-insensitive), -1 when none.
  int IndexOfDictionary(const QString& language) const;
  void Delete(int index);
  // Switches the dictionary of the language on or off; nothing when it is not installed.
  void SetActive(const QString& language, bool active);
  // The languages of the switched-off dictionaries, comma-separated.
  QString GetNotActiveDictStr() const;

private:
  std::vector<std::unique_ptr<TDictionary>> FItems;
};

// The program's spell checker: its dictionary folder and the dictionaries installed there.
class TSpell
{
public:
  // Params::DataFolder + "Dictionaries/" unless another folder was set.
  QString DictionaryFolder() const;
  void SetDictionaryFolder(const QString& folder);
  TDictionaries& Dictionaries() { return FDictionaries; }
  const TDictionaries& Dictionaries() const { return FDictionaries; }

  // Loads the dictionary of the language from the dictionary folder and lists it (switched on);
  // a language listed already is only switched on. Throws ESpellError when its files are
  // missing.
  TDictionary* Load(const QString& language);
  // Lists every dictionary of the folder whose two files are there; those named in the comma
  // list notActive stay switched off. Dictionaries that fail to load are left out.
  void LoadInstalled(const QString& notActive);
  // True when every active dictionary is silent or one of them knows the word: a text is only
  // marked against dictionaries the user switched on.
  bool Check(const QString& word) const;

private:
  QString FFolder;
  TDictionaries FDictionaries;
};

// The program-wide spell checker.
TSpell& Spell();

// A dictionary code ("en_US", "de-AT", "sq") as the user reads it: the language's name,
// followed by the country in parentheses when the code names one; "UNKNOWN" for a code of
// no known language.
QString DecodeDictName(const QString& code);
