/*
 * Prints messages to PDF and reads the result back with the poppler tools, so the checks rest on
 * the finished file and not on the printing code's own account. A plain letter and an HTML table
 * go through the same steps, the table with a lowered part size so that it is split. A message
 * with no source must be refused without leaving a file.
 */
#include "mail/ui/PrintMessage.h"

#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "ScopedTempFolder.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/core/Clock.h"
#include "foundation/text/DateTexts.h"
#include "mail/html/MessagePrint.h"
#include "mail/html/PrintPages.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

// A message printed, here into a PDF file: the print document on every page with our footer.
namespace
{
// The first argument is the program, the rest are its own. A timeout is recorded as a failure but
// does not stop the caller, which then checks whatever output there is.
QString PrintedText(const QStringList& Arguments)
{
  QProcess Process;
  Process.start(Arguments.first(), Arguments.mid(1));
  EXPECT_TRUE(Process.waitForFinished(60000)) << "poppler-utils (scripts/install-deps installs it)";
  return QString::fromUtf8(Process.readAllStandardOutput());
}

class PrintMessageTest : public ::testing::Test
{
protected:
  // The source has to be set before the attachments are loaded from it. The message belongs to
  // List's entries, so the reference is good while List keeps it.
  TMessage& Message(const QByteArray& Source)
  {
    TMessage* Result = List.AddNew();
    Result->SetSourceText(Source);
    Result->LoadAttachmentsFromMessage();
    return *Result;
  }

  TTestLanguage Language{{6001, 6002, 2505, 1902}};
  TModelTestVault Vault;
  TScopedTempFolder TempFolder;
  // Declared after Vault because it is built on the vault's database and must be destroyed before
  // it.
  TMessageList List{Vault.DB()};
  TempDir Dir;
};

TEST_F(PrintMessageTest, EveryPageCarriesTheDateAtItsFoot)
{
  // A long plain letter, and a long HTML table, whose pages are painted in parts side by side.
  QByteArray Letter, Table = "<html><body><table width=\"600\">";
  for (int I = 1; I <= 150; ++I)
  {
    Letter += "Line " + QByteArray::number(I) + " of a long letter\r\n";
    Table += "<tr><td>Line " + QByteArray::number(I) + " of a long letter</td><td>" + QByteArray(40, 'x') +
             "</td></tr>";
  }
  Table += "</table></body></html>";
  const struct
  {
    const char* Type;
    QByteArray Body;
  } Cases[] = {{"text/plain", Letter}, {"text/html", Table}};
  const qsizetype Kept = PrintPartChars;
  // A row takes at least 90 characters, so the 150 rows exceed 13,500 and cannot fit in two parts
  // of 1024.
  PrintPartChars = 1024;
  for (const auto& Case : Cases)
  {
    TMessage& Long = Message("From: anna@example.test\r\nTo: bert@example.test\r\nSubject: Long letter\r\n"
                             "Content-Type: " +
                             QByteArray(Case.Type) + "; charset=utf-8\r\n\r\n" + Case.Body);
    if (Case.Body == Table)
    {
      ASSERT_GT(PrintParts(MessagePrintObject(Long, nullptr), PrintPartChars).size(), 2);
    }
    QPrinter Printer(QPrinter::HighResolution);
    Printer.setOutputFormat(QPrinter::PdfFormat);
    const QString File = Dir.File("printed.pdf");
    Printer.setOutputFileName(File);
    ASSERT_TRUE(PrintMessage(Long, false, false, false, Printer, nullptr)) << Case.Type;

    // Stays 0 when pdfinfo reports no page count, which fails the check below.
    int Pages = 0;
    for (const QString& Line : PrintedText({"pdfinfo", File}).split('\n'))
      if (Line.startsWith("Pages:"))
        Pages = Line.mid(6).trimmed().toInt();
    EXPECT_GE(Pages, 2) << Case.Type;
    const QString Text = PrintedText({"pdftotext", File, "-"});
    EXPECT_TRUE(Text.contains("T1902: Long letter")) << Case.Type;
    for (int I = 1; I <= 150; ++I)
      EXPECT_EQ(Text.count(QStringLiteral("Line %1 of a long letter\n").arg(I)), 1) << Case.Type << " " << I;
    const QString Date = DateForm(DefaultFormatSettings().ShortDateFormat, Clock::Now());
    // The list is searched for whole lines equal to the date, so the footer must stand on a line
    // of its own, once per page.
    EXPECT_EQ(Text.split('\n').count(Date), Pages) << Text.toStdString();
    EXPECT_TRUE(TempFolder.Files().isEmpty());
  }
  PrintPartChars = Kept;
}

TEST_F(PrintMessageTest, AMessageWithoutContentPrintsNothing)
{
  // No source text is set, so there is nothing to build a print document from.
  TMessage* Empty = List.AddNew();
  QPrinter Printer;
  Printer.setOutputFormat(QPrinter::PdfFormat);
  Printer.setOutputFileName(Dir.File("none.pdf"));
  EXPECT_FALSE(PrintMessage(*Empty, false, false, false, Printer, nullptr));
  EXPECT_FALSE(QFile::exists(Dir.File("none.pdf")));
}
}
