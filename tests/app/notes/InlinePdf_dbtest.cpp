#include "app/notes/InlinePdf.h"

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPdfs.h"
#include "DialogDriver.h"
#include "foundation/ui/MessageDialog.h"
#include "foundation/settings/LangStr.h"
#include "app/notes/RichEditFrame.h"
#include "model/items/Attachment.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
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
    ++Loads;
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
  static inline int Loads = 0;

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

  // The locked PDF leaves no frame: the next one takes its place. The broken one tells so on
  // its frame, after them.
  std::vector<std::tuple<QString, int, int>> First = Shown();
  ASSERT_EQ(First.size(), 3u);
  const int BrokenHeight = std::get<2>(First[2]);
  EXPECT_EQ(First[2], std::make_tuple(QString("broken.pdf"), 890 + 1147 + 10, BrokenHeight));
  EXPECT_TRUE(FFrame.PDFFrames()[2].Frame->HasMessage());
  First.pop_back();
  const std::vector<std::tuple<QString, int, int>> Good = {{"a.pdf", 0, 880}, {"B.PDF", 890, 1147}};
  EXPECT_EQ(First, Good);
  EXPECT_EQ(FFrame.AdditionalScroll(), 880 + 10 + 1147 + 10 + BrokenHeight + 10 + 30);
  EXPECT_TRUE(FFrame.HRPan->isVisible());

  FFrame.SelectTab(1);
  const std::vector<std::tuple<QString, int, int>> Second = {
    {"a.pdf", 0, 880}, {"other.pdf", 890, 880}, {"broken.pdf", 890 + 880 + 10, BrokenHeight}};
  EXPECT_EQ(Shown(), Second);
  EXPECT_EQ(FFrame.AdditionalScroll(), 880 + 10 + 880 + 10 + BrokenHeight + 10 + 30);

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

TEST_F(InlinePdfTest, HiddenFramesComeBackWithoutReadingTheirFilesUnlessForgotten)
{
  Attach("a.pdf", "450 600 0");
  Attach("b.pdf", "600 800 0");
  FFrame.Load(FNote);
  EXPECT_TRUE(FFrame.HasPDFFrames());
  const int Loads = TFakeViewer::Loads;

  for (const bool Forget : {false, true})
  {
    FFrame.HidePdfFrames(Forget);
    EXPECT_FALSE(FFrame.HasPDFFrames());
    EXPECT_EQ(FFrame.AdditionalScroll(), 0);
    EXPECT_FALSE(FFrame.HRPan->isVisible());
    for (const TRichEditFrame::TPdfEntry& Entry : FFrame.PDFFrames())
      EXPECT_FALSE(Entry.Frame->isVisible());
    FFrame.UpdatePDFFrames();
    EXPECT_TRUE(FFrame.HasPDFFrames());
    EXPECT_EQ(FFrame.AdditionalScroll(), 880 + 10 + 1147 + 10 + 30);
    // Kept frames show their files again as they are; forgotten ones read them anew.
    EXPECT_EQ(TFakeViewer::Loads, Loads + (Forget ? 2 : 0)) << Forget;
  }
  // Asked for more frames than it has, the page makes them, hidden and showing nothing.
  FFrame.CreateFrames(4);
  ASSERT_EQ(FFrame.PDFFrames().size(), 4u);
  EXPECT_EQ(FFrame.PDFFrames()[3].Frame->FTopOffs, -1);
  EXPECT_FALSE(FFrame.PDFFrames()[3].Frame->isVisible());
  FFrame.CreateFrames(2);
  EXPECT_EQ(FFrame.PDFFrames().size(), 4u);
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

// The strip's PDF item: which tab of the note shows a PDF.
TEST_F(InlinePdfTest, TheStripsPdfItemMovesAPdfToTheTabChosenAndTicksWhereItIs)
{
  for (int Tab = 0; Tab < 2; ++Tab)
  {
    FNote->GetTabs().Items(Tab)->SetSubject(Tab == 0 ? "Plans" : "Papers");
    FNote->GetTabs().Items(Tab)->Store(false);
  }
  Attach("a.pdf", "450 600 0");
  Attach("notes.txt", "text");
  FFrame.Load(FNote);
  TAttachmFrame2& Strip = *FFrame.AttachmFilesFrame1;
  const auto IndexOf = [&Strip](const QString& Name) {
    for (int I = 0; I < Strip.GetAttachments()->Count(); ++I)
      if (Strip.GetAttachments()->Get(I)->GetFileName() == Name)
        return I;
    return -1;
  };
  const auto TabItems = [&Strip] {
    std::vector<std::pair<QString, bool>> Items;
    if (QMenu* Menu = Strip.ShowPDFMI->menu<QMenu*>())
      for (QAction* Item : Menu->actions())
        Items.emplace_back(Item->text(), Item->isChecked());
    return Items;
  };
  const int64_t Second = FNote->GetTabs().Items(1)->GetidItem();

  Strip.PrepareMenu(IndexOf("notes.txt"));
  EXPECT_FALSE(Strip.ShowPDFMI->isVisible()) << "only a PDF";
  Strip.PrepareMenu(-1);
  EXPECT_FALSE(Strip.ShowPDFMI->isVisible()) << "only on a file";
  Strip.PrepareMenu(IndexOf("a.pdf"));
  ASSERT_TRUE(Strip.ShowPDFMI->isVisible());
  const std::vector<std::pair<QString, bool>> Untied = {{"Plans", false}, {"Papers", false}};
  EXPECT_EQ(TabItems(), Untied);
  EXPECT_EQ(Shown().size(), 1u);

  // Chosen for the second tab: stored with that tab's content id, and gone from the first.
  Strip.ShowPDFMI->menu<QMenu*>()->actions()[1]->trigger();
  TAttachmentList Stored(FVault.DB(), FNote->GetidItem());
  Stored.Load(false);
  ASSERT_GE(Stored.IndexOfItem("a.pdf"), 0);
  EXPECT_EQ(Stored.Get(Stored.IndexOfItem("a.pdf"))->FCID, "cid:" + QString::number(Second));
  EXPECT_TRUE(Shown().empty());
  FFrame.SelectTab(1);
  EXPECT_EQ(Shown().size(), 1u);

  // Its tab is ticked; choosing it again changes nothing.
  Strip.PrepareMenu(IndexOf("a.pdf"));
  const std::vector<std::pair<QString, bool>> Tied = {{"Plans", false}, {"Papers", true}};
  EXPECT_EQ(TabItems(), Tied);
  Strip.ShowPDFMI->menu<QMenu*>()->actions()[1]->trigger();
  EXPECT_EQ(Shown().size(), 1u);

  // Without inline PDFs the item is not offered.
  NoteShowPDF = false;
  Strip.PrepareMenu(IndexOf("a.pdf"));
  EXPECT_FALSE(Strip.ShowPDFMI->isVisible());
}

// A note window's list of files offers the same item for the one PDF selected.
TEST_F(InlinePdfTest, TheWindowsFileListOffersTheTabsForTheOnePdfSelected)
{
  FNote->GetTabs().Items(0)->SetSubject("Plans");
  FNote->GetTabs().Items(0)->Store(false);
  Attach("a.pdf", "450 600 0");
  Attach("b.pdf", "450 600 0");
  TAttachmFilesFrame List(&FFrame);
  List.show();
  FFrame.AttachmFilesFrame = &List;
  FFrame.Load(FNote);
  EXPECT_EQ(List.NoteTabID, FNote->GetTabs().Items(0)->GetidItem());
  EXPECT_EQ(List.RichEdFrame, &FFrame);
  List.Load(*FNote, false, false);
  TAttachmentList& Files = *List.GetAttachments();
  const auto popped = [&List](const QList<TAttachment*>& Chosen) {
    List.Select(Chosen);
    List.PopupMenu(QPoint(0, 0));
    auto* Menu = List.findChildren<QMenu*>().last();
    const bool Offered = List.ShowPDFMI->isVisible();
    Menu->close();
    return Offered;
  };
  EXPECT_TRUE(popped({Files.Get(0)}));
  ASSERT_TRUE(List.ShowPDFMI->menu<QMenu*>());
  EXPECT_EQ(List.ShowPDFMI->menu<QMenu*>()->actions().size(), 2);
  EXPECT_FALSE(popped({Files.Get(0), Files.Get(1)})) << "two files selected";
  EXPECT_FALSE(popped({})) << "none selected";

  FFrame.SelectTab(1);
  EXPECT_EQ(List.NoteTabID, FNote->GetTabs().Items(1)->GetidItem());
  FFrame.Done();
  EXPECT_EQ(List.NoteTabID, 0);
  FFrame.AttachmFilesFrame = nullptr;
}

// The same page with the program's own viewer over Qt Pdf and PDFs made here.
class InlineQtPdfTest : public InlinePdfTest
{
protected:
  void SetUp() override
  {
    InlinePdfTest::SetUp();
    SetPdfViewerFactory(MakeQtPdfViewer);
  }
  void TearDown() override
  {
    NotePDFPasswordWarning = false;
    InlinePdfTest::TearDown();
  }
  // A linked attachment: the note names the file and keeps no bytes.
  void Link(const QString& Path)
  {
    TAttachment* Attachment = FNote->GetAttachments().AddNew();
    Attachment->SetFileName(Path);
    Attachment->Store(false);
  }
  TFramePdf* FrameOf(const QString& Name) const
  {
    for (const TRichEditFrame::TPdfEntry& Entry : FFrame.PDFFrames())
      if (!Entry.idAttachment.isEmpty() && QFileInfo(Entry.Frame->FFileName).fileName() == Name)
        return Entry.Frame;
    return nullptr;
  }
};

TEST_F(InlineQtPdfTest, PagesOf600And800PointsGiveFramesOf880And1147PixelsAndALockedOneNone)
{
  Attach("small.pdf", MakePdf({{450, 600}, {300, 400}}));
  const QByteArray Locked = LockPdf(MakePdf({{600, 800}}));
  ASSERT_FALSE(Locked.isEmpty()) << "qpdf did not lock the file";
  Attach("locked.pdf", Locked);
  Attach("tall.pdf", MakePdf({{600, 800}}));
  Attach("elsewhere.pdf", MakePdf({{600, 800}}), 1);
  // The test's screen counts 96 dots per inch, as the sizes below do.
  ASSERT_EQ(FFrame.logicalDpiY(), 96);
  FFrame.Load(FNote);

  const std::vector<std::tuple<QString, int, int>> Frames = {{"small.pdf", 0, 880}, {"tall.pdf", 890, 1147}};
  EXPECT_EQ(Shown(), Frames);
  EXPECT_EQ(FFrame.AdditionalScroll(), 2077);
  TFramePdf* Small = FrameOf("small.pdf");
  ASSERT_TRUE(Small);
  EXPECT_FALSE(Small->HasMessage());
  EXPECT_EQ(Small->PageLbl->text(), "1 / 2");
  Small->NextMI->trigger();
  EXPECT_EQ(Small->PageLbl->text(), "2 / 2");
}

TEST_F(InlineQtPdfTest, ACutPdfAndOneOverTheLimitTellSoOnTheirFramesAndTheNoteStaysAsItWas)
{
  QTemporaryDir Folder;
  QFile Huge(Folder.filePath("huge.pdf"));
  ASSERT_TRUE(Huge.open(QIODevice::WriteOnly));
  // A sparse file: its size counts, its bytes are never read.
  ASSERT_TRUE(Huge.resize(MaxInlinePdfBytes + 1));
  Huge.close();
  const QByteArray Pdf = MakePdf({{450, 600}});
  Attach("cut.pdf", Pdf.left(Pdf.size() / 3));
  Link(Huge.fileName());
  Attach("good.pdf", Pdf);
  const QString TabText = FNote->GetTabs().Items(0)->GetText();
  FFrame.Load(FNote);

  ASSERT_EQ(Shown().size(), 3u);
  for (const char* Name : {"cut.pdf", "huge.pdf"})
  {
    TFramePdf* Frame = FrameOf(Name);
    ASSERT_TRUE(Frame) << Name;
    EXPECT_TRUE(Frame->HasMessage()) << Name;
    EXPECT_TRUE(Frame->Message().startsWith(Name)) << Frame->Message().toStdString();
    // An empty viewer: nothing of the file is half shown.
    EXPECT_TRUE(Frame->Viewer().Pages().empty()) << Name;
    EXPECT_EQ(Frame->PageLbl->text(), "0 / 0");
  }
  EXPECT_TRUE(FrameOf("huge.pdf")->Message().contains("64 MB"));
  ASSERT_TRUE(FrameOf("good.pdf"));
  EXPECT_FALSE(FrameOf("good.pdf")->HasMessage());
  EXPECT_EQ(FrameOf("good.pdf")->FInitHeight, 880);

  EXPECT_FALSE(FFrame.Modified());
  EXPECT_EQ(FFrame.Editor->toPlainText(), TabText);
  TNoteList Stored(FVault.DB());
  Stored.Load(QString::number(FNote->GetidItem()));
  TAttachmentList& Files = Stored.Items(0)->GetAttachments();
  Files.Load(false);
  ASSERT_EQ(Files.Count(), 3);
  EXPECT_EQ(Files.Get(0)->GetSize(), Pdf.size() / 3);
  EXPECT_EQ(Files.Get(1)->GetFileName(), Huge.fileName());

  // A frame that told of a damaged file shows the next file it gets.
  FFrame.Done();
  FNote->GetAttachments().Get(0)->FCID = "cid:1";
  FNote->GetAttachments().Get(0)->Store(false);
  FFrame.Load(FNote);
  ASSERT_TRUE(FrameOf("good.pdf"));
  EXPECT_FALSE(FrameOf("good.pdf")->HasMessage());
  EXPECT_FALSE(FrameOf("good.pdf")->Viewer().Pages().empty());
}

TEST_F(InlineQtPdfTest, ALockedPdfIsToldOfUntilTheUserSaysNotToAgain)
{
  const QByteArray Locked = LockPdf(MakePdf({{600, 800}}));
  ASSERT_FALSE(Locked.isEmpty()) << "qpdf did not lock the file";
  Attach("locked.pdf", Locked);
  for (const bool Warning : {false, true})
  {
    NotePDFPasswordWarning = Warning;
    bool Told = false;
    WhenShown<TMessageDialog>([&Told](TMessageDialog* Dialog) {
      Told = true;
      EXPECT_TRUE(Dialog->DontShowCB->isVisible());
      Dialog->DontShowCB->setChecked(true);
      Dialog->accept();
    });
    FFrame.Load(FNote);
    QTest::qWait(30);
    EXPECT_EQ(Told, Warning);
    EXPECT_TRUE(Shown().empty());
    FFrame.Done();
  }
  // The box ticked: the warning is off for the run.
  EXPECT_FALSE(NotePDFPasswordWarning);
}
}  // namespace
