#include "foundation/text/Spell.h"

#include "TestSupport.h"

#include <QFile>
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
  }
  void InstallEnglish(const QString& baseName = "en_US") const
  {
    ASSERT_TRUE(QFile::copy(SystemDictionaries + "en_US.aff", FFolder + baseName + ".aff"));
    ASSERT_TRUE(QFile::copy(SystemDictionaries + "en_US.dic", FFolder + baseName + ".dic"));
  }
  ZelkTest::TempDir FDir;
  QString FFolder;
  TSpell FSpell;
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

  FSpell.Dictionaries().SetActive("en_US", false);
  EXPECT_EQ(FSpell.Dictionaries().GetNotActiveDictStr(), "en_GB,en_US");
  EXPECT_TRUE(FSpell.Check("helo"));  // every dictionary off: nothing is marked
  FSpell.Dictionaries().SetActive("EN_GB", true);
  EXPECT_FALSE(FSpell.Check("helo"));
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
