/*
 * Checks how windows get their texts from the current language and how the log of focused controls
 * is built. A control's tag holds the negative id of its text; SetLangStr walks through a form and
 * puts each text where that kind of control shows it. Language forms do this by themselves when
 * shown and, while visible, when the language changes. The language tests share a fixture that
 * installs two language files; the log test needs none.
 */
#include "foundation/ui/LangControls.h"

#include "SettingsSandbox.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/ActiveControlLog.h"
#include "foundation/ui/LanguageForm.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace
{
// The language fixtures (English and German) as the program's language files.
class LanguageFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The files must be in place before InitLang reads the program folder. 0x0409 selects English
    // as the starting language.
    ASSERT_TRUE(FSandbox.InstallLanguages({"English.lng", "German.lng"}));
    ASSERT_TRUE(InitLang(Params::ProgramFolder, 0x0409));
  }

  ZelkTest::SettingsSandbox FSandbox;
};

// Makes the language current and lets every window translate itself.
void SwitchLanguage(int32_t languageId)
{
  SetLanguage(GetLanguage(languageId));
  PostLanguageChanged();
  // Events are run here so that a test can read the new texts as soon as this returns.
  QApplication::processEvents();
}

// Makes a widget with a tag and appends it to the parent's layout, which must already exist. A
// text is set only when one is given, so the others start empty and any text seen later came from
// the translation.
template <class T>
T* Tagged(QWidget* parent, int tag, const QString& text = {})
{
  auto* widget = new T(parent);
  SetTag(widget, tag);
  if (!text.isEmpty())
    Control_SetText(widget, text);
  parent->layout()->addWidget(widget);
  return widget;
}
}

TEST_F(LanguageFixture, ControlsTakeTheirTextsByTag)
{
  TLanguageForm form;
  form.setLayout(new QVBoxLayout);
  SetTag(&form, -100);
  auto* button = Tagged<QPushButton>(&form, -25);
  auto* plainLabel = Tagged<QLabel>(&form, -30);
  // Both labels carry the same tag; the one given a buddy below keeps the accelerator mark, the
  // other loses it.
  auto* buddyLabel = Tagged<QLabel>(&form, -30);
  auto* chipsLabel = Tagged<QLabel>(&form, -31);
  auto* edit = Tagged<QLineEdit>(&form, -2);
  buddyLabel->setBuddy(edit);
  auto* list = Tagged<QComboBox>(&form, -50);
  // A list takes its entries from the lines of a single text. The old entries are replaced, but
  // the second one must stay selected.
  list->addItems({"a", "b", "c"});
  list->setCurrentIndex(1);
  auto* editable = Tagged<QComboBox>(&form, -10);
  editable->setEditable(true);
  auto* group = Tagged<QGroupBox>(&form, -7);
  // Tag 0 means that the control has no text of its own in the language file, so it keeps what it
  // was given.
  auto* untouched = Tagged<QPushButton>(&form, 0, "as designed");
  auto* tabs = Tagged<QTabWidget>(&form, 0);
  auto* page = new QWidget;
  // The tag belongs to the page, yet the text ends up on the page's tab in the tab widget.
  SetTag(page, -2);
  tabs->addTab(page, "page");
  QMenu menu(&form);
  QAction* withHint = menu.addAction("x");
  SetTag(withHint, -25);
  QAction* withoutHint = menu.addAction("y");
  SetTag(withoutHint, -40);

  SetLangStr(&form);

  EXPECT_EQ(form.windowTitle(), "Form caption");
  EXPECT_EQ(form.toolTip(), "Form hint");
  EXPECT_EQ(button->text(), "OK button");
  EXPECT_EQ(button->toolTip(), "OK button hint");
  EXPECT_EQ(plainLabel->text(), "Name");  // no control to focus: no accelerator
  EXPECT_EQ(buddyLabel->text(), "&Name");
  EXPECT_EQ(chipsLabel->text(), "Fish && Chips");
  EXPECT_EQ(plainLabel->toolTip(), "");
  // For an input box the text becomes the placeholder; its content belongs to the user and stays
  // empty.
  EXPECT_EQ(edit->placeholderText(), "Two");
  EXPECT_EQ(edit->text(), "");
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->itemText(0), "Low");
  EXPECT_EQ(list->itemText(2), "High");
  EXPECT_EQ(list->currentIndex(), 1);
  EXPECT_EQ(editable->lineEdit()->placeholderText(), "Ten");
  EXPECT_EQ(group->title(), "First line\nSecond line");
  EXPECT_EQ(untouched->text(), "as designed");
  EXPECT_EQ(tabs->tabText(0), "Two");
  EXPECT_EQ(withHint->text(), "OK button");
  EXPECT_EQ(withHint->toolTip(), "OK button hint");
  EXPECT_EQ(withoutHint->text(), "&Options");
  // Without a hint the tooltip is the action's text minus the accelerator mark, which is also what
  // QAction gives by itself.
  EXPECT_EQ(withoutHint->toolTip(), "Options");
}

TEST_F(LanguageFixture, FormsTranslateWhenShownAndOnLanguageChange)
{
  TLanguageForm form;
  form.setLayout(new QVBoxLayout);
  auto* button = Tagged<QPushButton>(&form, -2);
  // Creating the form does not translate it; show does, before any events are run.
  EXPECT_EQ(button->text(), "");
  form.show();
  EXPECT_EQ(button->text(), "Two");

  SwitchLanguage(0x0407);
  EXPECT_EQ(button->text(), "Zwei");

  // A hidden form is left as it is until it is shown again.
  form.hide();
  // The bare language number 9 finds English as well as 0x0409 does. The form is hidden, so the
  // button still says "Zwei" afterwards.
  SwitchLanguage(9);
  EXPECT_EQ(button->text(), "Zwei");
  form.show();
  EXPECT_EQ(button->text(), "Two");

  // A form embedded in another window is reached too.
  QWidget window;
  window.setLayout(new QVBoxLayout);
  // The outer window is a plain widget, so the embedded form has to notice both the showing and
  // the language change itself.
  auto* embedded = new TLanguageForm(&window);
  embedded->setLayout(new QVBoxLayout);
  window.layout()->addWidget(embedded);
  auto* inner = Tagged<QPushButton>(embedded, -10);
  window.show();
  EXPECT_EQ(inner->text(), "Ten");
  SwitchLanguage(0x0407);
  EXPECT_EQ(inner->text(), "Zehn");
}

TEST_F(LanguageFixture, LanguagesMenu)
{
  QMenu menu;
  menu.addAction("old entry");
  int chosen = -1;
  CreateLanguagesMenu(&menu, [&](int index) { chosen = index; });
  const QList<QAction*> actions = menu.actions();
  // The old entry is gone: the menu is filled anew with one entry per installed language.
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0]->text(), "Deutsch");  // sorted by name
  EXPECT_EQ(actions[1]->text(), "English");
  EXPECT_FALSE(actions[0]->isChecked());
  EXPECT_TRUE(actions[1]->isChecked());
  actions[0]->trigger();
  EXPECT_EQ(chosen, GetLanguage(0x0407));
  EXPECT_EQ(Tag(actions[0]), chosen);
  // The callback here just stores the index, so the tick has moved without the language being
  // switched.
  EXPECT_TRUE(actions[0]->isChecked());
  EXPECT_FALSE(actions[1]->isChecked());
}

TEST(ActiveControlLog, RecordsFocusChangesOnly)
{
  // The log is shared by the whole program; entries from earlier tests would spoil the count
  // below.
  ClearActiveControlLog();
  QWidget form;
  form.setObjectName("PassForm");
  form.setLayout(new QVBoxLayout);
  auto* panel = new QWidget(&form);
  panel->setObjectName("Panel");
  panel->setLayout(new QVBoxLayout);
  form.layout()->addWidget(panel);
  auto* edit = new QLineEdit(panel);
  edit->setObjectName("TitleEd");
  panel->layout()->addWidget(edit);
  // A control without an object name appears in the path under its class name.
  auto* unnamed = new QLineEdit(&form);
  form.layout()->addWidget(unnamed);
  form.show();
  QApplication::setActiveWindow(&form);

  edit->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(GetActiveControlStr(), "PassForm Panel TitleEd");
  LogActiveControl();
  LogActiveControl();  // the focus did not move: no new entry
  unnamed->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(GetActiveControlStr(), "PassForm QLineEdit");
  const QStringList stack = GetActiveControlStack().split(u'\n');
  // The newest entry comes first. The move to the unnamed box is listed although LogActiveControl
  // was not called after it, and the repeated call added nothing.
  ASSERT_EQ(stack.size(), 2);
  EXPECT_TRUE(stack[0].endsWith("  PassForm QLineEdit"));
  EXPECT_TRUE(stack[1].endsWith("  PassForm Panel TitleEd"));
  ClearActiveControlLog();
}
