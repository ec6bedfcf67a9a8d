/*
 * Turns fixture mails into print HTML, prints that to PDF and compares the text read back, or
 * searches the HTML itself where paper would not show the difference. A loopback server plays the
 * remote picture host, and its request count tells whether anything was fetched. The list of
 * temporary files ties the calls together: MessagePrintObject fills it and DeleteTempFiles removes
 * the files and empties it. The last two tests need no message and call the picture helpers
 * directly.
 */
#include "mail/html/MessagePrint.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QUrl>
#include <gtest/gtest.h>

#include "LoopbackHttpServer.h"
#include "ModelTestVault.h"
#include "ScopedTempFolder.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/settings/Params.h"
#include "mail/html/ShownImages.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

// A message on paper: the header block, the body as the view shows it with its pictures held
// back the same way, the real attachments; read back from the PDF by pdftotext.
namespace
{
// EXPECT only records a failure, so a tool that is missing or takes over a minute still returns
// here, with whatever output there is, and the caller's own checks run on that.
QString RunPrintTool(const QString& Program, const QStringList& Arguments)
{
  QProcess Process;
  Process.start(Program, Arguments);
  EXPECT_TRUE(Process.waitForFinished(60000)) << Program.toStdString() << " (scripts/install-deps installs it)";
  EXPECT_EQ(Process.exitCode(), 0) << Process.readAllStandardError().toStdString();
  return QString::fromUtf8(Process.readAllStandardOutput());
}

class MessagePrintTest : public ::testing::Test
{
protected:
  MessagePrintTest()
  {
    // Which pictures were shown is state outside the fixture, so it is cleared before and after a
    // test; otherwise one test's choice could change what the next one fetches.
    ResetShownImages();
    Params::Mail.Offline = false;
  }
  ~MessagePrintTest() override { ResetShownImages(); }

  // The fixture message of that kind (print_message.py) as the message window reads a file.
  TMessage& Message(const QString& Kind)
  {
    const QString File = Dir.File(Kind + ".eml");
    RunPrintTool("/usr/bin/python3", {FixturePath("mail/fixtures/print_message.py"), File, Kind,
                                      QString::number(Server.Url("/").section(':', 2).section('/', 0, 0).toInt())});
    TMessage* Result = List.AddNew();
    Result->SetSourceText(ReadFile(File));
    // The attachments come from the source text, so that has to be set first.
    Result->LoadAttachmentsFromMessage();
    return *Result;
  }

  // The document printed to a PDF file, as pdftotext reads it.
  QString Printed(const QString& HTML)
  {
    const QString File = Dir.File("printed.pdf");
    {
      // The writer lives in a block of its own so that the file is finished and closed before
      // pdftotext opens it.
      QPdfWriter Writer(File);
      PrintMessageDocument(HTML, Writer);
    }
    return RunPrintTool("pdftotext", {File, "-"});
  }

  // The header block: the lines up to the subject's.
  QStringList HeaderLines(const QString& Text)
  {
    QStringList Lines;
    for (const QString& Line : Text.split('\n', Qt::SkipEmptyParts))
    {
      // Keeps what stands before the first colon: "T6001: Anna Sender" gives "T6001". The
      // subject's line is added before the loop stops; without one, body lines would end up in the
      // list and the comparison would fail.
      Lines << Line.section(':', 0, 0);
      if (Line.startsWith("T1902:"))
        break;
    }
    return Lines;
  }

  TTestLanguage Language{{6001, 6002, 6006, 6007, 2505, 1902, 2304}};
  TModelTestVault Vault;
  TScopedTempFolder TempFolder;
  // Built from the vault's database, so it must stay declared after Vault: members are made in
  // this order and destroyed in reverse.
  TMessageList List{Vault.DB()};
  TempDir Dir;
  // Answers any path with the same small red PNG. It has to be a real picture, because a test
  // below loads the saved file with QImage.
  LoopbackHttpServer Server{[](const QByteArray&, int Connection, const std::atomic<bool>&) {
    QImage Picture(2, 2, QImage::Format_RGB32);
    Picture.fill(Qt::red);
    QByteArray Png;
    QBuffer Buffer(&Png);
    Buffer.open(QIODevice::WriteOnly);
    Picture.save(&Buffer, "PNG");
    LoopbackHttpServer::Send(Connection, LoopbackHttpServer::Response("200 OK", Png, "Content-Type: image/png\r\n"));
  }};
};

TEST_F(MessagePrintTest, TheHeaderBlockHasARowForEachAddressListTheMessageHas)
{
  // Rows are compared in order and in full, so an empty row for a list the message lacks, such as
  // T6006 in "bcc", fails too.
  const struct
  {
    const char* Kind;
    QStringList Rows;
  } Cases[] = {
    {"full", {"T6001", "T6002", "T6006", "T6007", "T2505", "T1902"}},
    {"bcc", {"T6001", "T6002", "T6007", "T2505", "T1902"}},
    {"hostile", {"T6001", "T6002", "T2505", "T1902"}},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(HeaderLines(Printed(MessagePrintObject(Message(Case.Kind), nullptr))), Case.Rows) << Case.Kind;
}

TEST_F(MessagePrintTest, TheBodyAndTheRealAttachmentsWithTheirSizesAreListedButNotInlineOnes)
{
  const QString Full = Printed(MessagePrintObject(Message("full"), nullptr));
  EXPECT_TRUE(Full.contains("T6001: Anna Sender <anna@example.test>")) << Full.toStdString();
  EXPECT_TRUE(Full.contains("T6006: Carl Copy <carl@example.test>"));
  EXPECT_TRUE(Full.contains("T6007: Dora Hidden <dora@example.test>"));
  EXPECT_TRUE(Full.contains("T1902: Quarterly report"));
  EXPECT_TRUE(Full.contains("Body text of the report"));
  EXPECT_TRUE(Full.contains("T2304:\nreport.pdf (12.3 KB)")) << Full.toStdString();
  EXPECT_FALSE(Full.contains("inline-"));

  // Attachments that are all inline make no block and no rule.
  const QString Inline = MessagePrintObject(Message("inline"), nullptr);
  EXPECT_FALSE(Inline.contains("T2304"));
  // A rule leaves no text for pdftotext to find, so the HTML is searched instead.
  EXPECT_FALSE(Inline.contains("<hr>"));
  EXPECT_TRUE(Printed(Inline).contains("Inline only"));
}

TEST_F(MessagePrintTest, WhatTheSenderWroteIsPrintedAsTextAndFetchesNothing)
{
  QStringList TempFiles;
  // With a list given, pictures could be copied, so its staying empty shows that the sender's
  // markup made none.
  const QString HTML = MessagePrintObject(Message("hostile"), &TempFiles);
  const QString Text = Printed(HTML);
  EXPECT_TRUE(Text.contains("T1902: <b>x</b>")) << Text.toStdString();
  EXPECT_TRUE(Text.contains("top line <b>x</b>")) << Text.toStdString();
  EXPECT_TRUE(Text.contains("second <img src=\"" + Server.Url("/t.png") + "\"> line")) << Text.toStdString();
  EXPECT_FALSE(HTML.contains("<b>x"));
  EXPECT_TRUE(TempFiles.isEmpty());
  EXPECT_EQ(Server.Requests(), 0);
}

TEST_F(MessagePrintTest, ARemotePictureIsFetchedOnlyOnceTheUserShowsThePictures)
{
  TMessage& Full = Message("full");
  QStringList TempFiles;
  const QString Blocked = MessagePrintObject(Full, &TempFiles);
  EXPECT_EQ(Server.Requests(), 0);
  EXPECT_TRUE(Blocked.contains("about:disabled_http://127.0.0.1"));
  // The two inline pictures were copied for the renderer.
  EXPECT_EQ(TempFiles.size(), 2);
  // This empties the list, so the 3 expected below belongs to the next call alone: two inline
  // pictures and the fetched one.
  DeleteTempFiles(TempFiles);

  const QString Shown = MessagePrintObject(Full, &TempFiles, true);
  EXPECT_EQ(Server.Requests(), 1);
  EXPECT_FALSE(Shown.contains("127.0.0.1"));
  EXPECT_EQ(TempFiles.size(), 3);
  DeleteTempFiles(TempFiles);

  // Without a list nothing is fetched or copied: the addresses stay.
  const QString Kept = MessagePrintObject(Full, nullptr, true);
  // The server counts over the whole test, so still 1 means that this call added no request.
  EXPECT_EQ(Server.Requests(), 1);
  EXPECT_TRUE(Kept.contains("cid:one@example.test"));
}

TEST_F(MessagePrintTest, ThePictureFilesLiveInThePrivateFolderUntilDeleted)
{
  QStringList TempFiles;
  const QString HTML = MessagePrintObject(Message("full"), &TempFiles, true);
  ASSERT_EQ(TempFiles.size(), 3);
  for (const QString& File : TempFiles)
  {
    EXPECT_TRUE(File.startsWith(Params::TempFolder)) << File.toStdString();
    EXPECT_TRUE(QFile::exists(File));
    // The document refers to the pictures by file address, so they may be deleted only after it is
    // printed.
    EXPECT_TRUE(HTML.contains(QUrl::fromLocalFile(File).toString())) << File.toStdString();
    // The renderer reads them as pictures.
    EXPECT_FALSE(QImage(File).isNull()) << File.toStdString();
  }
  // A copy, because DeleteTempFiles empties the list it is given and the last loop would then
  // check nothing.
  const QStringList Files = TempFiles;
  DeleteTempFiles(TempFiles);
  EXPECT_TRUE(TempFiles.isEmpty());
  for (const QString& File : Files)
    EXPECT_FALSE(QFile::exists(File));
}

TEST(MessagePrintPictures, AnImageWriterIsFoundByItsExactMimeType)
{
  const struct
  {
    const char* Mime;
    int Found;  // 1: found, -1: none
    const char* Format;
  } Cases[] = {
    {"image/png", 1, "png"},
    {"image/jpeg", 1, "jpeg"},
    {"image/PNG", -1, "kept"},
    {"image/none", -1, "kept"},
    {"", -1, "kept"},
  };
  for (const auto& Case : Cases)
  {
    // A value no writer would give, to show that a failed search leaves the format alone. The
    // index itself depends on the image writers Qt has, so only its sign is compared.
    QByteArray Format = "kept";
    const int Index = GetEncoderClsid(Case.Mime, Format);
    EXPECT_EQ(Index >= 0 ? 1 : -1, Case.Found) << Case.Mime;
    EXPECT_EQ(Format, Case.Format) << Case.Mime;
  }
}

TEST(MessagePrintPictures, AGifBecomesAPngAndOtherBytesStay)
{
  // A 1x1 GIF (Qt writes none).
  const QByteArray Gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
  QByteArray Converted = Gif;
  CheckForGIF(Converted);
  EXPECT_TRUE(Converted.startsWith("\x89PNG"));
  EXPECT_EQ(QImage::fromData(Converted).size(), QSize(1, 1));

  // A start too short for a GIF, a GIF header with no picture behind it, and bytes that are marked
  // as PNG already.
  for (const QByteArray& Kept : {QByteArray("GIF"), QByteArray("GIF89a broken"), QByteArray("\x89PNG....")})
  {
    QByteArray Bytes = Kept;
    CheckForGIF(Bytes);
    EXPECT_EQ(Bytes, Kept);
  }
}
}
