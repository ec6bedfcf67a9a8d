#include "platform/desktop/KeyboardLayout.h"

#include <gtest/gtest.h>

// The language of an X layout name, which chooses the direction Ctrl and Shift give the text.
TEST(KeyboardLayout, ALayoutNameStandsForItsLanguageWhateverItsVariant)
{
  const struct
  {
    const char* Layout;
    QLocale::Language Language;
  } Cases[] = {
    {"us", QLocale::English},       {"il", QLocale::Hebrew},        {"il(phonetic)", QLocale::Hebrew},
    {"il:2", QLocale::Hebrew},      {"jp", QLocale::Japanese},      {"ara", QLocale::Arabic},
    {"ir", QLocale::Persian},       {"de(nodeadkeys)", QLocale::German}, {"fa", QLocale::Persian},
    {"he", QLocale::Hebrew},        {"", QLocale::AnyLanguage},     {"nothing", QLocale::AnyLanguage},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(LanguageOfLayout(Case.Layout), Case.Language) << Case.Layout;
}
