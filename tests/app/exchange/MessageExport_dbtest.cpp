/*
 * Checks that messages leave the program complete, as EML or PDF, by reading the results back with
 * outside tools: a Python script, pdfinfo, pdftotext and qpdf. The fixture stores messages in the
 * inbox of a fresh account; most tests then load them by id into a second list and export that
 * list. How a PDF is made depends on process-wide hooks: a printer turns a message into HTML, an
 * optional writer makes the whole PDF, and a chooser stands in for the save dialog. Tests set the
 * hooks they need and the fixture's destructor clears them.
 */
#include "app/exchange/MessageExport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <algorithm>
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/core/Clock.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/text/DateTexts.h"
#include "mail/html/MessagePrint.h"
#include "mail/html/PrintPages.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "platform/core/Exception.h"

using namespace ZelkTest;

namespace
{
// A tool that does not start, runs for over 60 seconds or exits with a code other than 0 fails the
// test through EXPECT, so the caller still goes on with whatever was printed. The output comes
// back as lines with the empty ones dropped, so blank lines in a PDF's text cannot be checked this
// way.
QStringList RunTool(const QString& Program, const QStringList& Arguments)
{
  QProcess Process;
  Process.start(Program, Arguments);
  EXPECT_TRUE(Process.waitForFinished(60000)) << Program.toStdString() << " (scripts/install-deps installs it)";
  EXPECT_EQ(Process.exitCode(), 0) << Process.readAllStandardError().toStdString();
  return QString::fromUtf8(Process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

QString Sha256(const QByteArray& Bytes)
{
  return QString::fromLatin1(QCryptographicHash::hash(Bytes, QCryptographicHash::Sha256).toHex());
}

// A message with two attachments of the same name, in Latin-1.
QByteArray Source(const QString& Subject)
{
  // The subject must fit Latin-1, since toLatin1 cannot keep other characters. The body word is
  // split after \xdf because a hex escape takes in every hex digit that follows, and the e would
  // be one. The attachments hold the words first and second, the 5 and 6 bytes that the print
  // tests look for.
  return "From: Anna <anna@example.com>\r\nTo: bert@example.com\r\nSubject: " + Subject.toLatin1() +
         "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
         "--b1\r\nContent-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
         "Gr\xfc\xdf"
         "e\r\n"
         "--b1\r\nContent-Type: text/plain; name=\"a.txt\"\r\nContent-Disposition: attachment; filename=\"a.txt\"\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\nZmlyc3Q=\r\n"
         "--b1\r\nContent-Type: text/plain; name=\"a.txt\"\r\nContent-Disposition: attachment; filename=\"a.txt\"\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\nc2Vjb25k\r\n--b1--\r\n";
}

class MessageExportTest : public ::testing::Test
{
protected:
  MessageExportTest()
  {
    Account = Accounts.AddNew();
    Account->CreateDefaultFolders();
    Account->Store(false);
    Account->StoreFolders(false);
  }
  ~MessageExportTest() override
  {
    // Some hooks are lambdas that capture a test's locals by reference, so one left installed
    // could be called in a later test with variables that no longer exist.
    SetMessagePrinter(nullptr);
    SetMessagePdfWriter(nullptr);
    SetSaveFileChooser(nullptr);
  }
  TDB& DB() { return Vault.DB(); }
  TMessage* Stored(const QString& Subject, const QByteArray& Text = QByteArray())
  {
    // Subject counts only when Text is empty; otherwise the given source is stored with whatever
    // subject line it contains.
    TMessage* Message = List.AddNew();
    Message->SetidFolder(Account->GetSpecialFolders(mftInbox));
    Message->SetidAccount(Account->GetidAccount());
    Message->SetSourceText(Text.isEmpty() ? Source(Subject) : Text);
    Message->Store(false, true, true);
    return Message;
  }

  TScopedAccessState AccessState;
  TTestLanguage Language;
  TModelTestVault Vault;
  TMailAccountList Accounts{Vault.DB()};
  TMailAccount* Account = nullptr;
  TMessageList List{Vault.DB()};
  TempDir Dir;
};

TEST_F(MessageExportTest, ASavedEmlHasItsStoredAttachmentsBackAsAnotherProgramReadsIt)
{
  TMessage* Message = Stored("Quarterly figures");
  ASSERT_EQ(DB().ReadFieldAsInt64("select count(*) from Attachments"), 2) << "kept apart from the source";
  TMessageList Loaded(DB());
  Loaded.Load(QString::number(Message->GetidItem()));
  const QString File = Dir.File("saved.eml");
  SaveMessageEML(*Loaded.Get(0), File);
  QStringList Read = RunTool("/usr/bin/python3", {FixturePath("app/exchange/fixtures/eml_read.py"), File});
  // The script prints the subject, the charset and then one line for each attachment, its name and
  // the hash of its bytes: 2 + 2 lines.
  ASSERT_EQ(Read.size(), 4);
  EXPECT_EQ(Read.mid(0, 2), (QStringList{"Quarterly figures", "iso-8859-1"}));
  // Two attachments of one name arrive as two, each with its own bytes.
  QStringList Attachments = Read.mid(2);
  Attachments.sort();
  QStringList Expected{"a.txt " + Sha256("first"), "a.txt " + Sha256("second")};
  Expected.sort();
  EXPECT_EQ(Attachments, Expected);
}

TEST_F(MessageExportTest, ThreeMessagesMakeOnePdfOfAPageEach)
{
  QStringList IDs;
  for (const char* Subject : {"Alpha report", "Beta report", "Gamma report"})
    IDs << QString::number(Stored(Subject)->GetidItem());
  TMessageList Messages(DB());
  Messages.Load(IDs.join(','));
  const QString File = Dir.File("three.pdf");
  EXPECT_EQ(ExportPDF(Messages, File), 3);
  // The export empties the list it is given, so a caller who wants to export again must load it
  // again, as the failure test below does.
  EXPECT_EQ(Messages.Count(), 0);
  int Pages = 0;
  for (const QString& Line : RunTool("pdfinfo", {File}))
    if (Line.startsWith("Pages:"))
      Pages = Line.mid(6).trimmed().toInt();
  EXPECT_GE(Pages, 3);
  const QString Text = RunTool("pdftotext", {File, "-"}).join('\n');
  for (const char* Subject : {"Alpha report", "Beta report", "Gamma report"})
    EXPECT_TRUE(Text.contains(Subject)) << Subject << "\n" << Text.toStdString();
}

// A failure leaves the file that was there as it was, and says what failed.
TEST_F(MessageExportTest, AFailedPdfKeepsTheExistingFileAndRaises)
{
  const QString File = Dir.File("kept.pdf");
  WriteFile(File, "old bytes");
  const QString ID = QString::number(Stored("Broken one")->GetidItem());
  // The printer throws a plain std::runtime_error; the export must turn it into an Exception whose
  // text is the cause, a line break and the subject of the message that failed.
  SetMessagePrinter([](TMessage&, QStringList&) -> QString { throw std::runtime_error("cannot render"); });
  TMessageList Messages(DB());
  Messages.Load(ID);
  try
  {
    ExportPDF(Messages, File);
    ADD_FAILURE() << "no error";
  }
  catch (const Exception& Error)
  {
    EXPECT_EQ(Error.Message(), "cannot render\r\nBroken one");
  }
  EXPECT_EQ(ReadFile(File), "old bytes");

  // With the failing printer gone and the list loaded again, the second failure comes from the
  // missing folder.
  SetMessagePrinter(nullptr);
  Messages.Load(ID);
  EXPECT_THROW(ExportPDF(Messages, Dir.File("no such folder/out.pdf")), Exception);
}

// The files a print document made for its pictures last only while the PDF is made.
TEST_F(MessageExportTest, ThePictureFilesAreDeletedAfterThePdfAlsoWhenItFails)
{
  const QString ID = QString::number(Stored("With a picture")->GetidItem());
  QStringList Made;
  bool Fail = false;
  // The picture is written and listed before the throw, so the failing round also leaves a file
  // that the export has to delete. Names count up with Made, picture0.tmp first, so no round
  // reuses a file of the one before.
  SetMessagePrinter([&](TMessage& Message, QStringList& TempFiles) {
    const QString Picture = Dir.File(QString("picture%1.tmp").arg(Made.size()));
    WriteFile(Picture, "bytes");
    TempFiles << Picture;
    Made << Picture;
    if (Fail)
      throw std::runtime_error("cannot render");
    return PlainMessagePrintHTML(Message);
  });
  for (bool Failing : {false, true})
  {
    Fail = Failing;
    TMessageList Messages(DB());
    Messages.Load(ID);
    if (Failing)
      EXPECT_THROW(ExportPDF(Messages, Dir.File("failed.pdf")), Exception);
    else
      EXPECT_EQ(ExportPDF(Messages, Dir.File("made.pdf")), 1);
    // Proves the printer ran; otherwise a file that was never made would count as deleted, and
    // last() on an empty list is not allowed.
    ASSERT_FALSE(Made.isEmpty());
    EXPECT_FALSE(QFile::exists(Made.last())) << (Failing ? "failing" : "made");
  }
}

// A PDF holds the document the program installs, the message window's print document: its
// header rows and attachment list.
TEST_F(MessageExportTest, APdfHoldsTheMailPrintDocument)
{
  TTestLanguage Texts({6001, 6002, 2505, 1902, 2304});
  SetMessagePrinter([](TMessage& Message, QStringList& TempFiles) { return MessagePrintObject(Message, &TempFiles); });
  TMessageList Messages(DB());
  Messages.Load(QString::number(Stored("Print document")->GetidItem()));
  const QString File = Dir.File("print.pdf");
  ASSERT_EQ(ExportPDF(Messages, File), 1);
  const QString Text = RunTool("pdftotext", {File, "-"}).join('\n');
  for (const char* Line : {"T6001: Anna <anna@example.com>", "T6002: <bert@example.com>", "T1902: Print document",
                           "T2304:", "a.txt (5 B)", "a.txt (6 B)"})
    EXPECT_TRUE(Text.contains(Line)) << Line << "\n" << Text.toStdString();
}

TEST_F(MessageExportTest, SaveAsOffersTheTypeChosenLastFirst)
{
  TMessage* Message = Stored("");
  QStringList Offers;
  QString Answer = Dir.File("first.pdf");
  // Records the pattern of the filter's first type, the extension and the proposed name. The
  // filter's parts are separated by bars, and section 1 is the pattern after the first caption.
  // Answer is captured by reference, so assigning it changes what the next call returns.
  SetSaveFileChooser([&](const QString& Filter, const QString& Ext, const QString& Proposed) {
    Offers << Filter.section('|', 1, 1) + ' ' + Ext + ' ' + Proposed;
    return Answer;
  });
  EXPECT_TRUE(MessageSaveAsFile(*Message));
  Answer = Dir.File("second.eml");
  EXPECT_TRUE(MessageSaveAsFile(*Message));
  // The offers lag one choice behind: the first is .eml by default, the PDF answer makes the
  // second .pdf, and the EML answer makes the third .eml again.
  EXPECT_TRUE(MessageSaveAsFile(*Message));
  ASSERT_EQ(Offers.size(), 3);
  // Without a subject the sender's name is proposed.
  EXPECT_EQ(Offers[0], "*.eml .eml Anna.eml");
  EXPECT_EQ(Offers[1], "*.pdf .pdf Anna.pdf");
  EXPECT_EQ(Offers[2], "*.eml .eml Anna.eml");
  EXPECT_TRUE(QFile::exists(Dir.File("first.pdf")));
  EXPECT_TRUE(QFile::exists(Dir.File("second.eml")));
}
}

// A message read from a file (an attached ".eml" in its window) is in no vault: its PDF is made
// from the message itself, with its attachments.
TEST_F(MessageExportTest, AMessageFromAFileIsSavedAsPdf)
{
  TTestLanguage Texts({6001, 6002, 2505, 1902, 2304});
  SetMessagePrinter([](TMessage& Message, QStringList& TempFiles) { return MessagePrintObject(Message, &TempFiles); });
  TMessage* FromFile = List.AddNew();
  FromFile->SetSourceText(Source("Opened on its own"));
  // Nothing is loaded from the vault here, so the attachment list has to be filled from the source
  // itself before printing.
  FromFile->LoadAttachmentsFromMessage();
  const QString File = Dir.File("from-file.pdf");
  SetSaveFileChooser([&](const QString&, const QString&, const QString&) { return File; });
  ASSERT_TRUE(MessageSaveAsFile(*FromFile));
  const QString Text = RunTool("pdftotext", {File, "-"}).join('\n');
  for (const char* Line : {"T1902: Opened on its own", "a.txt (5 B)", "a.txt (6 B)"})
    EXPECT_TRUE(Text.contains(Line)) << Line << "\n" << Text.toStdString();
  EXPECT_EQ(DB().ReadFieldAsInt64("select count(*) from MessageView"), 0) << "nothing was stored";
}

namespace
{
// A message whose HTML body is a table of Rows rows, each "<Name> row <n>" (to be cut into parts
// when laid out), or a short plain letter when Rows is 0.
QByteArray ExportedMessage(const QByteArray& Name, int Rows)
{
  QByteArray Body = Name + " says hello\r\n";
  if (Rows > 0)
  {
    // A row takes at least 78 characters with the name First, so 200 rows give over 15,000, far
    // above the part size of 1024 used below.
    Body = "<html><body><table width=\"600\">";
    for (int I = 1; I <= Rows; ++I)
      Body += "<tr><td>" + Name + " row " + QByteArray::number(I) + "</td><td>" + QByteArray(40, 'x') + "</td></tr>";
    Body += "</table></body></html>";
  }
  return "From: anna@example.com\r\nTo: bert@example.com\r\nSubject: " + Name +
         " letter\r\nMIME-Version: 1.0\r\nContent-Type: " + (Rows > 0 ? "text/html" : "text/plain") +
         "; charset=utf-8\r\n\r\n" + Body;
}

// The text of each page of a PDF file.
QStringList ExportedPages(const QString& File)
{
  // pdftotext ends each page with a form feed, so the split leaves one empty piece after the last
  // page, which is removed.
  QStringList Pages = RunTool("pdftotext", {File, "-"}).join('\n').split(u'\f');
  if (!Pages.isEmpty() && Pages.last().trimmed().isEmpty())
    Pages.removeLast();
  return Pages;
}
}

// With the mail print's writer installed, a long message's pages are laid out in parts side by
// side and joined; every message still starts on a page of its own, every row is there once and
// in order, and each page carries the date at its foot as a printed message does.
TEST_F(MessageExportTest, TheInstalledWriterKeepsEveryRowOnceAndEachMessageOnNewPages)
{
  TTestLanguage Texts({6001, 6002, 2505, 1902, 2304});
  SetMessagePrinter([](TMessage& Message, QStringList& TempFiles) { return MessagePrintObject(Message, &TempFiles); });
  SetMessagePdfWriter(WriteMessagesPdf);
  // PrintPartChars is a global; the small value forces a long message into many parts, and the
  // guard puts the old one back even when an ASSERT leaves the test early.
  const qsizetype Kept = PrintPartChars;
  PrintPartChars = 1024;
  const auto Restore = qScopeGuard([Kept] { PrintPartChars = Kept; });
  const struct
  {
    const char* Name;
    std::vector<std::pair<QByteArray, int>> Messages;
  } Cases[] = {
    {"one long message", {{"First", 200}}},
    {"a long message, then a short one", {{"First", 200}, {"Second", 0}}},
    {"a short message, then a long one", {{"First", 0}, {"Second", 200}}},
  };
  const QString Date = DateForm(DefaultFormatSettings().ShortDateFormat, Clock::Now());
  for (const auto& Case : Cases)
  {
    QStringList IDs;
    for (const auto& [Name, Rows] : Case.Messages)
    {
      TMessage* Message = Stored(QString(), ExportedMessage(Name, Rows));
      IDs << QString::number(Message->GetidItem());
      if (Rows > 0)
      {
        // Makes sure the long message really is cut into more than two parts; in one piece it
        // could pass without any joining being tested.
        ASSERT_GT(PrintParts(MessagePrintObject(*Message, nullptr), PrintPartChars).size(), 2) << Case.Name;
      }
    }
    TMessageList Messages(DB());
    Messages.Load(IDs.join(','));
    const QString File = Dir.File("exported.pdf");
    ASSERT_EQ(ExportPDF(Messages, File), int(Case.Messages.size())) << Case.Name;
    RunTool("qpdf", {"--check", File});

    const QStringList Pages = ExportedPages(File);
    ASSERT_GE(Pages.size(), 3) << Case.Name;
    const QString Text = Pages.join(u'\f');
    for (const auto& [Name, Rows] : Case.Messages)
    {
      qsizetype At = -1;
      for (int I = 1; I <= Rows; ++I)
      {
        // The line break ends the search text so that row 1 does not also match row 10 or row 100.
        // At starts at -1, so a missing first row, whose index is -1, fails the order check too.
        const QString Row = QStringLiteral("%1 row %2\n").arg(QString::fromLatin1(Name)).arg(I);
        EXPECT_EQ(Text.count(Row), 1) << Case.Name << ": " << Row.toStdString();
        EXPECT_GT(Text.indexOf(Row), At) << Case.Name << ": " << Row.toStdString() << " out of order";
        At = std::max(At, Text.indexOf(Row));
      }
    }
    // The page a later message begins on holds nothing of the one before.
    for (size_t M = 1; M < Case.Messages.size(); ++M)
    {
      const QString Subject = QStringLiteral("T1902: %1 letter").arg(QString::fromLatin1(Case.Messages[M].first));
      const QString Before = QString::fromLatin1(Case.Messages[M - 1].first);
      const auto Page = std::find_if(Pages.begin(), Pages.end(), [&](const QString& P) { return P.contains(Subject); });
      ASSERT_NE(Page, Pages.end()) << Case.Name;
      EXPECT_FALSE(Page->contains(Before)) << Case.Name << "\n" << Page->toStdString();
    }
    // The date must be a whole line of its own, exactly once on each page, also on pages that come
    // from joined parts.
    for (const QString& Page : Pages)
      EXPECT_EQ(Page.split(u'\n').count(Date), 1) << Case.Name << "\n" << Page.toStdString();
  }
}

// A writer that fails, after writing part of a file or none, leaves the file to the
// one-document print: whole, and without the writer's bytes.
TEST_F(MessageExportTest, AFailingWriterLeavesThePdfToTheOneDocumentPrint)
{
  for (const QByteArray& Written : {QByteArray(), QByteArray("%PDF-1.4 half")})
  {
    int Calls = 0;
    // The writer gets both documents in one call and reports failure by returning false. In the
    // second round it has already put bytes into Output, which must not end up in the file.
    SetMessagePdfWriter([&](const QStringList& Documents, QIODevice& Output, const QPageLayout&, int Resolution) {
      ++Calls;
      EXPECT_EQ(Documents.size(), 2);
      EXPECT_EQ(Resolution, 300);
      Output.write(Written);
      return false;
    });
    TMessageList Messages(DB());
    Messages.Load(QString::number(Stored("Alpha report")->GetidItem()) + ',' +
                  QString::number(Stored("Beta report")->GetidItem()));
    const QString File = Dir.File("fallback.pdf");
    ASSERT_EQ(ExportPDF(Messages, File), 2);
    EXPECT_EQ(Calls, 1);
    RunTool("qpdf", {"--check", File});
    const QStringList Pages = ExportedPages(File);
    ASSERT_EQ(Pages.size(), 2) << Written.toStdString();
    EXPECT_TRUE(Pages[0].contains("Alpha report"));
    EXPECT_TRUE(Pages[1].contains("Beta report"));
  }
}
