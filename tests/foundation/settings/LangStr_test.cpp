/*
 * Checks which interface language the program takes at start, how texts and their pieces are found
 * by number, and how language ids are read. The tests that need files install .lng files in a
 * sandbox and call InitLang, then look at the outcome through CurrentLanguage(), Languages() and
 * GetLangStr(). The loaded language is shared state, so InitLang has to run before a text is asked
 * for, and a later InitLang or SetLanguage changes what the same number returns.
 */
#include "foundation/settings/LangStr.h"

#include "SettingsSandbox.h"
#include "foundation/settings/Params.h"

#include <QFile>
#include <gtest/gtest.h>

namespace
{
// An index below 0 means that no language is loaded, and then the list must not be indexed. The
// null string returned in that case compares equal to "".
QString CurrentName()
{
  return CurrentLanguage() < 0 ? QString() : Languages()[CurrentLanguage()].Name;
}
}

TEST(LangStr, StartLanguageChoice)
{
  struct Case
  {
    QStringList Files;
    QString StoredFile;  // [Options] "LanguageFile"
    int32_t Locale;
    const char* Expected;
  };
  const Case cases[] = {
    {{"English.lng", "German.lng"}, "", 0x040C, "English"},  // French user: English
    {{"German.lng"}, "", 0x040C, "Deutsch"},                 // German alone: the first file
    {{"English.lng", "German.lng"}, "", 0x0407, "Deutsch"},
    {{"English.lng", "German.lng"}, "", 0x0C07, "English"},  // "0407" is German of Germany only
    {{"English.lng", "German.lng"}, "German.lng", 0x0409, "Deutsch"},
    {{"English.lng", "German.lng"}, "/elsewhere/German.lng", 0x0409, "Deutsch"},  // only the file name counts
    {{"English.lng", "German.lng"}, "Missing.lng", 0x0407, "Deutsch"},
    {{"English.lng", "Russian.lng"}, "", 0x0419, "Russkij"},
    {{"English.lng", "Serbian.lng"}, "", 0x241A, "Srpski"},  // "1A" matches the low byte
    {{"NoName.lng", "German.lng"}, "", 0x0409, "Deutsch"},   // a file without a name is no language
    {{"English.lng", "German.lng"}, "", 0, "English"},        // C locale
  };
  for (const Case& c : cases)
  {
    // Made inside the loop, so that a case finds only the language files it names itself.
    ZelkTest::SettingsSandbox sandbox;
    ASSERT_TRUE(sandbox.InstallLanguages(c.Files));
    Params::Options.LanguageFile = c.StoredFile;
    ASSERT_TRUE(InitLang(Params::ProgramFolder, c.Locale));
    EXPECT_EQ(CurrentName(), c.Expected) << c.Files.join(",").toStdString() << " " << c.Locale;
    // InitLang writes its choice back. Whether the stored name was empty, a full path or a missing
    // file, it ends as the FileName of the language taken.
    EXPECT_EQ(Params::Options.LanguageFile, Languages()[CurrentLanguage()].FileName);
  }
}

TEST(LangStr, LanguageFilesBesideTheProgramAndNone)
{
  ZelkTest::SettingsSandbox sandbox;
  ASSERT_TRUE(sandbox.InstallLanguages({"German.lng"}, false));
  ASSERT_TRUE(InitLang(Params::ProgramFolder, 0x0409));
  EXPECT_EQ(CurrentName(), "Deutsch");
  EXPECT_EQ(Languages()[0].TranslatorName, "Jemand");
  EXPECT_EQ(Languages()[0].ID, 0x0407);

  // With its only file gone, a second InitLang must also drop the German loaded before: the index
  // falls to -1 and texts are empty.
  QFile::remove(sandbox.Path("program/German.lng"));
  EXPECT_FALSE(InitLang(Params::ProgramFolder, 0x0409));
  EXPECT_EQ(CurrentLanguage(), -1);
  EXPECT_EQ(GetLangStr(2), "");
}

TEST(LangStr, TextsAndPieces)
{
  ZelkTest::SettingsSandbox sandbox;
  ASSERT_TRUE(sandbox.InstallLanguages({"English.lng", "German.lng"}));
  ASSERT_TRUE(InitLang(Params::ProgramFolder, 0x0409));
  EXPECT_EQ(GetLangStr(7), "First line\rSecond line");
  // Pieces are separated by "\r" and counted from 0; an index past the last piece gives an empty
  // string.
  EXPECT_EQ(GetLangSubStr(7, 0), "First line");
  EXPECT_EQ(GetLangSubStr(7, 1), "Second line");
  EXPECT_EQ(GetLangSubStr(7, 2), "");
  EXPECT_EQ(GetLangSubStr(50, 2), "High");
  // A text without a separator is its own piece 0.
  EXPECT_EQ(GetLangSubStr(10, 0), "Ten");
  EXPECT_EQ(GetLangStr(3), "");
  EXPECT_EQ(GetLangSubStr(3, 0), "");
  // Ids are kept in text order ("10" before "2"); every one is still found.
  for (auto [id, text] : {std::pair{2, "Two"}, {10, "Ten"}, {25, "OK button"}, {100, "Form caption"}, {10025, "OK button hint"}})
    EXPECT_EQ(GetLangStr(id), text) << id;

  // Switching loads the other file's texts; a bad index or the current one changes nothing.
  SetLanguage(GetLanguage(0x0407));
  EXPECT_EQ(GetLangStr(2), "Zwei");
  // The German file has no text 7. The answer is empty, not the English text loaded before.
  EXPECT_EQ(GetLangStr(7), "");
  SetLanguage(99);
  SetLanguage(-1);
  EXPECT_EQ(GetLangStr(2), "Zwei");
  EXPECT_EQ(AddLanguageFile(sandbox.Path("program/Languages/Missing.lng")), -1);
  EXPECT_EQ(AddLanguageFile(Languages()[1].FileName.toUpper()), 1);  // already known, in any case
}

TEST(LangStr, LanguageIds)
{
  // Digits are taken in pairs: the odd third digit of "123" is dropped, which leaves 0x12, and the
  // pair "zz" adds nothing to "zz19". "0G" is no valid pair and gives 0.
  for (auto [text, id] : {std::pair{"0409", 0x0409}, {"09", 9}, {"0419", 0x0419}, {"123", 0x12}, {"zz19", 0x19},
                          {"", 0}, {"0G", 0}})
    EXPECT_EQ(ParseLanguageId(text), id) << text;
  // The country counts as well as the language, so German gives 0x0407 for Germany and 0x0C07 for
  // Austria.
  for (auto [name, id] : {std::pair{"fr_FR", 0x040C}, {"de_DE", 0x0407}, {"de_AT", 0x0C07}, {"en_US", 0x0409},
                          {"en_GB", 0x0809}, {"pt_BR", 0x0416}, {"C", 0}})
    EXPECT_EQ(LocaleToLanguageId(QLocale(name)), id) << name;
}
