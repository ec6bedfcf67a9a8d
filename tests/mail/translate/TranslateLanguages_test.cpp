/*
 * Checks how the list of translation languages is read from JSON, filtered, sorted, searched and
 * replaced. ParseLangsJSon swaps a list that the whole process shares, and TranslationLanguages()
 * and LangByID() read it; tests that depend on its content therefore parse their own input first,
 * and TearDown parses the shipped list again. The last test reads on one thread while another
 * replaces the list.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <thread>

#include "mail/translate/TranslateLanguages.h"

// The offered languages: the list shipped with the program, a service answer kept to the
// offered codes and sorted by own name, the look-ups, and a refresh while another thread reads.
namespace
{
class TranslateLanguagesTest : public ::testing::Test
{
protected:
  void TearDown() override { ParseLangsJSon(ShippedList()); }
  // A resource that cannot be opened gives an empty array, which parses to an empty list, so the
  // checks for 52 languages then fail.
  static QByteArray ShippedList()
  {
    QFile File(":/mail/translate/DEFAULT_LANGS");
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  }
  static QStringList Codes()
  {
    QStringList Codes;
    for (const TATLanguage& Language : *TranslationLanguages())
      Codes << Language.FID;
    return Codes;
  }
};

// The look-up ignores case: "DE" finds the entry whose FID is "de". A code that is not offered,
// such as tlh, gives an empty optional.
TEST_F(TranslateLanguagesTest, TheShippedListOffersTheFiftyTwoLanguages)
{
  ParseLangsJSon(ShippedList());
  EXPECT_EQ(TranslationLanguages()->size(), 52u);
  const std::optional<TATLanguage> German = LangByID("DE");
  ASSERT_TRUE(German);
  EXPECT_EQ(German->FID, "de");
  EXPECT_EQ(German->FNatName, "Deutsch");
  EXPECT_FALSE(German->FRTL);
  ASSERT_TRUE(LangByID("he"));
  EXPECT_TRUE(LangByID("he")->FRTL);
  EXPECT_FALSE(LangByID("tlh"));
}

// Six of the seven entries remain, since tlh-Latn is not offered. ZH-hans is matched without
// regard to case but keeps the spelling of the service. The order follows the code points of the
// first letters: D, E, í (U+00ED), Р (U+0420), ا (U+0627), 中 (U+4E2D).
TEST_F(TranslateLanguagesTest, AServiceAnswerIsKeptToTheOfferedCodesAndSortedByOwnName)
{
  ParseLangsJSon(R"JSON({"dictionary":{},"translation":{
    "tlh-Latn":{"name":"Klingon","nativeName":"Klingon","dir":"ltr"},
    "ru":{"name":"Russian","nativeName":"Русский","dir":"ltr"},
    "de":{"name":"German","nativeName":"Deutsch","dir":"ltr"},
    "ZH-hans":{"name":"Chinese Simplified","nativeName":"中文 (简体)","dir":"ltr"},
    "ar":{"name":"Arabic","nativeName":"العربية","dir":"rtl"},
    "is":{"name":"Icelandic","nativeName":"íslenska","dir":"ltr"},
    "en":{"name":"English","nativeName":"English","dir":"ltr"}}})JSON");
  // Ordinal: upper-case Latin first, then lower-case, then other scripts by code point.
  EXPECT_EQ(Codes(), (QStringList{"de", "en", "is", "ru", "ar", "ZH-hans"}));
  EXPECT_TRUE(LangByID("ar")->FRTL);

  // Empty input, a wrong type at either level, a missing "translation" and JSON that breaks off
  // all leave an empty list; the previous one is not kept.
  for (const char* NoList : {"", "[]", "{\"translation\":[]}", "{\"dictionary\":{}}", "{\"translation\":"})
  {
    ParseLangsJSon(NoList);
    EXPECT_TRUE(TranslationLanguages()->empty()) << NoList;
  }
}

TEST_F(TranslateLanguagesTest, ALanguagesNameInAnotherLanguageFallsBackToTheEnglishName)
{
  // The piece " sorte" after the last comma has no equals sign and belongs to no pair, so fr gives
  // "allemand". A code without a pair, or an empty one, gives FName.
  const TATLanguage German{"German", "de", "Deutsch", "en=German,de=Deutsch,fr=allemand, sorte", false};
  EXPECT_EQ(German.NatNameOn("de"), "Deutsch");
  EXPECT_EQ(German.NatNameOn("fr"), "allemand") << "commas alone separate the pairs";
  EXPECT_EQ(German.NatNameOn("it"), "German");
  EXPECT_EQ(German.NatNameOn(""), "German");
}

TEST_F(TranslateLanguagesTest, EveryOfferedLanguageIsNamedInEveryOfferedLanguage)
{
  ParseLangsJSon(ShippedList());
  const QStringList All = Codes();
  ASSERT_EQ(All.size(), 52);
  for (const TATLanguage& Language : *TranslationLanguages())
  {
    // Each pair present (the English name is only the fallback), and the language's own name the
    // one the list shows.
    const QStringList Pairs = Language.FLangNames.split(u',');
    // The split is at every comma, so a name with a comma of its own would give more than 52
    // pieces. Over the whole list this makes 52 × 52 = 2,704 names.
    EXPECT_EQ(Pairs.size(), 52) << Language.FID.toStdString();
    for (const QString& Code : All)
      EXPECT_TRUE(Pairs.contains(QRegularExpression("^" + QRegularExpression::escape(Code) + "=.+$")))
        << Language.FID.toStdString() << " on " << Code.toStdString();
    EXPECT_EQ(Language.NatNameOn(Language.FID), Language.FNatName);
    EXPECT_EQ(Language.NatNameOn("en"), Language.FName);
  }
  const struct
  {
    const char* Language;
    const char* On;
    const char* Name;
  } Cases[] = {
    {"de", "fr", "Allemand"},
    {"de", "ja", "ドイツ語"},
    {"pt", "de", "Portugiesisch (Brasilien)"},
    {"pt-PT", "de", "Portugiesisch (Portugal)"},
    {"sr-Latn", "sr-Cyrl", "српски (латиница)"},
    // A name with a comma of its own keeps the pairs apart.
    {"zh-Hant", "ru", "Китайский (традиционное письмо)"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(LangByID(Case.Language)->NatNameOn(Case.On), QString::fromUtf8(Case.Name)) << Case.Language << " on " << Case.On;
}

// The file name without folder and suffix decides. A name that is not known, or an empty one,
// falls back to en.
TEST_F(TranslateLanguagesTest, ALanguageFileGivesItsTranslationLanguage)
{
  const struct
  {
    const char* File;
    const char* Code;
  } Cases[] = {{"/opt/zelk/Languages/German.lng", "de"}, {"belarusian.lng", "ru"}, {"PortuguesePT.lng", "pt-PT"},
               {"Chinese_Simpl.lng", "zh-Hans"}, {"Klingon.lng", "en"}, {"", "en"}};
  for (const auto& Case : Cases)
    EXPECT_EQ(LangFromFile(Case.File), Case.Code) << Case.File;
  // A language chosen explicitly wins; the language file counts just when the choice is empty.
  EXPECT_EQ(CurDefTransLang("", "German.lng"), "de");
  EXPECT_EQ(CurDefTransLang("fr", "German.lng"), "fr");
}

TEST_F(TranslateLanguagesTest, ARefreshNeverShowsAReaderAHalfBuiltList)
{
  const QByteArray Two = R"({"translation":{"de":{"name":"German","nativeName":"Deutsch"},"fr":{"name":"French","nativeName":"Français"}}})";
  std::atomic<bool> Stop{false};
  // The reader only counts what it finds wrong; the assertion follows after the join, on the
  // test's own thread.
  std::atomic<int> Torn{0};
  std::thread Reader([&] {
    while (!Stop)
    {
      // A complete list has 2 or 52 entries here, so any other size means a list seen while it was
      // being built.
      const size_t Size = TranslationLanguages()->size();
      if (Size != 2 && Size != 52)
        ++Torn;
      // The two look-ups may meet different lists. Reading through the second result still works
      // because de is in both, each time with the name German.
      if (LangByID("de") && LangByID("de")->FName != "German")
        ++Torn;
    }
  });
  for (int I = 0; I < 200; ++I)
    ParseLangsJSon(I % 2 ? Two : ShippedList());
  // Must come before the join, or the reader's loop would not end.
  Stop = true;
  Reader.join();
  EXPECT_EQ(Torn, 0);
}
}
