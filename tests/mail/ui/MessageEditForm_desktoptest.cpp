#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMimeData>
#include <QProcess>
#include <QTimer>
#include <optional>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QUrl>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QToolButton>
#include <QToolTip>
#include <memory>
#include <QTest>

#include "ComposeDesktop.h"
#include "ComposeVault.h"
#include "MailDelivery.h"
#include "MailBrowser.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "XInput.h"
#include "controls/DropForm.h"
#include "foundation/core/Shell.h"
#include "controls/TagsFrame.h"
#include "foundation/settings/Params.h"
#include "SpellSandbox.h"
#include "mail/runs/MailRuns.h"
#include "mail/threads/MailThreadList.h"
#include "mail/threads/IMAPThreadManager.h"
#include "mail/ui/ComposeEntry.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "mail/html/ComposeHTML.h"
#include "mail/ui/MessageEditForm.h"
#include "mail/ui/MessageForm.h"
#include "model/items/Attachment.h"
#include "model/mail/MailSMTPServer.h"
#include "model/items/RawByteStringList.h"
#include "model/mail/mime/MimeMessage.h"

using namespace ZelkTest;

// The compose window's HTML body in the browser editor: the body a new message starts with,
// the signature exchanged where it stands, and what the user types read back.
namespace
{
class MessageEditFormOnDesktop : public TComposeDesktopTest
{
protected:
  TMessageEditForm* Open(const TComposeAccount& Account, const QString& Param, TReplyType Type = rtNone)
  {
    TMessageEditForm* Form = EditMailMessage(Vault.DB(), Account.idAccount, Type, Param, 0, 0);
    if (Form)
    {
      EXPECT_TRUE(Form->GetHTMLEd() && Form->GetHTMLEd()->WaitReady());
    }
    return Form;
  }
  static void Choose(TMessageEditForm& Form, const QString& From)
  {
    Form.FromCB->setCurrentIndex(Form.FromCB->findText(From));
    Form.FromCBChange();
  }
  // The body as the page holds it, with the zero-width space written as its entity.
  static QString Body(TMessageEditForm& Form)
  {
    return Form.GetHTMLEd()->InnerHTML().replace(QChar(0x200B), QLatin1String("&#8203;"));
  }

  TTestLanguage Language{{416}, {{6212, "On %s at %s, %s wrote:"}}};
};

TEST_F(MessageEditFormOnDesktop, ANewHTMLMessageIsTheOpeningTheTextAndTheSignatureBlock)
{
  const TComposeAccount Account = AddComposeAccount(
    Vault.DB(), "Home", {{"Ann Home", "ann@home.example", "<b>Ann</b>", true}, {"Bare", "bare@home.example"}});
  TMessageEditForm* Form = Open(Account, "bob@x.example?body=Hi%20Bob");
  ASSERT_NE(Form, nullptr);
  const QString Style = StyleValueByFont(TMessageEditForm::ComposeFont());
  const QString Html = Body(*Form);
  const QRegularExpression Shape(
    QStringLiteral("^<div style=\"([^\"]*)\">Hi Bob&#8203;</div><!--signature_start--><div style=\"([^\"]*)\">"
                   "&#8203;</div><b>Ann</b><div style=\"([^\"]*)\"><br></div><!--signature_end-->$"),
    QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch Match = Shape.match(Html);
  ASSERT_TRUE(Match.hasMatch()) << Html.toStdString();
  // Every division takes the compose font.
  for (int I = 1; I <= 3; ++I)
    EXPECT_EQ(Match.captured(I), Style);
  EXPECT_TRUE(Style.contains(TMessageEditForm::ComposeFont().family().toLower()));
  // This identity always asks for a receipt; the other does not.
  EXPECT_TRUE(Form->RequestReceiptMI->isChecked());
  Choose(*Form, "Bare <bare@home.example>");
  EXPECT_FALSE(Form->RequestReceiptMI->isChecked());
  EXPECT_EQ(Body(*Form).indexOf("signature_start"), -1);
  EXPECT_TRUE(Body(*Form).startsWith("<div")) << Body(*Form).toStdString();
}

TEST_F(MessageEditFormOnDesktop, TheSignatureIsExchangedWhereItStandsAndTypedTextStays)
{
  const TComposeAccount Home = AddComposeAccount(Vault.DB(), "Home", {{"Ann Home", "ann@home.example", "<i>Home sig</i>"}});
  AddComposeAccount(Vault.DB(), "Work", {{"Ann Work", "ann@work.example", "<i>Work sig</i>"}, {"Bare", "bare@work.example"}});
  TMessageEditForm* Form = Open(Home, "bob@x.example?body=First");
  ASSERT_NE(Form, nullptr);
  // Text typed after the signature stays after it.
  Form->GetHTMLEd()->SetInnerHTML(Body(*Form) + "<div>After</div>");
  Choose(*Form, "Ann Work <ann@work.example>");
  QString Html = Body(*Form);
  EXPECT_TRUE(Html.contains("First")) << Html.toStdString();
  EXPECT_FALSE(Html.contains("Home sig"));
  EXPECT_LT(Html.indexOf("First"), Html.indexOf("Work sig"));
  EXPECT_LT(Html.indexOf("Work sig"), Html.indexOf("After"));
  EXPECT_EQ(Html.count("signature_start"), 1);
  Choose(*Form, "Bare <bare@work.example>");
  Html = Body(*Form);
  EXPECT_FALSE(Html.contains("sig<")) << Html.toStdString();
  EXPECT_FALSE(Html.contains("____signature_placeholder____"));
  EXPECT_TRUE(Html.contains("After"));
  // Back to a signature: it comes again, once.
  Choose(*Form, "Ann Home <ann@home.example>");
  EXPECT_EQ(Body(*Form).count("Home sig"), 1);
}

TEST_F(MessageEditFormOnDesktop, AReplyKeepsALineBreakWhereTheSignatureWent)
{
  const TComposeAccount Home = AddComposeAccount(
    Vault.DB(), "Home", {{"Ann Home", "ann@home.example", "<i>Home sig</i>"}, {"Bare", "bare@home.example"}});
  TMessageEditForm* Form = Open(Home, "bob@x.example", rtReply);
  ASSERT_NE(Form, nullptr);
  Choose(*Form, "Bare <bare@home.example>");
  const QString Html = Body(*Form);
  EXPECT_FALSE(Html.contains("Home sig"));
  EXPECT_TRUE(Html.endsWith("<br>")) << Html.toStdString();
}

TEST_F(MessageEditFormOnDesktop, TypedTextIsStoredWithTheDraftAndTheModifiedFlagFollowsTheUser)
{
  const TComposeAccount Home = AddComposeAccount(Vault.DB(), "Home", {{"Ann Home", "ann@home.example"}});
  TMessageEditForm* Form = Open(Home, "bob@x.example?subject=Plans");
  ASSERT_NE(Form, nullptr);
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
  // To and subject are filled: the body has the keyboard and the caret at its start.
  EXPECT_TRUE(SpinUntil([&] { return Form->GetHTMLEd()->hasFocus(); }));
  EXPECT_FALSE(Form->GetHTMLEd()->Modified());
  QTest::keyClicks(QApplication::focusWidget(), "Typed");
  EXPECT_TRUE(SpinUntil([&] { return Form->GetHTMLEd()->Modified(); }));
  EXPECT_TRUE(Body(*Form).contains("Typed"));
  ASSERT_TRUE(Form->SaveMessage());
  EXPECT_FALSE(Form->GetHTMLEd()->Modified());
  TMessageList Stored(Vault.DB());
  Stored.LoadFromFolder(Home.Drafts, false);
  ASSERT_EQ(Stored.Count(), 1);
  EXPECT_TRUE(Stored.Get(0)->GetBodyHTML().contains("Typed"));
  EXPECT_EQ(Stored.Get(0)->GetSubject(), "Plans");
}
}

namespace
{
// The signature's pictures are the identity's attachments: they go with the message, once
// each, however often the signature is put in.
TEST_F(MessageEditFormOnDesktop, TheSignaturesPicturesGoWithTheMessageOnce)
{
  const TComposeAccount Home = AddComposeAccount(
    Vault.DB(), "Home", {{"Ann Home", "ann@home.example", "<img src=\"cid:logo\">"}, {"Bare", "bare@home.example"}});
  TAttachmentList Pictures(Vault.DB(), Home.Identities.first());
  TAttachment* Logo = Pictures.AddNew();
  QByteArray Bytes("png bytes");
  QBuffer Data(&Bytes);
  Data.open(QIODevice::ReadOnly);
  Logo->LoadDataFromStream(Data);
  Logo->SetFileName("logo.png");
  Logo->FCID = "cid:logo";
  Logo->FidParent = Home.Identities.first();
  Pictures.Store(false, false);

  TMessageEditForm* Form = Open(Home, "bob@x.example");
  ASSERT_NE(Form, nullptr);
  const auto Logos = [Form] {
    int Count = 0;
    for (int I = 0; I < Form->Attachments()->Count(); ++I)
      Count += Form->Attachments()->Get(I)->FCID == "cid:logo" ? 1 : 0;
    return Count;
  };
  EXPECT_EQ(Logos(), 1);
  Choose(*Form, "Bare <bare@home.example>");
  Choose(*Form, "Ann Home <ann@home.example>");
  EXPECT_EQ(Logos(), 1);
  EXPECT_EQ(Form->Attachments()->Get(0)->GetDataStream().data(), "png bytes");
}

TEST_F(MessageEditFormOnDesktop, AnHTMLReplyQuotesTheSourceInTheBlueBlockUnderAnEscapedHeader)
{
  const TComposeAccount Account = AddComposeAccount(Vault.DB(), "Home", {{"Ann Home", "ann@home.example"}});
  const struct
  {
    const char* Name;
    QByteArray Body;
    // What stands inside the quote block.
    QString Quoted;
  } Cases[] = {
      {"an HTML source", "Content-Type: text/html\r\n\r\n<p>Plans <i>inside</i></p>\r\n", "<i>inside</i>"},
      {"a text-only source, in a small fixed font", "Content-Type: text/plain\r\n\r\nPlans & more\r\n",
       "Courier New"},
  };
  for (const auto& Case : Cases)
  {
    const int64_t Source = StoreComposeMessage(
        Vault.DB(), Account.idAccount, Account.Inbox,
        "From: \"<b>Boss</b>\" <boss@x.example>\r\nTo: ann@home.example\r\nSubject: Plans\r\n"
        "Message-ID: <s1@x.example>\r\nMIME-Version: 1.0\r\n" + Case.Body);
    TMessageEditForm* Form = EditMailMessage(Vault.DB(), Account.idAccount, rtReply, {}, 0, Source);
    ASSERT_NE(Form, nullptr) << Case.Name;
    ASSERT_TRUE(Form->GetHTMLEd()->WaitReady()) << Case.Name;
    EXPECT_FALSE(Form->FTextMode) << Case.Name;
    const QString Html = Body(*Form);
    const int Block = Html.indexOf("<blockquote", 0, Qt::CaseInsensitive);
    ASSERT_GT(Block, 0) << Case.Name << ": " << Html.toStdString();
    const QString Header = Html.left(Block);
    // The sender's name is text, never markup of the reply.
    EXPECT_TRUE(Header.contains("&lt;b&gt;Boss&lt;/b&gt;")) << Case.Name << ": " << Html.toStdString();
    EXPECT_FALSE(Header.contains("<b>")) << Case.Name;
    EXPECT_TRUE(Html.mid(Block, 200).contains("border-left", Qt::CaseInsensitive)) << Case.Name;
    EXPECT_GT(Html.indexOf(Case.Quoted, Block), Block) << Case.Name << ": " << Html.toStdString();
    EXPECT_TRUE(Html.contains("Plans")) << Case.Name;
    QTest::qWait(300);
    ShootWidget(Form, QStringLiteral("compose-reply-%1").arg(&Case - Cases));
    delete Form;
  }
}
}

namespace
{
// A message typed into the window and sent with the Send button reaches its recipient through
// postfix on loopback, and the vault files it in Sent. Live spelling underlines a word of it
// while it is written; the mark never goes with the message.
TEST_F(MessageEditFormOnDesktop, AMessageTypedAndSentArrivesAtItsRecipient)
{
  TSpellSandbox Dictionaries;
  const int32_t Modules = Params::Options.SpellCheckModules;
  Params::Options.SpellCheckModules = Modules | 0x80;
  const auto Spelling = qScopeGuard([Modules] { Params::Options.SpellCheckModules = Modules; });
  std::unique_ptr<TMailServers> Servers;
  try
  {
    Servers = std::make_unique<TMailServers>(QStringList{"bob@example.test"});
  }
  catch (const std::exception& Error)
  {
    ZELK_SKIP_OR_FAIL_IN_CI(Error.what());
  }
  // The window's captions (as their numbers), so that the screenshot shows where each stands.
  const TTestLanguage Captions{{6002, 17260, 17267, 17268, 1915, 861, 103}};
  InstallMailRuns();
  const auto Restore = qScopeGuard([] {
    DoneMessageThreads();
    TMailThread::SetRunBody(mtmSend, {});
    TMailThread::SetRunBody(mtmRetrieve, {});
  });
  const TComposeAccount Account = AddComposeAccount(Vault.DB(), "Out", {{"Ann Out", "ann@example.test"}});
  SendThroughPostfix(Vault.DB(), Account.idAccount, *Servers);
  TMessageEditForm* Form = Open(Account, "bob@example.test?subject=Typed%20and%20sent");
  ASSERT_NE(Form, nullptr);
  const QPointer<TMessageEditForm> Window(Form);
  ASSERT_TRUE(ShowActive(Form));
  ASSERT_TRUE(SpinUntil([&] { return Form->GetHTMLEd()->hasFocus(); }));
  RunTool("xdotool", {"type", "--delay", "40", "Hello Bob, see you at ten. Teh end."});
  ASSERT_TRUE(SpinUntil([&] { return Body(*Form).contains("see you at ten. Teh end."); })) << Body(*Form).toStdString();
  ASSERT_TRUE(SpinUntil([&] { return Form->GetHTMLEd()->SpellMarkedWords() == QStringList{"Teh"}; }));
  ShootWidget(Form, QStringLiteral("compose-before-send"));
  // The left part of the button is Send; its arrow opens the menu.
  ClickWidget(Form->SendBtn, QPoint(Form->SendBtn->width() / 4, Form->SendBtn->height() / 2));
  EXPECT_TRUE(SpinUntil([&] { return Window.isNull(); }, 10000)) << "the window stays open";

  QStringList Copies;
  EXPECT_TRUE(SpinUntil(
    [&] {
      Copies = Servers->Delivered("bob@example.test", "Typed and sent", 0);
      return !Copies.isEmpty();
    },
    60000))
    << Servers->Postfix.Log().toStdString();
  ASSERT_EQ(Copies.size(), 1);
  EXPECT_TRUE(Copies[0].contains("see you at ten. Teh end.")) << Copies[0].toStdString();
  // Read without the soft line breaks of quoted-printable, the HTML holds no mark.
  const QString Unfolded = QString(Copies[0]).remove("=\r\n").remove("=\n");
  EXPECT_TRUE(Unfolded.contains("text/html")) << Copies[0].toStdString();
  EXPECT_FALSE(Unfolded.contains("dotted")) << Copies[0].toStdString();
  EXPECT_TRUE(Copies[0].contains("ann@example.test")) << Copies[0].toStdString();
  // The send run leaves the Outbox empty and keeps the copy in Sent.
  TMailAccountList Accounts(Vault.DB());
  Accounts.LoadAll();
  TMailAccount* Out = Accounts.FindAccount(Account.idAccount);
  ASSERT_NE(Out, nullptr);
  EXPECT_TRUE(SpinUntil([&] { return StoredInFolder(Vault.DB(), Out->GetSpecialFolders(mftSentItems)) == 1; }, 20000));
  EXPECT_EQ(StoredInFolder(Vault.DB(), Account.Outbox), 0);
}
}

namespace
{
// What a saved HTML message holds of its pictures: the pasted one and the one the user inserted
// go with it beside the HTML in a multipart/related; a local file the HTML merely names (as a
// received mail's picture or background would) is neither read nor named any more.
TEST_F(MessageEditFormOnDesktop, OnlyThePicturesTheUserPutInGoWithTheMessage)
{
  const TempDir Folder;
  const QString Secret = Folder.File("secret.txt");
  WriteFile(Secret, "private key of the user");
  const QString Mine = Folder.File("mine.png");
  QImage Picture(4, 2, QImage::Format_RGB32);
  Picture.fill(Qt::red);
  ASSERT_TRUE(Picture.save(Mine));
  QByteArray Pasted;
  {
    QBuffer Data(&Pasted);
    Data.open(QIODevice::WriteOnly);
    Picture.save(&Data, "PNG");
  }
  const QString SecretUrl = QUrl::fromLocalFile(Secret).toString();
  const TComposeAccount Home = AddComposeAccount(Vault.DB(), "Home", {{"Ann Home", "ann@home.example"}});
  TMessageEditForm* Form = Open(Home, "bob@x.example?subject=Pictures");
  ASSERT_NE(Form, nullptr);
  Form->GetHTMLEd()->SetInnerHTML(
    QStringLiteral("<div>Look</div><img src=\"data:image/png;base64,%1\"><img src=\"%2\">"
                   "<table background=\"%2\"><tbody><tr><td>cell</td></tr></tbody></table><div>end</div>")
      .arg(QString::fromLatin1(Pasted.toBase64()), SecretUrl));
  Form->GetHTMLEd()->CaretToStart();
  Form->InsertPicture(Mine);
  ASSERT_TRUE(Form->SaveMessage());

  // The editor goes on showing the pictures, now by content id.
  Form->resize(700, 500);
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
  QTest::qWait(300);
  ShootWidget(Form, "compose-pictures");
  const QString Body = Form->GetHTMLEd()->InnerHTML();
  EXPECT_FALSE(Body.contains(Secret)) << Body.toStdString();
  EXPECT_FALSE(Body.contains("data:")) << Body.toStdString();
  TMessageList Stored(Vault.DB());
  Stored.LoadFromFolder(Home.Drafts, false);
  ASSERT_EQ(Stored.Count(), 1);
  const QByteArray Source = Stored.Get(0)->GetSourceFull();
  EXPECT_FALSE(Source.contains(Secret.toUtf8()));
  EXPECT_FALSE(Source.contains("private key"));
  TRawByteStringList Lines;
  Lines.SetTextStr(Source);
  const TMimeMessage Read = TMimeMessage::Read(Lines.Lines());
  EXPECT_EQ(Read.ContentType, "multipart/alternative");
  QStringList Tree;
  QList<QByteArray> Pictures;
  for (const TMimePart& Part : Read.Parts)
  {
    Tree << QStringLiteral("%1:%2").arg(Part.ParentPart).arg(QString::fromLatin1(Part.ContentType));
    if (Part.ContentType == "image/png")
      Pictures << Part.Body;
  }
  EXPECT_EQ(Tree, QStringList({"-1:text/plain", "-1:multipart/related", "1:text/html", "1:image/png", "1:image/png"}));
  QFile File(Mine);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  EXPECT_TRUE(Pictures.contains(Pasted));
  EXPECT_TRUE(Pictures.contains(File.readAll()));
  for (const TMimePart& Part : Read.Parts)
    if (!Part.ContentID.isEmpty())
    {
      EXPECT_TRUE(Read.Parts[2].Body.contains("cid:" + Part.ContentID.mid(1, Part.ContentID.size() - 2)));
    }
}
}

namespace
{
// A reply to a large newsletter shows its first part of the quote at once and takes the rest
// while the user types at the top. The draft stored is the one stored when the quote goes in
// whole, with the typed word where it was typed (the caret starts on the first line, before its
// zero-width space): not another byte differs, read without the line breaks where the stored
// HTML is folded (the word moves them).
TEST_F(MessageEditFormOnDesktop, AReplyTypedWhileItsLargeQuoteArrivesStoresTheBodyOfAWholeLoad)
{
  const TComposeAccount Account = AddComposeAccount(Vault.DB(), "Home", {{"Ann Home", "ann@home.example"}});
  QByteArray Newsletter = "From: News <news@x.example>\r\nTo: ann@home.example\r\nSubject: News\r\n"
                          "Message-ID: <big@x.example>\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                          "<html><body><p>This week</p><table>";
  for (int Row = 0; Row < 6000; ++Row)
    Newsletter += "<tr><td><a href=\"https://x.example/" + QByteArray::number(Row) + "\">Item " + QByteArray::number(Row) +
                  "</a></td><td style=\"color:#333\">A line with <b>bold</b> words.</td><td><img src=\"https://img.x.example/" +
                  QByteArray::number(Row) + ".png\" width=\"20\" height=\"20\"></td></tr>\r\n";
  Newsletter += "</table><p>Unsubscribe</p></body></html>\r\n";
  const int64_t Source = StoreComposeMessage(Vault.DB(), Account.idAccount, Account.Inbox, Newsletter);
  const std::pair<qsizetype, int> Sizes = TComposeWebView::SetPartSizes(0, 0);
  const auto Restore = qScopeGuard([Sizes] { TComposeWebView::SetPartSizes(Sizes.first, Sizes.second); });
  QSet<int64_t> Seen;
  const auto Stored = [&](bool InParts, const QString& Typed) {
    TComposeWebView::SetPartSizes(InParts ? 0 : 1 << 30, 200);
    TMessageEditForm* Form = EditMailMessage(Vault.DB(), Account.idAccount, rtReply, {}, 0, Source);
    EXPECT_NE(Form, nullptr);
    if (!Form)
      return QString();
    EXPECT_TRUE(ShowActive(Form));
    EXPECT_TRUE(Form->GetHTMLEd()->WaitReady());
    EXPECT_TRUE(SpinUntil([&] { return Form->GetHTMLEd()->hasFocus(); }));
    // The words go in before the last part of the quote does: the slices wait for the window,
    // which waits for the typing.
    if (InParts)
    {
      EXPECT_FALSE(Form->GetHTMLEd()->Whole());
    }
    if (!Typed.isEmpty())
    {
      RunTool("xdotool", {"type", "--delay", "30", Typed});
      EXPECT_TRUE(SpinUntil([&] { return Form->GetHTMLEd()->Modified(); }));
      ShootWidget(Form, QStringLiteral("compose-reply-typed-while-quote-arrives"));
    }
    EXPECT_TRUE(Form->GetHTMLEd()->WaitWhole());
    EXPECT_TRUE(Form->SaveMessage());
    delete Form;
    // The draft this window stored, beside those of the earlier ones.
    TMessageList Drafts(Vault.DB());
    Drafts.LoadFromFolder(Account.Drafts, false);
    QString Html;
    for (int I = 0; I < Drafts.Count(); ++I)
      if (!Seen.contains(Drafts.Get(I)->GetidItem()))
      {
        Seen.insert(Drafts.Get(I)->GetidItem());
        Html = Drafts.Get(I)->GetBodyHTML().remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
      }
    return Html;
  };
  QString Whole = Stored(false, QString());
  ASSERT_TRUE(Whole.contains("Item 5999")) << Whole.right(500).toStdString();
  ASSERT_GT(Whole.indexOf(QChar(0x200B)), 0) << Whole.left(500).toStdString();
  Whole.insert(Whole.indexOf(QChar(0x200B)), QStringLiteral("Thanks"));
  EXPECT_EQ(Stored(true, QStringLiteral("Thanks")), Whole);
}
}

namespace
{
// A received mail that names a file of this computer as a picture and as a background cannot
// make the reply carry that file, nor its name.
TEST_F(MessageEditFormOnDesktop, AReplyToAMailNamingALocalFileSendsNoneOfIt)
{
  const TempDir Folder;
  const QString Secret = Folder.File("secret.txt");
  WriteFile(Secret, "private key of the user");
  const QByteArray Url = QUrl::fromLocalFile(Secret).toEncoded();
  const TComposeAccount Account = AddComposeAccount(Vault.DB(), "Home", {{"Ann Home", "ann@home.example"}});
  const int64_t Source = StoreComposeMessage(
    Vault.DB(), Account.idAccount, Account.Inbox,
    "From: boss@x.example\r\nTo: ann@home.example\r\nSubject: Plans\r\nMessage-ID: <s2@x.example>\r\n"
    "MIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n<body background=\"" + Url + "\"><p>Plans</p><img src=\"" +
      Url + "\"><table background=\"" + Secret.toUtf8() + "\"><tr><td>cell</td></tr></table></body>\r\n");
  TMessageEditForm* Form = EditMailMessage(Vault.DB(), Account.idAccount, rtReply, {}, 0, Source);
  ASSERT_NE(Form, nullptr);
  ASSERT_TRUE(Form->GetHTMLEd()->WaitReady());
  ASSERT_TRUE(Form->SaveMessage());
  EXPECT_EQ(Form->Attachments()->Count(), 0);
  TMessageList Stored(Vault.DB());
  Stored.LoadFromFolder(Account.Drafts, false);
  ASSERT_EQ(Stored.Count(), 1);
  const QByteArray Sent = Stored.Get(0)->GetSourceFull();
  EXPECT_TRUE(Sent.contains("Plans"));
  EXPECT_FALSE(Sent.contains("private key"));
  EXPECT_FALSE(Sent.contains("secret.txt")) << Sent.toStdString();
}
}

namespace
{
// The HTML editor as the user works in it, with the real keyboard and pointer: quotations split
// by Enter, Tab, the first line typed, pictures resized at their edges and pictures brought in by
// Insert picture, paste and drops.
class ComposeEditingHostOnDesktop : public MessageEditFormOnDesktop
{
protected:
  // Opens a new message's window, shown and active, its body replaced by Html.
  TMessageEditForm* OpenWithBody(const QString& Html)
  {
    const TComposeAccount Account = AddComposeAccount(Vault.DB(), "Home", {{"Ann Home", "ann@home.example"}});
    TMessageEditForm* Form = Open(Account, "bob@x.example?subject=Editing");
    if (!Form)
      return nullptr;
    Form->resize(800, 600);
    EXPECT_TRUE(ShowActive(Form));
    Form->GetHTMLEd()->SetInnerHTML(Html);
    QTest::qWait(200);
    return Form;
  }
  // What a script in the editor's own world answers.
  static QVariant Page(TMessageEditForm& Form, const QString& Script)
  {
    auto Answer = std::make_shared<std::optional<QVariant>>();
    Form.GetHTMLEd()->RunScript(Script, [Answer](const QVariant& Value) { *Answer = Value; });
    SpinUntil([&] { return Answer->has_value(); }, 10000);
    return Answer->value_or(QVariant());
  }
  // The box of the text (or the element) the selector finds, in the editor's coordinates.
  static QRect Box(TMessageEditForm& Form, const QString& Selector, bool Text = false)
  {
    const QVariantMap R =
      Page(Form, QStringLiteral("(function(){var e=document.querySelector(%1);var r;"
                                "if(%2){var g=document.createRange();g.selectNodeContents(e);r=g.getBoundingClientRect();}"
                                "else r=e.getBoundingClientRect();"
                                "return {x:r.left,y:r.top,w:r.width,h:r.height};})()")
                     .arg(QStringLiteral("'%1'").arg(Selector), Text ? "true" : "false"))
        .toMap();
    return QRectF(R["x"].toDouble(), R["y"].toDouble(), R["w"].toDouble(), R["h"].toDouble()).toAlignedRect();
  }
  static void Keys(const QString& Chord) { RunTool("xdotool", {"key", "--delay", "60", Chord}); }
  static void Type(const QString& Text) { RunTool("xdotool", {"type", "--delay", "60", Text}); }
  static QString Style() { return StyleValueByFont(TMessageEditForm::ComposeFont()); }
};

// Enter inside a quotation two levels deep closes both before the caret, opens an unquoted line
// in the font of new text with the caret in it, and reopens both quotations for the rest. Ctrl+Z
// joins them again; Tab in the new line is spaces.
TEST_F(ComposeEditingHostOnDesktop, EnterInsideAQuotationSplitsItAroundAnUnquotedLineAndCtrlZJoinsIt)
{
  const QString Quoted = QStringLiteral(
    "<div>Top</div><blockquote style=\"border-left: 2px solid blue; padding-left: 5px;\"><div>Outer before</div>"
    "<blockquote><div id=\"inner\">Inner first second</div></blockquote><div>Outer after</div></blockquote>");
  TMessageEditForm* Form = OpenWithBody(Quoted);
  ASSERT_NE(Form, nullptr);
  const auto CaretBeforeSecond = [&] {
    const QRect Inner = Box(*Form, "#inner", true);
    ClickWidget(Form->GetHTMLEd(), QPoint(Inner.right() + 20, Inner.center().y()));
    Keys("End");
    Keys("ctrl+Left");
  };
  CaretBeforeSecond();
  Keys("Return");
  const QString Split =
    QStringLiteral("<div>Top</div><blockquote style=\"border-left: 2px solid blue; padding-left: 5px;\"><div>Outer before</div>"
                   "<blockquote><div id=\"inner\">Inner first </div></blockquote></blockquote>"
                   "<div style=\"%1\">&#8203;</div>"
                   "<blockquote style=\"border-left: 2px solid blue; padding-left: 5px;\"><blockquote>"
                   "<div id=\"inner\">second</div></blockquote><div>Outer after</div></blockquote>")
      .arg(Style().toHtmlEscaped().replace("&gt;", ">").replace("&lt;", "<"));
  ASSERT_TRUE(SpinUntil([&] { return Body(*Form) == Split; })) << Body(*Form).toStdString();
  ShootWidget(Form, "compose-quote-split");
  Keys("ctrl+z");
  EXPECT_TRUE(SpinUntil([&] { return Body(*Form) == Quoted; })) << Body(*Form).toStdString();

  // Split again: what is typed lands in the new line, a Tab as spaces.
  CaretBeforeSecond();
  Keys("Return");
  Type("Mine");
  Keys("Tab");
  Type("too");
  // The editor balances the blanks it shows as it likes; four of them stand there.
  EXPECT_TRUE(SpinUntil([&] {
    return Page(*Form, "document.body.children[2].textContent").toString().replace(QChar(0xA0), ' ') ==
           QString(QChar(0x200B)) + "Mine    too";
  })) << Body(*Form).toStdString();
  EXPECT_TRUE(Form->GetHTMLEd()->hasFocus());
  ShootWidget(Form, "compose-quote-typed");
}

// Ctrl+click on a link of the body follows it on the desktop, the caret staying where it was; a
// plain click only puts the caret there.
TEST_F(ComposeEditingHostOnDesktop, CtrlClickOnALinkFollowsItAndAPlainClickDoesNot)
{
  QStringList Opened;
  SetShellOpenHook([&](const QString& Name) {
    Opened << Name;
    return true;
  });
  const auto Unhook = qScopeGuard([] { SetShellOpenHook({}); });
  TMessageEditForm* Form = OpenWithBody(QStringLiteral("<div>See <a id=\"plan\" href=\"https://x.example/plan\">the plan</a></div>"
                                                       "<div id=\"end\">End</div>"));
  ASSERT_NE(Form, nullptr);
  const QRect End = Box(*Form, "#end", true);
  ClickWidget(Form->GetHTMLEd(), QPoint(End.right() + 20, End.center().y()));
  const QRect Link = Box(*Form, "#plan", true);
  ClickWidget(Form->GetHTMLEd(), Link.center(), "ctrl");
  EXPECT_TRUE(SpinUntil([&] { return Opened == QStringList{"https://x.example/plan"}; }))
    << Opened.join(' ').toStdString();
  Type("!");
  EXPECT_TRUE(SpinUntil([&] { return Page(*Form, "document.getElementById('end').textContent").toString() == "End!"; }))
    << Body(*Form).toStdString();
  ClickWidget(Form->GetHTMLEd(), Link.center());
  QTest::qWait(500);
  EXPECT_EQ(Opened.size(), 1);
}

// The pointer resting on a link without Ctrl shows its address and how to follow it; off the
// link, or with Ctrl held (the link cursor then tells), no hint is left.
TEST_F(ComposeEditingHostOnDesktop, APointerOnALinkHintsItsAddressAndHowToFollowIt)
{
  TMessageEditForm* Form = OpenWithBody(QStringLiteral("<div>See <a id=\"plan\" href=\"https://x.example/plan\">the plan</a></div>"
                                                       "<div id=\"end\">End</div>"));
  ASSERT_NE(Form, nullptr);
  TComposeHTMLEdit* Editor = Form->GetHTMLEd();
  const QString Hint = QStringLiteral("https://x.example/plan\n\n  T416");
  const QRect Link = Box(*Form, "#plan", true);
  const QRect End = Box(*Form, "#end", true);
  const auto Shown = [] { return QToolTip::isVisible() ? QToolTip::text() : QString(); };

  ClickWidget(Editor, QPoint(End.right() + 20, End.center().y()));
  RunTool("xdotool", MoveTo(Editor, Link.center()));
  EXPECT_TRUE(SpinUntil([&] { return Shown() == Hint && Editor->LinkHint() == Hint; }))
    << Shown().toStdString() << " / " << Editor->LinkHint().toStdString();
  ShootWidget(Form, "compose-link-hint");
  for (QWidget* Tip : QApplication::topLevelWidgets())
    if (Tip->inherits("QTipLabel") && Tip->isVisible())
      ShootWidget(Tip, "compose-link-hint-tip");

  RunTool("xdotool", MoveTo(Editor, End.center()));
  EXPECT_TRUE(SpinUntil([&] { return Shown().isEmpty() && Editor->LinkHint().isEmpty(); })) << Shown().toStdString();

  RunTool("xdotool", QStringList{"keydown", "ctrl"} + MoveTo(Editor, Link.center()));
  QTest::qWait(500);
  RunTool("xdotool", {"keyup", "ctrl"});
  EXPECT_TRUE(Shown().isEmpty()) << Shown().toStdString();
  EXPECT_TRUE(Editor->LinkHint().isEmpty()) << Editor->LinkHint().toStdString();
}

// An emoji typed after a word goes alone into the emoji font; one typed at the very start of the
// body is left as typed.
TEST_F(ComposeEditingHostOnDesktop, AnEmojiTypedAfterAWordAloneTakesTheEmojiFont)
{
  const QString Emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  const struct
  {
    const char* Name;
    QString Html;
    bool SpaceFirst;
    QString Expected;
  } Cases[] = {
    {"after a word", "<div id=\"t\">Fine</div>", true, "Fine <font face=\"Segoe UI Emoji\">" + Emoji + "</font>"},
    {"at the start", "<div id=\"t\"><br></div>", false, Emoji},
  };
  for (const auto& Case : Cases)
  {
    TMessageEditForm* Form = OpenWithBody(Case.Html);
    ASSERT_NE(Form, nullptr) << Case.Name;
    const QRect Line = Box(*Form, "#t");
    ClickWidget(Form->GetHTMLEd(), QPoint(Line.right() - 5, Line.center().y()));
    Keys("End");
    if (Case.SpaceFirst)
    {
      Keys("space");
      ASSERT_TRUE(SpinUntil([&] { return Page(*Form, "document.getElementById('t').textContent").toString().size() == 5; }));
    }
    // xdotool types a character outside the keyboard's map by remapping a key for a moment,
    // which the browser engine reads after the map is back (nothing arrives): the emoji is put
    // at the caret and announced with the input event typing gives.
    Page(*Form, QStringLiteral("(function(){var s=window.getSelection(),r=s.getRangeAt(0),t=document.createTextNode('%1');"
                               "r.insertNode(t);r.setStartAfter(t);r.collapse(true);s.removeAllRanges();s.addRange(r);"
                               "document.body.dispatchEvent(new InputEvent('input',{inputType:'insertText',data:'%1',"
                               "bubbles:true}));})()")
                  .arg(Emoji));
    EXPECT_TRUE(SpinUntil([&] {
      return Page(*Form, "document.body.innerHTML").toString().replace("&nbsp;", " ").contains(Case.Expected);
    })) << Case.Name << ": " << Body(*Form).toStdString();
    if (!Case.SpaceFirst)
    {
      EXPECT_FALSE(Body(*Form).contains("Segoe")) << Body(*Form).toStdString();
    }
    if (Case.SpaceFirst)
      ShootWidget(Form, "compose-emoji");
    delete Form;
  }
}

// The first line typed into an empty body is one block in the font of new text, its capital
// kept; a body with more in it is left as the editor makes it.
TEST_F(ComposeEditingHostOnDesktop, TheFirstLineTypedIntoAnEmptyBodyTakesTheFontOfNewText)
{
  TMessageEditForm* Form = OpenWithBody(QString());
  ASSERT_NE(Form, nullptr);
  ClickWidget(Form->GetHTMLEd(), QPoint(100, 40));
  Type("Hello");
  const QString Expected = QStringLiteral("DIV|%1|Hello").arg(Style());
  const QString Shape = QStringLiteral(
    "(function(){var b=document.body;if(b.children.length!==1)return b.innerHTML;var d=b.children[0];"
    "return d.tagName+'|'+d.getAttribute('style')+'|'+b.textContent;})()");
  EXPECT_TRUE(SpinUntil([&] { return Page(*Form, Shape).toString() == Expected; }))
    << Page(*Form, Shape).toString().toStdString() << " / " << Expected.toStdString();
  ShootWidget(Form, "compose-first-line");
}

// A picture shown at 400 × 200 (naturally 800 × 400) dragged at its right edge or its bottom
// edge keeps the natural proportions, whichever side leads; Ctrl+Z gives back 400 × 200.
TEST_F(ComposeEditingHostOnDesktop, APictureDraggedAtAnEdgeKeepsItsNaturalProportions)
{
  QImage Picture(800, 400, QImage::Format_RGB32);
  Picture.fill(QColor(40, 120, 200));
  QByteArray Png;
  {
    QBuffer Data(&Png);
    Data.open(QIODevice::WriteOnly);
    Picture.save(&Data, "PNG");
  }
  const QString Html = QStringLiteral("<div>Picture:</div><img id=\"pic\" src=\"data:image/png;base64,%1\" "
                                      "style=\"width: 400px; height: 200px;\">")
                         .arg(QString::fromLatin1(Png.toBase64()));
  const struct
  {
    const char* Name;
    bool Right;
    int By;
    const char* Size;
  } Cases[] = {{"right edge to a width of 300", true, -100, "300px x 150px"},
               {"bottom edge to a height of 100", false, -100, "200px x 100px"}};
  for (const auto& Case : Cases)
  {
    TMessageEditForm* Form = OpenWithBody(Html);
    ASSERT_NE(Form, nullptr) << Case.Name;
    ASSERT_TRUE(SpinUntil([&] { return Page(*Form, "document.getElementById('pic').complete").toBool(); }));
    const QRect Shown = Box(*Form, "#pic");
    ASSERT_EQ(Shown.size(), QSize(400, 200)) << Case.Name;
    const QPoint From = Case.Right ? QPoint(Shown.right() - 2, Shown.center().y())
                                   : QPoint(Shown.center().x(), Shown.bottom() - 2);
    DragWith(Form->GetHTMLEd(), From, From + (Case.Right ? QPoint(Case.By, 0) : QPoint(0, Case.By)));
    const QString Size = "(function(){var s=document.getElementById('pic').style;return s.width+' x '+s.height;})()";
    EXPECT_TRUE(SpinUntil([&] { return Page(*Form, Size).toString() == Case.Size; }))
      << Case.Name << ": " << Page(*Form, Size).toString().toStdString();
    ShootWidget(Form, QStringLiteral("compose-picture-%1").arg(Case.Right ? "width" : "height"));
    // Ctrl+Z, with the caret put in the text meanwhile, takes the whole drag back at once.
    const QRect Line = Box(*Form, "div", true);
    ClickWidget(Form->GetHTMLEd(), QPoint(Line.right() + 20, Line.center().y()));
    Keys("ctrl+z");
    EXPECT_TRUE(SpinUntil([&] { return Page(*Form, Size).toString() == "400px x 200px"; }))
      << Case.Name << ", undone: " << Page(*Form, Size).toString().toStdString();
    delete Form;
  }
}
}

namespace
{
// Pictures come into the body by Insert picture (the path typed into the file dialog), by
// pasting copied files (a text file among them is attached) or a copied bitmap, and by dropping
// files from another program on the upper zone; each becomes an inline part of the saved
// message, and the text file an attachment.
TEST_F(ComposeEditingHostOnDesktop, PicturesInsertedPastedAndDroppedGoWithTheMessage)
{
  const TempDir Folder;
  const auto Picture = [&](const QString& Name, QColor Colour) {
    QImage Image(60, 30, QImage::Format_RGB32);
    Image.fill(Colour);
    EXPECT_TRUE(Image.save(Folder.File(Name)));
    return Folder.File(Name);
  };
  const QString Chosen = Picture("chosen.png", Qt::red);
  const QString Copied = Picture("copied.png", Qt::green);
  const QString Dropped1 = Picture("dropped1.png", Qt::blue);
  const QString Dropped2 = Picture("dropped2.png", Qt::yellow);
  const QString Notes = Folder.File("notes.txt");
  WriteFile(Notes, "meeting notes");
  // The captions as their numbers, so that the screenshots show where each stands.
  const TTestLanguage Captions{{467, 6640, 6641, 103, 6002, 17260}};
  TMessageEditForm* Form = OpenWithBody(QStringLiteral("<div id=\"text\">Pictures follow.</div>"));
  ASSERT_NE(Form, nullptr);
  Form->move(260, 40);
  QTest::qWait(300);
  const QRect Text = Box(*Form, "#text", true);
  ClickWidget(Form->GetHTMLEd(), QPoint(Text.right() + 30, Text.center().y()));
  Keys("End");

  // Insert picture: the file dialog takes the typed path.
  bool Typed = false;
  QTimer Typist;
  Typist.setInterval(200);
  QObject::connect(&Typist, &QTimer::timeout, [&] {
    if (Typed || !qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
      return;
    Typed = true;
    QTest::qWait(300);
    Type(Chosen);
    Keys("Return");
  });
  Typist.start();
  ClickWidget(Form->findChild<QToolButton*>("InsertImageBtn"), QPoint(10, 8));
  ASSERT_TRUE(SpinUntil([&] { return Typed && !QApplication::activeModalWidget(); }, 20000));
  Typist.stop();
  const auto Pictures = [&] { return Body(*Form).count("<img"); };
  // Each picture goes in as the inline attachment it becomes, its file's name kept.
  const auto InlineNames = [&] {
    QStringList Names;
    for (int I = 0; I < Form->Attachments()->Count(); ++I)
      if (!(*Form->Attachments())[I]->FCID.isEmpty())
        Names << (*Form->Attachments())[I]->GetFileName();
    return Names;
  };
  EXPECT_TRUE(SpinUntil([&] { return Pictures() == 1; })) << Body(*Form).toStdString();
  EXPECT_EQ(InlineNames(), QStringList({"chosen.png"}));

  // Paste: copied files, then a copied bitmap.
  auto* Files = new QMimeData;
  Files->setUrls({QUrl::fromLocalFile(Copied), QUrl::fromLocalFile(Notes)});
  QApplication::clipboard()->setMimeData(Files);
  Keys("ctrl+v");
  EXPECT_TRUE(SpinUntil([&] { return Pictures() == 2; })) << Body(*Form).toStdString();
  EXPECT_EQ(InlineNames(), QStringList({"chosen.png", "copied.png"}));
  EXPECT_EQ(Form->Attachments()->RealAttachmentsCount(), 1);
  QImage Screenshot(900, 200, QImage::Format_RGB32);
  Screenshot.fill(Qt::magenta);
  QApplication::clipboard()->setImage(Screenshot);
  Keys("ctrl+v");
  EXPECT_TRUE(SpinUntil([&] { return Body(*Form).contains("width=\"96%\""); })) << Body(*Form).toStdString();
  // The editor pastes nothing of its own beside it.
  QTest::qWait(500);
  EXPECT_EQ(Pictures(), 3) << Body(*Form).toStdString();

  // A drop from another program on the upper zone.
  QProcess Source;
  Source.setProcessChannelMode(QProcess::MergedChannels);
  Source.start(RuntimePath("zelk_file_drag_source"), {"DragSource", Dropped1, Dropped2});
  const auto Kill = qScopeGuard([&] {
    Source.kill();
    Source.waitForFinished(5000);
  });
  QByteArray Said;
  const auto Says = [&](const QByteArray& What) {
    return SpinUntil([&] {
      Said += Source.readAll();
      return Said.contains(What);
    }, 10000);
  };
  ASSERT_TRUE(Says("shown")) << Said.toStdString();
  QTest::qWait(800);
  const QPoint From(80, 50);
  const QPoint Over = Device(Form->GetHTMLEd(), QPoint(Form->GetHTMLEd()->width() / 2, Form->GetHTMLEd()->height() / 4));
  const auto MoveX = [](QPoint To) {
    RunTool("xdotool", {"mousemove", "--sync", QString::number(To.x()), QString::number(To.y())});
    QTest::qWait(150);
  };
  MoveX(From);
  RunTool("xdotool", {"mousedown", "1"});
  QTest::qWait(200);
  for (int Step = 1; Step <= 6; ++Step)
    MoveX(From + (Over - From) * Step / 6);
  MoveX(Over + QPoint(4, 4));
  ASSERT_TRUE(SpinUntil([&] { return Form->FDropInlineForm->isVisible() && Form->FDropInlineForm->Active(); }))
    << "the upper zone is not lit";
  EXPECT_TRUE(Form->FDropAttachForm->isVisible());
  ShootWidget(Form, "compose-drop-zones");
  RunTool("xdotool", {"mouseup", "1"});
  ASSERT_TRUE(Says("dropped")) << Said.toStdString();
  EXPECT_TRUE(SpinUntil([&] { return Pictures() == 5; })) << Body(*Form).toStdString();
  EXPECT_TRUE(InlineNames().contains("dropped1.png") && InlineNames().contains("dropped2.png"));
  EXPECT_FALSE(Body(*Form).contains("file:")) << Body(*Form).toStdString();
  EXPECT_FALSE(Form->FDropInlineForm->isVisible());
  QTest::qWait(500);
  ShootWidget(Form, "compose-pictures-in");

  ASSERT_TRUE(Form->SaveMessage());
  TMessageList Stored(Vault.DB());
  Stored.Load(QString::number(Form->Message0()->GetidItem()));
  ASSERT_EQ(Stored.Count(), 1);
  TRawByteStringList Lines;
  Lines.SetTextStr(Stored.Get(0)->GetSourceFull());
  const TMimeMessage Read = TMimeMessage::Read(Lines.Lines());
  QStringList Inline;
  QStringList Attached;
  for (const TMimePart& Part : Read.Parts)
    if (!Part.ContentID.isEmpty())
      Inline << QString::fromLatin1(Part.ContentType);
    else if (!Part.FileName.isEmpty())
      Attached << Part.FileName;
  Inline.sort();
  EXPECT_EQ(Inline, QStringList({"image/jpeg", "image/png", "image/png", "image/png", "image/png"}))
    << Body(*Form).toStdString();
  EXPECT_EQ(Attached, QStringList({"notes.txt"}));
}
}

namespace
{
// Python's imaplib on the test's dovecot, signed in as User; what the script prints. The
// script finds the connection as c.
QString PythonImap(int Port, const QString& User, const QString& Script, const QByteArray& Input = {})
{
  QProcess Python;
  Python.start("python3", {"-c",
                           "import imaplib,sys,email\n"
                           "c=imaplib.IMAP4('127.0.0.1', int(sys.argv[1]))\n"
                           "c.login(sys.argv[2], sys.argv[3])\n" +
                             Script,
                           QString::number(Port), User, TDovecotServer::Password});
  Python.write(Input);
  Python.closeWriteChannel();
  EXPECT_TRUE(Python.waitForFinished(30000));
  EXPECT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString();
  return QString::fromUtf8(Python.readAllStandardOutput()).trimmed();
}

// A reply written in the window of an IMAP account, with a copied PNG pasted into it and text
// typed, goes out through postfix: the recipient's copy is alternative(text, related(html,
// png)) as dovecot describes it, answers its source by In-Reply-To, and the sent copy is in Sent
// on the server and in the vault; the source is marked answered on the server.
TEST_F(MessageEditFormOnDesktop, AReplyFromAnIMAPAccountArrivesWithItsPictureAndIsKeptInSentOnBothSides)
{
  std::unique_ptr<TMailServers> Servers;
  try
  {
    Servers = std::make_unique<TMailServers>(QStringList{"bob@example.test", "ann@example.test"},
                                             QList<std::pair<QString, QString>>{{"Sent", "\\Sent"}, {"Drafts", "\\Drafts"},
                                                                                {"Trash", "\\Trash"}});
  }
  catch (const std::exception& Error)
  {
    ZELK_SKIP_OR_FAIL_IN_CI(Error.what());
  }
  const int Port = Servers->Dovecot.Port();
  const QString Ann = "ann@example.test";
  // The mail Ann answers, in her Inbox on the server.
  PythonImap(Port, Ann, "print(c.append('INBOX', None, None, sys.stdin.buffer.read()))",
             "From: Bob Boss <bob@example.test>\r\nTo: Ann <ann@example.test>\r\nSubject: Plans\r\n"
             "Message-ID: <plans-1@example.test>\r\nDate: Mon, 14 Dec 2026 09:00:00 +0000\r\nMIME-Version: 1.0\r\n"
             "Content-Type: text/html; charset=utf-8\r\n\r\n<p>Send me the picture, please.</p>\r\n");
  InstallMailRuns();
  const auto Restore = qScopeGuard([] {
    DoneMessageThreads();
    SetIMAPThreadManagerFactory({});
    TMailThread::SetRunBody(mtmSend, {});
    TMailThread::SetRunBody(mtmRetrieve, {});
  });
  int32_t idAccount = 0;
  {
    TMailSMTPServerList Servers2(Vault.DB());
    TMailSMTPServer* Postfix = Servers2.AddNew();
    Postfix->SetServer("127.0.0.1");
    Postfix->SetPort(uint16_t(Servers->Postfix.Port()));
    Postfix->SetSSL(1);
    Postfix->SetLogin(Ann);
    Postfix->SetPass(TDovecotServer::Password);
    Servers2.Store(false);
    TMailAccountList Accounts(Vault.DB());
    TMailAccount* Account = Accounts.AddNew();
    Account->SetName("Dovecot");
    Account->SetInProtocol(1);
    Account->SetInServer("127.0.0.1");
    Account->SetInPort(uint16_t(Port));
    Account->SetInSSL(0);
    Account->SetInLogin(Ann);
    Account->SetInPass(TDovecotServer::Password);
    Account->SetUseGlobalFolders(false);
    Account->SetidOutServer(Postfix->GetidServer());
    Accounts.Store();
    TMailIdentity* Identity = Account->GetDefIdentity();
    Identity->SetUserName("Ann");
    Identity->SetEmail(Ann);
    Account->GetIdentities().Store(false);
    Account->Store(false);
    idAccount = Account->GetidAccount();
    MessageCheck(*Account, false);
  }
  const auto Account = [&] {
    auto List = std::make_shared<TMailAccountList>(Vault.DB());
    List->Load(idAccount, true);
    return List;
  };
  ASSERT_TRUE(SpinUntil([&] {
    const int32_t Inbox = Account()->FindAccount(idAccount)->GetSpecialFolders(mftInbox);
    return Inbox != 0 && StoredInFolder(Vault.DB(), Inbox) == 1;
  }, 60000)) << "the source never came in";
  TMessageList Inbox(Vault.DB());
  Inbox.LoadFromFolder(Account()->FindAccount(idAccount)->GetSpecialFolders(mftInbox), false);
  ASSERT_EQ(Inbox.Count(), 1);
  const int64_t idSource = Inbox.Get(0)->GetidItem();

  const TempDir Folder;
  const QString Png = Folder.File("picture.png");
  QImage Picture(40, 20, QImage::Format_RGB32);
  Picture.fill(QColor(200, 60, 40));
  ASSERT_TRUE(Picture.save(Png));
  TMessageEditForm* Form = EditMailMessage(Vault.DB(), idAccount, rtReply, {}, 0, idSource);
  ASSERT_NE(Form, nullptr);
  const QPointer<TMessageEditForm> Window(Form);
  ASSERT_TRUE(Form->GetHTMLEd()->WaitReady());
  ASSERT_TRUE(ShowActive(Form));
  ASSERT_TRUE(SpinUntil([&] { return Form->GetHTMLEd()->hasFocus(); }));
  RunTool("xdotool", {"type", "--delay", "40", "Here it is: "});
  auto* Copied = new QMimeData;
  Copied->setUrls({QUrl::fromLocalFile(Png)});
  QApplication::clipboard()->setMimeData(Copied);
  RunTool("xdotool", {"key", "ctrl+v"});
  ASSERT_TRUE(SpinUntil([&] { return Body(*Form).contains("cid:"); })) << Body(*Form).toStdString();
  ShootWidget(Form, "compose-imap-reply");
  ClickWidget(Form->SendBtn, QPoint(Form->SendBtn->width() / 4, Form->SendBtn->height() / 2));
  EXPECT_TRUE(SpinUntil([&] { return Window.isNull(); }, 10000)) << "the window stays open";

  EXPECT_TRUE(SpinUntil([&] { return !Servers->Delivered("bob@example.test", "Re: Plans", 0).isEmpty(); }, 60000))
    << Servers->Postfix.Log().toStdString();

  const QString Structure =
    PythonImap(Port, "bob@example.test",
               "c.select('INBOX')\n"
               "t,d=c.search(None,'SUBJECT','\"Re: Plans\"')\n"
               "n=d[0].split()[0]\n"
               "t,s=c.fetch(n,'(BODYSTRUCTURE)')\n"
               "print(s[0].decode())\n"
               "t,m=c.fetch(n,'(RFC822)')\n"
               "print('IN-REPLY-TO', email.message_from_bytes(m[0][1])['In-Reply-To'])\n");
  // The parts by their types as dovecot lists them, nested as they are.
  const QRegularExpression Part(R"x(\("(text|image)" "(plain|html|png)")x", QRegularExpression::CaseInsensitiveOption);
  QStringList Leaves;
  for (auto It = Part.globalMatch(Structure); It.hasNext();)
  {
    const auto Match = It.next();
    Leaves << (Match.captured(1) + '/' + Match.captured(2)).toLower();
  }
  EXPECT_EQ(Leaves, QStringList({"text/plain", "text/html", "image/png"})) << Structure.toStdString();
  // The html and the picture sit in a related part, beside the text in the alternative one.
  EXPECT_TRUE(QRegularExpression(R"x("related".*"alternative")x", QRegularExpression::CaseInsensitiveOption)
                .match(Structure)
                .hasMatch())
    << Structure.toStdString();
  const qsizetype Related = Structure.indexOf("\"related\"", 0, Qt::CaseInsensitive);
  const qsizetype Plain = Structure.indexOf("\"plain\"", 0, Qt::CaseInsensitive);
  const qsizetype Html = Structure.indexOf("\"html\"", 0, Qt::CaseInsensitive);
  const qsizetype Image = Structure.indexOf("\"png\"", 0, Qt::CaseInsensitive);
  EXPECT_TRUE(Plain < Html && Html < Image && Image < Related) << Structure.toStdString();
  EXPECT_TRUE(Structure.contains("IN-REPLY-TO <plans-1@example.test>")) << Structure.toStdString();

  // The sent copy: in the vault's Sent folder and in Sent on the server; the source answered.
  const int32_t Sent = Account()->FindAccount(idAccount)->GetSpecialFolders(mftSentItems);
  EXPECT_TRUE(SpinUntil([&] { return StoredInFolder(Vault.DB(), Sent) == 1; }, 30000));
  EXPECT_TRUE(SpinUntil([&] {
    return !Servers->Doveadm({"search", "-u", Ann, "mailbox", "Sent", "header", "Subject", "Re: Plans"}).trimmed().isEmpty();
  }, 30000)) << Servers->Dovecot.Log().toStdString();
  EXPECT_TRUE(SpinUntil([&] {
    return Servers->Doveadm({"fetch", "-u", Ann, "flags", "mailbox", "INBOX", "header", "Subject", "Plans"})
      .contains("\\Answered");
  }, 30000)) << Servers->Doveadm({"fetch", "-u", Ann, "flags", "mailbox", "INBOX", "all"}).toStdString();
  EXPECT_EQ(StoredInFolder(Vault.DB(), Account()->FindAccount(idAccount)->GetSpecialFolders(mftOutbox)), 0);
}
}
