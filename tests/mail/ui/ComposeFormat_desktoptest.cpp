#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFontDatabase>
#include <QBuffer>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <array>
#include <optional>

#include "ComposeDesktop.h"
#include "ComposeVault.h"
#include "MailBrowser.h"
#include "MailDelivery.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "XInput.h"
#include "controls/DropForm.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/PickMenus.h"
#include "mail/runs/MailRuns.h"
#include "mail/threads/MailThreadList.h"
#include "mail/html/ComposeHTML.h"
#include "mail/ui/ComposeEntry.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "UsageRecorder.h"
#include "controls/FormatToolbar.h"
#include "mail/ui/MessageEditForm.h"
#include "mail/ui/MessageForm.h"
#include "model/items/Attachment.h"
#include "model/items/Template.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailSMTPServer.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "relations/attachments/AttachmentDragDrop.h"

using namespace ZelkTest;

// Writing in the compose window's HTML body: the formatting commands on a selection, links,
// tables, pastes, the switch to plain text and back, and drags over the body.
namespace
{
class ComposeFormatOnDesktop : public TComposeDesktopTest
{
protected:
  void TearDown() override
  {
    TComposeDesktopTest::TearDown();
    TMessageEditForm::OnHyperlinkEdit = nullptr;
    TMessageEditForm::OnInputTable = nullptr;
    TMessageEditForm::OnChooseColor = nullptr;
    DragSourceParentID = 0;
  }
  // A new message's window, shown and active, its body replaced by Html when given.
  TMessageEditForm* OpenFormat(const QString& Html, const QList<TComposeIdentity>& Identities = {{"Ann", "ann@home.example"}})
  {
    FAccount = AddComposeAccount(Vault.DB(), "Home", Identities);
    TMessageEditForm* Form = EditMailMessage(Vault.DB(), FAccount.idAccount, rtNone, "bob@x.example?subject=Format", 0, 0);
    if (!Form)
      return nullptr;
    Form->resize(800, 600);
    EXPECT_TRUE(ShowActive(Form));
    if (!Form->FTextMode)
    {
      EXPECT_TRUE(Form->GetHTMLEd()->WaitReady());
      if (!Html.isNull())
        Form->GetHTMLEd()->SetInnerHTML(Html);
    }
    return Form;
  }
  // What a script in the editor's own world answers.
  static QVariant Run(TMessageEditForm& Form, const QString& Script) { return RunInComposeEditor(Form, Script); }
  // Selects the contents of the element the selector finds (or the element itself).
  static void SelectIn(TMessageEditForm& Form, const QString& Selector, bool Itself = false)
  {
    Run(Form, QStringLiteral("(function(){document.body.focus();var e=document.querySelector('%1');var r=document.createRange();"
                             "if(%2)r.selectNode(e);else r.selectNodeContents(e);var s=window.getSelection();"
                             "s.removeAllRanges();s.addRange(r);return true;})()")
                .arg(Selector, Itself ? "true" : "false"));
  }
  static QString InnerBody(TMessageEditForm& Form) { return Form.GetHTMLEd()->InnerHTML(); }
  static void Press(const QString& Chord) { RunTool("xdotool", {"key", "--delay", "60", Chord}); }

  TTestLanguage Language{{}, {{6212, "On %s at %s, %s wrote:"}}};
  TComposeAccount FAccount;
};

TEST_F(ComposeFormatOnDesktop, AFontChosenOverSeveralFontsReplacesThemAndKeepsTheSelection)
{
  TMessageEditForm* Form = OpenFormat(QStringLiteral(
    "<div id=\"t\">one <font face=\"Courier New\">two</font> <span style=\"font-family: serif; color: red\">three</span></div>"));
  ASSERT_NE(Form, nullptr);
  SelectIn(*Form, "#t");
  TUsageRecorder Usage;
  // The boxes follow the selection.
  EXPECT_TRUE(SpinUntil([&] { return Form->FontsCB->currentText().toLower() == Form->ComposeFont().family().toLower(); }))
    << Form->FontsCB->currentText().toStdString();
  const int Index = Form->FontsCB->findText(QStringLiteral("DejaVu Serif"));
  ASSERT_GE(Index, 0);
  Form->FontsCB->setCurrentIndex(Index);
  Form->FontsCBChange();
  const QString Html = InnerBody(*Form);
  EXPECT_FALSE(Html.contains("Courier")) << Html.toStdString();
  EXPECT_FALSE(Html.contains("font-family: serif")) << Html.toStdString();
  // Other styles stay; the chosen font covers the whole text.
  EXPECT_TRUE(Html.contains("color: red")) << Html.toStdString();
  EXPECT_EQ(Run(*Form, "document.querySelector('font[face=\"DejaVu Serif\"]').textContent").toString(),
            "one two three");
  EXPECT_EQ(Form->GetHTMLEd()->SelectionText(), "one two three");
  // The statistics hear of the font with the size shown beside it.
  EXPECT_EQ(Usage.Events(), QStringList{"MailFontEdit=DejaVu Serif " + Form->FontSizeCB->currentText()});
}

TEST_F(ComposeFormatOnDesktop, TheSizeButtonsStepFromTheCaretOrFromTheComposeFont)
{
  ASSERT_EQ(TMessageEditForm::ComposeFont().pointSize(), 10);
  TMessageEditForm* Form =
    OpenFormat(QStringLiteral("<div id=\"t\"><font size=\"2\">small</font><font size=\"5\">large</font></div>"
                              "<div id=\"u\"><font size=\"4\">four</font></div>"));
  ASSERT_NE(Form, nullptr);
  // A mixed selection starts from the compose font: 10 points, so the entry "12", size 3.
  SelectIn(*Form, "#t");
  EXPECT_EQ(Form->GetHTMLEd()->State().FontSize, 0);
  Form->FontSizeStep(true);
  EXPECT_EQ(Run(*Form, "(function(){var f=document.querySelectorAll('#t font[size=\"3\"]');var t='';"
                       "f.forEach(function(e){t+=e.textContent;});return t;})()")
              .toString(),
            "smalllarge")
    << InnerBody(*Form).toStdString();
  // One size everywhere: one step from it.
  SelectIn(*Form, "#u");
  EXPECT_EQ(Form->GetHTMLEd()->State().FontSize, 4);
  Form->FontSizeStep(false);
  EXPECT_EQ(Run(*Form, "document.querySelector('#u font[size=\"3\"]').textContent").toString(), "four")
    << InnerBody(*Form).toStdString();
  EXPECT_EQ(Form->FontSizeCB->currentText(), "12");
}

TEST_F(ComposeFormatOnDesktop, TheLinkCommandChangesUnwrapsOrMakesTheLinkAtTheSelection)
{
  const struct
  {
    const char* Name;
    const char* Body;
    const char* Selector;
    bool Itself;
    const char* Href;
    const char* Expected;  // the body afterwards
    const char* Offered;   // the address the dialog was given
  } Cases[] = {
    {"a new address on a selected link", "<div><a id=\"a\" href=\"http://old.example/\">Plans</a> here</div>", "#a", false,
     "http://new.example/", "<div><a id=\"a\" href=\"http://new.example/\">Plans</a> here</div>", "http://old.example/"},
    {"an empty address", "<div><a id=\"a\" href=\"http://old.example/\">Plans</a> here</div>", "#a", false, "",
     "<div>Plans here</div>", "http://old.example/"},
    {"a picture in a block", "<div id=\"d\"><img id=\"p\" src=\"cid:pic\"></div>", "#p", true, "http://pic.example/",
     "<div id=\"d\"><a href=\"http://pic.example/\"><img id=\"p\" src=\"cid:pic\"></a></div>", ""},
    {"selected text", "<div><span id=\"s\">Plans</span> here</div>", "#s", false, "http://x.example/",
     "<a href=\"http://x.example/\"", ""},
  };
  TMessageEditForm* Form = OpenFormat(QString());
  ASSERT_NE(Form, nullptr);
  for (const auto& Case : Cases)
  {
    Form->GetHTMLEd()->SetInnerHTML(QString::fromUtf8(Case.Body));
    SelectIn(*Form, QString::fromUtf8(Case.Selector), Case.Itself);
    QString Offered = "-";
    TMessageEditForm::OnHyperlinkEdit = [&](QWidget*, QString&, QString& Href) {
      Offered = Href;
      Href = QString::fromUtf8(Case.Href);
      return true;
    };
    Form->HTMLInsHyperlink();
    const QString Html = InnerBody(*Form);
    EXPECT_TRUE(Html.contains(QString::fromUtf8(Case.Expected))) << Case.Name << ": " << Html.toStdString();
    EXPECT_EQ(Offered, QString::fromUtf8(Case.Offered)) << Case.Name;
  }
  // Cancelled, nothing changes.
  Form->GetHTMLEd()->SetInnerHTML("<div><a id=\"a\" href=\"http://old.example/\">Plans</a></div>");
  SelectIn(*Form, "#a");
  TMessageEditForm::OnHyperlinkEdit = [](QWidget*, QString&, QString&) { return false; };
  Form->HTMLInsHyperlink();
  EXPECT_EQ(InnerBody(*Form), "<div><a id=\"a\" href=\"http://old.example/\">Plans</a></div>");
}

TEST_F(ComposeFormatOnDesktop, ATableGoesInWithItsWidthSharedByTheCells)
{
  TMessageEditForm* Form = OpenFormat(QStringLiteral("<div id=\"t\">Table:</div>"));
  ASSERT_NE(Form, nullptr);
  SelectIn(*Form, "#t");
  Run(*Form, "window.getSelection().collapseToEnd()");
  TMessageEditForm::OnInputTable = [](QWidget*, int& Rows, int& Cols, int& Width, bool& Percent) {
    // The dialog starts at three by three, the full width.
    EXPECT_EQ(Rows, 3);
    EXPECT_EQ(Cols, 3);
    EXPECT_EQ(Width, 100);
    EXPECT_TRUE(Percent);
    Rows = 2;
    Cols = 4;
    Width = 600;
    Percent = false;
    return true;
  };
  Form->InsTableExecute();
  ASSERT_TRUE(SpinUntil([&] { return InnerBody(*Form).contains("<table"); })) << InnerBody(*Form).toStdString();
  EXPECT_EQ(Run(*Form, "document.querySelector('table').getAttribute('width')").toString(), "600");
  EXPECT_EQ(Run(*Form, "document.querySelectorAll('td[width=\"150\"]').length").toInt(), 8);
  EXPECT_EQ(Run(*Form, "document.querySelectorAll('tr').length").toInt(), 2);
  // Cancelled, nothing goes in.
  TMessageEditForm::OnInputTable = [](QWidget*, int&, int&, int&, bool&) { return false; };
  Form->InsTableExecute();
  QTest::qWait(200);
  EXPECT_EQ(Run(*Form, "document.querySelectorAll('table').length").toInt(), 1);
}

// Text pasted as a quote stays the text it was: its markup shows as characters.
TEST_F(ComposeFormatOnDesktop, TextPastedAsAQuoteShowsItsCharactersInTheQuotation)
{
  TMessageEditForm* Form = OpenFormat(QStringLiteral("<div id=\"t\">Before</div>"));
  ASSERT_NE(Form, nullptr);
  SelectIn(*Form, "#t");
  Run(*Form, "window.getSelection().collapseToEnd()");
  QApplication::clipboard()->setText(QStringLiteral("<b>x</b> & co\nsecond line"));
  Form->findChild<QAction*>("PasteAsQuote")->trigger();
  ASSERT_TRUE(SpinUntil([&] { return InnerBody(*Form).contains("<blockquote", Qt::CaseInsensitive); }))
    << InnerBody(*Form).toStdString();
  EXPECT_EQ(Run(*Form, "document.querySelector('blockquote').innerText").toString(), "<b>x</b> & co\nsecond line");
  EXPECT_EQ(Run(*Form, "document.querySelectorAll('blockquote b').length").toInt(), 0);
}

// HTML from another program is pasted as mail bodies are shown: its script never reaches the
// editor and its remote picture is not loaded, while the picture beside it does not turn the
// paste into a bitmap.
TEST_F(ComposeFormatOnDesktop, PastedHTMLArrivesWithoutItsScriptAndLoadsNothingRemote)
{
  QTcpServer Remote;
  ASSERT_TRUE(Remote.listen(QHostAddress::LocalHost));
  int Requests = 0;
  QObject::connect(&Remote, &QTcpServer::newConnection, [&] {
    ++Requests;
    delete Remote.nextPendingConnection();
  });
  TMessageEditForm* Form = OpenFormat(QStringLiteral("<div id=\"t\">Before</div>"));
  ASSERT_NE(Form, nullptr);
  const QString Address = QStringLiteral("http://127.0.0.1:%1/pixel.png").arg(Remote.serverPort());
  auto* Data = new QMimeData;
  Data->setHtml(QStringLiteral("<p id=\"pasted\">Pasted <i>text</i></p><script>document.title='ran'</script>"
                               "<img src=\"%1\">").arg(Address));
  QImage Picture(40, 20, QImage::Format_RGB32);
  Picture.fill(Qt::red);
  Data->setImageData(Picture);
  QApplication::clipboard()->setMimeData(Data);
  const QRect Text = Form->GetHTMLEd()->rect();
  ClickWidget(Form->GetHTMLEd(), QPoint(Text.width() / 2, Text.height() / 2));
  Press("ctrl+End");
  Press("ctrl+v");
  ASSERT_TRUE(SpinUntil([&] { return InnerBody(*Form).contains("Pasted"); })) << InnerBody(*Form).toStdString();
  QTest::qWait(800);
  const QString Html = InnerBody(*Form);
  EXPECT_FALSE(Html.contains("script", Qt::CaseInsensitive)) << Html.toStdString();
  EXPECT_TRUE(Html.contains("text</i>")) << Html.toStdString();
  EXPECT_EQ(Html.count("<img"), 1) << Html.toStdString();
  EXPECT_EQ(Requests, 0);
  // No inline picture was made of the bitmap.
  EXPECT_EQ(Form->Attachments()->Count(), 0);

  // A wide picture alone on the clipboard, put there by another program, is an inline JPEG
  // shown at 96 % of the editor's width.
  const TempDir Folder;
  QImage Wide(2560, 120, QImage::Format_RGB32);
  Wide.fill(Qt::darkCyan);
  ASSERT_TRUE(Wide.save(Folder.File("wide.png")));
  QProcess Owner;
  Owner.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-i", Folder.File("wide.png")});
  ASSERT_TRUE(Owner.waitForFinished(10000));
  ASSERT_TRUE(SpinUntil([] { return QApplication::clipboard()->mimeData()->hasImage(); }));
  Press("ctrl+v");
  ASSERT_TRUE(SpinUntil([&] { return Form->Attachments()->Count() == 1; })) << InnerBody(*Form).toStdString();
  const TAttachment* Pasted = (*Form->Attachments())[0];
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{16}\\.jpg$").match(Pasted->GetFileName()).hasMatch())
    << Pasted->GetFileName().toStdString();
  EXPECT_TRUE(SpinUntil([&] { return InnerBody(*Form).contains("width=\"96%\""); })) << InnerBody(*Form).toStdString();
  EXPECT_EQ(InnerBody(*Form).count("<img"), 2) << InnerBody(*Form).toStdString();
}

// HTML to plain text and back: the typed text, the signature, the quote header and the quote
// keep their order, and no placeholder is left.
TEST_F(ComposeFormatOnDesktop, AReplySwitchedToPlainTextAndBackKeepsItsPartsInOrder)
{
  FAccount = AddComposeAccount(Vault.DB(), "Home", {{"Ann Home", "ann@home.example", "<b>Ann's signature</b>"}});
  const int64_t Source = StoreComposeMessage(
    Vault.DB(), FAccount.idAccount, FAccount.Inbox,
    "From: Bob <bob@x.example>\r\nTo: ann@home.example\r\nSubject: Plans\r\nMessage-ID: <s1@x.example>\r\n"
    "MIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n<p>The quoted plans</p>\r\n");
  TMessageEditForm* Form = EditMailMessage(Vault.DB(), FAccount.idAccount, rtReply, {}, 0, Source);
  ASSERT_NE(Form, nullptr);
  ASSERT_TRUE(Form->GetHTMLEd()->WaitReady());
  ASSERT_TRUE(ShowActive(Form));
  Run(*Form, "(function(){var d=document.body.firstChild;d.textContent='Typed answer';return true;})()");
  const auto InOrder = [&](const QString& Text) {
    const qsizetype Typed = Text.indexOf("Typed answer"), Signature = Text.indexOf("Ann's signature"),
                    Header = Text.indexOf(Form->FQuoteBegin), Quote = Text.indexOf("The quoted plans");
    return Typed >= 0 && Typed < Signature && Signature < Header && Header < Quote &&
           !Text.contains(SignaturePlaceholder);
  };
  ASSERT_TRUE(InOrder(InnerBody(*Form))) << InnerBody(*Form).toStdString() << "\n" << Form->FQuoteBegin.toStdString();

  Form->findChild<QAction*>("PlainText")->trigger();
  EXPECT_TRUE(Form->FTextMode);
  EXPECT_TRUE(Form->TextEd->isVisible());
  EXPECT_FALSE(Form->FormatTB->isVisible());
  EXPECT_TRUE(InOrder(Form->GetText())) << Form->GetText().toStdString();
  // The signature has lines of its own.
  EXPECT_TRUE(Form->GetText().contains("\nAnn's signature\n")) << Form->GetText().toStdString();
  Form->resize(460, 560);
  QTest::qWait(400);
  ShootWidget(Form, "compose-format-plain-narrow");
  Form->resize(800, 600);

  Form->findChild<QAction*>("RichText")->trigger();
  EXPECT_FALSE(Form->FTextMode);
  const QString Html = InnerBody(*Form);
  EXPECT_TRUE(InOrder(Html)) << Html.toStdString();
  // The signature is the HTML block again.
  EXPECT_TRUE(Html.contains("<!--signature_start-->") && Html.contains("<b>Ann's signature</b>")) << Html.toStdString();
  EXPECT_TRUE(Form->FormatTB->isVisible());

  // The mode the window has already: nothing changes.
  Form->findChild<QAction*>("RichText")->trigger();
  EXPECT_EQ(InnerBody(*Form), Html);
  EXPECT_TRUE(Form->findChild<QAction*>("RichText")->isChecked());
}

// Files dragged over the HTML body: pictures alone show both zones, anything else the attach
// zone only; the plain body shows the attach zone only and refuses the files of its own message.
TEST_F(ComposeFormatOnDesktop, DraggedFilesShowTheZonesTheirKindAndModeAllow)
{
  const TempDir Folder;
  QImage Image(30, 20, QImage::Format_RGB32);
  Image.fill(Qt::blue);
  ASSERT_TRUE(Image.save(Folder.File("a.png")));
  ASSERT_TRUE(Image.save(Folder.File("b.png")));
  WriteFile(Folder.File("c.txt"), "text");
  const auto Drag = [&](TMessageEditForm* Form, QWidget* Target, const QStringList& Names) {
    QMimeData Data;
    QList<QUrl> Urls;
    for (const QString& Name : Names)
      Urls << QUrl::fromLocalFile(Folder.File(Name));
    Data.setUrls(Urls);
    QDragEnterEvent Enter(Target->rect().center(), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &Enter);
    const bool Taken = Enter.isAccepted();
    QDragLeaveEvent Leave;
    const std::array<bool, 3> Seen{Taken, Form->FDropInlineForm->isVisible(), Form->FDropAttachForm->isVisible()};
    Form->FDropInlineForm->hide();
    Form->FDropAttachForm->hide();
    QApplication::sendEvent(Target, &Leave);
    return Seen;
  };
  TMessageEditForm* Html = OpenFormat(QStringLiteral("<div>Body</div>"));
  ASSERT_NE(Html, nullptr);
  QWidget* Page = Html->GetHTMLEd()->focusProxy() ? Html->GetHTMLEd()->focusProxy() : Html->GetHTMLEd();
  EXPECT_EQ(Drag(Html, Page, {"a.png", "b.png"}), (std::array<bool, 3>{true, true, true}));
  EXPECT_EQ(Drag(Html, Page, {"a.png", "c.txt"}), (std::array<bool, 3>{true, false, true}));
  // Dropped, a picture and a text file are both attached; nothing goes into the text.
  {
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(Folder.File("a.png")), QUrl::fromLocalFile(Folder.File("c.txt"))});
    QDragEnterEvent Enter(Page->rect().center(), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Page, &Enter);
    QDropEvent Drop(QPointF(Page->rect().center()), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Page, &Drop);
    EXPECT_TRUE(SpinUntil([&] { return Html->Attachments()->RealAttachmentsCount() == 2; }));
    EXPECT_FALSE(InnerBody(*Html).contains("<img")) << InnerBody(*Html).toStdString();
  }
  delete Html;

  TMessageEditForm::ComposeInPlainText = true;
  TMessageEditForm* Plain = OpenFormat(QString());
  ASSERT_NE(Plain, nullptr);
  ASSERT_TRUE(Plain->FTextMode);
  QWidget* Text = Plain->TextEd->viewport();
  EXPECT_EQ(Drag(Plain, Text, {"a.png", "b.png"}), (std::array<bool, 3>{true, false, true}));
  // The message's own attachments dragged out of its strip.
  ASSERT_TRUE(Plain->SaveMessage());
  DragSourceParentID = Plain->Message0()->GetidItem();
  EXPECT_EQ(Drag(Plain, Text, {"a.png"}), (std::array<bool, 3>{false, false, false}));
  DragSourceParentID = 0;
}
}  // namespace

namespace
{
// The Down presses that take a menu opened from its first entry to the item.
int DownsTo(const QMenu* Menu, const QAction* Item)
{
  int Downs = 0;
  for (const QAction* Entry : Menu->actions())
  {
    if (Entry == Item)
      return Downs;
    if (!Entry->isSeparator() && Entry->isVisible() && Entry->isEnabled())
      ++Downs;
  }
  return -1;
}

// A message formatted by keys alone (bold, a bulleted list, a font colour from the palette, a
// table) and sent through postfix arrives with those formats, as Python's email package reads
// its HTML part. The window is looked at before the send, wide and narrow.
TEST_F(ComposeFormatOnDesktop, AMessageFormattedByKeysArrivesWithItsFormats)
{
  std::unique_ptr<TMailServers> Servers;
  try
  {
    Servers = std::make_unique<TMailServers>(QStringList{"bob@example.test"});
  }
  catch (const std::exception& Error)
  {
    ZELK_SKIP_OR_FAIL_IN_CI(Error.what());
  }
  // The captions as their numbers, so that the screenshots show where each stands.
  const TTestLanguage Captions{{550, 551, 6002, 17260, 17267, 1915, 103, 467, 17263},
                               {{20, "&Edit"}, {23, "&Insert"}, {120, "&View"}, {17288, "F&ormat"}, {468, "Insert &table"}}};
  InstallMailRuns();
  const auto Restore = qScopeGuard([] {
    DoneMessageThreads();
    TMailThread::SetRunBody(mtmSend, {});
    TMailThread::SetRunBody(mtmRetrieve, {});
  });
  FAccount = AddComposeAccount(Vault.DB(), "Out", {{"Ann Out", "ann@example.test"}});
  SendThroughPostfix(Vault.DB(), FAccount.idAccount, *Servers);
  TMessageEditForm* Form =
    EditMailMessage(Vault.DB(), FAccount.idAccount, rtNone, "bob@example.test?subject=Formatted%20by%20keys", 0, 0);
  ASSERT_NE(Form, nullptr);
  const QPointer<TMessageEditForm> Window(Form);
  ASSERT_TRUE(Form->GetHTMLEd()->WaitReady());
  Form->resize(820, 620);
  ASSERT_TRUE(ShowActive(Form));
  ASSERT_TRUE(SpinUntil([&] { return Form->GetHTMLEd()->hasFocus(); }));
  const auto Type = [](const QString& Text) { RunTool("xdotool", {"type", "--delay", "40", Text}); };
  auto* FormatMenu = Form->findChild<QMenu*>("FormatMI");
  ASSERT_NE(FormatMenu, nullptr);
  // Opens the Format menu by its key and walks to the item.
  const auto FromFormatMenu = [&](const char* Name) {
    Press("alt+o");
    EXPECT_TRUE(SpinUntil([&] { return FormatMenu->isVisible(); })) << "the Format menu does not open";
    QTest::qWait(200);
    const QAction* Item = Form->findChild<QAction*>(Name);
    if (!Item)
      Item = Form->findChild<QMenu*>(Name)->menuAction();
    const int Downs = DownsTo(FormatMenu, Item);
    EXPECT_GE(Downs, 0) << Name;
    for (int I = 0; I < Downs; ++I)
      Press("Down");
  };

  Press("ctrl+b");
  Type("Bold words");
  Press("ctrl+b");
  Press("Return");
  FromFormatMenu("Bullets");
  Press("Return");
  ASSERT_TRUE(SpinUntil([&] { return !FormatMenu->isVisible() && Form->GetHTMLEd()->hasFocus(); }));
  ASSERT_TRUE(SpinUntil([&] { return Form->GetHTMLEd()->State().Unordered; })) << InnerBody(*Form).toStdString();
  Type("First point");
  Press("Return");
  Type("Second point");
  Press("Return");
  // Bullets again ends the list.
  FromFormatMenu("Bullets");
  Press("Return");
  ASSERT_TRUE(SpinUntil([&] { return !FormatMenu->isVisible() && Form->GetHTMLEd()->hasFocus(); }));
  ASSERT_TRUE(SpinUntil([&] { return !Form->GetHTMLEd()->State().Unordered; })) << InnerBody(*Form).toStdString();
  // The palette opens to the right; its last entry, more colours, asks for any colour, typed.
  FromFormatMenu("FontColorPM");
  Press("Right");
  auto* Palette = Form->findChild<QMenu*>("FontColorPM");
  ASSERT_TRUE(SpinUntil([&] { return Palette->isVisible(); }));
  QTest::qWait(200);
  // The colour dialog runs its own loop: a timer types into it.
  bool Typed = false;
  QTimer Typist;
  Typist.setInterval(200);
  QObject::connect(&Typist, &QTimer::timeout, [&] {
    if (Typed || !QApplication::activeModalWidget())
      return;
    Typed = true;
    QTest::qWait(400);
    ShootWidget(QApplication::activeModalWidget(), "compose-format-colour-dialog");
    Press("alt+h");
    Press("ctrl+a");
    Type("#c00000");
    Press("Return");
  });
  Typist.start();
  Press("Up");
  Press("Return");
  ASSERT_TRUE(SpinUntil([&] { return Typed && !QApplication::activeModalWidget(); }, 20000));
  Typist.stop();
  ASSERT_TRUE(SpinUntil([&] { return Form->GetHTMLEd()->hasFocus(); }));
  Type("Coloured words");
  Press("Return");
  // Insert table, the dialog's defaults taken with Enter.
  Typed = false;
  QObject::disconnect(&Typist, &QTimer::timeout, nullptr, nullptr);
  QObject::connect(&Typist, &QTimer::timeout, [&] {
    if (Typed || !QApplication::activeModalWidget())
      return;
    Typed = true;
    QTest::qWait(400);
    ShootWidget(QApplication::activeModalWidget(), "compose-format-table-dialog");
    Press("Return");
  });
  Typist.start();
  Press("alt+i");
  QTest::qWait(300);
  Press("t");
  ASSERT_TRUE(SpinUntil([&] { return Typed && !QApplication::activeModalWidget(); }, 20000));
  Typist.stop();
  ASSERT_TRUE(SpinUntil([&] { return InnerBody(*Form).contains("<table"); })) << InnerBody(*Form).toStdString();
  QTest::qWait(300);
  ShootWidget(Form, "compose-format-html");
  // Narrow, what does not fit goes into the bar's overflow submenus.
  Form->resize(460, 620);
  QTest::qWait(500);
  ShootWidget(Form, "compose-format-html-narrow");
  EXPECT_LE(Form->FormatTB->NeededWidth(), Form->FormatTB->width());
  EXPECT_FALSE(Form->FormatTB->findChild<QToolButton*>("ParaMoreSMI")->isHidden());

  ClickWidget(Form->SendBtn, QPoint(Form->SendBtn->width() / 4, Form->SendBtn->height() / 2));
  ASSERT_TRUE(SpinUntil([&] { return Window.isNull(); }, 10000)) << "the window stays open";
  QStringList Copies;
  ASSERT_TRUE(SpinUntil(
    [&] {
      Copies = Servers->Delivered("bob@example.test", "Formatted by keys", 0);
      return !Copies.isEmpty();
    },
    60000))
    << Servers->Postfix.Log().toStdString();
  QProcess Python;
  Python.start("python3", {"-c", "import sys,email\n"
                                 "m=email.message_from_string(sys.stdin.read())\n"
                                 "for p in m.walk():\n"
                                 "  if p.get_content_type()=='text/html':\n"
                                 "    sys.stdout.write(p.get_payload(decode=True).decode(p.get_content_charset() or 'utf-8'))\n"});
  Python.write(Copies[0].toUtf8());
  Python.closeWriteChannel();
  ASSERT_TRUE(Python.waitForFinished(30000));
  // The writer's line ends are blanks to HTML.
  const QString Html = QString::fromUtf8(Python.readAllStandardOutput()).replace(QRegularExpression("\\s+"), " ");
  ASSERT_FALSE(Html.isEmpty()) << Copies[0].toStdString();
  EXPECT_TRUE(Html.contains(QRegularExpression("<b>Bold words</b>"))) << Html.toStdString();
  EXPECT_TRUE(Html.contains(QRegularExpression("<ul> ?<li>First point</li> ?<li>Second point</li> ?</ul>"))) << Html.toStdString();
  const QString Rgb = QStringLiteral("#c00000");
  EXPECT_TRUE(Html.contains(QRegularExpression(QStringLiteral("<font color=\"%1\">Coloured words</font>").arg(Rgb))))
    << Rgb.toStdString() << "\n" << Html.toStdString();
  EXPECT_EQ(Html.count(QRegularExpression("<td width=\"33%\">")), 9) << Html.toStdString();
  EXPECT_TRUE(Html.contains("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">")) << Html.toStdString();
}
}  // namespace

namespace
{
// The formatting bar as the window manager narrows the window: at 900, 600 and 400 pixels its
// items fold into the overflow submenus, alignment first, and come back as it widens; bold
// hidden stays off the bar and its overflow, and wrapped rows hold every item.
TEST_F(ComposeFormatOnDesktop, TheFormatBarFoldsAsTheWindowNarrowsAndKeepsHiddenAndWrappedItems)
{
  const QStringList HiddenBefore = TMessageEditForm::HiddenFormatItems;
  const auto Restore = qScopeGuard([&] {
    TMessageEditForm::HiddenFormatItems = HiddenBefore;
    TMessageEditForm::WrapFormatBar = false;
  });
  TMessageEditForm* Form = OpenFormat(QStringLiteral("<div>Folding</div>"));
  ASSERT_NE(Form, nullptr);
  TFormatToolbar* Bar = Form->FormatTB;
  const auto Button = [Bar](const QString& Name) { return Bar->findChild<QToolButton*>(Name); };
  const QStringList Order = {"JustifyBtn",   "DecIndentBtn", "InsHyperlinkBtn", "InsertImageMIBtn",
                             "StrikeBtn",    "BulletsBtn",   "InsTableBtn",     "BackColorBtn",
                             "FontColorBtn", "BoldBtn"};
  // How many groups have left the bar; they leave in order, so the hidden ones are the first.
  const auto Folded = [&] {
    int Count = 0;
    while (Count < Order.size() && Button(Order[Count])->isHidden())
      ++Count;
    for (int Later = Count; Later < Order.size(); ++Later)
      EXPECT_FALSE(Button(Order[Later])->isHidden()) << Order[Later].toStdString() << " left out of order";
    return Count;
  };
  const auto SizeTo = [&](int Width) {
    const qreal Scale = Form->devicePixelRatioF();
    RunTool("xdotool", {"windowsize", QString::number(Form->winId()), QString::number(qRound(Width * Scale)),
                        QString::number(qRound(560 * Scale))});
    EXPECT_TRUE(SpinUntil([&] { return Form->width() == Width; }, 5000)) << Form->width() << " for " << Width;
    QTest::qWait(300);
  };
  QList<int> Counts;
  for (const int Width : {900, 600, 400})
  {
    SizeTo(Width);
    Counts << Folded();
    ShootWidget(Form, QStringLiteral("compose-formatbar-%1").arg(Width));
    for (const char* Submenu : {"FontMoreSMI", "AlignSMI", "ParaMoreSMI", "LastMoreSMI"})
    {
      int Entries = 0;
      for (const QAction* Copy : Button(Submenu)->menu()->actions())
        Entries += Copy->isVisible();
      if (!Button(Submenu)->isHidden())
      {
        EXPECT_GE(Entries, 2) << Submenu << " at " << Width;
      }
    }
    const QRect Inside = Bar->rect();
    for (const TFormatToolbar::TItem& Item : Bar->Items())
    {
      if (!Item.Widget->isHidden())
      {
        EXPECT_TRUE(Inside.contains(Item.Widget->geometry())) << Item.Tag << " at " << Width;
      }
    }
  }
  EXPECT_LT(Counts[0], Counts[1]);
  EXPECT_LT(Counts[1], Counts[2]);
  SizeTo(900);
  EXPECT_EQ(Folded(), Counts[0]) << "widened, the items come back";

  // Bold hidden from the palette (its toggles are the note page's tests), then wrapped rows.
  Form->ToolbarMIClick(-450, false);
  EXPECT_TRUE(Button("BoldBtn")->isHidden());
  TMessageEditForm::WrapFormatBar = true;
  Form->ToolbarMIClick(0, false);
  SizeTo(400);
  for (const TFormatToolbar::TItem& Item : Bar->Items())
  {
    if (Item.Separator)
      continue;
    const bool Submenu = Item.Marker == tmOverflow || Item.Marker == tmLastOverflow;
    EXPECT_EQ(Item.Widget->isHidden(), Submenu || Item.Tag == -450) << Item.Tag;
    if (!Item.Widget->isHidden())
    {
      EXPECT_TRUE(Bar->rect().contains(Item.Widget->geometry())) << Item.Tag;
    }
  }
  ShootWidget(Form, "compose-formatbar-wrapped-400");
  // Back to one row, narrow: bold is in no overflow either.
  TMessageEditForm::WrapFormatBar = false;
  Form->UpdateToolbarItems();
  for (const QAction* Copy : Button("FontMoreSMI")->menu()->actions())
    EXPECT_FALSE(Copy->objectName() == "BoldCopy" && Copy->isVisible());
  EXPECT_TRUE(Button("BoldBtn")->isHidden());
}

// The emoji palette the program gives puts U+1F600 in at the caret in the colour emoji font, and
// typing goes on in the font before it; without that font the bar has no emoji item.
TEST_F(ComposeFormatOnDesktop, TheEmojiPaletteInsertsTheEmojiInTheColourFont)
{
  const QString FontBefore = TMessageEditForm::EmojiFontName;
  const auto Restore = qScopeGuard([&] {
    TMessageEditForm::OnMakeEmojiPalette = nullptr;
    TMessageEditForm::EmojiFontName = FontBefore;
  });
  TMessageEditForm::OnMakeEmojiPalette = [](QWidget* Parent, std::function<void(const QString&)> Picked) {
    auto* Cell = new QToolButton(Parent);
    Cell->setText(QStringLiteral("*"));
    QObject::connect(Cell, &QToolButton::clicked, Cell, [Picked] { Picked(QStringLiteral("0001_1F600")); });
    return static_cast<QWidget*>(Cell);
  };
  TMessageEditForm* Form = OpenFormat(QStringLiteral("<div id=\"t\">Smile </div>"));
  ASSERT_NE(Form, nullptr);
  Run(*Form, QStringLiteral("(function(){var t=document.querySelector('#t');var r=document.createRange();"
                            "r.selectNodeContents(t);r.collapse(false);var s=window.getSelection();"
                            "s.removeAllRanges();s.addRange(r);document.body.focus();return true;})()"));
  const QString Font = Form->FontsCB->currentText();
  QToolButton* EmojiBtn = Form->FormatTB->findChild<QToolButton*>("EmojiBtn");
  ASSERT_NE(EmojiBtn, nullptr);
  auto* Palette = EmojiBtn->menu()->findChild<QToolButton*>();
  ASSERT_NE(Palette, nullptr);
  Palette->click();
  const QString Html = InnerBody(*Form);
  // The element holding the emoji names the emoji font (as the editor writes it).
  EXPECT_TRUE(QRegularExpression(QStringLiteral("Noto Color Emoji[^<>]*>") + QString::fromUcs4(U"\U0001F600") + "<")
                .match(Html)
                .hasMatch())
    << Html.toStdString();
  EXPECT_EQ(Form->FontsCB->currentText(), Font);
  delete Form;

  TMessageEditForm::EmojiFontName = QStringLiteral("No Such Emoji Font");
  TMessageEditForm* Without = OpenFormat(QString());
  ASSERT_NE(Without, nullptr);
  EXPECT_EQ(Without->FormatTB->findChild<QToolButton*>("EmojiBtn"), nullptr);
  EXPECT_EQ(Without->findChild<QMenu*>("EmojiSMI"), nullptr);
}

// A colour emoji in the subject box is painted in colour from the installed emoji font, and the
// subject keeps the character itself; plain text beside it stays grey on white.
TEST_F(ComposeFormatOnDesktop, TheSubjectBoxPaintsAnEmojiInColour)
{
  ASSERT_TRUE(QFontDatabase::families().contains(TMessageEditForm::EmojiFontName));
  TMessageEditForm* Form = OpenFormat(QString());
  ASSERT_NE(Form, nullptr);
  // Saturated pixels: the emoji's yellow face; anti-aliased text has none.
  const auto ColouredPixels = [&] {
    const QImage Shot = Form->SubjectCB->grab().toImage();
    int Count = 0;
    for (int Y = 0; Y < Shot.height(); ++Y)
      for (int X = 0; X < Shot.width(); ++X)
        Count += QColor(Shot.pixel(X, Y)).hsvSaturation() > 120 ? 1 : 0;
    return Count;
  };
  const QString Smile = QString::fromUcs4(U"\U0001F600");
  const struct
  {
    const char* Name;
    QString Subject;
    bool Colour;
  } Cases[] = {{"text only", QStringLiteral("Hello :-)"), false}, {"with an emoji", QStringLiteral("Hello ") + Smile, true}};
  // Another field has the keyboard: the box shows its text as it stands.
  Form->GetHTMLEd()->FocusBody();
  for (const auto& Case : Cases)
  {
    Form->SubjectCB->setEditText(Case.Subject);
    QApplication::processEvents();
    EXPECT_EQ(ColouredPixels() > 20, Case.Colour) << Case.Name << " " << ColouredPixels();
  }
  ShootWidget(Form->SubjectCB, "compose-subject-emoji");
  ASSERT_TRUE(Form->SaveMessage());
  TMessageList Drafts(Vault.DB());
  Drafts.LoadFromFolder(FAccount.Drafts, false);
  ASSERT_EQ(Drafts.Count(), 1);
  EXPECT_EQ(Drafts.Get(0)->GetSubject(), QStringLiteral("Hello ") + Smile);
  delete Form;
}

// A canned response in HTML goes in at the caret with its files; a file the message has already
// is not attached a second time.
TEST_F(ComposeFormatOnDesktop, ACannedResponseBringsItsFilesOnceIntoTheHTMLBody)
{
  const int32_t id = AddCannedResponse(Vault.DB(), "Prices", "<div id=\"r\">Our prices, see the files.</div>  ");
  TAttachmentList Files(Vault.DB(), id);
  for (const char* Name : {"prices.txt", "terms.txt"})
  {
    TAttachment* File = Files.AddNew();
    QByteArray Bytes(Name);
    QBuffer Data(&Bytes);
    Data.open(QIODevice::ReadOnly);
    File->LoadDataFromStream(Data);
    File->SetFileName(Name);
    File->FidParent = id;
  }
  Files.Store(false, false);
  TMessageEditForm* Form = OpenFormat(QStringLiteral("<div>Dear Bob,</div>"));
  ASSERT_NE(Form, nullptr);
  // The message has one of the files already.
  TAttachment* Own = Form->Attachments()->AddNew();
  QByteArray Bytes("mine");
  QBuffer Data(&Bytes);
  Data.open(QIODevice::ReadOnly);
  Own->LoadDataFromStream(Data);
  Own->SetFileName("prices.txt");
  Form->GetHTMLEd()->FocusBody();
  Form->OnCRClick(id);
  EXPECT_TRUE(SpinUntil([&] { return InnerBody(*Form).contains("Our prices, see the files."); }))
    << InnerBody(*Form).toStdString();
  QStringList Names;
  for (int I = 0; I < Form->Attachments()->Count(); ++I)
    Names << Form->Attachments()->Get(I)->GetFileName();
  Names.sort();
  EXPECT_EQ(Names, (QStringList{"prices.txt", "terms.txt"}));
  // Saved, the message holds copies of its own; the response keeps both of its files.
  ASSERT_TRUE(Form->SaveMessage());
  const int64_t idMessage = Form->Message0()->GetidItem();
  delete Form;
  TAttachmentList Stored(Vault.DB(), idMessage);
  Stored.Load(true);
  QStringList StoredNames;
  for (int I = 0; I < Stored.Count(); ++I)
    StoredNames << Stored[I]->GetFileName();
  StoredNames.sort();
  EXPECT_EQ(StoredNames, (QStringList{"prices.txt", "terms.txt"}));
  Files.Load(false);
  EXPECT_EQ(Files.Count(), 2);
}

// The page's picture, chosen from Format > Background, goes with the message as an inline
// picture on the body and comes back with the draft; a local page picture the user did not
// choose (one that came with HTML) is never read and goes.
TEST_F(ComposeFormatOnDesktop, ThePagePictureGoesAsAnInlinePictureAndOnlyWhenChosen)
{
  const TempDir Folder;
  const QString Chosen = Folder.File("page.png");
  QImage Picture(24, 24, QImage::Format_RGB32);
  Picture.fill(Qt::yellow);
  ASSERT_TRUE(Picture.save(Chosen));
  const QString Other = Folder.File("other.png");
  ASSERT_TRUE(Picture.save(Other));
  const auto Restore = qScopeGuard([] { TMessageEditForm::OnChoosePictureFiles = nullptr; });
  for (const bool UserChose : {true, false})
  {
    TMessageEditForm* Form = OpenFormat(QStringLiteral("<div>On a picture</div>"));
    ASSERT_NE(Form, nullptr);
    QString Offered;
    TMessageEditForm::OnChoosePictureFiles = [&](QWidget*, const QString& Filter) {
      Offered = Filter;
      return QStringList{Chosen};
    };
    if (UserChose)
    {
      Form->findChild<QAction*>("BGPicture")->trigger();
      EXPECT_TRUE(Offered.contains("*.png"));
      EXPECT_TRUE(Form->GetHTMLEd()->BodyBackground().startsWith("cid:")) << "shown as the inline picture it becomes";
    }
    else
      Form->GetHTMLEd()->SetBodyBackground(QUrl::fromLocalFile(Other).toString());
    ASSERT_TRUE(Form->SaveMessage());
    const int64_t id = Form->Message0()->GetidItem();
    const QString Body = Form->Message0()->GetBodyHTML();
    EXPECT_FALSE(Body.contains("file:")) << Body.toStdString();
    EXPECT_EQ(Form->Attachments()->Count(), UserChose ? 1 : 0);
    if (!UserChose)
    {
      EXPECT_FALSE(Body.contains("background")) << Body.toStdString();
      EXPECT_TRUE(Form->GetHTMLEd()->BodyBackground().isEmpty());
      delete Form;
      continue;
    }
    const QString Cid = (*Form->Attachments())[0]->FCID;
    EXPECT_TRUE(Body.contains(QStringLiteral("<body background=\"%1\">").arg(Cid))) << Body.toStdString();
    delete Form;
    TMessageEditForm* Again = EditMailMessage(Vault.DB(), FAccount.idAccount, rtNone, {}, id, 0);
    ASSERT_NE(Again, nullptr);
    ASSERT_TRUE(Again->GetHTMLEd()->WaitReady());
    EXPECT_EQ(Again->GetHTMLEd()->BodyBackground(), Cid);
    ASSERT_TRUE(Again->SaveMessage());
    EXPECT_EQ(Again->Attachments()->Count(), 1) << "the picture stays with the draft";
    delete Again;
  }
}

// The page colour is the message body's: it is stored with the draft, comes back with it, and
// white takes it away again.
TEST_F(ComposeFormatOnDesktop, ThePageColourGoesWithTheMessageAndWhiteTakesItAway)
{
  TMessageEditForm* Form = OpenFormat(QStringLiteral("<div>On a coloured page</div>"));
  ASSERT_NE(Form, nullptr);
  TColor Next = 0xC0E0FF;
  TColor Offered = 0;
  TMessageEditForm::OnChooseColor = [&](QWidget*, TColor& Color) {
    Offered = Color;
    Color = Next;
    return true;
  };
  Form->findChild<QAction*>("BGColor")->trigger();
  EXPECT_EQ(Offered, clWhite);
  ASSERT_TRUE(Form->SaveMessage());
  const int64_t id = Form->Message0()->GetidItem();
  const auto StoredBody = [&] {
    TMessageList Stored(Vault.DB());
    Stored.Load(QString::number(id));
    return Stored.Count() == 1 ? Stored.Get(0)->GetBodyHTML() : QString();
  };
  EXPECT_TRUE(StoredBody().contains("<body bgcolor=\"#ffe0c0\">")) << StoredBody().toStdString();
  delete Form;

  TMessageEditForm* Again = EditMailMessage(Vault.DB(), FAccount.idAccount, rtNone, {}, id, 0);
  ASSERT_NE(Again, nullptr);
  ASSERT_TRUE(Again->GetHTMLEd()->WaitReady());
  EXPECT_EQ(Again->GetHTMLEd()->BodyColor(), "#ffe0c0");
  Next = clWhite;
  Again->BGColorMIClick();
  EXPECT_EQ(Offered, TColor(0xC0E0FF));
  ASSERT_TRUE(Again->SaveMessage());
  EXPECT_FALSE(StoredBody().contains("bgcolor")) << StoredBody().toStdString();
  // Cancelled, the colour stays as it is.
  TMessageEditForm::OnChooseColor = [](QWidget*, TColor&) { return false; };
  Again->GetHTMLEd()->SetBodyColor("#102030");
  Again->BGColorMIClick();
  EXPECT_EQ(Again->GetHTMLEd()->BodyColor(), "#102030");
}
}  // namespace
