#include "DialogDriver.h"
#include "RowHolder.h"
#include "SettingsSandbox.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "VaultTestSupport.h"
#include "XInput.h"
#include "ScopedEnv.h"
#include "app/exchange/PassExchangeCommands.h"
#include "app/passwords/PassCommands.h"
#include "app/passwords/PassEditDialog.h"
#include "app/passwords/PassEntryCard.h"
#include "app/passwords/PasswordsForm.h"
#include "app/passwords/PasswordsModule.h"
#include "app/shell/ExceptionDialog.h"
#include "app/shell/MainForm.h"
#include "controls/HyperlinkDialog.h"
#include "controls/LiveSpellDriver.h"
#include "controls/TagEditFrame.h"
#include "controls/TagToolBarFrame.h"
#include "foundation/core/LangTexts.h"
#include "foundation/text/Spell.h"
#include "foundation/ui/PickMenus.h"
#include "SpellSandbox.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/Database.h"
#include "foundation/db/RowInUse.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/StatusForm.h"
#include "foundation/ui/TagText.h"
#include "model/items/Template.h"
#include "model/types/PassEntryList.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QToolTip>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

// The passwords window as a user drives it on a real X server with a window manager: keys
// typed through XTest, buttons clicked with the X pointer, the clipboard read by xclip.
namespace
{
using namespace ZelkTest;

class PasswordsWindowOnX : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (QGuiApplication::platformName() != "xcb")
      ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
    Params::InitParam();
    Params::Backup.FolderType = -1;
    Params::IsFirstRun = false;
    Params::Passwords.AutoGenerate = false;
    Params::Passwords.ShowPassword = false;
    Params::Passwords.ClearCBSecondsAfter = 60;
    FForm = std::make_unique<TMainForm>(QStringList{"zelkvault"});
    InstallPasswordsModule(*FForm);
    FForm->AppIdle();
    ASSERT_TRUE(FForm->DBOpen(CopyOfNewVault(FSandbox.Path("data/window.zelk"))));
    FForm->resize(1000, 640);
    ASSERT_TRUE(ShowActive(FForm.get()));
    FView = qobject_cast<TPasswordsForm*>(FForm->ActiveForm());
    ASSERT_TRUE(FView);
    FCard = FView->findChild<TPassEntryCard*>();
    ASSERT_TRUE(FCard);
  }

  void TearDown() override
  {
    DeleteWindowsOf<TPassEditDialog>();
    if (FForm)
      FForm->DBClose(true);
  }

  int64_t NewEntry(const QString& Title, std::initializer_list<std::pair<int32_t, QString>> Values)
  {
    TPassEntryList Entries(FForm->DB());
    TPassEntry* Entry = Entries.AddNew();
    Entry->SetFieldByID(PassField::Title, Title);
    for (const auto& [ID, Value] : Values)
      Entry->SetFieldByID(ID, Value);
    Entry->Store(false);
    return Entry->FidItem;
  }

  QString Stored(int64_t ID, int32_t Field)
  {
    TPassEntryList Entries(FForm->DB());
    Entries.Load(QString::number(ID));
    return Entries.Count() > 0 ? Entries.Items(0)->GetFieldByID(Field) : QString();
  }

  // The view reads its list again and focuses the entry; the card shows it a moment later.
  void Show(int64_t ID)
  {
    FView->UpdateData();
    FView->SelectRecord(QString(), ID);
    ASSERT_TRUE(SpinUntil([&] { return FCard->Entry() && FCard->Entry()->FidItem == ID && FCard->CopyPassBtn; }))
      << "the card does not show the entry";
  }

  // The entry's editor, opened as the view's Edit command opens it, with the keyboard.
  TPassEditDialog* OpenEditor(int64_t ID)
  {
    FView->OnEditEntry(*static_cast<TPassEntry*>(FView->PassEntries().FindItem(ID)));
    TPassEditDialog* Editor = nullptr;
    SpinUntil([&] {
      for (QWidget* Window : QApplication::topLevelWidgets())
        if (auto* Found = qobject_cast<TPassEditDialog*>(Window); Found && Found->PassEntryID() == ID && Found->isVisible())
          Editor = Found;
      return Editor && Editor->isActiveWindow();
    });
    QTest::qWait(300);
    return Editor;
  }

  static void Keys(const QString& Chords)
  {
    RunTool("xdotool", QStringList{"key", "--delay", "40"} + Chords.split(u' '));
    QTest::qWait(250);
  }
  static void Type(const QString& Text)
  {
    RunTool("xdotool", {"type", "--delay", "40", Text});
    QTest::qWait(250);
  }
  // What another program reads from the clipboard; this process serves it meanwhile.
  static QString XClipboard()
  {
    QProcess Xclip;
    Xclip.start("xclip", {"-o", "-selection", "clipboard"});
    SpinUntil([&] { return Xclip.state() == QProcess::NotRunning; }, 10000);
    return QString::fromUtf8(Xclip.readAllStandardOutput());
  }

  SettingsSandbox FSandbox;
  TTestPrompt FPrompt;
  std::unique_ptr<TMainForm> FForm;
  TPasswordsForm* FView = nullptr;
  TPassEntryCard* FCard = nullptr;
};

// The password changed in the editor is what the card then copies and what the vault keeps:
// the card, built before the change, neither copies nor writes back its old value.
TEST_F(PasswordsWindowOnX, APasswordChangedInTheEditorIsWhatTheCardCopiesAndTheVaultKeeps)
{
  const int64_t ID = NewEntry("Bank", {{PassField::UserName, "anna"}, {PassField::Password, "old-pw"}});
  ASSERT_NO_FATAL_FAILURE(Show(ID));
  TPassEditDialog* Editor = OpenEditor(ID);
  ASSERT_TRUE(Editor) << "no editor";
  // From the title: the icon button, the user name, the password.
  Keys("Tab Tab Tab");
  ASSERT_EQ(Editor->PersonalSG->currentRow(), Editor->FieldRow(PassField::Password));
  Type("new-pw");
  Keys("ctrl+Return");
  ASSERT_TRUE(SpinUntil([&] { return FForm->isActiveWindow(); })) << "the editor stays open";
  QTest::qWait(600);
  ShootWidget(FForm.get(), "desktop/passwords-window-after-edit");
  // The list has the keyboard again, and its commands work on the entry at once.
  auto* Commands = FView->findChild<TPassCommands*>();
  ASSERT_TRUE(Commands);
  EXPECT_TRUE(FView->PassEntriesVT->hasFocus());
  EXPECT_TRUE(Commands->Edit->isEnabled());
  EXPECT_TRUE(Commands->Delete->isEnabled());
  ASSERT_TRUE(FCard->CopyPassBtn);
  ClickWidget(FCard->CopyPassBtn, FCard->CopyPassBtn->rect().center());
  EXPECT_EQ(XClipboard(), "new-pw");
  // The user name field clicked into and left with Tab writes nothing either.
  QWidget* User = FCard->FieldControl(PassField::UserName);
  ASSERT_TRUE(User);
  ClickWidget(User, User->rect().center());
  Keys("Tab");
  EXPECT_EQ(Stored(ID, PassField::Password), "new-pw");
  EXPECT_EQ(Stored(ID, PassField::UserName), "anna");
  EXPECT_EQ(qobject_cast<QLineEdit*>(FCard->FieldControl(PassField::Password))->text(), "new-pw");
}

// Saving an entry whose row another connection holds: the window waits no longer than its lock
// time-out, says in the program's words that the entry is in use and to try again, and the
// editor answers the keys again with what was typed; once the row is let go, Ctrl+Enter saves.
TEST_F(PasswordsWindowOnX, ASaveMeetingAHeldRowSaysTheEntryIsInUseAndTheNextSaveStoresIt)
{
  // The failure reaches the window edge as in the program.
  const TEventLoopFailures WindowEdge(ExceptionReport::ExceptionHandler);
  const int Bound = TDB::WindowLockTimeout;
  TDB::WindowLockTimeout = 1;
  const auto Restore = qScopeGuard([Bound] { TDB::WindowLockTimeout = Bound; });
  const int64_t ID = NewEntry("Bank", {{PassField::UserName, "anna"}, {PassField::Password, "old-pw"}});
  ASSERT_NO_FATAL_FAILURE(Show(ID));
  TPassEditDialog* Editor = OpenEditor(ID);
  ASSERT_TRUE(Editor) << "no editor";
  Keys("Tab Tab Tab");
  const int Row = Editor->FieldRow(PassField::Password);
  ASSERT_EQ(Editor->PersonalSG->currentRow(), Row);
  Type("new-pw");
  {
    TRowHolder Holder(FForm->DB(), QStringLiteral("update PassEntries set Path=Path where idPassEntry=%1").arg(ID));
    ASSERT_TRUE(Holder.Held()) << Holder.Error().toStdString();
    Keys("ctrl+Return");
    ASSERT_TRUE(SpinUntil([&] { return !FPrompt.Messages.isEmpty(); }, 60000)) << "nothing was said";
    EXPECT_EQ(FPrompt.Messages.last(), RowInUseMessage());
    ASSERT_TRUE(SpinUntil([&] { return Editor->isVisible() && Editor->isActiveWindow(); }, 30000))
      << "the editor did not come back";
    ShootWidget(Editor, "desktop/passwords-editor-after-row-in-use");
    EXPECT_EQ(Editor->RowValue(Row), "new-pw");
    EXPECT_EQ(Stored(ID, PassField::Password), "old-pw");
  }
  // The editor has the keyboard, and its save goes through now.
  Keys("ctrl+Return");
  ASSERT_TRUE(SpinUntil([&] { return FForm->isActiveWindow(); }, 30000)) << "the editor stays open";
  EXPECT_EQ(Stored(ID, PassField::Password), "new-pw");
  EXPECT_EQ(FPrompt.Messages.size(), 1);
}

// A title changed in the editor and saved with Ctrl+Enter: the list and the card show the stored
// title, and where the editor stood the screen shows what the main window paints, although the
// window showed that part itself before the X server's expose of it came.
TEST_F(PasswordsWindowOnX, WhereTheSavedEditorStoodTheScreenShowsTheWindowWithTheStoredEntry)
{
  const int64_t ID = NewEntry("Bank", {{PassField::UserName, "anna"}, {PassField::Password, "secret"}});
  ASSERT_NO_FATAL_FAILURE(Show(ID));
  TPassEditDialog* Editor = OpenEditor(ID);
  ASSERT_TRUE(Editor) << "no editor";
  const QRect Stood = Editor->frameGeometry();
  const QRect Area = QRect(FForm->mapFromGlobal(Stood.topLeft()), Stood.size()) & FForm->rect();
  ASSERT_FALSE(Area.isEmpty()) << "the editor stands beside the main window";
  Keys("End");
  Type("x");
  Keys("ctrl+Return");
  ASSERT_TRUE(SpinUntil([&] { return FForm->isActiveWindow(); })) << "the editor stays open";
  EXPECT_EQ(Stored(ID, PassField::Title), "Bankx");
  EXPECT_EQ(FCard->PassNewLbl->Caption(), "Bankx");
  TPassEntry* Listed = FView->GetSelected();
  EXPECT_EQ(Listed ? Listed->GetFieldByID(PassField::Title) : QString(), "Bankx");
  const auto Screen = [&] {
    return FForm->screen()
      ->grabWindow(FForm->winId(), Area.x(), Area.y(), Area.width(), Area.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
  };
  // Once the window stands still, the screen there is what a paint of the whole window puts on
  // it.
  QTest::qWait(500);
  const QImage Shown = Screen();
  Shown.save(ArtifactPath("desktop/passwords-window-where-the-editor-stood.png"));
  FForm->repaint();
  EXPECT_EQ(Shown, Screen());
}

// Tab walks the whole editor round to where it began, and a letter typed at each stop changes
// at most the field that has the focus: never the password behind the generator's button, never
// a field that had no focus; Tab leaves the notes as it leaves every other field.
TEST_F(PasswordsWindowOnX, TabThroughTheEditorAndTypeAtEveryStopChangesOnlyTheFocusedField)
{
  const int64_t ID = NewEntry("Bank", {{PassField::UserName, "anna"},
                                       {PassField::Password, "secret"},
                                       {PassField::URL, "https://bank.example"}});
  ASSERT_NO_FATAL_FAILURE(Show(ID));
  TPassEditDialog* Editor = OpenEditor(ID);
  ASSERT_TRUE(Editor) << "no editor";
  ShootWidget(Editor, "desktop/passwords-editor-tab-start");
  const auto Values = [Editor] {
    QStringList Result;
    for (int Row = 0; Row < Editor->RowCount(); ++Row)
      Result << Editor->RowValue(Row);
    Result << Editor->NotesMem->GetText();
    return Result;
  };
  // At each stop a letter, then Tab, which ends an edit the letter may have started: only the
  // field that had the focus may have changed by then.
  QStringList Stops;
  bool BackInTheRows = false;
  Keys("Tab");
  for (int Stop = 0; Stop < 30 && Editor->isVisible(); ++Stop)
  {
    QWidget* Focus = QApplication::focusWidget();
    ASSERT_TRUE(Focus) << "no focus at stop " << Stop;
    // The grid, a cell's editor or a row's formatted-text field; the buttons beside the rows
    // stand on the grid too, but are no field.
    const bool InGrid = Focus == Editor->PersonalSG ||
                        (Editor->PersonalSG->isAncestorOf(Focus) && !qobject_cast<QAbstractButton*>(Focus));
    const bool InNotes = Editor->NotesMem->isAncestorOf(Focus);
    const int Row = InGrid ? Editor->PersonalSG->currentRow() : -1;
    // Round the whole window and back in the rows.
    if (InGrid && Stops.contains("notes"))
    {
      BackInTheRows = true;
      break;
    }
    Stops << (InGrid    ? QStringLiteral("row %1").arg(Row)
              : InNotes ? QStringLiteral("notes")
                        : Focus->objectName() + u':' + Focus->metaObject()->className());
    const QStringList Before = Values();
    Type("q");
    Keys("Tab");
    const QStringList After = Values();
    for (int Value = 0; Value < Before.size(); ++Value)
    {
      const bool Focused = (InGrid && Value == Row) || (InNotes && Value == Before.size() - 1);
      if (!Focused)
      {
        EXPECT_EQ(After[Value], Before[Value]) << "value " << Value << " changed at stop " << Stop << " ("
                                              << Stops.last().toStdString() << ")";
      }
    }
  }
  ShootWidget(Editor, "desktop/passwords-editor-tab-end");
  // Every field row and the buttons beside the title and the password were stops, in the order
  // they are shown.
  const QString Icon = "PickIconBtn:QToolButton", Generate = "PassGenBtn:QToolButton";
  const QString Password = QStringLiteral("row %1").arg(Editor->FieldRow(PassField::Password));
  const QString URL = QStringLiteral("row %1").arg(Editor->FieldRow(PassField::URL));
  EXPECT_LT(Stops.indexOf(Icon), Stops.indexOf(QStringLiteral("row %1").arg(Editor->FieldRow(PassField::UserName))))
    << Stops.join(", ").toStdString();
  EXPECT_EQ(Stops.indexOf(Generate), Stops.indexOf(Password) + 1) << Stops.join(", ").toStdString();
  EXPECT_EQ(Stops.indexOf(URL), Stops.indexOf(Generate) + 1) << Stops.join(", ").toStdString();
  EXPECT_EQ(Editor->RowValue(Editor->FieldRow(PassField::Password)), "q");
  EXPECT_EQ(Stored(ID, PassField::Password), "secret");
  // The notes were a stop after the membership button, took their letter and no tab, and Tab
  // went on from them through the window's buttons back to the rows.
  const qsizetype Notes = Stops.indexOf("notes");
  ASSERT_GE(Notes, 0) << Stops.join(", ").toStdString();
  EXPECT_EQ(Stops.value(Notes - 1), "MembershBtn:QToolButton") << Stops.join(", ").toStdString();
  EXPECT_GT(Stops.size(), Notes + 1) << "Tab stayed in the notes: " << Stops.join(", ").toStdString();
  EXPECT_EQ(Editor->NotesMem->RichViewEdit->toPlainText(), "q");
  EXPECT_TRUE(Stops.mid(Notes + 1).filter(":QPushButton").size() >= 2) << Stops.join(", ").toStdString();
  EXPECT_TRUE(BackInTheRows) << Stops.join(", ").toStdString();
}

// Revealed in one editor, a password shows nowhere else: not in the card, not in another editor,
// not in the same entry's editor opened again.
TEST_F(PasswordsWindowOnX, APasswordRevealedInOneEditorShowsInNoOtherWindow)
{
  const int64_t First = NewEntry("Bank", {{PassField::Password, "first-secret"}});
  const int64_t Second = NewEntry("Shop", {{PassField::Password, "second-secret"}});
  ASSERT_NO_FATAL_FAILURE(Show(First));
  TPassEditDialog* Editor = OpenEditor(First);
  ASSERT_TRUE(Editor) << "no editor";
  const int Row = Editor->FieldRow(PassField::Password);
  Editor->SelectRow(Row);
  QTest::qWait(200);
  ClickWidget(Editor->MaskBtn, Editor->MaskBtn->rect().center());
  EXPECT_EQ(Editor->RowDisplayText(Row), "first-secret");
  ShootWidget(Editor, "desktop/passwords-editor-revealed");
  Keys("Escape");
  ASSERT_TRUE(SpinUntil([&] { return FForm->isActiveWindow(); })) << "the editor stays open";
  for (const int64_t ID : {Second, First})
  {
    ASSERT_NO_FATAL_FAILURE(Show(ID));
    auto* Password = qobject_cast<QLineEdit*>(FCard->FieldControl(PassField::Password));
    ASSERT_TRUE(Password);
    EXPECT_EQ(Password->echoMode(), QLineEdit::Password) << ID;
    TPassEditDialog* Again = OpenEditor(ID);
    ASSERT_TRUE(Again);
    EXPECT_EQ(Again->RowDisplayText(Again->FieldRow(PassField::Password)), QString(10, QChar(0x2022))) << ID;
    Keys("Escape");
    ASSERT_TRUE(SpinUntil([&] { return FForm->isActiveWindow(); }));
  }
  ShootWidget(FForm.get(), "desktop/passwords-window-masked");
}
}  // namespace

namespace
{
// Each layout of the window, wide and at 640 pixels, left as pictures to look at (also at 150 %
// with ZELK_DESKTOP_SCALE=1.5): the card's rows stand apart and its buttons beside its values.
TEST_F(PasswordsWindowOnX, EveryLayoutShowsTheCardsRowsApartWideAndNarrow)
{
  const int64_t ID = NewEntry("Bank", {{PassField::UserName, "anna@example.org"},
                                       {PassField::Password, "a-rather-long-password"},
                                       {PassField::URL, "https://bank.example"},
                                       {PassField::Notes, "Branch: Main street"}});
  ASSERT_NO_FATAL_FAILURE(Show(ID));
  const struct
  {
    TPasswordsForm::TLayout Layout;
    const char* Name;
  } Layouts[] = {{TPasswordsForm::lyDetailsBelow, "below"},
                 {TPasswordsForm::lyDetailsRight, "right"},
                 {TPasswordsForm::lyList, "list"}};
  for (const auto& Layout : Layouts)
    for (const int Width : {1000, 640})
    {
      SCOPED_TRACE(QStringLiteral("%1 %2").arg(Layout.Name).arg(Width).toStdString());
      FView->SetLayout(Layout.Layout);
      FForm->resize(Width, 640);
      QTest::qWait(600);
      ASSERT_NO_FATAL_FAILURE(Show(ID));
      QTest::qWait(400);
      ShootWidget(FForm.get(), QStringLiteral("desktop/passwords-layout-%1-%2").arg(Layout.Name).arg(Width));
      if (Layout.Layout == TPasswordsForm::lyList)
        continue;
      // The card's rows one below the other, the password's buttons beside its value.
      QWidget* User = FCard->FieldControl(PassField::UserName);
      QWidget* Password = FCard->FieldControl(PassField::Password);
      ASSERT_TRUE(User && Password);
      const QRect UserAt(User->mapTo(FCard, QPoint()), User->size());
      const QRect PasswordAt(Password->mapTo(FCard, QPoint()), Password->size());
      EXPECT_LE(UserAt.bottom(), PasswordAt.top());
      const QRect GenerateAt(FCard->PassGenBtn->mapTo(FCard, QPoint()), FCard->PassGenBtn->size());
      EXPECT_LE(PasswordAt.right(), GenerateAt.left());
      EXPECT_GE(Password->height(), Password->fontMetrics().height());
    }
}
}  // namespace

namespace
{
// A large KeePass file imports under a window that says what runs, moves its bar and offers
// Cancel, painted all along; Cancel there leaves the vault as it was.
TEST_F(PasswordsWindowOnX, ALargeImportShowsItsProgressWithCancelAndCancelStoresNothing)
{
  TStatusWindow Status;
  SetStatusDisplay(&Status);
  QByteArray Xml = "<KeePassFile><Root><Group><Name>Top</Name><Group><Name>Many</Name>";
  for (int I = 0; I < 3000; ++I)
    Xml += QStringLiteral("<Entry><String><Key>Title</Key><Value>Entry %1</Value></String>"
                          "<String><Key>Password</Key><Value>pw%1</Value></String></Entry>")
             .arg(I)
             .toUtf8();
  Xml += "</Group></Group></Root></KeePassFile>";
  TempDir Dir;
  const QString File = Dir.File("many.xml");
  WriteFile(File, Xml);
  TPassExchangeCommands* Commands = CreatePassExchangeCommands(*FForm);
  Commands->OnChooseFile = [File](bool, const QString&, const QString&, const QString&) { return File; };
  // Looked at while the import runs: the window, its text, bar and Cancel, then Cancel clicked.
  bool Seen = false;
  QString Text;
  int Bar = -1;
  QTimer Look;
  Look.setInterval(50);
  QObject::connect(&Look, &QTimer::timeout, [&] {
    for (QWidget* Window : QApplication::topLevelWidgets())
      if (auto* Form = qobject_cast<TStatusForm*>(Window); Form && Form->isVisible() && !Seen &&
                                                           Form->ProgressBar1->value() > Form->ProgressBar1->minimum())
      {
        Seen = true;
        Text = Form->StatusLab->text();
        Bar = Form->ProgressBar1->value();
        EXPECT_TRUE(Form->CancelBtn->isVisible());
        ShootWidget(Form, "desktop/passwords-import-progress");
        // The import stands still while this runs: the click is read before it goes on, on a
        // loaded machine too, so what is stored depends on the program alone. On a loaded
        // machine the window manager may still be placing the window when the click is sent,
        // so a click that went where the button stood a moment ago is sent again.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form, 5000));
        bool Cancelled = false;
        for (int Try = 0; Try < 3 && !Cancelled; ++Try)
        {
          ClickWidget(Form->CancelBtn, Form->CancelBtn->rect().center());
          Cancelled = QTest::qWaitFor([] { return StatusCancelled(); }, 4000);
        }
        EXPECT_TRUE(Cancelled) << "the click never reached Cancel";
      }
  });
  Look.start();
  Commands->FileImpPassXMLMI->trigger();
  Look.stop();
  SetStatusDisplay(nullptr);
  EXPECT_TRUE(Seen) << "no progress window with a moving bar";
  EXPECT_FALSE(Text.isEmpty());
  EXPECT_GT(Bar, 0);
  TPassEntryList Entries(FForm->DB());
  Entries.LoadAll();
  EXPECT_EQ(Entries.Count(), 0);
}
}  // namespace

namespace
{
// The whole screen around a window, tooltips included, in build/test-artifacts/desktop/.
void ShootAround(QWidget* Window, const QString& Name)
{
  const QRect Around = Window->frameGeometry().adjusted(-20, -20, 300, 120);
  const qreal Scale = Window->devicePixelRatioF();
  Window->screen()
    ->grabWindow(0, Around.x(), Around.y(), Around.width(), Around.height())
    .save(
      ArtifactPath(QStringLiteral("desktop/%1%2.png").arg(Name, Scale == 1 ? QString() : QString("@%1x").arg(Scale))));
}

// The entry editor under the X pointer: an address in the grid shows its hint with the hand and
// a Ctrl+click hands it to the desktop (a recording xdg-open); the splitter under the grid
// stops at the rows' height. The editor with its stock icon, the hint and the icon gallery are
// left as pictures (also at 150 % with ZELK_DESKTOP_SCALE=1.5).
TEST_F(PasswordsWindowOnX, TheEditorsLinksShowTheirHintAndOpenWithCtrlClickAndItsSplitterStopsAtTheRows)
{
  TempDir Bin;
  WriteFile(Bin.File("xdg-open"), QStringLiteral("#!/bin/sh\necho \"$@\" >>\"%1\"\n").arg(Bin.File("opened")).toUtf8());
  QFile::setPermissions(Bin.File("xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ScopedEnv Path("PATH", Bin.Path() + ":" + qEnvironmentVariable("PATH"));
  // A browser named here would be asked before xdg-open.
  ScopedEnv Browser("BROWSER", QString());
  ScopedEnv DefaultBrowser("DEFAULT_BROWSER", QString());

  int64_t ID = 0;
  {
    TPassEntryList Entries(FForm->DB());
    TPassEntry* Entry = Entries.AddNew();
    Entry->SetFieldByID(PassField::Title, "Bank");
    Entry->SetFieldByID(PassField::UserName, "anna");
    Entry->SetFieldByID(PassField::Password, "secret");
    Entry->SetFieldByID(PassField::URL, "bank.example");
    Entry->SetIconIndex(4);
    Entry->Store(false);
    ID = Entry->FidItem;
  }
  ASSERT_NO_FATAL_FAILURE(Show(ID));
  TPassEditDialog* Editor = OpenEditor(ID);
  ASSERT_TRUE(Editor);
  QTableWidget* Grid = Editor->PersonalSG;
  const QRect URLCell = Grid->visualRect(Grid->model()->index(Editor->FieldRow(PassField::URL), 1));
  const QPoint OnURL(URLCell.left() + 10, URLCell.center().y());
  const QPoint OffURL(URLCell.right() - 6, OnURL.y());

  // The pointer on the address: the hand and the hint; off it, neither.
  RunTool("xdotool", MoveTo(Grid->viewport(), OnURL));
  ASSERT_TRUE(SpinUntil([] { return QToolTip::isVisible(); })) << "no hint over the address";
  EXPECT_EQ(QToolTip::text(), "http://bank.example\r\n\r\n  " + GetLangStr(416));
  EXPECT_EQ(Grid->viewport()->cursor().shape(), Qt::PointingHandCursor);
  QTest::qWait(200);
  ShootAround(Editor, "editor-link-hint");
  RunTool("xdotool", MoveTo(Grid->viewport(), OffURL));
  EXPECT_TRUE(SpinUntil([] { return !QToolTip::isVisible(); })) << "the hint stays off the address";
  EXPECT_NE(Grid->viewport()->cursor().shape(), Qt::PointingHandCursor);

  // A plain click selects the row; Ctrl+click opens the address.
  ClickWidget(Grid->viewport(), OnURL);
  EXPECT_EQ(Grid->currentRow(), Editor->FieldRow(PassField::URL));
  EXPECT_FALSE(QFile::exists(Bin.File("opened")));
  Editor->SelectRow(Editor->MembershRow());
  // Not so soon that the two clicks make a double click.
  QTest::qWait(QApplication::doubleClickInterval() + 100);
  ClickWidget(Grid->viewport(), OnURL, "ctrl");
  ASSERT_TRUE(SpinUntil([&] { return QFile::exists(Bin.File("opened")); }, 10000)) << "xdg-open was not run";
  EXPECT_EQ(QString::fromUtf8(ReadFile(Bin.File("opened"))).trimmed(), "http://bank.example");
  EXPECT_EQ(Grid->currentRow(), Editor->MembershRow());

  // The splitter: up by two rows, then far down, where it stops at the rows.
  const int Rows = Editor->GridRowsHeight();
  QSplitterHandle* Handle = Editor->GridSplitter->handle(1);
  ASSERT_EQ(Grid->height(), Rows) << "the grid opens with room for its rows";
  DragWith(Handle, Handle->rect().center(), Handle->rect().center() - QPoint(0, 2 * Grid->rowHeight(0)));
  EXPECT_TRUE(SpinUntil([&] { return Grid->height() < Rows - Grid->rowHeight(0); })) << Grid->height();
  DragWith(Handle, Handle->rect().center(), Handle->rect().center() + QPoint(0, 300));
  EXPECT_TRUE(SpinUntil([&] { return Grid->height() == Rows; })) << Grid->height() << " of " << Rows;
  EXPECT_GE(Editor->NotesMem->height(), Editor->NotesMem->minimumHeight());
  // The stock icon beside the title.
  EXPECT_TRUE(Editor->IconPB->isVisible());
  ShootWidget(Editor, "desktop/editor-stock-icon");

  // Resized by the window manager: taller, the notes take the room and the grid stays at its
  // rows; lower, the grid gives up room before the notes go under their least height.
  const auto Resize = [Editor](int Width, int Height) {
    const qreal Scale = Editor->devicePixelRatioF();
    RunTool("xdotool", {"windowsize", "--sync", QString::number(Editor->winId()),
                        QString::number(qRound(Width * Scale)), QString::number(qRound(Height * Scale))});
    QTest::qWait(600);
  };
  Resize(700, 760);
  EXPECT_EQ(Grid->height(), Rows);
  const int NotesTall = Editor->NotesMem->height();
  EXPECT_GT(NotesTall, Editor->NotesMem->minimumHeight());
  ShootWidget(Editor, "desktop/editor-resized-tall");
  Resize(420, 380);
  EXPECT_LE(Grid->height(), Rows);
  EXPECT_GE(Editor->NotesMem->height(), Editor->NotesMem->minimumHeight());
  EXPECT_LT(Editor->NotesMem->height(), NotesTall);
  ShootWidget(Editor, "desktop/editor-resized-low");

  // The gallery of icons the button opens, with every stock picture.
  QTimer::singleShot(0, [] {
    QWidget* Gallery = nullptr;
    SpinUntil([&] { return (Gallery = QApplication::activeModalWidget()) != nullptr; });
    if (!Gallery)
      return;
    QTest::qWait(500);
    ShootWidget(Gallery, "desktop/editor-icon-gallery");
    RunTool("xdotool", {"key", "Escape"});
  });
  Editor->PickIconBtnClick();
  EXPECT_FALSE(QApplication::activeModalWidget());
}
}  // namespace

// An entry's notes formatted as a user does, all typed but the colour picked from the toolbar's
// drop-down: a word made bold with its key (the toolbar's Bold shows it), coloured red, a
// misspelt word mended from the context menu's first suggestion, the date in a picked format, a
// canned response from the context menu, a link typed in the link dialog (Ctrl+K),
// two lines bulleted with Alt+L, a word replaced
// everywhere through the find dialog, the window narrowed until buttons move into the toolbar's
// "more" menu and widened again, and the entry saved with Ctrl+Enter. The vault keeps the
// formats as tag text. Pictures of the editor, the menu and the toolbar are left to look at
// (also at 150 % with QT_SCALE_FACTOR=1.5).
TEST_F(PasswordsWindowOnX, NotesAreFormattedWithTheKeysTheToolbarAndTheContextMenuAndKeptAsTagText)
{
  TSpellSandbox Dictionaries;
  const QStringList SystemDictionaries = Spell().SystemDictionaryFolders();
  Spell().SetSystemDictionaryFolders({});
  // Spelling as the program installs it, for this scenario only.
  struct TSpelling
  {
    TLiveSpellDriver Driver;
    QStringList System;
    explicit TSpelling(QStringList system) : System(std::move(system)) { SetSpellDriver(&Driver); }
    ~TSpelling()
    {
      SetSpellDriver(nullptr);
      Spell().SetSystemDictionaryFolders(System);
    }
  } Spelling(SystemDictionaries);
  Params::Options.SpellCheckModules = 0x7FFF;
  // The command keys a first start reads, Shift+Space for the date formats among them.
  for (const Params::TShortCutRow& Row : Params::ShortCutTable)
    if (Row.Id != 0)
      Params::SetShortCut(Row.Id, Row.Default);
  // Two canned responses, as the mail windows would have kept them.
  {
    TTemplateList Responses(FForm->DB());
    const char* Names[] = {"Thanks", "Regards"};
    for (int I = 0; I < 2; ++I)
    {
      TTemplate* Response = Responses.AddNew();
      Response->SetType(ttCannedResponse);
      Response->SetName(Names[I]);
      Response->SetIndex(I);
      Response->FText.SetText(I == 0 ? "Thank you" : "Kind regards");
    }
    Responses.Store(false);
  }
  const int64_t ID = NewEntry("Shop", {{PassField::UserName, "anna"}, {PassField::Password, "pw"}});
  ASSERT_NO_FATAL_FAILURE(Show(ID));
  TPassEditDialog* Editor = OpenEditor(ID);
  ASSERT_TRUE(Editor) << "no editor";
  TTagEditFrame* Notes = Editor->NotesMem;
  // A dialog or drop-down runs its own event loop until it closes: what is done in it is done
  // from a timer that waits, without blocking, until it shows.
  int Polls = 0;
  std::function<void()> Poll;
  const auto WhenShown = [&](const std::function<bool()>& Shown, const std::function<void()>& Inside) {
    Polls = 0;
    Poll = [&, Shown, Inside] {
      if (!Shown() && ++Polls < 200)
        QTimer::singleShot(50, Poll);
      else
      {
        QTest::qWait(300);
        Inside();
      }
    };
    QTimer::singleShot(50, Poll);
  };
  const auto InModal = [&](const std::function<void()>& Inside) {
    WhenShown([] { return QApplication::activeModalWidget() != nullptr; }, Inside);
  };
  // Keys typed into a dialog reach it only once the window manager gave it the focus: waiting
  // for its own window to be active with the focus inside, rather than for a while.
  const auto InFocusedModal = [&](const std::function<void()>& Inside) {
    WhenShown(
      [] {
        QWidget* Modal = QApplication::activeModalWidget();
        QWidget* Focus = QApplication::focusWidget();
        return Modal && Modal->isActiveWindow() && Focus && Modal->isAncestorOf(Focus);
      },
      Inside);
  };
  TTagToolBarFrame* Bar = Editor->TagToolBar;
  for (int Stop = 0; Stop < 30 && !Notes->RichViewEdit->hasFocus(); ++Stop)
    Keys("Tab");
  ASSERT_TRUE(Notes->RichViewEdit->hasFocus()) << "Tab never reached the notes";
  ASSERT_TRUE(SpinUntil([&] { return Bar->EditFrame() == Notes; })) << "the toolbar does not serve the notes";

  Type("teh quick note");
  Keys("ctrl+Left ctrl+Left shift+Right shift+Right shift+Right shift+Right shift+Right");
  ASSERT_EQ(Notes->RichViewEdit->textCursor().selectedText(), "quick");
  Keys("ctrl+b");
  EXPECT_TRUE(Bar->BoldBtn->isChecked()) << "the toolbar's Bold shows the bold selection";
  // The colour button's drop-down, from its arrow, and red on its palette.
  QMenu* Palette = Bar->FontColorBtn->menu();
  bool RedFound = false;
  WhenShown([&] { return Palette->isVisible(); }, [&] {
    ShootWidget(Palette, "desktop/passwords-notes-colours");
    // Red is the first cell of the palette's third row of eight.
    for (QWidget* Cells : Palette->findChildren<QWidget*>())
      if (Cells->height() > 40 && qAbs(Cells->width() * 5 - Cells->height() * 8) < 40 && !RedFound)
      {
        RedFound = true;
        ClickWidget(Cells, QPoint(1 + Cells->width() / 16, 1 + (Cells->height() - 2) / 2));
      }
    if (!RedFound)
      Keys("Escape");
  });
  ClickWidget(Bar->FontColorBtn, QPoint(Bar->FontColorBtn->width() - 4, Bar->FontColorBtn->height() / 2));
  ASSERT_TRUE(SpinUntil([&] { return !Palette->isVisible(); }));
  ASSERT_TRUE(RedFound) << "no palette in the drop-down";

  // The misspelt first word: its suggestions head the context menu in bold.
  ASSERT_TRUE(SpinUntil([&] { return !SpellMarkedWords(Notes->RichViewEdit->document()).isEmpty(); }))
    << "no word marked";
  QTextCursor At(Notes->RichViewEdit->document());
  At.setPosition(1);
  const QPoint Teh = Notes->RichViewEdit->cursorRect(At).center();
  RunTool("xdotool", MoveTo(Notes->RichViewEdit->viewport(), Teh) << "click" << "3");
  ASSERT_TRUE(SpinUntil([&] { return Notes->EditPM->isVisible(); })) << "no context menu";
  QTest::qWait(300);
  ShootWidget(Notes->EditPM, "desktop/passwords-notes-context-menu");
  const QList<QAction*> Items = Notes->EditPM->actions();
  ASSERT_FALSE(Items.isEmpty());
  EXPECT_EQ(Items[0]->text(), "the");
  EXPECT_TRUE(Items[0]->font().bold());
  Keys("Down Return");
  EXPECT_TRUE(Notes->RichViewEdit->toPlainText().startsWith("the quick note"))
    << Notes->RichViewEdit->toPlainText().toStdString();

  // The date in a picked format on a line of its own.
  InModal([&] { Keys("Return"); });
  Keys("ctrl+End Return shift+space");
  ASSERT_TRUE(SpinUntil([&] { return QApplication::activeModalWidget() == nullptr; })) << "the date formats stayed";

  // The second canned response from the context menu's submenu, in a paragraph of its own.
  const QPoint End = Notes->RichViewEdit->cursorRect().center();
  RunTool("xdotool", MoveTo(Notes->RichViewEdit->viewport(), End) << "click" << "3");
  ASSERT_TRUE(SpinUntil([&] { return Notes->EditPM->isVisible(); })) << "no context menu";
  ClickWidget(Notes->EditPM, Notes->EditPM->actionGeometry(Notes->CannedRespSMI->menuAction()).center());
  ASSERT_TRUE(SpinUntil([&] { return Notes->CannedRespSMI->isVisible(); })) << "no canned responses";
  QTest::qWait(300);
  ShootWidget(Notes->CannedRespSMI, "desktop/passwords-notes-responses");
  const QList<QAction*> Responses = Notes->CannedRespSMI->actions();
  ASSERT_GE(Responses.size(), 2);
  EXPECT_EQ(Responses[0]->text(), "Thanks");
  ClickWidget(Notes->CannedRespSMI, Notes->CannedRespSMI->actionGeometry(Responses[1]).center());
  ASSERT_TRUE(SpinUntil([&] { return Notes->RichViewEdit->toPlainText().contains("Kind regards"); }))
    << Notes->RichViewEdit->toPlainText().toStdString();

  // A link to a web address: its kind and its box chosen by their keys, the address typed.
  Keys("ctrl+End Return");
  bool LinkTyped = false;
  InFocusedModal([&] {
    auto* Dialog = qobject_cast<THyperlinkDialog*>(QApplication::activeModalWidget());
    if (!Dialog)
    {
      Keys("Escape");
      return;
    }
    Keys("alt+d");
    SpinUntil([&] { return Dialog->InternetRB->isChecked(); });
    Keys("alt+a");
    SpinUntil([&] { return Dialog->IntLinkEd->hasFocus(); });
    Keys("ctrl+a");
    Type("www.example.org");
    SpinUntil([&] { return Dialog->IntLinkEd->text() == "www.example.org"; });
    Keys("alt+t");
    SpinUntil([&] { return Dialog->TextEd->hasFocus(); });
    Keys("ctrl+a");
    Type("example");
    SpinUntil([&] { return Dialog->TextEd->text() == "example"; });
    ShootWidget(Dialog, "desktop/passwords-notes-link");
    LinkTyped = Dialog->IntLinkEd->text() == "www.example.org" && Dialog->TextEd->text() == "example";
    Keys("Return");
  });
  Keys("ctrl+k");
  ASSERT_TRUE(SpinUntil([&] { return QApplication::activeModalWidget() == nullptr; })) << "the link dialog stayed";
  EXPECT_TRUE(LinkTyped) << "the address did not reach the dialog";

  // Two lines bulleted.
  Keys("Return");
  Type("milk");
  Keys("Return");
  Type("bread");
  Keys("shift+Up alt+l");
  EXPECT_TRUE(Bar->BulletsBtn->isChecked());

  // "note" replaced by "text" everywhere, with the count said.
  InModal([&] {
    Type("note");
    Keys("ctrl+Tab alt+p");
    Type("text");
    ShootWidget(QApplication::activeModalWidget(), "desktop/passwords-notes-replace");
    Keys("alt+a");
    SpinUntil([&] { return !FPrompt.Messages.isEmpty(); });
    Keys("Escape");
  });
  Keys("ctrl+f");
  ASSERT_TRUE(SpinUntil([&] { return QApplication::activeModalWidget() == nullptr; })) << "the find dialog stayed";
  ASSERT_FALSE(FPrompt.Messages.isEmpty()) << "no count said";
  EXPECT_EQ(FPrompt.Messages.last(), FormatText(GetLangStr(512), {"1"}));
  ShootWidget(Editor, "desktop/passwords-notes-formatted");

  // Narrowed, the rightmost buttons move into "more"; widened, they come back.
  const QString Window = QString::number(Editor->winId());
  const QSize Wide = Editor->size() * Editor->devicePixelRatioF();
  RunTool("xdotool", {"windowsize", "--sync", Window, QString::number(qRound(300 * Editor->devicePixelRatioF())),
                      QString::number(Wide.height())});
  ASSERT_TRUE(SpinUntil([&] { return !Bar->MovedItems().isEmpty(); })) << "nothing moved into more";
  EXPECT_FALSE(Bar->LastMoreSMI->isHidden());
  EXPECT_FALSE(Bar->BoldBtn->isHidden()) << "the leftmost stays";
  ShootWidget(Editor, "desktop/passwords-notes-narrow");
  RunTool("xdotool", {"windowsize", "--sync", Window, QString::number(qMax(Wide.width(), qRound(760 * Editor->devicePixelRatioF()))),
                      QString::number(Wide.height())});
  ASSERT_TRUE(SpinUntil([&] { return Bar->MovedItems().isEmpty(); })) << "the buttons did not come back";
  EXPECT_TRUE(Bar->LastMoreSMI->isHidden());
  ShootWidget(Bar, "desktop/passwords-notes-toolbar");

  // The keys go to the window the X server gives them to: after the resizes on a busy machine
  // that may not be the editor yet, though Qt already counts it active, and the save key would
  // reach nobody.
  ASSERT_TRUE(GiveKeyboard(Editor, Notes->RichViewEdit)) << "the editor did not get the keyboard back";
  Keys("ctrl+Return");
  ASSERT_TRUE(SpinUntil([&] { return !Editor->isVisible(); }, 8000)) << "Ctrl+Enter did not save";
  TPassEntryList Entries(FForm->DB());
  Entries.Load(QString::number(ID));
  ASSERT_EQ(Entries.Count(), 1);
  const QString Stored = Entries.Items(0)->GetNotesHTML();
  for (const char* Part : {"the <b><font color=\"#ff0000\">quick</font></b> text", "<ul><li>milk</li><li>bread</li></ul>",
                           "\r\nKind regards\r\n", "<a href=\"https://www.example.org\">example</a>"})
    EXPECT_TRUE(Stored.contains(QString::fromUtf8(Part), Qt::CaseInsensitive)) << Part << " in " << Stored.toStdString();
}
