#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "ComposeDesktop.h"
#include "ComposeVault.h"
#include "DialogDriver.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "XInput.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "mail/ui/CannedRespDialog.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "mail/ui/HTMLEditFrame.h"
#include "mail/ui/MessageEditForm.h"
#include "model/items/Attachment.h"
#include "model/items/Template.h"

using namespace ZelkTest;

namespace
{
class CannedRespDialogOnDesktop : public TComposeDesktopTest
{
protected:
  // The dialog as the command opens it, shown without its own loop so the test drives it.
  std::unique_ptr<TCannedRespDialog> Open(const QString& Html = QString(), TAttachmentList* Given = nullptr)
  {
    auto Dialog = std::make_unique<TCannedRespDialog>(nullptr, Vault.DB());
    Dialog->Prepare(Html, Given);
    EXPECT_TRUE(ShowActive(Dialog.get()));
    EXPECT_TRUE(Dialog->HTMLEditFrame1->HTMLEd->WaitReady());
    return Dialog;
  }
  // The stored responses in their order: name, position and text.
  struct TStoredResponse
  {
    int32_t id;
    QString Name;
    int Index;
    QString Text;
  };
  std::vector<TStoredResponse> Stored()
  {
    TTemplateList List(Vault.DB());
    List.Load(ttCannedResponse);
    std::vector<TStoredResponse> Result;
    for (int I = 0; I < List.Count(); ++I)
      Result.push_back({List[I]->FidTemplate, List[I]->FName, List[I]->FIndex, List[I]->FText.Text()});
    return Result;
  }
  QStringList FilesOf(int64_t idParent)
  {
    TAttachmentList Files(Vault.DB(), idParent);
    Files.Load(false);
    QStringList Names;
    for (int I = 0; I < Files.Count(); ++I)
      Names << Files[I]->GetFileName();
    Names.sort();
    return Names;
  }
  static void AddFile(TAttachmentList& List, const QString& Name, const QString& ContentID)
  {
    TAttachment* File = List.AddNew();
    QByteArray Bytes = Name.toUtf8();
    QBuffer Data(&Bytes);
    Data.open(QIODevice::ReadOnly);
    File->LoadDataFromStream(Data);
    File->SetFileName(Name);
    File->FCID = ContentID;
  }
  // Typing into the response's text as the user would, at the caret.
  static void TypeInto(TCannedRespDialog& Dialog, const QString& Html)
  {
    Dialog.HTMLEditFrame1->HTMLEd->InsertHTML(Html);
    ASSERT_TRUE(SpinUntil([&] { return Dialog.HTMLEditFrame1->Modified(); }));
  }
  TTestLanguage Language{{410, 6228, 12, 13, 43, 44}};
};

// Two responses added, the first renamed in the list and the second moved above it: OK writes
// both with their names and positions in list order; Cancel writes nothing at all.
TEST_F(CannedRespDialogOnDesktop, AddedRenamedAndReorderedResponsesAreStoredOnOKOnly)
{
  for (const bool Accept : {false, true})
  {
    auto Dialog = Open();
    // Nothing yet: an empty list that takes no input until Add.
    EXPECT_FALSE(Dialog->ListSG->isEnabled()) << Accept;
    EXPECT_FALSE(Dialog->HTMLEditFrame1->isEnabled()) << Accept;
    EXPECT_FALSE(Dialog->DeleteBtn->isEnabled()) << Accept;
    Dialog->AddBtnClick();
    EXPECT_TRUE(Dialog->ListSG->isEnabled()) << Accept;
    EXPECT_EQ(Dialog->ListSG->item(0, 0)->text(), GetLangStr(410)) << Accept;
    TypeInto(*Dialog, "<b>Opening hours</b> are nine to five.");
    Dialog->AddBtnClick();
    ASSERT_EQ(Dialog->ListSG->rowCount(), 2) << Accept;
    TypeInto(*Dialog, "Prices on request");
    // A name typed in the list is the response's own.
    Dialog->ListSG->item(0, 0)->setText("Hours");
    Dialog->ListSG->setCurrentCell(1, 0);
    EXPECT_TRUE(Dialog->MoveUpBtn->isEnabled()) << Accept;
    EXPECT_FALSE(Dialog->MoveDownBtn->isEnabled()) << Accept;
    Dialog->MoveBtnClick(true);
    EXPECT_EQ(Dialog->ListSG->currentRow(), 0) << Accept;
    // The response without a name shows its first line once its text was taken.
    EXPECT_EQ(Dialog->ListSG->item(0, 0)->text(), "Prices on request") << Accept;
    if (!Accept)
    {
      Dialog->CancelBtn->click();
      EXPECT_TRUE(Stored().empty());
      continue;
    }
    Dialog->OKBtnClick();
    EXPECT_EQ(Dialog->result(), QDialog::Accepted);
    const auto Rows = Stored();
    ASSERT_EQ(Rows.size(), 2u);
    EXPECT_EQ(Rows[0].Name, "Prices on request");
    EXPECT_EQ(Rows[0].Index, 0);
    EXPECT_TRUE(Rows[0].Text.contains("Prices on request")) << Rows[0].Text.toStdString();
    EXPECT_EQ(Rows[1].Name, "Hours");
    EXPECT_EQ(Rows[1].Index, 1);
    EXPECT_TRUE(Rows[1].Text.contains("Opening hours</b>") && Rows[1].Text.contains("are nine to five.")) << Rows[1].Text.toStdString();
  }
}

// A new response made from a text takes only the inline pictures of the files it came with, and
// is named from its first line; OK stores the pictures under the new response.
TEST_F(CannedRespDialogOnDesktop, ANewResponseTakesOnlyTheInlinePicturesOfItsText)
{
  TAttachmentList Given(Vault.DB(), 0);
  AddFile(Given, "smile.png", "cid:0123456789ABCDEF");
  AddFile(Given, "contract.pdf", QString());
  auto Dialog = Open("<div>Thank you for your order of the new model</div><div>"
                     "<img src=\"cid:0123456789ABCDEF\"></div>",
                     &Given);
  // The user names the new response at once: its cell is open for typing.
  EXPECT_EQ(Dialog->ListSG->currentRow(), 0);
  auto* CellEditor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(CellEditor, nullptr);
  EXPECT_TRUE(Dialog->ListSG->isAncestorOf(CellEditor));
  EXPECT_EQ(CellEditor->selectedText(), CellEditor->text());
  // Shown, the text counts as unchanged.
  EXPECT_FALSE(Dialog->HTMLEditFrame1->Modified());
  Dialog->OKBtnClick();
  const auto Rows = Stored();
  ASSERT_EQ(Rows.size(), 1u);
  EXPECT_EQ(Rows[0].Name, "Thank you for your order of...");
  EXPECT_EQ(FilesOf(Rows[0].id), QStringList{"smile.png"});
  // The files given are the message's and stay as they were.
  EXPECT_EQ(Given.Count(), 2);
}

// Deleting the only response empties and disables the editor; OK then deletes the response with
// its pictures, while No to the question keeps it.
TEST_F(CannedRespDialogOnDesktop, DeletingTheOnlyResponseTakesItsPicturesAlongOnOK)
{
  const int32_t id = AddCannedResponse(Vault.DB(), "Map", "<div>How to find us <img src=\"cid:MAP\"></div>");
  TAttachmentList Files(Vault.DB(), id);
  AddFile(Files, "map.png", "cid:MAP");
  Files.Store(false, false);
  for (const int Answer : {IDNO, IDYES})
  {
    TTestPrompt Prompt;
    Prompt.MessageAnswers = {Answer};
    auto Dialog = Open();
    EXPECT_EQ(Dialog->ListSG->item(0, 0)->text(), "Map");
    EXPECT_TRUE(Dialog->DeleteBtn->isEnabled());
    Dialog->DeleteBtnClick();
    EXPECT_EQ(Prompt.Messages.size(), 1u);
    EXPECT_EQ(Dialog->ListSG->isEnabled(), Answer == IDNO);
    EXPECT_EQ(Dialog->HTMLEditFrame1->isEnabled(), Answer == IDNO);
    if (Answer == IDYES)
    {
      EXPECT_TRUE(Dialog->HTMLEditFrame1->IsEmpty());
    }
    Dialog->OKBtnClick();
  }
  EXPECT_TRUE(Stored().empty());
  EXPECT_TRUE(FilesOf(id).isEmpty());
}

// The compose window's menus end with saving the body as a response and managing them; saving
// an HTML body gives the dialog its text and its inline pictures, a plain body its text in the
// compose font.
TEST_F(CannedRespDialogOnDesktop, TheComposeWindowSavesItsBodyAsANewResponse)
{
  AddCannedResponse(Vault.DB(), "Hours", "<div>Nine to five</div>");
  const TComposeAccount Account = AddComposeAccount(Vault.DB(), "Home", {{"Ann", "ann@home.example"}});
  for (const bool Plain : {false, true})
  {
    TMessageEditForm::ComposeInPlainText = Plain;
    TMessageEditForm* Form = EditMailMessage(Vault.DB(), Account.idAccount, rtNone, "bob@x.example", 0, 0);
    ASSERT_NE(Form, nullptr);
    ASSERT_TRUE(ShowActive(Form));
    // Both menus: the responses, then the two commands.
    const int Before = static_cast<int>(Stored().size());
    for (QMenu* Menu : {Form->findChild<QMenu*>("CannedRespSMI"), Form->CannedRespTBI->menu()})
    {
      ASSERT_NE(Menu, nullptr);
      Form->CannedRespSMIPopup(Menu);
      const QList<QAction*> Items = Menu->actions();
      QStringList Names;
      for (QAction* Item : Items)
        Names << Item->objectName() + "/" + Item->text();
      ASSERT_EQ(Items.size(), Before + 3) << Names.join(", ").toStdString();
      EXPECT_EQ(Items[0]->text(), "Hours");
      EXPECT_TRUE(Items[Before]->isSeparator());
      EXPECT_EQ(Items[Before + 1]->objectName(), "SaveAsResponse");
      EXPECT_EQ(Items[Before + 2]->objectName(), "ManageCannedResponses");
    }
    if (Plain)
      Form->TextEd->setPlainText("Dear customer,\nthank you.");
    else
    {
      ASSERT_TRUE(Form->GetHTMLEd()->WaitReady());
      Form->GetHTMLEd()->SetInnerHTML("<div>Dear customer,</div><div><img src=\"cid:00000000000000AA\"></div>");
      AddFile(*Form->Attachments(), "logo.png", "cid:00000000000000AA");
      AddFile(*Form->Attachments(), "terms.pdf", QString());
    }
    WhenShown<TCannedRespDialog>([](TCannedRespDialog* Dialog) { Dialog->OKBtnClick(); });
    Form->SaveAsResponse->trigger();
    const auto Rows = Stored();
    ASSERT_EQ(Rows.size(), Plain ? 3u : 2u) << Plain;
    const TStoredResponse& New = Rows.back();
    EXPECT_EQ(New.Name, "Dear customer,") << Plain;
    EXPECT_EQ(New.Index, static_cast<int>(Rows.size()) - 1) << Plain;
    if (Plain)
    {
      EXPECT_TRUE(New.Text.startsWith("<DIV style=\"COLOR:black;FONT-SIZE:")) << New.Text.toStdString();
      EXPECT_TRUE(New.Text.contains("Dear customer,")) << New.Text.toStdString();
      EXPECT_TRUE(FilesOf(New.id).isEmpty());
    }
    else
      EXPECT_EQ(FilesOf(New.id), QStringList{"logo.png"});
    delete Form;
  }
}
// Bold, italic and underline by their keys among letters typed without a pause: each formats
// the word typed between its two presses, and nothing before or after it. (Taken as shortcuts
// outside the page, a busy page applied them after the letters that followed.)
TEST_F(CannedRespDialogOnDesktop, FormatKeysTypedAmongTheLettersFormatTheWordBetweenThem)
{
  const struct
  {
    const char* Key;
    const char* Tag;
  } Cases[] = {{"ctrl+b", "b"}, {"ctrl+i", "i"}, {"ctrl+u", "u"}};
  auto Dialog = Open();
  Dialog->AddBtnClick();
  THTMLEditFrame* Frame = Dialog->HTMLEditFrame1;
  ASSERT_TRUE(SpinUntil([&] { return Frame->HTMLEd->Ready(); }));
  Frame->FocusText();
  ASSERT_TRUE(GiveKeyboard(Dialog.get(), Frame->HTMLEd));
  for (const auto& Case : Cases)
  {
    RunTool("xdotool", {"type", "--delay", "0", QStringLiteral("%1 one ").arg(Case.Tag)});
    RunTool("xdotool", {"key", "--delay", "0", Case.Key});
    RunTool("xdotool", {"type", "--delay", "0", "two"});
    RunTool("xdotool", {"key", "--delay", "0", Case.Key});
    RunTool("xdotool", {"type", "--delay", "0", " three "});
  }
  ASSERT_TRUE(SpinUntil([&] { return Frame->HTMLEd->InnerHTML().count("three") == 3; }, 20000))
    << Frame->HTMLEd->InnerHTML().toStdString();
  const QString Html = Frame->HTMLEd->InnerHTML();
  for (const auto& Case : Cases)
  {
    const QString Tag = QString::fromLatin1(Case.Tag);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("%1 one <%1>two</%1>( |&nbsp;)three").arg(Tag)).match(Html).hasMatch())
      << Case.Key << ": " << Html.toStdString();
  }
}

// By keys and the X pointer: the body typed, the toolbar button's menu opened and "save as a
// response" chosen by keys; in the dialog the new response named by typing, a second one added
// and typed with Ctrl+B for bold, the dialog made small, OK. Looked at in screenshots.
TEST_F(CannedRespDialogOnDesktop, AResponseSavedAndAnotherTypedInTheDialogByKeys)
{
  const TComposeAccount Account = AddComposeAccount(Vault.DB(), "Home", {{"Ann", "ann@home.example"}});
  TMessageEditForm* Form = EditMailMessage(Vault.DB(), Account.idAccount, rtNone, "bob@x.example", 0, 0);
  ASSERT_NE(Form, nullptr);
  Form->resize(800, 600);
  ASSERT_TRUE(ShowActive(Form));
  ASSERT_TRUE(Form->GetHTMLEd()->WaitReady());
  Form->GetHTMLEd()->FocusBody();
  RunTool("xdotool", {"type", "--delay", "40", "Our opening hours are nine to five."});
  ASSERT_TRUE(SpinUntil([&] { return Form->GetHTMLEd()->InnerHTML().contains("nine to five."); }));
  const auto Keys = [](const QStringList& Names) {
    RunTool("xdotool", QStringList{"key", "--delay", "80"} + Names);
  };
  const auto Type = [](const QString& Text) { RunTool("xdotool", {"type", "--delay", "40", Text}); };
  bool Driven = false;
  WhenShown<TCannedRespDialog>([&](TCannedRespDialog* Dialog) {
    THTMLEditFrame* Frame = Dialog->HTMLEditFrame1;
    ASSERT_TRUE(SpinUntil([&] { return Frame->HTMLEd->Ready() && Dialog->isActiveWindow(); }));
    // The new response's name is open for typing, all of it selected.
    Type("Hours");
    Keys({"Return"});
    ASSERT_TRUE(SpinUntil([&] { return Dialog->ListSG->item(0, 0)->text() == "Hours"; }));
    // The page paints a moment after it loaded.
    SpinUntil([] { return false; }, 300);
    ShootWidget(Dialog, "canned-responses-dialog");
    ClickWidget(Dialog->AddBtn, Dialog->AddBtn->rect().center());
    ASSERT_TRUE(SpinUntil([&] { return Dialog->ListSG->rowCount() == 2 && Frame->HTMLEd->Ready(); }));
    Type("Prices on request: ");
    Keys({"ctrl+b"});
    Type("cheap");
    Keys({"ctrl+b"});
    Type(" ones.");
    ASSERT_TRUE(SpinUntil([&] { return Frame->HTMLEd->InnerHTML().contains("ones."); }));
    // Made small, the editor keeps its room below the list.
    const qreal Scale = Dialog->devicePixelRatioF();
    RunTool("xdotool", {"windowsize", QString::number(Dialog->winId()), QString::number(qRound(340 * Scale)),
                        QString::number(qRound(380 * Scale))});
    EXPECT_TRUE(SpinUntil([&] { return Dialog->width() <= 345; })) << Dialog->width();
    EXPECT_GE(Dialog->BottomPan->height(), Dialog->BottomPan->minimumHeight());
    EXPECT_GE(Dialog->TopPan->height(), Dialog->TopPan->minimumHeight());
    ShootWidget(Dialog, "canned-responses-dialog-small");
    Driven = true;
    ClickWidget(Dialog->OKBtn, Dialog->OKBtn->rect().center());
  });
  WhenShown<QMenu>([&](QMenu*) { Keys({"Up", "Up", "Return"}); });
  ClickWidget(Form->CannedRespTBI, Form->CannedRespTBI->rect().center());
  ASSERT_TRUE(SpinUntil([&] { return Driven && Stored().size() == 2; }, 30000));
  const auto Rows = Stored();
  EXPECT_EQ(Rows[0].Name, "Hours");
  EXPECT_TRUE(Rows[0].Text.contains("Our opening hours are nine to five.")) << Rows[0].Text.toStdString();
  EXPECT_EQ(Rows[1].Name, "Prices on request: cheap on...");
  EXPECT_TRUE(QRegularExpression("<b[^>]*>cheap</b>").match(Rows[1].Text).hasMatch()) << Rows[1].Text.toStdString();
  delete Form;
}
}  // namespace
