/*
 * Drives the about box and the language dialog with language files written into a sandbox.
 * InitLang reads the program folder, so files are added first and InitLang runs again after an
 * addition. The tests then switch languages, through SetLanguage or the dialog, and check the
 * labels or the language in force.
 */
#include "app/shell/AboutForm.h"
#include "app/shell/LanguagesDialog.h"

#include "DialogDriver.h"
#include "SettingsSandbox.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace
{
class AboutFormTest : public ::testing::Test
{
protected:
  // A language file of the sandbox's program folder, beside the English one.
  void AddLanguage(const QString& name, const QString& id, const QString& translator, const QString& url)
  {
    // The texts include the %d that the about box must replace with a year. An empty url still
    // writes its key, which gives a translator without a link.
    ZelkTest::WriteFile(FSandbox.Path("program/Languages/" + name + ".lng"),
                        ("[Info]\nLanguageName=" + name + "\nLanguageID=" + id + "\nTranslatorName=" + translator +
                         "\nTranslatorURL=" + url + "\n[Texts]\n10=OK\n182=Über ZELK\n183=(c) %d\n1=Übersetzt von:\n")
                          .toUtf8());
  }

  ZelkTest::SettingsSandbox FSandbox;
};
}

TEST_F(AboutFormTest, ShowsTheTranslatorOfATranslationOnly)
{
  AddLanguage("Deutsch", "0407", "Hanna Beispiel", "https://example.invalid/hanna");
  AddLanguage("Dansk", "06", "Anon", "");
  ASSERT_TRUE(InitLang(FSandbox.Path("program/"), 9));
  ZelkTest::TTestClock clock(QDateTime(QDate(2031, 5, 4), QTime(10, 0)));
  // This is a global that outlives the test, so its value is put back at the end.
  const QDateTime programDate = Params::ProgramFileDate;
  // Differs from the clock's day, so the build label shows which of the two dates it uses.
  Params::ProgramFileDate = QDateTime(QDate(2031, 4, 30), QTime(9, 0));

  struct TCase
  {
    const char* Language;
    bool Translator;
    bool Link;
  };
  for (const TCase& c : {TCase{"English", false, false}, TCase{"Deutsch", true, true}, TCase{"Dansk", true, false}})
  {
    // Languages are found by name, so the test does not depend on their order in the list.
    for (int i = 0; i < int(Languages().size()); ++i)
      if (Languages()[i].Name == c.Language)
        SetLanguage(i);
    // Created after the switch, a new form for each language, so no text is left from the previous
    // one.
    TAboutForm form;
    form.show();
    EXPECT_EQ(form.TranslatorLab->isVisible(), c.Translator) << c.Language;
    EXPECT_EQ(form.Label1->isVisible(), c.Translator) << c.Language;
    EXPECT_TRUE(form.Label2->text().contains("2031")) << c.Language;
    EXPECT_FALSE(form.Label2->text().contains("%d")) << c.Language;
    EXPECT_TRUE(form.windowTitle().contains("ZELK Vault")) << form.windowTitle().toStdString();
    if (c.Translator)
    {
      // The hand cursor and the tooltip go with a url: the second translation names a translator
      // but gives none, so it gets the plain arrow and no tooltip.
      EXPECT_EQ(form.TranslatorLab->cursor().shape(), c.Link ? Qt::PointingHandCursor : Qt::ArrowCursor);
      EXPECT_EQ(form.TranslatorLab->toolTip().isEmpty(), !c.Link);
    }
    if (QString(c.Language) == "English")
    {
      EXPECT_TRUE(form.BuildLab->text().contains("2031-04-30"));
      form.grab().save(ZelkTest::ArtifactPath("about-box.png"));
    }
  }
  Params::ProgramFileDate = programDate;
}

TEST_F(AboutFormTest, TheFirstRunAsksForALanguageOnlyWhenThereIsAChoice)
{
  ASSERT_TRUE(InitLang(FSandbox.Path("program/"), 9));
  {
    // The inner block ends the counter before the dialogs below are shown.
    ZelkTest::TDialogCounter<TLanguagesDialog> shown;
    SelectLanguage();
    EXPECT_EQ(shown.Count(), 0);
  }

  AddLanguage("Deutsch", "0407", "Hanna Beispiel", "");
  ASSERT_TRUE(InitLang(FSandbox.Path("program/"), 9));
  // The handler must be registered before SelectLanguage, which brings up the dialog it answers.
  ZelkTest::WhenShown<TLanguagesDialog>([](TLanguagesDialog* d) {
    ASSERT_EQ(d->LanguagesCB->count(), 2);
    EXPECT_EQ(d->LanguagesCB->currentText(), "English");
    d->LanguagesCB->setCurrentIndex(d->LanguagesCB->findText("Deutsch"));
    d->OKBtn->click();
  });
  SelectLanguage();
  EXPECT_EQ(Languages()[CurrentLanguage()].Name, "Deutsch");

  // Closing the dialog keeps the language.
  ZelkTest::WhenShown<TLanguagesDialog>([](TLanguagesDialog* d) {
    // Another language is picked before rejecting, so the check below proves that the choice alone
    // changes nothing without OK.
    d->LanguagesCB->setCurrentIndex(d->LanguagesCB->findText("English"));
    d->reject();
  });
  SelectLanguage();
  EXPECT_EQ(Languages()[CurrentLanguage()].Name, "Deutsch");
}
