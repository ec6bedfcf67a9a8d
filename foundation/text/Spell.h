#pragma once

#include "platform/core/Exception.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

class Hunspell;

ZELK_DECLARE_EXCEPTION(ESpellError, Exception)

// One Hunspell dictionary: the files <language>.aff and <language>.dic of the dictionary
// folder. A switched-off dictionary stays loaded but takes no part in checking.
class TDictionary
{
public:
  explicit TDictionary(QString language);
  virtual ~TDictionary();
  TDictionary(const TDictionary&) = delete;
  TDictionary& operator=(const TDictionary&) = delete;

  // Loads the two files from the folder (ending in "/"), named fileName (the language when
  // empty). Throws ESpellError when either is missing; the dictionary is then not loaded.
  void Load(const QString& folder, const QString& fileName = QString());
  bool Loaded() const { return FHunspell != nullptr; }
  // The folder its files were loaded from (ending in "/"); empty while not loaded.
  const QString& Folder() const { return FFolder; }
  const QString& Language() const { return FLanguage; }
  bool GetActive() const { return FActive; }
  void SetActive(bool active) { FActive = active; }
  // True for a word the dictionary knows (false while not loaded, and for a word its
  // character set cannot hold: Hunspell is then not asked).
  bool Check(const QString& word) const;
  // Hunspell's suggestions for the word, in its order; none while not loaded or when the
  // character set cannot hold the word.
  QStringList Suggest(const QString& word) const;
  // The character set the dictionary's files name ("SET"), as the text converters know it.
  QString Encoding() const;

protected:
  // The two questions put to Hunspell, the word in the dictionary's character set.
  virtual bool HunspellSpell(const QByteArray& word) const;
  virtual std::vector<std::string> HunspellSuggest(const QByteArray& word) const;

private:
  // The word in the dictionary's character set; false when the set cannot hold it.
  bool Encode(const QString& word, QByteArray& bytes) const;

  QString FLanguage;
  bool FActive = true;
  std::unique_ptr<Hunspell> FHunspell;
  QString FEncoding;  // the character set the dictionary's files are written in
  QString FFolder;
};

// The installed dictionaries, in the order they were added.
class TDictionaries
{
public:
  int Count() const { return int(FItems.size()); }
  TDictionary* Get(int index) const { return FItems[size_t(index)].get(); }
  TDictionary* Add(std::unique_ptr<TDictionary> dictionary);
  // The index of the dictionary of that language (case-insensitive, "-" and "_" alike), -1
  // when none.
  int IndexOfDictionary(const QString& language) const;
  void Delete(int index);
  // Switches the dictionary of the language on or off and tells Notifier() when that changed
  // it; nothing when it is not installed.
  void SetActive(const QString& language, bool active);
  // The languages of the switched-off dictionaries, comma-separated.
  QString GetNotActiveDictStr() const;
  // The suggestions of every active dictionary in list order, each once (case ignored).
  QStringList Suggest(const QString& word) const;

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
  // The system's dictionaries beside the program's own folder (Debian's hunspell packages:
  // "/usr/share/hunspell/"); the program's folder wins for a language both hold.
  QStringList SystemDictionaryFolders() const { return FSystemFolders; }
  void SetSystemDictionaryFolders(const QStringList& folders) { FSystemFolders = folders; }
  TDictionaries& Dictionaries() { return FDictionaries; }
  const TDictionaries& Dictionaries() const { return FDictionaries; }

  // Loads the dictionary of the language from the dictionary folder, else from a system folder
  // (its files named with "_" or "-" between language and country, either way), and lists it
  // (switched on); a language listed already is only switched on. Throws ESpellError when its
  // files are missing.
  TDictionary* Load(const QString& language);
  // Lists every dictionary of the program's folder and of the system folders whose two files
  // are there, a link to another dictionary of its folder once, under the name of the file it
  // leads to; those named in the comma list notActive stay switched off. Dictionaries that
  // fail to load are left out.
  void LoadInstalled(const QString& notActive);
  // True when every active dictionary is silent or one of them knows the word: a text is only
  // marked against dictionaries the user switched on.
  bool Check(const QString& word) const;

  // Is the word spelt right: words of one character, words with digits or symbols (the
  // apostrophe aside), ignored words and words of the user dictionary are; any other is asked
  // of the dictionaries (installed ones listed on first need), with Ё and ё read as Е and е.
  bool Spell(const QString& word);
  // The suggestions of the active dictionaries.
  QStringList Suggest(const QString& word);
  // Unlists every dictionary and stores the switched-off ones as the setting of dictionaries
  // not to use; the next check lists them again.
  void Deactivate();

  // The ignore and change-all lists of this run. Every change tells Notifier().
  void AddIgnore(const QString& word);
  bool IsIgnored(const QString& word) const;
  // Replaces the word by its change-all replacement; false when it has none.
  bool Replace(QString& word) const;
  void AddCorrection(const QString& word, const QString& correction);
  void ResetIgnoreAndReplace();

  // The user dictionary, "userdic.dat" in the dictionary folder: sorted, case ignored; read on
  // first need, written at once (atomically) on every change, which tells Notifier(). A new
  // file, or one whose code page cannot hold a word, is written in UTF-8 with a byte-order
  // mark; otherwise in the encoding it was read in. The last word removed deletes the file.
  const QStringList& GetCustomDict();
  bool InCustomDict(const QString& word);
  void AddToCustomDict(const QString& word);
  void RemoveFromCustomDict(const QString& word);
  QString CustomDictName() const;

private:
  enum class TFileEncoding
  {
    None,  // no file yet
    Ansi,
    Utf8,
    Utf16LE,
    Utf16BE,
  };
  void LoadCustomDict();
  void SaveCustomDict();

  QString FFolder;
  QStringList FSystemFolders{QStringLiteral("/usr/share/hunspell/")};
  TDictionaries FDictionaries;
  bool FActivated = false;
  QStringList FIgnore;
  QStringList FReplaceFrom;
  QStringList FReplaceTo;
  bool FCustomDictLoaded = false;
  QStringList FCustomDict;
  TFileEncoding FCustomDictEncoding = TFileEncoding::None;
};

// True for a word made only of characters that are checked (no ASCII digit, punctuation or
// symbol other than the apostrophe); any other word counts as spelt right unchecked.
bool WordIsCorrect(const QString& word);
// Ё and ё as Е and е.
QString YoToYeReplace(QString word);

// The program-wide spell checker.
TSpell& Spell();
// The comma list of dictionaries the user switched off, the setting [Options]
// SpellNotActiveDict: the first check loads the installed dictionaries but these, and
// Deactivate writes the list back. The settings lie above text, so they bind the field that
// holds it as they start; unbound, text keeps a list of its own. Answers the field bound before.
QString* BindNotActiveDictionaries(QString* list);

// A dictionary code ("en_US", "de-AT", "sq") as the user reads it: the language's name,
// followed by the country in parentheses when the code names one; "UNKNOWN" for a code of
// no known language.
QString DecodeDictName(const QString& code);
