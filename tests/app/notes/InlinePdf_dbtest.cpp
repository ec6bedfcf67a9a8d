#include "app/notes/InlinePdf.h"

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "foundation/settings/LangStr.h"
#include "app/notes/RichEditFrame.h"
#include "model/items/Attachment.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "relations/attachments/AttachmFrame2.h"

#include <QBuffer>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace ZelkTest;

// PDF attachments shown under a note's text: which ones, their frames' sizes and places, and
// the page's room below the text, against a viewer that reads page sizes from plain text.
namespace
{
// "locked" asks for a password; otherwise pages as "width height rotation" separated by ';'.
class TFakeViewer : public IPdfViewer
{
public:
  void Clear() override { FPages.clear(); }
  bool Load(const QByteArray& data) override
  {
    FLocked = data == "locked";
    if (FLocked || data.isEmpty())
      return false;
    for (const QByteArray& page : data.split(';'))
    {
      const QList<QByteArray> values = page.split(' ');
      FPages.push_back({QSizeF(values[0].toDouble(), values[1].toDouble()), values[2].toInt()});
    }
    return true;
  }
  bool PasswordRequested() const override { return FLocked; }
  std::vector<TPdfPage> Pages() const override { return FPages; }
  QWidget* Widget() override { return nullptr; }

private:
  bool FLocked = false;
  std::vector<TPdfPage> FPages;
};

TEST(InlinePdfSize, AFrameIsAsWideAndTallAsItsLargestPagesPlusItsMargin)
{
  const struct
  {
    std::vector<TPdfPage> Pages;
    double Dpi;
    QSize Size;
  } Cases[] = {
    {{}, 96, {80, 80}},
    {{{{450, 600}, 0}}, 96, {680, 880}},
    {{{{600, 800}, 0}}, 96, {880, 1147}},
    // Turned pages count with their sides swapped.
    {{{{600, 800}, 90}}, 96, {1147, 880}},
    {{{{600, 800}, 270}}, 96, {1147, 880}},
    {{{{600, 800}, 180}}, 96, {880, 1147}},
    // The widest and the tallest may be different pages.
    {{{{300, 900}, 0}, {{700, 100}, 0}}, 96, {1014, 1280}},
    {{{{600, 800}, 0}}, 144, {1280, 1680}},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(PdfFrameSize(Case.Pages, Case.Dpi), Case.Size) << Case.Dpi;
}

class InlinePdfTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(InitLang());
    SetPdfViewerFactory([](QWidget*) { return std::make_unique<TFakeViewer>(); });
    NoteShowPDF = true;
    FFrame.resize(600, 400);
    FFrame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FFrame));
    FNote = FNotes.AddNew();
    FNote->SetidTree(AddNoteTree(FVault.DB()));
    FNote->Store(false);
    for (const QString& Text : {QStringLiteral("First"), QStringLiteral("Second")})
    {
      TNoteTab* Tab = FNote->GetTabs().AddNew();
      Tab->SetText(Text);
      Tab->Store(false);
    }
  }
  void TearDown() override
  {
    FFrame.Done();
    NoteShowPDF = false;
    SetPdfViewerFactory(nullptr);
  }
  // A stored attachment of the note; tab -1 for none, else the content id of that tab.
  void Attach(const QString& Name, const QByteArray& Data, int Tab = -1)
  {
    TAttachment* Attachment = FNote->GetAttachments().AddNew();
    Attachment->SetFileName(Name);
    if (Tab >= 0)
      Attachment->FCID = "cid:" + QString::number(FNote->GetTabs().Items(Tab)->GetidItem());
    QBuffer Buffer;
    Buffer.setData(Data);
    Buffer.open(QIODevice::ReadOnly);
    Attachment->LoadDataFromStream(Buffer);
    Attachment->Store(false);
  }
  // The frames in use: their file names, tops below the text and heights.
  std::vector<std::tuple<QString, int, int>> Shown() const
  {
    std::vector<std::tuple<QString, int, int>> Frames;
    for (const TRichEditFrame::TPdfEntry& Entry : FFrame.PDFFrames())
      if (!Entry.idAttachment.isEmpty())
        Frames.emplace_back(Entry.Frame->FFileName, Entry.Frame->FTopOffs, Entry.Frame->FInitHeight);
    return Frames;
  }

  SettingsSandbox FSandbox;
  TModelTestVault FVault;
  TNoteList FNotes{FVault.DB()};
  TNote* FNote = nullptr;
  TRichEditFrame FFrame;
};

TEST_F(InlinePdfTest, TheTabsPdfsStandBelowTheTextOneUnderTheOther)
{
  Attach("a.pdf", "450 600 0");
  Attach("locked.pdf", "locked");
  Attach("other.pdf", "600 600 0", 1);
  Attach("notes.txt", "450 600 0");
  Attach("B.PDF", "600 800 0", 0);
  Attach("broken.pdf", "");
  FFrame.Load(FNote);

  // The locked PDF leaves no frame: the next one takes its place.
  const std::vector<std::tuple<QString, int, int>> First = {{"a.pdf", 0, 880}, {"B.PDF", 890, 1147}};
  EXPECT_EQ(Shown(), First);
  EXPECT_EQ(FFrame.AdditionalScroll(), 880 + 10 + 1147 + 10 + 30);
  EXPECT_TRUE(FFrame.HRPan->isVisible());

  FFrame.SelectTab(1);
  const std::vector<std::tuple<QString, int, int>> Second = {{"a.pdf", 0, 880}, {"other.pdf", 890, 880}};
  EXPECT_EQ(Shown(), Second);
  EXPECT_EQ(FFrame.AdditionalScroll(), 880 + 10 + 880 + 10 + 30);

  FFrame.Done();
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(FFrame.AdditionalScroll(), 0);
  EXPECT_FALSE(FFrame.HRPan->isVisible());
}

TEST_F(InlinePdfTest, NothingShowsWhileSwitchedOffOrWithoutAViewer)
{
  Attach("a.pdf", "450 600 0");
  for (const bool Viewer : {true, false})
  {
    NoteShowPDF = Viewer ? false : true;
    if (!Viewer)
      SetPdfViewerFactory(nullptr);
    EXPECT_FALSE(CanShowPDF());
    FFrame.Load(FNote);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(FFrame.AdditionalScroll(), 0);
    EXPECT_FALSE(FFrame.HRPan->isVisible());
    FFrame.Done();
  }
}

TEST_F(InlinePdfTest, AFrameScrolledAboveTheViewHidesAndOnePartlyInSightIsCut)
{
  Attach("a.pdf", "450 600 0");
  Attach("b.pdf", "600 800 0");
  FFrame.Load(FNote);
  ASSERT_EQ(Shown().size(), 2u);
  TFramePdf* First = FFrame.PDFFrames()[0].Frame;
  TFramePdf* Second = FFrame.PDFFrames()[1].Frame;
  const int ViewHeight = FFrame.Editor->viewport()->height();

  // At the top the first frame starts under the text and is cut at the view's bottom.
  EXPECT_TRUE(First->isVisible());
  EXPECT_GT(First->y(), 0);
  EXPECT_EQ(First->height(), ViewHeight - First->y());
  EXPECT_LT(First->height(), 880);

  // At the bottom the first is above the view; the second is in sight at its full height.
  QScrollBar* Bar = FFrame.Editor->verticalScrollBar();
  Bar->setValue(Bar->maximum());
  EXPECT_FALSE(First->isVisible());
  EXPECT_TRUE(Second->isVisible());
  EXPECT_LT(Second->y(), 0);
  EXPECT_EQ(Second->height(), 1147);
  // The text's room below the text is the page's, not a change of the text.
  EXPECT_FALSE(FFrame.Modified());
}

TEST_F(InlinePdfTest, TheStripShowsTheNotesFilesAndAReadTabKeepsWhatWasTyped)
{
  Attach("a.pdf", "450 600 0");
  FFrame.Load(FNote);
  TAttachmFrame2& Strip = *FFrame.AttachmFilesFrame1;
  EXPECT_EQ(Strip.RichEdFrame, &FFrame);
  EXPECT_EQ(Strip.NoteTabID, FNote->GetTabs().Items(0)->GetidItem());
  EXPECT_TRUE(Strip.isVisible());
  EXPECT_EQ(Strip.Chips().size(), 1);
  FFrame.SelectTab(1);
  EXPECT_EQ(Strip.NoteTabID, FNote->GetTabs().Items(1)->GetidItem());

  // The strip has the tab read again after its files changed: typing is stored first.
  FFrame.Editor->setFocus();
  FFrame.Editor->moveCursor(QTextCursor::End);
  QTest::keyClicks(FFrame.Editor, " typed");
  ASSERT_TRUE(QMetaObject::invokeMethod(Strip.RichEdFrame, "TabsTCChange"));
  EXPECT_EQ(FFrame.Editor->toPlainText(), "Second typed");
  EXPECT_FALSE(FFrame.Modified());
  TNoteList Stored(FVault.DB());
  Stored.Load(QString::number(FNote->GetidItem()));
  Stored.Items(0)->LoadTabs(true);
  EXPECT_EQ(Stored.Items(0)->GetTabs().Items(1)->GetText(), "Second typed");

  FFrame.Done();
  EXPECT_EQ(Strip.NoteTabID, 0);
  EXPECT_FALSE(Strip.isVisible());
}
}  // namespace
