#include "foundation/text/Spell.h"

#include "ScopedCodePage.h"
#include "TestSupport.h"
#include "foundation/core/Notifier.h"

#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <gtest/gtest.h>

namespace
{
const QString SystemDictionaries = QStringLiteral("/usr/share/hunspell/");

class SpellTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FFolder = FDir.Path() + "/Dictionaries/";
    QDir().mkpath(FFolder);
    FSpell.SetDictionaryFolder(FFolder);
    // The machine's own dictionaries take part only where a test asks for them.
    FSpell.SetSystemDictionaryFolders({});
  }
  void InstallEnglish(const QString& baseName = "en_US") const
  {
    ASSERT_TRUE(QFile::copy(SystemDictionaries + "en_US.aff", FFolder + baseName + ".aff"));
    ASSERT_TRUE(QFile::copy(SystemDictionaries + "en_US.dic", FFolder + baseName + ".dic"));
  }
  // A dictionary of the words in the character set, its files written in that set.
  void InstallWords(const QString& language, const char* charSet, const QStringList& words) const
  {
    // The converters know Hunspell's "microsoft-cp1251" as windows-1251.
    QStringEncoder encoder(QString::fromLatin1(charSet).replace("microsoft-cp", "windows-").toLatin1().constData());
    ZelkTest::WriteFile(FFolder + language + ".aff", QByteArray("SET ") + charSet + "\n");
    ZelkTest::WriteFile(FFolder + language + ".dic",
                        encoder.encode(QString::number(words.size()) + "\n" + words.join("\n") + "\n"));
  }
  QByteArray UserDic() const { return ZelkTest::ReadFile(FFolder + "userdic.dat"); }

  ZelkTest::TempDir FDir;
  QString FFolder;
  TSpell FSpell;
};

// Counts the notifier's spelling news while it lives.
struct TChangeCounter
{
  TChangeCounter()
  {
    FConnection = QObject::connect(&Notifier(), &TNotifier::SpellDictChanged, [this] { ++FCount; });
  }
  ~TChangeCounter() { QObject::disconnect(FConnection); }
  int count() const { return FCount; }
  int FCount = 0;
  QMetaObject::Connection FConnection;
};

// A dictionary that counts the words put to Hunspell.
class TCountingDictionary : public TDictionary
{
public:
  using TDictionary::TDictionary;
  mutable int FCalls = 0;

protected:
  bool HunspellSpell(const QByteArray& word) const override
  {
    ++FCalls;
    return TDictionary::HunspellSpell(word);
  }
};
}

TEST_F(SpellTest, ALoadedDictionaryKnowsItsWords)
{
  InstallEnglish();
  TDictionary* english = FSpell.Load("en_US");
  ASSERT_TRUE(english->Loaded());
  EXPECT_TRUE(FSpell.Check("hello"));
  EXPECT_TRUE(FSpell.Check("dictionaries"));
  EXPECT_FALSE(FSpell.Check("helo"));
  EXPECT_FALSE(FSpell.Check("qwrtzpq"));
  // Loading it again lists it once.
  EXPECT_EQ(FSpell.Load("EN_us"), english);
  EXPECT_EQ(FSpell.Dictionaries().Count(), 1);
}

TEST_F(SpellTest, MissingFilesRaiseAndListNothing)
{
  ASSERT_TRUE(QFile::copy(SystemDictionaries + "en_US.aff", FFolder + "en_US.aff"));  // no .dic
  EXPECT_THROW(FSpell.Load("en_US"), ESpellError);
  EXPECT_THROW(FSpell.Load("de-AT"), ESpellError);
  EXPECT_EQ(FSpell.Dictionaries().Count(), 0);
  // Nothing installed and nothing active: no word is marked.
  EXPECT_TRUE(FSpell.Check("helo"));
}

// The installed list comes from the folder; dictionaries switched off are listed but silent.
TEST_F(SpellTest, InstalledDictionariesLoadWithTheirSwitches)
{
  InstallEnglish("en_US");
  InstallEnglish("en_GB");
  QFile::copy(SystemDictionaries + "en_US.aff", FFolder + "half.aff");  // a pair without .dic
  FSpell.LoadInstalled("en_gb");
  ASSERT_EQ(FSpell.Dictionaries().Count(), 2);
  EXPECT_EQ(FSpell.Dictionaries().IndexOfDictionary("half"), -1);
  EXPECT_FALSE(FSpell.Dictionaries().Get(FSpell.Dictionaries().IndexOfDictionary("en_GB"))->GetActive());
  EXPECT_TRUE(FSpell.Dictionaries().Get(FSpell.Dictionaries().IndexOfDictionary("en_US"))->GetActive());
  EXPECT_EQ(FSpell.Dictionaries().GetNotActiveDictStr(), "en_GB");

  // Each switch that changes something tells the open editors, which keep answers otherwise.
  TChangeCounter Changed;
  FSpell.Dictionaries().SetActive("en_US", false);
  EXPECT_EQ(FSpell.Dictionaries().GetNotActiveDictStr(), "en_GB,en_US");
  EXPECT_TRUE(FSpell.Check("helo"));  // every dictionary off: nothing is marked
  FSpell.Dictionaries().SetActive("EN_GB", true);
  EXPECT_FALSE(FSpell.Check("helo"));
  EXPECT_EQ(Changed.count(), 2);
  FSpell.Dictionaries().SetActive("en_GB", true);
  FSpell.Dictionaries().SetActive("fr_FR", false);
  EXPECT_EQ(Changed.count(), 2) << "a switch that changes nothing is no news";
}

// A system folder lists one dictionary under several countries' names, as links to its file
// (Debian's de_BE and de_LU lead to de_DE): it is listed once, under the file's own name, so
// that switching it off switches the language off.
TEST_F(SpellTest, ALinkToAnotherDictionaryOfItsFolderIsListedOnce)
{
  const QString System = FDir.Path() + "/system/";
  const QString Elsewhere = FDir.Path() + "/elsewhere/";
  QDir().mkpath(System);
  QDir().mkpath(Elsewhere);
  for (const char* Extension : {".aff", ".dic"})
  {
    ASSERT_TRUE(QFile::copy(SystemDictionaries + "en_US" + Extension, System + "en_US" + Extension));
    ASSERT_TRUE(QFile::link(System + "en_US" + Extension, System + "en_AU" + Extension));
    ASSERT_TRUE(QFile::link(System + "en_US" + Extension, System + "en_ZA" + Extension));
    // A link to a dictionary of no listed folder is the only name that file has here.
    ASSERT_TRUE(QFile::copy(SystemDictionaries + "de_DE" + Extension, Elsewhere + "de_DE" + Extension));
    ASSERT_TRUE(QFile::link(Elsewhere + "de_DE" + Extension, System + "de_AT" + Extension));
  }
  FSpell.SetSystemDictionaryFolders({System});
  FSpell.LoadInstalled("en_US");
  ASSERT_EQ(FSpell.Dictionaries().Count(), 2);
  EXPECT_GE(FSpell.Dictionaries().IndexOfDictionary("en_US"), 0);
  EXPECT_GE(FSpell.Dictionaries().IndexOfDictionary("de_AT"), 0);
  EXPECT_EQ(FSpell.Dictionaries().IndexOfDictionary("en_AU"), -1);
  // English is off, whatever country's name its file also has.
  EXPECT_FALSE(FSpell.Check("hello"));
  EXPECT_TRUE(FSpell.Check("Haus"));
}

// The system's dictionaries (Debian's hunspell packages) serve beside the program's folder,
// whose own files win; the program's "de-DE" finds the system's de_DE.
TEST_F(SpellTest, TheSystemsDictionariesServeBesideTheProgramsOwn)
{
  const QString System = FDir.Path() + "/system/";
  QDir().mkpath(System);
  for (const char* Extension : {".aff", ".dic"})
  {
    ASSERT_TRUE(QFile::copy(SystemDictionaries + "en_US" + Extension, System + "en_US" + Extension));
    ASSERT_TRUE(QFile::copy(SystemDictionaries + "de_DE" + Extension, System + "de_DE" + Extension));
  }
  InstallWords("en_US", "UTF-8", {"ownword"});
  FSpell.SetSystemDictionaryFolders({System});
  FSpell.LoadInstalled("de_DE");
  ASSERT_EQ(FSpell.Dictionaries().Count(), 2);
  EXPECT_GE(FSpell.Dictionaries().IndexOfDictionary("de-DE"), 0);
  EXPECT_FALSE(FSpell.Dictionaries().Get(FSpell.Dictionaries().IndexOfDictionary("de_DE"))->GetActive());
  // The program's en_US, not the system's, answers; each knows where its files are.
  EXPECT_TRUE(FSpell.Check("ownword"));
  EXPECT_FALSE(FSpell.Check("hello"));
  EXPECT_EQ(FSpell.Dictionaries().Get(FSpell.Dictionaries().IndexOfDictionary("en_US"))->Folder(), FFolder);
  EXPECT_EQ(FSpell.Dictionaries().Get(FSpell.Dictionaries().IndexOfDictionary("de_DE"))->Folder(), System);

  TSpell Fresh;
  Fresh.SetDictionaryFolder(FFolder + "none/");
  Fresh.SetSystemDictionaryFolders({System});
  ASSERT_TRUE(Fresh.Load("de-DE")->Loaded());
  EXPECT_TRUE(Fresh.Check("Haus"));
  EXPECT_FALSE(Fresh.Check("Hauss"));
  // By default the program looks where Debian installs them.
  EXPECT_EQ(TSpell().SystemDictionaryFolders(), QStringList{SystemDictionaries});
}

TEST(DecodeDictNameTest, NamesTheLanguageAndTheCountry)
{
  struct TCase
  {
    const char* Code;
    const char* Name;
  };
  const TCase cases[] = {
    {"en_US", "English (United States)"},
    {"de-AT", "German (Austria)"},
    {"sq", "Albanian"},
    {"az-Latn-AZ", "Azerbaijani (Azerbaijan)"},  // the script is no country
    {"vi-DauCu", "Vietnamese"},
    {"Serbian (Cyr)", "UNKNOWN"},
    {"", "UNKNOWN"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(DecodeDictName(c.Code), c.Name) << c.Code;
}

TEST_F(SpellTest, WordsAreCheckedByTheRulesThenByEveryDictionary)
{
  InstallEnglish();
  ASSERT_TRUE(QFile::copy(SystemDictionaries + "de_DE.aff", FFolder + "de_DE.aff"))
    << "hunspell-de-de is installed by scripts/install-deps";
  ASSERT_TRUE(QFile::copy(SystemDictionaries + "de_DE.dic", FFolder + "de_DE.dic"));
  const struct
  {
    const char* Word;
    bool Right;
  } Cases[] = {
    {"hello", true}, {"helo", false}, {"Straße", true},   {"Strasse", false}, {"don't", true},
    {"dont", false}, {"a", true},     {"x2", true},       {"e-mail", true},   {"42", true},
    {"wrld", false}, {"Hallo", true}, {"qwrtzpq", false},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(FSpell.Spell(QString::fromUtf8(Case.Word)), Case.Right) << Case.Word;
  EXPECT_TRUE(FSpell.Suggest("helo").contains("hello"));
  // Suggestions of both dictionaries, each once whatever its case.
  const QStringList Both = FSpell.Suggest("Hallo");
  EXPECT_EQ(std::count_if(Both.begin(), Both.end(),
                          [](const QString& W) { return W.compare("hallo", Qt::CaseInsensitive) == 0; }),
            1)
    << Both.join(",").toStdString();
}

TEST_F(SpellTest, WordsWithDigitsOrSymbolsNeedNoDictionaryButApostrophesDo)
{
  InstallWords("xx_XX", "UTF-8", {"zzz"});
  TCountingDictionary Empty("xx_XX");
  Empty.Load(FFolder);
  for (const char* Word : {"a", "x2", "e-mail", "C++", "4th", "[x]"})
    EXPECT_TRUE(!WordIsCorrect(Word) || QString(Word).size() <= 1) << Word;
  EXPECT_TRUE(WordIsCorrect("don't"));
  EXPECT_FALSE(Empty.Check("don't"));
  EXPECT_EQ(Empty.FCalls, 1);
  InstallWords("en_XX", "UTF-8", {"zzz"});
  FSpell.Load("en_XX");
  for (const char* Word : {"a", "x2", "e-mail"})
    EXPECT_TRUE(FSpell.Spell(Word)) << Word;
  EXPECT_FALSE(FSpell.Spell("don't"));
}

TEST_F(SpellTest, EightBitDictionariesAreAskedInTheirOwnCharacterSet)
{
  for (const char* CharSet : {"microsoft-cp1251", "KOI8-R"})
  {
    const QString Language = QString("ru_") + (CharSet[0] == 'm' ? "CP" : "KOI");
    InstallWords(Language, CharSet, {QString::fromUtf8("елка"), QString::fromUtf8("привет")});
    TCountingDictionary Dictionary(Language);
    Dictionary.Load(FFolder);
    EXPECT_TRUE(Dictionary.Check(QString::fromUtf8("привет"))) << CharSet;
    EXPECT_FALSE(Dictionary.Check(QString::fromUtf8("пока"))) << CharSet;
    EXPECT_TRUE(Dictionary.Suggest(QString::fromUtf8("привот")).contains(QString::fromUtf8("привет"))) << CharSet;
    const int Calls = Dictionary.FCalls;
    // A Greek word has no bytes in the set: Hunspell is not asked.
    EXPECT_FALSE(Dictionary.Check(QString::fromUtf8("λέξη"))) << CharSet;
    EXPECT_EQ(Dictionary.FCalls, Calls) << CharSet;
  }
  FSpell.Load("ru_CP");
  EXPECT_TRUE(FSpell.Spell(QString::fromUtf8("ёлка")));
  EXPECT_TRUE(FSpell.Spell(QString::fromUtf8("Ёлка")) == FSpell.Spell(QString::fromUtf8("Елка")));
}

TEST_F(SpellTest, IgnoredAndChangeAllWordsLastForTheRunAndTellTheEditors)
{
  InstallEnglish();
  TChangeCounter Changed;
  EXPECT_FALSE(FSpell.Spell("wrld"));
  FSpell.AddIgnore("WRLD");
  EXPECT_TRUE(FSpell.Spell("wrld"));
  FSpell.AddCorrection("helo", "hello");
  QString Word = "helo";
  EXPECT_TRUE(FSpell.Replace(Word));
  EXPECT_EQ(Word, "hello");
  Word = "wrld";
  EXPECT_FALSE(FSpell.Replace(Word));
  FSpell.ResetIgnoreAndReplace();
  EXPECT_FALSE(FSpell.Spell("wrld"));
  Word = "helo";
  EXPECT_FALSE(FSpell.Replace(Word));
  EXPECT_EQ(Changed.count(), 3);
}

TEST_F(SpellTest, TheUserDictionaryIsWrittenBackInTheEncodingItWasReadIn)
{
  ZelkTest::TScopedCodePage Page(QStringLiteral("windows-1252"));
  const struct
  {
    const char* Name;
    QByteArray Bytes;
    QByteArray Written;
  } Cases[] = {
    {"UTF-8", QByteArray("\xEF\xBB\xBF") + "zebra\r\ncaf\xC3\xA9\r\n",
     "\xEF\xBB\xBF"
     "caf\xC3\xA9\r\nwrld\r\nzebra\r\n"},
    {"UTF-16LE", QByteArray("\xFF\xFE") + QByteArray("z\0e\0b\0r\0a\0\r\0\n\0c\0a\0f\0\xE9\0", 22),
     QByteArray("\xFF\xFE") + QByteArray("c\0a\0f\0\xE9\0\r\0\n\0w\0r\0l\0d\0\r\0\n\0z\0e\0b\0r\0a\0\r\0\n\0", 38)},
    {"windows-1252", "zebra\r\ncaf\xE9", "caf\xE9\r\nwrld\r\nzebra\r\n"},
  };
  for (const auto& Case : Cases)
  {
    ZelkTest::WriteFile(FFolder + "userdic.dat", Case.Bytes);
    TSpell Spell;
    Spell.SetDictionaryFolder(FFolder);
    EXPECT_EQ(Spell.GetCustomDict(), QStringList({QString::fromUtf8("caf\xC3\xA9"), "zebra"})) << Case.Name;
    EXPECT_TRUE(Spell.Spell("ZEBRA")) << Case.Name;
    Spell.AddToCustomDict("wrld");
    EXPECT_EQ(UserDic(), Case.Written) << Case.Name;
  }
  // A word the code page cannot hold turns the file into UTF-8.
  TSpell Spell;
  Spell.SetDictionaryFolder(FFolder);
  ZelkTest::WriteFile(FFolder + "userdic.dat", "zebra\r\n");
  Spell.AddToCustomDict(QString::fromUtf8("пример"));
  EXPECT_EQ(UserDic(), "\xEF\xBB\xBFzebra\r\n\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80\r\n");
}

TEST_F(SpellTest, ANewUserDictionaryIsUTF8AndTheLastWordRemovedDeletesIt)
{
  TChangeCounter Changed;
  FSpell.AddToCustomDict(QString::fromUtf8("пример"));
  EXPECT_EQ(UserDic(), "\xEF\xBB\xBF\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80\r\n");
  FSpell.AddToCustomDict(QString::fromUtf8("ПРИМЕР"));  // there already
  EXPECT_EQ(Changed.count(), 1);
  FSpell.RemoveFromCustomDict(QString::fromUtf8("Пример"));
  EXPECT_FALSE(QFile::exists(FFolder + "userdic.dat"));
  EXPECT_EQ(Changed.count(), 2);
}

TEST_F(SpellTest, DeactivatingStoresTheDictionariesThatWereSwitchedOff)
{
  InstallEnglish("en_US");
  InstallEnglish("en_GB");
  InstallWords("ru_RU", "UTF-8", {QString::fromUtf8("привет")});
  // The settings bind their field; a field of the test's stands in for it.
  QString notActive = "en_GB";
  QString* const before = BindNotActiveDictionaries(&notActive);
  EXPECT_FALSE(FSpell.Spell("helo"));  // the first check lists them
  EXPECT_EQ(FSpell.Dictionaries().Count(), 3);
  EXPECT_FALSE(FSpell.Dictionaries().Get(FSpell.Dictionaries().IndexOfDictionary("en_GB"))->GetActive());
  FSpell.Dictionaries().SetActive("ru_RU", false);
  FSpell.Deactivate();
  EXPECT_EQ(notActive, "en_GB,ru_RU");
  EXPECT_EQ(FSpell.Dictionaries().Count(), 0);
  BindNotActiveDictionaries(before);
}

TEST_F(SpellTest, AWordAddedSurvivesAProcessKilledRightAfter)
{
  QProcess Add;
  Add.start(ZelkTest::RuntimePath("zelk_spell_add_word"), {FFolder, QString::fromUtf8("пример")});
  ASSERT_TRUE(Add.waitForStarted());
  QByteArray Output;
  while (!Output.contains("added\n") && Add.state() == QProcess::Running)
  {
    Add.waitForReadyRead(100);
    Output += Add.readAllStandardOutput();
  }
  ASSERT_TRUE(Output.contains("added\n")) << Add.readAllStandardError().toStdString();
  Add.kill();
  ASSERT_TRUE(Add.waitForFinished(30000));
  EXPECT_EQ(FSpell.GetCustomDict(), QStringList({QString::fromUtf8("пример")}));
}
