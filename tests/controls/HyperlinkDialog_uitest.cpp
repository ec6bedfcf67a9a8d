#include "controls/HyperlinkDialog.h"

#include "DialogDriver.h"
#include "ShellOpenRecorder.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "foundation/core/Prompt.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace
{
using TAct = std::function<void(THyperlinkDialog&)>;

// The item picker answers with the items given (captions as comma text, links one per line).
class TPicker
{
public:
  TPicker(QString captions, QString links)
  {
    THyperlinkDialog::SelectItemLinks = [=, this](QWidget*, TDB*, QString& outCaptions, QString& outLinks) {
      StartLink = outLinks;
      outCaptions = captions;
      outLinks = links;
      return true;
    };
  }
  ~TPicker() { THyperlinkDialog::SelectItemLinks = nullptr; }
  QString StartLink;
};

const QString ItemA = "zelk:///v.zelk/passwords/1";
const QString ItemB = "zelk:///v.zelk/passwords/2";
const QString ItemC = "zelk:///v.zelk/passwords/3";

struct TShown
{
  int Kind = -1;
  QString Text, ItemLink, IntLink, FileName;
  bool ItemEnabled = false, FileEnabled = false, TextReadOnly = false, ItemLinkFocused = false;
};

TShown Look(const THyperlinkDialog& dialog)
{
  return {dialog.PageControl1->currentIndex(),
          dialog.TextEd->text(),
          dialog.ItemLinkEd->text(),
          dialog.IntLinkEd->text(),
          dialog.FileNameEd->text(),
          dialog.ItemRB->isEnabled(),
          dialog.FileRB->isEnabled(),
          dialog.TextEd->isReadOnly(),
          dialog.focusWidget() == dialog.ItemLinkEd};
}

// Runs the dialog on the text and target, lets act fill it, then presses OK (or Cancel).
struct TRun
{
  bool Accepted = false;
  QString Text, Target;
  TShown Opened, Closed;
};

TRun RunDialog(QString text, QString target, bool onlyInternet, const TAct& act, bool ok = true)
{
  TRun run;
  ZelkTest::WhenShown<THyperlinkDialog>([&](THyperlinkDialog* dialog) {
    run.Opened = Look(*dialog);
    if (act)
      act(*dialog);
    run.Closed = Look(*dialog);
    (ok ? dialog->OKBtn : dialog->CancelBtn)->click();
  });
  run.Accepted = HyperlinkEdit(nullptr, text, target, onlyInternet);
  run.Text = text;
  run.Target = target;
  return run;
}

void Type(QLineEdit* edit, const QString& text)
{
  edit->setFocus();
  edit->selectAll();
  edit->insert(text);
}
}

// The kind a link opens with, what the boxes show and what OK gives, case by case.
TEST(HyperlinkDialog, OpensOnTheLinksKindAndGivesTextAndTarget)
{
  ZelkTest::TTestLanguage language;
  const struct
  {
    const char* Name;
    int LastKind;
    QString Text, Target;
    bool OnlyInternet;
    TAct Act;
    int OpenedKind;
    QString ResultText, ResultTarget;
  } Cases[] = {
    {"first use with a selection", THyperlinkDialog::hkItem, "shop", "", false, nullptr, THyperlinkDialog::hkItem,
     "shop", ""},
    {"an item link with the internet kind last", THyperlinkDialog::hkInternet, "entry", ItemA, false, nullptr,
     THyperlinkDialog::hkItem, "entry", ItemA},
    {"an address beginning with www.", THyperlinkDialog::hkInternet, "shop", "", false,
     [](THyperlinkDialog& d) { Type(d.IntLinkEd, "www.example.org"); }, THyperlinkDialog::hkInternet, "shop",
     "https://www.example.org"},
    {"an e-mail address", THyperlinkDialog::hkInternet, "write", "", false,
     [](THyperlinkDialog& d) { Type(d.IntLinkEd, "me@example.org"); }, THyperlinkDialog::hkInternet, "write",
     "mailto:me@example.org"},
    {"no text follows the address typed", THyperlinkDialog::hkInternet, "", "", false,
     [](THyperlinkDialog& d) { Type(d.IntLinkEd, "https://a.org/x"); }, THyperlinkDialog::hkInternet,
     "https://a.org/x", "https://a.org/x"},
    {"a target with double quotes", THyperlinkDialog::hkInternet, "q", "", false,
     [](THyperlinkDialog& d) { Type(d.IntLinkEd, "https://a.org/\"x\""); }, THyperlinkDialog::hkInternet, "q",
     "https://a.org/x"},
    {"a file name given", THyperlinkDialog::hkItem, "notes", "/home/me/notes.txt", false, nullptr,
     THyperlinkDialog::hkFile, "notes", "/home/me/notes.txt"},
    {"internet only", THyperlinkDialog::hkFile, "shop", "", true,
     [](THyperlinkDialog& d) { Type(d.IntLinkEd, "shop.example.com"); }, THyperlinkDialog::hkInternet, "shop",
     "https://shop.example.com"},
    {"internet only over an item link", THyperlinkDialog::hkItem, "entry", ItemA, true, nullptr,
     THyperlinkDialog::hkInternet, "entry", "https://"},
  };
  for (const auto& c : Cases)
  {
    THyperlinkDialog::LastKind() = c.LastKind;
    const TRun run = RunDialog(c.Text, c.Target, c.OnlyInternet, c.Act);
    ASSERT_TRUE(run.Accepted) << c.Name;
    EXPECT_EQ(run.Opened.Kind, c.OpenedKind) << c.Name;
    EXPECT_EQ(run.Opened.ItemEnabled, !c.OnlyInternet) << c.Name;
    EXPECT_EQ(run.Opened.FileEnabled, !c.OnlyInternet) << c.Name;
    EXPECT_EQ(run.Text, c.ResultText) << c.Name;
    EXPECT_EQ(run.Target, c.ResultTarget) << c.Name;
    EXPECT_EQ(THyperlinkDialog::LastKind(), c.OpenedKind) << c.Name << ": the kind is remembered";
  }
  THyperlinkDialog::LastKind() = THyperlinkDialog::hkItem;
}

// On first use with text selected, the item link's box waits for the pick.
TEST(HyperlinkDialog, ASelectedTextPutsTheKeyboardInTheItemBox)
{
  ZelkTest::TTestLanguage language;
  THyperlinkDialog::LastKind() = THyperlinkDialog::hkItem;
  EXPECT_TRUE(RunDialog("shop", "", false, nullptr).Opened.ItemLinkFocused);
  EXPECT_FALSE(RunDialog("", "", false, nullptr).Opened.ItemLinkFocused) << "nothing to link yet: the text first";
}

// Cancel gives back nothing and leaves the kind offered next as it was.
TEST(HyperlinkDialog, CancelChangesNothing)
{
  ZelkTest::TTestLanguage language;
  THyperlinkDialog::LastKind() = THyperlinkDialog::hkItem;
  QString text = "shop", target = ItemA;
  ZelkTest::WhenShown<THyperlinkDialog>([](THyperlinkDialog* d) {
    d->InternetRB->setChecked(true);
    Type(d->IntLinkEd, "www.example.org");
    Type(d->TextEd, "other");
    d->CancelBtn->click();
  });
  EXPECT_FALSE(HyperlinkEdit(nullptr, text, target, false));
  EXPECT_EQ(text, "shop");
  EXPECT_EQ(target, ItemA);
  EXPECT_EQ(THyperlinkDialog::LastKind(), THyperlinkDialog::hkItem);
}

// One item picked gives its caption as the text of an empty box; three give their captions
// joined, boxes that can no longer be changed, the other kinds closed, and on OK the captions'
// comma text and the three links joined by ", ".
TEST(HyperlinkDialog, PickedItemsGiveTheirCaptionsAndLinks)
{
  ZelkTest::TTestLanguage language;
  THyperlinkDialog::LastKind() = THyperlinkDialog::hkItem;
  {
    TPicker picker("Bank", ItemA);
    const TRun run = RunDialog("", ItemC, false, [](THyperlinkDialog& d) { d.BrowseBtn->click(); });
    EXPECT_EQ(picker.StartLink, ItemC) << "the picker opens at the link";
    EXPECT_EQ(run.Text, "Bank");
    EXPECT_EQ(run.Target, ItemA);
    EXPECT_FALSE(run.Closed.TextReadOnly);
  }
  {
    TPicker picker("Bank", ItemA);
    const TRun run = RunDialog("my bank", "", false, [](THyperlinkDialog& d) { d.BrowseBtn->click(); });
    EXPECT_EQ(run.Text, "my bank") << "a text of the user's own stays";
    EXPECT_EQ(run.Target, ItemA);
  }
  {
    TPicker picker("Bank,\"Mail, home\",Shop", ItemA + "\n" + ItemB + "\n" + ItemC + "\n");
    const TRun run = RunDialog("my bank", "", false, [](THyperlinkDialog& d) { d.BrowseBtn->click(); });
    EXPECT_EQ(run.Closed.Text, "Bank, Mail, home, Shop");
    EXPECT_EQ(run.Closed.ItemLink, ItemA + ", " + ItemB + ", " + ItemC);
    EXPECT_TRUE(run.Closed.TextReadOnly);
    EXPECT_FALSE(run.Closed.FileEnabled);
    EXPECT_EQ(run.Text, "Bank,\"Mail, home\",Shop");
    EXPECT_EQ(run.Target, ItemA + ", " + ItemB + ", " + ItemC);
  }
  {
    // A cancelled pick changes nothing.
    THyperlinkDialog::SelectItemLinks = [](QWidget*, TDB*, QString&, QString&) { return false; };
    const TRun run = RunDialog("shop", ItemA, false, [](THyperlinkDialog& d) { d.BrowseBtn->click(); });
    THyperlinkDialog::SelectItemLinks = nullptr;
    EXPECT_EQ(run.Text, "shop");
    EXPECT_EQ(run.Target, ItemA);
  }
}

// A file in the program's folder is linked by its bare name, any other by its full path, a
// name that is not there by its folder; a folder of the same name in other letters is another.
TEST(HyperlinkDialog, APickedFileIsLinkedByItsNameInTheProgramFolder)
{
  ZelkTest::TempDir program, other;
  const QString Inside = program.File("readme.txt"), Outside = other.File("list.txt");
  for (const QString& file : {Inside, Outside})
    ZelkTest::WriteFile(file, "x");
  const QString Folder = program.Path() + "/";
  EXPECT_EQ(HyperlinkFileName(Inside, Folder), "readme.txt");
  EXPECT_EQ(HyperlinkFileName(Outside, Folder), Outside);
  EXPECT_EQ(HyperlinkFileName(other.File("gone.txt"), Folder), other.Path());
  EXPECT_EQ(HyperlinkFileName(Inside, Folder.toUpper()), Inside);

  ZelkTest::TTestLanguage language({2325});
  THyperlinkDialog::LastKind() = THyperlinkDialog::hkFile;
  QString started;
  THyperlinkDialog::ChooseFile = [&](QWidget*, const QString& start) {
    started = start;
    return Outside;
  };
  const TRun run = RunDialog("list", "", false, [](THyperlinkDialog& d) { d.FileBrowseBtn->click(); });
  THyperlinkDialog::ChooseFile = nullptr;
  EXPECT_EQ(started, "T2325") << "an empty box starts the pick at the preset name";
  EXPECT_EQ(run.Target, Outside);
  THyperlinkDialog::LastKind() = THyperlinkDialog::hkItem;
}

// The open button goes by the rules every link opens by: an address with its scheme completed
// opens; an address of a scheme the desktop would give some other program opens only when
// the user agrees.
TEST(HyperlinkDialog, TheOpenButtonAsksBeforeAnUnknownScheme)
{
  ZelkTest::TTestLanguage language({3431});
  const struct
  {
    const char* Typed;
    int Answer;
    const char* Opened;
    int Asked;
  } Cases[] = {
    {"www.example.org", IDNO, "https://www.example.org", 0},
    {"javascript:alert(1)", IDNO, "", 1},
    {"javascript:alert(1)", IDYES, "javascript:alert(1)", 1},
    {"", IDNO, "", 0},
  };
  for (const auto& c : Cases)
  {
    ZelkTest::TTestPrompt prompt;
    prompt.MessageAnswers = {c.Answer};
    TShellOpenRecorder opened;
    RunDialog("x", "", true, [&](THyperlinkDialog& d) {
      Type(d.IntLinkEd, c.Typed);
      d.TestBtn->click();
    });
    EXPECT_EQ(opened.Names.join('|'), c.Opened) << c.Typed;
    EXPECT_EQ(prompt.Messages.size(), c.Asked) << c.Typed;
  }
}
