#include "app/options/OptionsDialog.h"

#include "FilesUnder.h"
#include "LoopbackHttpServer.h"
#include "ScopedEnv.h"
#include "SettingsSandbox.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "ZipBuilder.h"
#include "app/options/AutoStart.h"
#include "foundation/core/Notifier.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "foundation/text/Spell.h"
#include "foundation/ui/SpellHighlighter.h"

#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMutex>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTreeWidget>
#include <gtest/gtest.h>

using ZelkTest::FilesUnder;
using ZelkTest::LoopbackHttpServer;

namespace
{
constexpr uint16_t CtrlG = 0x4047, CtrlH = 0x4048;

class OptionsDialogTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Params::InitParam();
    LastOptionsPage.clear();
    FSystemDictionaries = Spell().SystemDictionaryFolders();
  }
  void TearDown() override
  {
    Spell().SetSystemDictionaryFolders(FSystemDictionaries);
    while (Spell().Dictionaries().Count() > 0)
      Spell().Dictionaries().Delete(0);
    SetDictDownloadBase({});
    LastOptionsPage.clear();
  }

  static QTreeWidgetItem* ShortCutNode(TOptionsDialog& dialog, int32_t id)
  {
    QTreeWidgetItemIterator it(dialog.ShortCuts->ShortCutsVT);
    for (; *it; ++it)
      if (dialog.ShortCuts->ShortCutList().Row((*it)->data(0, Qt::UserRole).toInt()).Id == id)
        return *it;
    return nullptr;
  }
  static void PressKeys(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers)
  {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(target, &release);
  }
  static QListWidgetItem* AvailableRow(TOptionsDialog& dialog, const QString& fileName)
  {
    return dialog.Spelling->AvailDictsLB->item(dialog.Spelling->DictTable().IndexOfFile(fileName));
  }

  ZelkTest::SettingsSandbox FSandbox;
  // The autostart entry must land in the sandbox, never in the user's own folder.
  ZelkTest::ScopedEnv FConfigHome{"XDG_CONFIG_HOME", FSandbox.Path("config")};
  ZelkTest::TTestPrompt FPrompt;
  QStringList FSystemDictionaries;
};

}

// OK with the clipboard box off stores 0 (never clear); checking the box again proposes 60
// seconds when the setting was 0.
TEST_F(OptionsDialogTest, TheClipboardBoxOffStoresZeroAndOnProposesSixty)
{
  Params::Passwords.ClearCBSecondsAfter = 45;
  {
    TOptionsDialog dialog(nullptr, nullptr, {});
    EXPECT_TRUE(dialog.General->PassClearCBCB->isChecked());
    EXPECT_EQ(dialog.General->PassClearCBUD->value(), 45);
    dialog.General->PassClearCBCB->click();
    EXPECT_FALSE(dialog.General->PassClearCBUD->isEnabled());
    EXPECT_TRUE(dialog.ApplyBtn->isEnabled());
    dialog.OKBtn->click();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_TRUE(dialog.FChanged);
  }
  EXPECT_EQ(Params::Passwords.ClearCBSecondsAfter, 0);
  Params::SaveParam();
  EXPECT_TRUE(ZelkTest::ReadFile(Params::IniFileName).contains("ClearCBSecondsAfter=0"));

  TOptionsDialog dialog(nullptr, nullptr, {});
  EXPECT_FALSE(dialog.General->PassClearCBCB->isChecked());
  EXPECT_FALSE(dialog.General->PassClearCBUD->isEnabled());
  EXPECT_FALSE(dialog.ApplyBtn->isEnabled());
  dialog.General->PassClearCBCB->click();
  EXPECT_TRUE(dialog.General->PassClearCBUD->isEnabled());
  EXPECT_EQ(dialog.General->PassClearCBUD->value(), 60);
  dialog.ApplyBtn->click();
  EXPECT_EQ(Params::Passwords.ClearCBSecondsAfter, 60);
  EXPECT_FALSE(dialog.ApplyBtn->isEnabled());
}

// Cancel stores nothing.
TEST_F(OptionsDialogTest, CancelStoresNothing)
{
  Params::Passwords.ClearCBSecondsAfter = 45;
  TOptionsDialog dialog(nullptr, nullptr, {});
  dialog.General->PassClearCBCB->click();
  dialog.General->AutoRunCB->click();
  dialog.CancelBtn->click();
  EXPECT_FALSE(dialog.FChanged);
  EXPECT_EQ(Params::Passwords.ClearCBSecondsAfter, 45);
  EXPECT_FALSE(QFile::exists(AutoStartFileName()));
}

// "Start with the system" writes the desktop's autostart entry, and unchecking it removes it.
TEST_F(OptionsDialogTest, StartWithTheSystemWritesAndRemovesTheAutostartEntry)
{
  const QString entry = FSandbox.Path("config") + "/autostart/zelkvault.desktop";
  {
    TOptionsDialog dialog(nullptr, nullptr, {});
    EXPECT_FALSE(dialog.General->AutoRunCB->isChecked());
    dialog.General->AutoRunCB->click();
    dialog.OKBtn->click();
  }
  ASSERT_TRUE(QFile::exists(entry));
  const QString text = QString::fromUtf8(ZelkTest::ReadFile(entry));
  const QString exec = text.section("\nExec=", 1).section('\n', 0, 0);
  EXPECT_TRUE(exec.endsWith(" /autorun")) << text.toStdString();
  EXPECT_TRUE(exec.contains(QCoreApplication::applicationFilePath())) << exec.toStdString();

  TOptionsDialog dialog(nullptr, nullptr, {});
  EXPECT_TRUE(dialog.General->AutoRunCB->isChecked());
  dialog.General->AutoRunCB->click();
  dialog.OKBtn->click();
  EXPECT_FALSE(QFile::exists(entry));
}

// The start page is a page's name; without one the page of the last visit opens again.
TEST_F(OptionsDialogTest, TheStartPageOrTheLastVisitedOneIsShown)
{
  {
    TOptionsDialog dialog(nullptr, nullptr, "SpellingTS");
    EXPECT_EQ(dialog.CurrentPage(), TOptionsDialog::pgSpelling);
    dialog.show();
    dialog.ShowPage(TOptionsDialog::pgBackup);
    dialog.hide();
  }
  EXPECT_EQ(LastOptionsPage, "BackupTS");
  {
    TOptionsDialog dialog(nullptr, nullptr, {});
    EXPECT_EQ(dialog.CurrentPage(), TOptionsDialog::pgBackup);
  }
  TOptionsDialog unknown(nullptr, nullptr, "NoSuchTS");
  EXPECT_EQ(unknown.CurrentPage(), TOptionsDialog::pgGeneral);
}

// A box beside a number: checking it with the number at 0 proposes a start value, unchecking it
// empties the number, and the box follows a typed number.
TEST_F(OptionsDialogTest, BoxesAndTheirNumbersFollowEachOther)
{
  TOptionsDialog dialog(nullptr, nullptr, {});
  struct TCase
  {
    QCheckBox* Box;
    QSpinBox* Value;
    int Start;
  };
  const TCase cases[] = {
    {dialog.AutoSave->AutoSaveCB, dialog.AutoSave->AutoSaveUD, 1},
    {dialog.PrevVersions->PrevVerDaysCB, dialog.PrevVersions->PrevVerDaysUD, 90},
    {dialog.PrevVersions->PrevVerStepsCB, dialog.PrevVersions->PrevVerStepsUD, 100},
    {dialog.SyncProfile->RunEveryCB, dialog.SyncProfile->RunEveryUD, 60},
  };
  for (const TCase& c : cases)
  {
    const QString name = c.Box->objectName();
    c.Value->setValue(0);
    EXPECT_FALSE(c.Box->isChecked()) << name.toStdString();
    c.Box->click();
    EXPECT_EQ(c.Value->value(), c.Start) << name.toStdString();
    c.Value->setValue(7);
    c.Box->click();
    EXPECT_EQ(c.Value->value(), 0) << name.toStdString();
    EXPECT_EQ(c.Value->text().trimmed(), "") << name.toStdString();  // 0 shows as an empty edit
    c.Value->setValue(3);
    EXPECT_TRUE(c.Box->isChecked()) << name.toStdString();
  }
  dialog.OKBtn->click();
  EXPECT_EQ(Params::Options.AutoSaveTime, 3);
  EXPECT_EQ(Params::Options.PrevVersionsDays, 3);
  EXPECT_EQ(Params::Options.PrevVersionsSteps, 3);
}

// Switching the theme carries the line colours over: a theme's default becomes the other
// theme's default, a custom alternate colour is inverted, a custom grid colour stays.
TEST_F(OptionsDialogTest, AThemeSwitchCarriesTheLineColoursOver)
{
  struct TCase
  {
    int FromTheme;
    int ToIndex;  // ThemeCB: 0 as the system, 1 light, 2 dark
    int32_t Grid, Alternate;
    int32_t NewGrid, NewAlternate;
  };
  const TCase cases[] = {
    {0, 2, 0xE3E3E3, 0xFFEEEE, 0x626262, 0x383838},
    {1, 1, 0x626262, 0x383838, 0xE3E3E3, 0xFFEEEE},
    {0, 2, 0x808000, 0xC0DCC0, 0x808000, int32_t(InvertColor(0xC0DCC0, true))},
    {1, 1, 0x0000FF, 0x123456, 0x0000FF, int32_t(InvertColor(0x123456, false))},
    {0, 1, 0x808000, 0xC0DCC0, 0x808000, 0xC0DCC0},  // no change of theme: nothing moves
  };
  for (const TCase& c : cases)
  {
    Params::Options.Theme = c.FromTheme;
    Params::Options.GridLinesColor = c.Grid;
    Params::Options.AlternateLinesColor = c.Alternate;
    TOptionsDialog dialog(nullptr, nullptr, {});
    dialog.Appearance->ThemeCB->setCurrentIndex(c.ToIndex);
    dialog.OKBtn->click();
    EXPECT_EQ(Params::Options.Theme, c.ToIndex - 1);
    EXPECT_EQ(dialog.FThemeChanged, c.FromTheme != c.ToIndex - 1);
    EXPECT_EQ(Params::Options.GridLinesColor, c.NewGrid) << std::hex << c.Grid;
    EXPECT_EQ(Params::Options.AlternateLinesColor, c.NewAlternate) << std::hex << c.Alternate;
  }
}

// A colour missing from a list is held by the last item, which is selected; the default button
// puts the theme's colour back.
TEST_F(OptionsDialogTest, ACustomColourIsKeptAndTheDefaultRestored)
{
  Params::Options.Theme = 0;
  Params::Options.AlternateLinesColor = 0x123456;
  TOptionsDialog dialog(nullptr, nullptr, {});
  QComboBox* alternate = dialog.Appearance->AlternateLinesColorCB;
  EXPECT_EQ(alternate->count(), 19);  // 18 colours and the custom one
  EXPECT_EQ(alternate->currentIndex(), 18);
  EXPECT_EQ(alternate->currentData().toUInt(), 0x123456u);
  EXPECT_EQ(dialog.Appearance->GridLinesColorCB->count(), 25);
  EXPECT_EQ(dialog.Appearance->GridLinesColorCB->currentData().toUInt(), 0xE3E3E3u);
  EXPECT_FALSE(dialog.Appearance->AlternateLinesDefaultBtn->isEnabled());
  alternate->setCurrentIndex(0);
  emit alternate->activated(0);
  EXPECT_TRUE(dialog.Appearance->AlternateLinesDefaultBtn->isEnabled());
  dialog.Appearance->AlternateLinesDefaultBtn->click();
  EXPECT_EQ(alternate->currentData().toUInt(), 0xFFEEEEu);
  EXPECT_FALSE(dialog.Appearance->AlternateLinesDefaultBtn->isEnabled());
  dialog.OKBtn->click();
  EXPECT_EQ(Params::Options.AlternateLinesColor, 0xFFEEEE);
}

// Pressing a shortcut another command has asks once: No keeps both as they were, Yes moves it.
TEST_F(OptionsDialogTest, AShortcutConflictAsksAndNoKeepsBoth)
{
  TOptionsDialog dialog(nullptr, nullptr, "ShortCutsTS");
  dialog.ShortCuts->ShortCutsVT->setCurrentItem(ShortCutNode(dialog, 901));
  EXPECT_EQ(dialog.ShortCuts->ShortCutHK->text(), TShortCutList::ShortCutText(CtrlH));

  FPrompt.MessageAnswers = {IDNO};
  PressKeys(dialog.ShortCuts->ShortCutsVT, Qt::Key_G, Qt::ControlModifier);
  ASSERT_EQ(FPrompt.Messages.size(), 1);
  EXPECT_EQ(FPrompt.MessageFlags[0] & MB_YESNO, MB_YESNO);
  const QString keys = TShortCutList::ShortCutText(CtrlG);
  EXPECT_EQ(FPrompt.Messages[0], FormatText(GetLangStr(1505), {keys, GetLangStr(213), keys, GetLangStr(1511)}));
  dialog.OKBtn->click();
  EXPECT_EQ(Params::GetShortCut(900, false), CtrlG);
  EXPECT_EQ(Params::GetShortCut(901, false), CtrlH);

  TOptionsDialog again(nullptr, nullptr, "ShortCutsTS");
  again.ShortCuts->ShortCutsVT->setCurrentItem(ShortCutNode(again, 901));
  FPrompt.MessageAnswers = {IDYES};
  PressKeys(again.ShortCuts->ShortCutsVT, Qt::Key_G, Qt::ControlModifier);
  EXPECT_EQ(FPrompt.Messages.size(), 2);
  EXPECT_EQ(again.ShortCuts->ShortCutHK->text(), keys);
  again.OKBtn->click();
  EXPECT_EQ(Params::GetShortCut(900, false), 0);
  EXPECT_EQ(Params::GetShortCut(901, false), CtrlG);
}

// Keys that move in the tree or a modifier alone record nothing; a free shortcut asks nothing.
TEST_F(OptionsDialogTest, NavigationAndLoneModifiersRecordNoShortcut)
{
  TOptionsDialog dialog(nullptr, nullptr, "ShortCutsTS");
  dialog.ShortCuts->ShortCutsVT->setCurrentItem(ShortCutNode(dialog, 903));
  PressKeys(dialog.ShortCuts->ShortCutsVT, Qt::Key_Control, Qt::ControlModifier);
  PressKeys(dialog.ShortCuts->ShortCutsVT, Qt::Key_Tab, Qt::NoModifier);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QCoreApplication::sendEvent(dialog.ShortCuts->ShortCutsVT, &down);
  EXPECT_EQ(dialog.ShortCuts->ShortCutList()
              .Row(dialog.ShortCuts->ShortCutsVT->currentItem()->data(0, Qt::UserRole).toInt())
              .Id,
            905);
  PressKeys(dialog.ShortCuts->ShortCutsVT, Qt::Key_F7, Qt::ShiftModifier);
  EXPECT_TRUE(FPrompt.Messages.isEmpty());
  dialog.ShortCuts->ShortCutDisableBtn->click();
  dialog.OKBtn->click();
  EXPECT_EQ(Params::GetShortCut(903, false), 0x6057);
  EXPECT_EQ(Params::GetShortCut(905, false), 0x2076);  // Shift+F7
  EXPECT_FALSE(Params::ShortCuts.Enabled);
}

// A dictionary installed from the web site's zip archive is listed, switched on and used.
TEST_F(OptionsDialogTest, ADownloadedDictionaryIsListedAndUsed)
{
  const QByteArray archive = ZelkTest::MakeZip({{"en_US.aff", ZelkTest::ReadFile("/usr/share/hunspell/en_US.aff")},
                                                {"en_US.dic", ZelkTest::ReadFile("/usr/share/hunspell/en_US.dic")}});
  QList<QByteArray> requested;
  QMutex lock;
  LoopbackHttpServer server([&](const QByteArray& path, int connection, const std::atomic<bool>&) {
    {
      const QMutexLocker locker(&lock);
      requested << path;
    }
    LoopbackHttpServer::Send(connection, path == "/download/dict/us.zip"
                                           ? LoopbackHttpServer::Response("200 OK", archive)
                                           : LoopbackHttpServer::Response("404 Not Found", "no"));
  });
  SetDictDownloadBase(server.Url("/"));
  int editorsTold = 0;
  const QMetaObject::Connection told =
    QObject::connect(&Notifier(), &TNotifier::SpellDictChanged, [&] { ++editorsTold; });

  TOptionsDialog dialog(nullptr, nullptr, "SpellingTS");
  EXPECT_EQ(dialog.Spelling->DictionariesLB->count(), 0);
  EXPECT_FALSE(dialog.Spelling->NoDictionaryLbl->isHidden()) << "the page says that nothing is checked";
  EXPECT_FALSE(dialog.Spelling->DictDownloadBtn->isEnabled());
  AvailableRow(dialog, "en_US")->setCheckState(Qt::Checked);
  EXPECT_TRUE(dialog.Spelling->DictDownloadBtn->isEnabled());
  dialog.Spelling->DictDownloadBtn->click();

  EXPECT_EQ(requested, QList<QByteArray>{"/download/dict/us.zip"});
  EXPECT_TRUE(FPrompt.Messages.isEmpty()) << FPrompt.Messages.join("; ").toStdString();
  ASSERT_EQ(dialog.Spelling->DictionariesLB->count(), 1);
  EXPECT_TRUE(dialog.Spelling->NoDictionaryLbl->isHidden());
  EXPECT_EQ(dialog.Spelling->DictionariesLB->item(0)->text(),
            dialog.Spelling->DictTable().DisplayName(dialog.Spelling->DictTable().IndexOfFile("en_US")));
  EXPECT_EQ(dialog.Spelling->DictionariesLB->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(AvailableRow(dialog, "en_US")->checkState(), Qt::Checked);
  EXPECT_FALSE(dialog.Spelling->DictDownloadBtn->isEnabled());
  EXPECT_EQ(FilesUnder(Params::DataFolder), (QStringList{"Dictionaries/en_US.aff", "Dictionaries/en_US.dic"}));
  EXPECT_TRUE(Spell().Check("hello"));
  EXPECT_FALSE(Spell().Check("helo"));
  EXPECT_EQ(editorsTold, 1) << "open editors check against the new dictionary";
  QObject::disconnect(told);

  // Switched off in the installed list, it stays installed and its language is stored.
  dialog.Spelling->DictionariesLB->item(0)->setCheckState(Qt::Unchecked);
  dialog.OKBtn->click();
  EXPECT_EQ(Params::Options.SpellNotActiveDict, "en_US");
  EXPECT_TRUE(Spell().Check("helo"));
}

// A dictionary of the system's folder unticked on the page is off at once, in the editors open
// behind the dialog too, and stays off once the dictionaries are listed again at the next
// start: unticked in the installed list, or in the available list and applied, where the
// program cannot remove the system's files. The folder names it also as a link under another
// country's name, as Debian does.
TEST_F(OptionsDialogTest, AnUntickedSystemDictionaryIsOffInOpenEditorsAndAfterARestart)
{
  for (const bool available : {false, true})
  {
    SCOPED_TRACE(available ? "unticked among the available ones" : "unticked among the installed ones");
    Params::Options.SpellNotActiveDict.clear();
    while (Spell().Dictionaries().Count() > 0)
      Spell().Dictionaries().Delete(0);
    const ZelkTest::TempDir system;
    for (const char* extension : {".aff", ".dic"})
    {
      ASSERT_TRUE(QFile::copy(QString("/usr/share/hunspell/en_US") + extension, system.Path() + "/en_US" + extension));
      ASSERT_TRUE(QFile::link(system.Path() + "/en_US" + extension, system.Path() + "/en_AU" + extension));
    }
    Spell().SetSystemDictionaryFolders({system.Path() + "/"});
    Spell().LoadInstalled(Params::Options.SpellNotActiveDict);  // as the first Options does
    QTextDocument notes("helo world");
    TSpellHighlighter highlighter(&notes);
    highlighter.rehighlight();
    const auto marked = [&] { return notes.firstBlock().layout()->formats().size(); };
    ASSERT_EQ(marked(), 1) << "the misspelt word is underlined while English is on";

    {
      TOptionsDialog dialog(nullptr, nullptr, "SpellingTS");
      ASSERT_EQ(dialog.Spelling->DictionariesLB->count(), 1) << "one dictionary under two names is listed once";
      EXPECT_EQ(dialog.Spelling->DictionariesLB->item(0)->data(Qt::UserRole).toString(), "en_US");
      if (available)
      {
        AvailableRow(dialog, "en_US")->setCheckState(Qt::Unchecked);
        dialog.Spelling->DictDownloadBtn->click();
        ASSERT_EQ(dialog.Spelling->DictionariesLB->count(), 1) << "the system's dictionary stays installed";
        EXPECT_EQ(dialog.Spelling->DictionariesLB->item(0)->checkState(), Qt::Unchecked);
      }
      else
        dialog.Spelling->DictionariesLB->item(0)->setCheckState(Qt::Unchecked);
      dialog.OKBtn->click();
    }
    EXPECT_EQ(Params::Options.SpellNotActiveDict, "en_US");
    EXPECT_TRUE(Params::Files.DeleteOnStartup.filter("en_").isEmpty()) << "nothing to delete at the next start";
    EXPECT_TRUE(QFile::exists(system.Path() + "/en_US.dic"));
    QCoreApplication::processEvents();
    EXPECT_EQ(marked(), 0) << "the open editor marks its words again";

    // The next start lists the dictionaries afresh from the stored setting.
    Spell().Deactivate();
    EXPECT_TRUE(Spell().Spell("helo"));
    ASSERT_EQ(Spell().Dictionaries().Count(), 1);
    EXPECT_FALSE(Spell().Dictionaries().Get(0)->GetActive());
  }
}

// An archive whose entries climb out of the dictionary folder writes nothing outside it, and a
// dictionary that did not arrive is reported and not listed.
TEST_F(OptionsDialogTest, AHostileArchiveWritesNothingOutsideTheDictionaryFolder)
{
  const QByteArray archive = ZelkTest::MakeZip({{"../x.dic", "escaped"},
                                                {"../../en_GB.aff", "escaped"},
                                                {"/tmp/en_GB.dic", "escaped"},
                                                {"Dictionaries/../../x.aff", "escaped"}});
  LoopbackHttpServer server([&](const QByteArray&, int connection, const std::atomic<bool>&) {
    LoopbackHttpServer::Send(connection, LoopbackHttpServer::Response("200 OK", archive));
  });
  SetDictDownloadBase(server.Url("/"));
  const QStringList before = FilesUnder(FSandbox.Path());

  TOptionsDialog dialog(nullptr, nullptr, "SpellingTS");
  AvailableRow(dialog, "en_GB")->setCheckState(Qt::Checked);
  dialog.Spelling->DictDownloadBtn->click();

  EXPECT_EQ(FilesUnder(FSandbox.Path()), before);
  EXPECT_FALSE(QFile::exists("/tmp/en_GB.dic") && ZelkTest::ReadFile("/tmp/en_GB.dic") == "escaped");
  EXPECT_EQ(FPrompt.Messages.size(), 1);  // the dictionary could not be loaded
  EXPECT_EQ(dialog.Spelling->DictionariesLB->count(), 0);
  EXPECT_EQ(AvailableRow(dialog, "en_GB")->checkState(), Qt::Unchecked);
}

// Unchecking an installed dictionary and applying removes it from the list and queues its
// files for deletion at the next start.
TEST_F(OptionsDialogTest, ARemovedDictionaryIsQueuedForDeletion)
{
  const QString folder = Spell().DictionaryFolder();
  QDir().mkpath(folder);
  QFile::copy("/usr/share/hunspell/en_US.aff", folder + "en_US.aff");
  QFile::copy("/usr/share/hunspell/en_US.dic", folder + "en_US.dic");
  Spell().Load("en_US");

  TOptionsDialog dialog(nullptr, nullptr, "SpellingTS");
  ASSERT_EQ(dialog.Spelling->DictionariesLB->count(), 1);
  AvailableRow(dialog, "en_US")->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(dialog.Spelling->DictDownloadBtn->isEnabled());
  dialog.Spelling->DictDownloadBtn->click();
  EXPECT_EQ(dialog.Spelling->DictionariesLB->count(), 0);
  EXPECT_EQ(Spell().Dictionaries().Count(), 0);
  EXPECT_TRUE(Params::Files.DeleteOnStartup.contains(folder + "en_US.aff"));
  EXPECT_TRUE(Params::Files.DeleteOnStartup.contains(folder + "en_US.dic"));
  // Installing it again before the restart takes it off the list and loads the files there.
  AvailableRow(dialog, "en_US")->setCheckState(Qt::Checked);
  dialog.Spelling->DictDownloadBtn->click();
  EXPECT_EQ(dialog.Spelling->DictionariesLB->count(), 1);
  EXPECT_FALSE(Params::Files.DeleteOnStartup.contains(folder + "en_US.aff"));
}

// What the user sees of each page, for a look after the run.
TEST_F(OptionsDialogTest, EveryPageHasAScreenshot)
{
  Params::Options.AlternateLinesColor = 0x123456;
  Params::Passwords.ClearCBSecondsAfter = 30;
  const QString folder = Spell().DictionaryFolder();
  QDir().mkpath(folder);
  QFile::copy("/usr/share/hunspell/en_US.aff", folder + "en_US.aff");
  QFile::copy("/usr/share/hunspell/en_US.dic", folder + "en_US.dic");
  Spell().Load("en_US");
  TOptionsDialog dialog(nullptr, nullptr, {});
  dialog.show();
  for (int page = 0; page < TOptionsDialog::pgSync; ++page)
  {
    dialog.ShowPage(page);
    ASSERT_EQ(dialog.CurrentPage(), page);
    QCoreApplication::processEvents();
    const QString name = QString(TOptionsDialog::PageNames[page]).chopped(2).toLower();
    EXPECT_TRUE(dialog.grab().save(ZelkTest::ArtifactPath("options-" + name + ".png")));
  }
}
