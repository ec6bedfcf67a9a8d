#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <optional>

#include "ComposeDesktop.h"
#include "ComposeVault.h"
#include "DialogDriver.h"
#include "SpellSandbox.h"
#include "controls/SpellDictMenu.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "XInput.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Spell.h"
#include "foundation/ui/ZELKSpellForm.h"
#include "mail/ui/ComposeEntry.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "mail/ui/MailBodyView.h"
#include "mail/ui/MessageEditForm.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

namespace
{
class ComposeSpellOnDesktop : public TComposeDesktopTest
{
protected:
  void SetUp() override
  {
    TComposeDesktopTest::SetUp();
    FModules = Params::Options.SpellCheckModules;
  }
  void TearDown() override
  {
    TMessageEditForm::OnSpellMenu = nullptr;
    Params::Options.SpellCheckModules = FModules;
    TComposeDesktopTest::TearDown();
  }
  void SetLive(bool On) { Params::Options.SpellCheckModules = On ? (FModules | 0x80) : (FModules & ~0x80); }
  TMessageEditForm* OpenSpell(const QString& Html)
  {
    FAccount = AddComposeAccount(Vault.DB(), "Home", {{"Ann", "ann@home.example"}});
    TMessageEditForm* Form = EditMailMessage(Vault.DB(), FAccount.idAccount, rtNone, "bob@x.example?subject=Spell", 0, 0);
    if (!Form)
      return nullptr;
    Form->resize(700, 500);
    EXPECT_TRUE(ShowActive(Form));
    EXPECT_TRUE(Form->GetHTMLEd()->WaitReady());
    Form->GetHTMLEd()->SetInnerHTML(Html);
    return Form;
  }
  // The middle of the first occurrence of a word in the body, in the view's pixels.
  static QPoint WordPoint(TMessageEditForm& Form, const QString& Word)
  {
    const QVariantList At =
      RunInComposeEditor(Form, QStringLiteral("(function(w){var t=document.createTreeWalker(document.body,4),n;"
                                       "while((n=t.nextNode())){var i=n.data.indexOf(w);if(i>=0){var r=document.createRange();"
                                       "r.setStart(n,i);r.setEnd(n,i+w.length);var b=r.getBoundingClientRect();"
                                       "return [b.left+b.width/2,b.top+b.height/2];}}return [0,0];})('%1')")
                          .arg(Word))
        .toList();
    const qreal Zoom = Form.GetHTMLEd()->ZoomFactor();
    return At.size() == 2 ? QPoint(qRound(At[0].toDouble() * Zoom), qRound(At[1].toDouble() * Zoom)) : QPoint();
  }
  // The sandbox's dictionaries alone, without the system's, until the answer goes.
  [[nodiscard]] static auto SandboxDictionariesOnly()
  {
    const QStringList System = Spell().SystemDictionaryFolders();
    Spell().Deactivate();
    Spell().SetSystemDictionaryFolders({});
    return qScopeGuard([System] {
      Spell().Deactivate();
      Spell().SetSystemDictionaryFolders(System);
    });
  }
  static QString BodyText(TMessageEditForm& Form)
  {
    return RunInComposeEditor(Form, QStringLiteral("document.body.innerText")).toString().trimmed();
  }

  TSpellSandbox Dictionaries;
  int32_t FModules = 0;
  TComposeAccount FAccount;
};

// Live spelling of the HTML body with the en_US dictionary: "teh" is underlined and its menu's
// suggestion replaces it; ignoring or adding keeps the word and takes the mark away (adding
// writes the user dictionary); a one-letter word is never marked; with live spelling off
// nothing is. The marks never reach the message's HTML.
TEST_F(ComposeSpellOnDesktop, TheHTMLBodyMarksMisspeltWordsAndItsMenuMendsThem)
{
  const struct
  {
    const char* Name;
    bool LiveOn;
    const char* Chosen;  // the menu entry chosen over "teh": a suggestion's text or an item's name
    QString After;
  } Cases[] = {
    {"suggestion", true, "the", "the q mistake"},
    {"ignored", true, "IgnoreAllMI", "teh q mistake"},
    {"added", true, "AddToDictionaryMI", "teh q mistake"},
    {"live spelling off", false, nullptr, "teh q mistake"},
  };
  for (const auto& Case : Cases)
  {
    Spell().ResetIgnoreAndReplace();
    if (Spell().InCustomDict("teh"))
      Spell().RemoveFromCustomDict("teh");
    SetLive(Case.LiveOn);
    TMessageEditForm* Form = OpenSpell("<div>teh q mistake</div>");
    ASSERT_NE(Form, nullptr) << Case.Name;
    TComposeHTMLEdit* Editor = Form->GetHTMLEd();
    if (!Case.LiveOn)
    {
      SpinUntil([] { return false; }, 300);
      EXPECT_TRUE(Editor->SpellMarkedWords().isEmpty()) << Case.Name;
      delete Form;
      continue;
    }
    ASSERT_TRUE(SpinUntil([&] { return Editor->SpellMarkedWords() == QStringList{"teh"}; }))
      << Case.Name << " " << Editor->SpellMarkedWords().join(",").toStdString();
    // Saved while marked: the message's HTML holds the text and no mark.
    ASSERT_TRUE(Form->SaveMessage()) << Case.Name;
    {
      TMessageList Drafts(Vault.DB());
      Drafts.LoadFromFolder(FAccount.Drafts, true);
      ASSERT_EQ(Drafts.Count(), 1) << Case.Name;
      const QString Stored = Drafts.Get(0)->GetBodyHTML();
      EXPECT_TRUE(Stored.contains("teh q mistake")) << Stored.toStdString();
      EXPECT_FALSE(Stored.contains("dotted")) << Stored.toStdString();
    }
    QMenu* Shown = nullptr;
    QAction* Chosen = nullptr;
    TMessageEditForm::OnSpellMenu = [&](QMenu* Menu) {
      Shown = Menu;
      for (QAction* Item : Menu->actions())
        if (Item->objectName() == Case.Chosen || Item->text() == Case.Chosen)
          Chosen = Item;
      if (Chosen)
        Chosen->trigger();
    };
    Form->HTMLSpellMenu(WordPoint(*Form, "teh"));
    EXPECT_NE(Shown, nullptr) << Case.Name;
    EXPECT_NE(Chosen, nullptr) << Case.Name;
    EXPECT_TRUE(SpinUntil([&] { return BodyText(*Form) == Case.After; })) << Case.Name << " " << BodyText(*Form).toStdString();
    EXPECT_TRUE(SpinUntil([&] { return Editor->SpellMarkedWords().isEmpty(); }))
      << Case.Name << " " << Editor->SpellMarkedWords().join(",").toStdString();
    EXPECT_EQ(Spell().InCustomDict("teh"), QString(Case.Chosen) == "AddToDictionaryMI") << Case.Name;
    // A right click on a word spelt right offers nothing.
    Shown = nullptr;
    Form->HTMLSpellMenu(WordPoint(*Form, "mistake"));
    EXPECT_EQ(Shown, nullptr) << Case.Name;
    delete Form;
  }
  Spell().ResetIgnoreAndReplace();
  if (Spell().InCustomDict("teh"))
    Spell().RemoveFromCustomDict("teh");
}

// F7 checks the HTML body also with live spelling off: each misspelt word is put to the check
// dialog, a change replaces it, an ignored one stays, and the end is told.
TEST_F(ComposeSpellOnDesktop, F7ChecksTheHTMLBodyWordByWord)
{
  Spell().ResetIgnoreAndReplace();
  SetLive(false);
  TMessageEditForm* Form = OpenSpell("<div>teh q mistake</div><div>we <b>recieve</b> it</div>");
  ASSERT_NE(Form, nullptr);
  TTestPrompt Prompt;
  QStringList Asked;
  std::function<void(TZELKSpellFrm*)> Answer = [&](TZELKSpellFrm* Dialog) {
    Asked << Dialog->txtWrongWord->text();
    if (Asked.size() == 1)
    {
      Dialog->cmb->setText("the");
      WhenShown<TZELKSpellFrm>(Answer);
      Dialog->btnChange->click();
    }
    else
      Dialog->btnIgnore->click();
  };
  WhenShown<TZELKSpellFrm>(Answer);
  EXPECT_TRUE(Form->CheckSpellingExecute());
  EXPECT_EQ(Asked, (QStringList{"teh", "recieve"}));
  EXPECT_EQ(BodyText(*Form), "the q mistake\nwe recieve it");
  EXPECT_EQ(Prompt.Messages.size(), 1u);
  EXPECT_TRUE(Form->GetHTMLEd()->SpellMarkedWords().isEmpty());
  delete Form;
  Spell().ResetIgnoreAndReplace();
}
// Typed by keys, a misspelt word is underlined as it is finished; when the window narrows and the
// line wraps the marks are laid again under their words. Looked at in screenshots.
TEST_F(ComposeSpellOnDesktop, MarksFollowTypingAndTheWindowsWidth)
{
  SetLive(true);
  TMessageEditForm* Form = OpenSpell("<div id=\"t\">Our shop opens at nine and teh doors close at five every day of the week</div>");
  ASSERT_NE(Form, nullptr);
  TComposeHTMLEdit* Editor = Form->GetHTMLEd();
  ASSERT_TRUE(SpinUntil([&] { return Editor->SpellMarkedWords() == QStringList{"teh"}; }));
  RunInComposeEditor(*Form, "(function(){var t=document.querySelector('#t');var r=document.createRange();"
                     "r.selectNodeContents(t);r.collapse(false);var s=window.getSelection();"
                     "s.removeAllRanges();s.addRange(r);document.body.focus();return true;})()");
  RunTool("xdotool", {"type", "--delay", "40", " we recieve "});
  ASSERT_TRUE(SpinUntil([&] { return Editor->SpellMarkedWords() == (QStringList{"teh", "recieve"}); }))
    << Editor->SpellMarkedWords().join(",").toStdString();
  // How far the marks lie from under their words, in page pixels (the marks in text order).
  const auto MarkOffWord = [&] {
    return RunInComposeEditor(*Form, QStringLiteral(
                                "(function(){var m=document.documentElement.lastElementChild.firstElementChild,off=0;"
                                "var n=document.querySelector('#t').firstChild;"
                                "['teh','recieve'].forEach(function(w){var i=n.data.indexOf(w);"
                                "var r=document.createRange();r.setStart(n,i);r.setEnd(n,i+w.length);var b=r.getBoundingClientRect();"
                                "off+=Math.abs(parseFloat(m.style.left)-(b.left+scrollX))+"
                                "Math.abs(parseFloat(m.style.top)-(b.bottom+scrollY-2));m=m.nextElementSibling;});"
                                "return off;})()"))
      .toDouble();
  };
  EXPECT_LT(MarkOffWord(), 1.0);
  SpinUntil([] { return false; }, 200);
  ShootWidget(Form, "compose-spelling");
  const qreal Scale = Form->devicePixelRatioF();
  RunTool("xdotool", {"windowsize", QString::number(Form->winId()), QString::number(qRound(380 * Scale)),
                      QString::number(qRound(500 * Scale))});
  EXPECT_TRUE(SpinUntil([&] { return Form->width() <= 400; })) << Form->width();
  EXPECT_TRUE(SpinUntil([&] { return MarkOffWord() < 1.0; })) << MarkOffWord();
  SpinUntil([] { return false; }, 200);
  ShootWidget(Form, "compose-spelling-narrow");
  delete Form;
}
// Typed by keys, a word is judged once it is finished: while the caret stands at its end the
// window is asked nothing and the word carries no mark, whatever its letters so far; the blank
// after it has it judged and marked. A word the page judged before is marked again without
// asking the window.
TEST_F(ComposeSpellOnDesktop, AWordIsJudgedOnceFinishedAndAKnownOneWithoutAskingTheWindow)
{
  SetLive(true);
  TMessageEditForm* Form = OpenSpell("<div id=\"t\">Our shop opens at nine and teh doors close</div>");
  ASSERT_NE(Form, nullptr);
  TComposeHTMLEdit* Editor = Form->GetHTMLEd();
  ASSERT_TRUE(SpinUntil([&] { return Editor->SpellMarkedWords() == QStringList{"teh"}; }));
  QStringList Asked;
  QObject::connect(EngineOf(Editor)->BodyPage(), &TMailBodyPage::SpellFromPage, Editor, [&](const QString& Json) {
    for (const QJsonValue& Word : QJsonDocument::fromJson(Json.toUtf8()).array())
      Asked << Word.toString();
  });
  RunInComposeEditor(*Form, "(function(){var t=document.querySelector('#t');var r=document.createRange();"
                     "r.selectNodeContents(t);r.collapse(false);var s=window.getSelection();"
                     "s.removeAllRanges();s.addRange(r);document.body.focus();return true;})()");
  RunTool("xdotool", {"type", "--delay", "40", " recie"});
  ASSERT_TRUE(SpinUntil([&] { return BodyText(*Form).endsWith("close recie"); })) << BodyText(*Form).toStdString();
  EXPECT_EQ(Editor->SpellMarkedWords(), QStringList{"teh"});
  RunTool("xdotool", {"type", "--delay", "40", "ve teh "});
  ASSERT_TRUE(SpinUntil([&] { return Editor->SpellMarkedWords() == (QStringList{"teh", "recieve", "teh"}); }))
    << Editor->SpellMarkedWords().join(",").toStdString();
  EXPECT_EQ(Asked, QStringList{"recieve"});
  delete Form;
}

// The dictionaries submenu of the Tools menu: hidden with one dictionary installed; switching off
// the last active dictionary keeps it in the setting of dictionaries not to use and takes the
// HTML body's marks away (no dictionary on marks nothing); all on again brings them back.
TEST_F(ComposeSpellOnDesktop, SwitchingTheLastDictionaryOffTakesTheMarksAway)
{
  const auto Restore = SandboxDictionariesOnly();
  SetLive(true);
  TMessageEditForm* Form = OpenSpell("<div>teh q mistake</div>");
  ASSERT_NE(Form, nullptr);
  TComposeHTMLEdit* Editor = Form->GetHTMLEd();
  ASSERT_TRUE(SpinUntil([&] { return Editor->SpellMarkedWords() == QStringList{"teh"}; }));
  auto* Tools = Form->findChild<QMenu*>("ToolsMI");
  ASSERT_NE(Tools, nullptr);
  emit Tools->aboutToShow();
  EXPECT_FALSE(Form->SpellCheckSMI->menuAction()->isVisible());
  Form->SpellCheckSMI->SpellCheckSMIPopup();
  const QList<QAction*> Items = Form->SpellCheckSMI->DictionaryItems();
  ASSERT_EQ(Items.size(), 1);
  Form->SpellCheckSMI->DictMIClick(Items[0]);
  EXPECT_EQ(Params::Options.SpellNotActiveDict, "en_US");
  EXPECT_TRUE(SpinUntil([&] { return Editor->SpellMarkedWords().isEmpty(); }))
    << Editor->SpellMarkedWords().join(",").toStdString();
  Form->SpellCheckSMI->AllActiveDictMIClick();
  EXPECT_EQ(Params::Options.SpellNotActiveDict, "");
  EXPECT_TRUE(SpinUntil([&] { return Editor->SpellMarkedWords() == QStringList{"teh"}; }));
  delete Form;
}
// With a second dictionary installed (hunspell-de-de beside en_US) the Tools menu offers the
// dictionaries submenu, one item a language; switching one off marks the words only it knew,
// keeps it in the setting of dictionaries not to use, and "all" brings both back.
TEST_F(ComposeSpellOnDesktop, ASecondDictionaryBringsTheSubmenuAndEachLanguageSwitchesItsWords)
{
  const auto Restore = SandboxDictionariesOnly();
  for (const char* Extension : {".aff", ".dic"})
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/hunspell/de_DE") + Extension,
                            Dictionaries.Folder() + "de_DE" + Extension));
  SetLive(true);
  TMessageEditForm* Form = OpenSpell("<div>teh house Haus</div>");
  ASSERT_NE(Form, nullptr);
  TComposeHTMLEdit* Editor = Form->GetHTMLEd();
  ASSERT_TRUE(SpinUntil([&] { return Editor->SpellMarkedWords() == QStringList{"teh"}; }))
    << Editor->SpellMarkedWords().join(",").toStdString();
  // Each step by the X pointer: Tools on the menu bar, the dictionaries submenu, its item.
  auto* Tools = Form->findChild<QMenu*>("ToolsMI");
  ASSERT_NE(Tools, nullptr);
  TSpellDictMenu* Languages = Form->SpellCheckSMI;
  const auto OpenDictionaries = [&] {
    ClickWidget(Form->MainMenu, Form->MainMenu->actionGeometry(Tools->menuAction()).center());
    if (!SpinUntil([&] { return Tools->isVisible(); }) || !Languages->menuAction()->isVisible())
      return false;
    ClickWidget(Tools, Tools->actionGeometry(Languages->menuAction()).center());
    return SpinUntil([&] { return Languages->isVisible(); });
  };
  ASSERT_TRUE(OpenDictionaries());
  QStringList Captions;
  for (const QAction* Entry : Languages->DictionaryItems())
    Captions << Entry->text();
  EXPECT_EQ(Captions, (QStringList{DecodeDictName("de_DE"), DecodeDictName("en_US")}));
  ShootWidget(Languages, "compose-spelling-dictionaries");
  Languages->close();
  Tools->close();
  const struct
  {
    const char* Chosen;  // a language's item, or nullptr for "all dictionaries"
    const char* NotActive;
    QStringList Marked;
  } Steps[] = {
    {"en_US", "en_US", {"teh", "house"}},
    {"en_US", "", {"teh"}},
    {"de_DE", "de_DE", {"teh", "Haus"}},
    {nullptr, "", {"teh"}},
  };
  for (const auto& Step : Steps)
  {
    const std::string Name = Step.Chosen ? Step.Chosen : "all";
    ASSERT_TRUE(OpenDictionaries()) << Name;
    QAction* Entry = Languages->AllActiveDictMI;
    for (QAction* Language : Languages->DictionaryItems())
      if (Step.Chosen && Language->data().toString() == Step.Chosen)
        Entry = Language;
    ASSERT_TRUE(Entry->isEnabled()) << Name;
    ClickWidget(Languages, Languages->actionGeometry(Entry).center());
    EXPECT_TRUE(SpinUntil([&] { return !Languages->isVisible(); })) << Name;
    EXPECT_EQ(Params::Options.SpellNotActiveDict, Step.NotActive) << Name;
    EXPECT_TRUE(SpinUntil([&] { return Editor->SpellMarkedWords() == Step.Marked; }))
      << Name << ": " << Editor->SpellMarkedWords().join(",").toStdString();
  }
  delete Form;
}
}  // namespace
