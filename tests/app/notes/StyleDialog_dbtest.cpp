/*
 * Runs EditRVStyle and NewRVStyle with a real TRVStyleDialog, whose controls are worked by a
 * callback registered through WhenShown. The fixture holds what the dialog reads and changes: the
 * template collection, the list of lines, and the shortcuts kept by the settings and by a tag.
 * After the dialog closes, the tests compare these with the returned name and id and with the
 * messages TTestPrompt recorded. An accepted dialog changes this shared state, so tests that loop
 * over cases call Reset before each one. Templates are addressed by position, 0 being the default
 * template.
 */
#include "app/notes/StyleDialog.h"

#include "DialogDriver.h"
#include "SettingsSandbox.h"
#include "TestPrompt.h"
#include "controls/HotKeyEdit.h"
#include "foundation/core/LangTexts.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "model/items/TagStore.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The template dialog as the user drives it: keys typed into its key box, with the questions
// about keys other holders have; names checked on OK; the default template; a new template's
// start.
namespace
{
class StyleDialogTest : public ::testing::Test
{
public:
  void SetUp() override
  {
    ASSERT_TRUE(InitLang());
    Reset();
  }
  // The default templates and the settings' keys as they come.
  void Reset()
  {
    // A shortcut holds the key code in its low byte, with 0x4000 for Ctrl and 0x8000 for Alt. So
    // 0x0072 is F3, 0x4047 is Ctrl+G, and 0xC04B further down is Ctrl+Alt+K. Zero means no key.
    Params::SetShortCut(709, 0x0072);
    Params::SetShortCut(900, 0x4047);
    SetTagShortcut("work", 0);
    FLines.clear();
    FStyles = UpgradeOldStyles({}, QFont("Arial", 12));
    // The default template is listed under its translated text, the others under their own names.
    // The two lines added after the loop carry id 0 and belong to no template.
    for (const TRVStyleTemplate& t : FStyles.Items)
      FLines.emplace_back(t.Name == DefaultStyleName ? GetLangStr(432) : t.Name, t.Id);
    FLines.emplace_back("edit", 0);
    FLines.emplace_back("new", 0);
  }
  // The reference points into FStyles, so don't keep it across Reset or a dialog run that may add
  // templates.
  TRVStyleTemplate& At(int index) { return FStyles.Items.at(size_t(index)); }
  // Edits template index with the dialog driven by act; the dialog's answer.
  bool Edit(int index, std::function<void(TRVStyleDialog*)> act, QString* name = nullptr, int* id = nullptr)
  {
    // Name and id go in as the template's own and come back as the dialog's answer. Local copies
    // keep the template itself from being changed through these arguments.
    QString shownName = At(index).Name;
    int shownId = At(index).Id;
    // The callback has to be registered first, because EditRVStyle returns only once the dialog is
    // closed. It follows that act must end by closing the dialog.
    WhenShown<TRVStyleDialog>(std::move(act));
    const bool ok = EditRVStyle(nullptr, FStyles, FLines, shownName, shownId);
    if (name)
      *name = shownName;
    if (id)
      *id = shownId;
    return ok;
  }

  SettingsSandbox FSandbox;
  TTestPrompt FPrompt;
  TRVStyleTemplateCollection FStyles;
  TStyleLines FLines;
};

// One run on template 3: Prepare hands keys out before the dialog opens, Answer replies to a
// question if one comes, and Named and Check are called after the dialog has closed.
struct TKeyCase
{
  const char* What;
  Qt::Key Key;
  Qt::KeyboardModifiers Modifiers;
  std::function<void(StyleDialogTest&)> Prepare;
  // Texts the question names; none: no question.
  std::function<QStringList(StyleDialogTest&)> Named;
  int Answer;
  // After OK: the key the template has, and whether each other holder still has it.
  std::function<void(StyleDialogTest&, uint16_t key)> Check;
};

TEST_F(StyleDialogTest, AKeyOtherHoldersHaveIsAskedForAndTakenFromAllOfThemOnOK)
{
  const TKeyCase cases[] = {
    {"command 709, yes", Qt::Key_F3, Qt::NoModifier, [](StyleDialogTest&) {},
     [](StyleDialogTest&) { return QStringList{GetLangStr(1404) + "/" + GetLangStr(509)}; }, IDYES,
     [](StyleDialogTest& t, uint16_t key) {
       EXPECT_EQ(t.At(3).ShortCut, key);
       // A yes moves the key: the command is left with none.
       EXPECT_EQ(Params::GetShortCut(709, false), 0);
     }},
    {"command 709, no", Qt::Key_F3, Qt::NoModifier, [](StyleDialogTest& t) { t.At(3).ShortCut = 0x4031; },
     [](StyleDialogTest&) { return QStringList{GetLangStr(509)}; }, IDNO,
     [](StyleDialogTest& t, uint16_t key) {
       // A no leaves the template the key it had before. Prepare gives it 0x4031, Ctrl+1, so that
       // a kept key can be told from a cleared one.
       EXPECT_EQ(t.At(3).ShortCut, 0x4031);
       EXPECT_EQ(Params::GetShortCut(709, false), key);
     }},
    {"command 900 only", Qt::Key_G, Qt::ControlModifier, [](StyleDialogTest&) {},
     [](StyleDialogTest&) { return QStringList(); }, IDYES,
     [](StyleDialogTest& t, uint16_t key) {
       EXPECT_EQ(t.At(3).ShortCut, key);
       // Command 900 is no rival: it and the template both hold Ctrl+G afterwards, and nothing is
       // asked.
       EXPECT_EQ(Params::GetShortCut(900, false), key);
     }},
    {"a tag", Qt::Key_K, Qt::ControlModifier | Qt::AltModifier,
     [](StyleDialogTest&) { SetTagShortcut("work", 0xC04B); },
     [](StyleDialogTest&) { return QStringList{GetLangStr(8602) + " \"work\""}; }, IDYES,
     [](StyleDialogTest& t, uint16_t key) {
       EXPECT_EQ(t.At(3).ShortCut, key);
       EXPECT_EQ(GetTagShortcut("work"), 0);
     }},
    {"two other templates", Qt::Key_J, Qt::ControlModifier | Qt::AltModifier,
     [](StyleDialogTest& t) {
       // Two templates hold Ctrl+Alt+J at once. A single question has to name both, and one yes
       // clears both.
       t.At(1).ShortCut = 0xC04A;
       t.At(6).ShortCut = 0xC04A;
     },
     [](StyleDialogTest& t) {
       // The ampersand marks the access key in the caption of text 709, and the question shows the
       // caption without it.
       return QStringList{GetLangStr(709).remove('&') + " \"" + t.At(1).Name + "\"", GetLangStr(709).remove('&') + " \"" + t.At(6).Name + "\""};
     },
     IDYES,
     [](StyleDialogTest& t, uint16_t key) {
       EXPECT_EQ(t.At(3).ShortCut, key);
       EXPECT_EQ(t.At(1).ShortCut, 0);
       EXPECT_EQ(t.At(6).ShortCut, 0);
     }},
    {"the default template's", Qt::Key_D, Qt::ControlModifier | Qt::AltModifier,
     [](StyleDialogTest& t) { t.At(0).ShortCut = 0xC044; },
     [](StyleDialogTest&) { return QStringList{GetLangStr(709).remove('&') + " \"" + GetLangStr(432) + "\""}; }, IDYES,
     [](StyleDialogTest& t, uint16_t) { EXPECT_EQ(t.At(0).ShortCut, 0); }},
  };
  for (const TKeyCase& c : cases)
  {
    SCOPED_TRACE(c.What);
    Reset();
    // Prepare comes after Reset, which would otherwise wipe out the keys it assigns.
    c.Prepare(*this);
    FPrompt.Messages.clear();
    // The answer is replaced for each case, so one left unused by a case without a question cannot
    // reach the next.
    FPrompt.MessageAnswers = {c.Answer};
    uint16_t typed = 0;
    ASSERT_TRUE(Edit(3, [&](TRVStyleDialog* dialog) {
      QTest::keyClick(dialog->ShortCutHK, c.Key, c.Modifiers);
      // Converts the Qt key to the stored form, so that Check can compare numbers: Ctrl+Alt+J
      // gives 0xC04A.
      typed = KeyToShortCut(QKeyCombination(c.Modifiers, c.Key));
      dialog->OKBtn->click();
    }));
    const QStringList named = c.Named(*this);
    if (named.isEmpty())
      EXPECT_TRUE(FPrompt.Messages.isEmpty());
    else
    {
      ASSERT_EQ(FPrompt.Messages.size(), 1);
      EXPECT_EQ(FPrompt.MessageCaptions.value(0), GetLangStr(82));
      for (const QString& holder : named)
        EXPECT_TRUE(FPrompt.Messages[0].contains(holder)) << FPrompt.Messages[0].toStdString();
      EXPECT_TRUE(FPrompt.Messages[0].contains(ShortCutToText(typed)));
    }
    c.Check(*this, typed);
  }
}

TEST_F(StyleDialogTest, TheDefaultTemplateKeepsItsNameAndCannotBeRemoved)
{
  QString name;
  ASSERT_TRUE(Edit(
    0,
    [](TRVStyleDialog* dialog) {
      EXPECT_FALSE(dialog->StyleNameEd->isEnabled());
      EXPECT_FALSE(dialog->RemoveBtn->isEnabled());
      // The size is written straight into the dialog's working copy, without the font dialog; OK
      // has to carry it into the template.
      dialog->FText.Size = 20;
      dialog->OKBtn->click();
    },
    &name));
  // The template keeps the constant as its stored name, even though FLines lists it under text
  // 432.
  EXPECT_EQ(At(0).Name, DefaultStyleName);
  EXPECT_EQ(At(0).TextStyle.Size, 20);
  EXPECT_TRUE(FPrompt.Messages.isEmpty());
}

TEST_F(StyleDialogTest, NamesAreCheckedOnOK)
{
  // Its own name is no clash; another template's and an empty one keep the dialog open.
  QString name;
  ASSERT_TRUE(Edit(2, [](TRVStyleDialog* dialog) { dialog->OKBtn->click(); }, &name));
  EXPECT_EQ(name, At(2).Name);
  EXPECT_TRUE(FPrompt.Messages.isEmpty());

  const QString other = At(4).Name;
  QStringList seen;
  ASSERT_TRUE(Edit(2, [&](TRVStyleDialog* dialog) {
    // These names belong to template 4, to nobody, and to the default template. Spaces alone count
    // as empty and bring message 707.
    for (const QString& bad : {other, QString("   "), DefaultStyleName})
    {
      dialog->StyleNameEd->setText(bad);
      dialog->OKBtn->click();
      // The click runs the OK handler before it returns, so visibility read here tells whether the
      // name was refused: "1" means still open.
      seen << QString::number(dialog->isVisible());
    }
    dialog->StyleNameEd->setText("Renamed");
    dialog->OKBtn->click();
  }, &name));
  EXPECT_EQ(seen, (QStringList{"1", "1", "1"}));
  ASSERT_EQ(FPrompt.Messages.size(), 3);
  EXPECT_EQ(FPrompt.Messages[0], FormatText(GetLangStr(712), {other}));
  EXPECT_EQ(FPrompt.Messages[1], GetLangStr(707));
  EXPECT_EQ(name, "Renamed");
  EXPECT_EQ(At(2).Name, "Renamed");
}

TEST_F(StyleDialogTest, RemoveAnswersTheNegatedIdWithoutCheckingTheName)
{
  int id = 0;
  const int before = At(5).Id;
  ASSERT_TRUE(Edit(5, [](TRVStyleDialog* dialog) {
    // An empty name would be refused on OK, so the absence of messages shows that Remove skips
    // that check.
    dialog->StyleNameEd->clear();
    dialog->RemoveBtn->click();
  }, nullptr, &id));
  // Removal counts as an accepted dialog, and only the sign of the id sets it apart from an edit:
  // a template with id 6 would answer -6.
  EXPECT_EQ(id, -before);
  EXPECT_TRUE(FPrompt.Messages.isEmpty());
}

TEST_F(StyleDialogTest, ANewTemplateStartsFromTheCurrentFormattingOrABaseTemplate)
{
  TRVSTFontInfo current;
  current.FontName = "Courier";
  current.Size = 9;
  TRVSTParaInfo currentPara;
  currentPara.LeftIndent = 17;
  QString name;
  // Going in, id names the template to start from, and 0 means the current formatting. Coming
  // back, it holds the new template's id.
  int id = 0;
  WhenShown<TRVStyleDialog>([this](TRVStyleDialog* dialog) {
    EXPECT_FALSE(dialog->RemoveBtn->isEnabled());
    EXPECT_EQ(dialog->FText.FontName, "Courier");
    // The current formatting's entry is last and copies nothing.
    ASSERT_EQ(dialog->BaseStyleCB->count(), FStyles.Count() + 1);
    EXPECT_EQ(dialog->BaseStyleCB->currentIndex(), 0);
    // The entries are the templates and one more, so index Count() is the last. Setting an index
    // from code does not emit activated, hence the direct call of the handler.
    dialog->BaseStyleCB->setCurrentIndex(FStyles.Count());
    dialog->BaseStyleCBChange();
    EXPECT_EQ(dialog->FText.FontName, "Courier");
    QTest::keyClicks(dialog->StyleNameEd, "Quote");
    QTest::keyClick(dialog->ShortCutHK, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    dialog->OKBtn->click();
  });
  ASSERT_TRUE(NewRVStyle(nullptr, FStyles, FLines, name, id, current, currentPara));
  // The pointer is used up before the second NewRVStyle, which adds another template to the
  // collection.
  const TRVStyleTemplate* made = FStyles.FindById(id);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(name, "Quote");
  EXPECT_EQ(made->TextStyle.Size, 9);
  EXPECT_EQ(made->ParaStyle.LeftIndent, 17);
  // Ctrl+Alt+Q: 0xC000 for the modifiers plus 0x51 for Q.
  EXPECT_EQ(made->ShortCut, 0xC051);
  EXPECT_EQ(made->ValidTextProperties, UserTextProperties);

  // From a template: its styles.
  id = At(6).Id;
  WhenShown<TRVStyleDialog>([](TRVStyleDialog* dialog) {
    dialog->StyleNameEd->setText("Second quote");
    dialog->OKBtn->click();
  });
  ASSERT_TRUE(NewRVStyle(nullptr, FStyles, FLines, name, id, current, currentPara));
  EXPECT_EQ(FStyles.FindById(id)->ParaStyle, At(6).ParaStyle);
  EXPECT_EQ(FStyles.FindById(id)->TextStyle, At(6).TextStyle);
}

TEST_F(StyleDialogTest, CancelChangesNothing)
{
  const TRVStyleTemplateCollection before = FStyles;
  // F3 belongs to command 709. With a yes at hand, a question could not be what saves the
  // command's key; Cancel has to.
  FPrompt.MessageAnswers = {IDYES};
  EXPECT_FALSE(Edit(3, [](TRVStyleDialog* dialog) {
    QTest::keyClick(dialog->ShortCutHK, Qt::Key_F3);
    dialog->StyleNameEd->setText("Other");
    dialog->CancelBtn->click();
  }));
  EXPECT_EQ(FStyles, before);
  EXPECT_EQ(Params::GetShortCut(709, false), 0x0072);
}
TEST_F(StyleDialogTest, TheFontDialogKeepsAFamilyDrawnByAnotherUnlessAnotherIsChosen)
{
  const struct
  {
    const char* What;
    std::function<void(QFont&)> Choose;
    QString Family;
  } cases[] = {
    {"only the size", [](QFont& font) { font.setPointSize(20); }, "Calibri"},
    {"another family", [](QFont& font) { font.setFamily("DejaVu Serif"); }, "DejaVu Serif"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.What);
    Reset();
    ASSERT_TRUE(Edit(1, [&](TRVStyleDialog* dialog) {
      // Stands in for the system font dialog: it changes the font it is handed and returns true,
      // as if the choice had been accepted.
      dialog->ChooseFont = [&](QWidget*, QFont& font) {
        c.Choose(font);
        return true;
      };
      dialog->FontBtnClick();
      dialog->OKBtn->click();
    }));
    EXPECT_EQ(At(1).TextStyle.FontName, c.Family);
  }
  // The last case changed only the family, so the size must still be the original one. Index 0
  // here matches At(1), because the collection has the default template in front.
  EXPECT_EQ(At(1).TextStyle.Size, DefaultStyleTemplates()[0].TextStyle.Size);
}
}  // namespace
