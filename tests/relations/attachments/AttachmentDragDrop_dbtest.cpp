#include "relations/attachments/AttachmentDragDrop.h"
#include "foundation/ui/ComposeWindow.h"

#include "FakeLauncher.h"
#include "FilesUnder.h"
#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/ui/AppWindowForm.h"
#include "model/items/Attachment.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/attachments/AttachmentFrames.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace ZelkTest;

namespace
{
// What a drag over a widget showed and whether its drop was taken.
struct TDragOutcome
{
  bool Accepted = false;
  Qt::DropAction Action = Qt::IgnoreAction;
  bool Dropped = false;
};

// Enter, move and (when the move was accepted, as the desktop does) drop, sent to the widget.
TDragOutcome DragOnto(QWidget& target, const QMimeData& data)
{
  const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  QDragEnterEvent enter(QPoint(4, 4), offered, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &enter);
  TDragOutcome outcome;
  if (!enter.isAccepted())
    return outcome;
  QDragMoveEvent move(QPoint(6, 6), offered, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &move);
  outcome.Accepted = move.isAccepted();
  outcome.Action = move.dropAction();
  if (outcome.Accepted)
  {
    QDropEvent drop(QPointF(6, 6), offered, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &drop);
    outcome.Dropped = drop.isAccepted();
  }
  else
  {
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&target, &leave);
  }
  return outcome;
}

// The clock of the tests that drag by hand: a hand takes longer between a press and the move
// that drags than a move out of the drag distance needs to count as a drag.
ZelkTest::TTestClock* HandClock = nullptr;

// A mouse event of the left button at a point of the widget; buttons: those held during it.
void Mouse(QWidget& target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
  QMouseEvent event(type, at, target.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &event);
  if (HandClock && type == QEvent::MouseButtonPress)
    HandClock->Advance(TDragDetect::MinimumMSecs);
}

// Installs a clock that moves on with each press while it lives.
struct THandClock
{
  THandClock() { HandClock = &Clock; }
  ~THandClock() { HandClock = nullptr; }
  ZelkTest::TTestClock Clock;
};

std::unique_ptr<QMimeData> FilesData(const QStringList& files)
{
  auto data = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const QString& file : files)
    urls << QUrl::fromLocalFile(file);
  data->setUrls(urls);
  return data;
}

// An item window holding a list frame on a page, as the entry editor does; the frame is bound
// to a stored entry, its question answered by the test.
class AttachmentDragDropTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FidEntry = Vault.AddEntry("Bank");
    Params::Options.AttachmIconView = 0;
    auto* layout = new QVBoxLayout(&Window);
    Page = new QWidget(&Window);
    layout->addWidget(Page);
    Frame = NewFrame(Page);
    Window.resize(420, 300);
    Frame->Load(Vault.DB(), FidEntry, false, false);
  }

  TAttachmFilesFrame* NewFrame(QWidget* parent)
  {
    auto* frame = new TAttachmFilesFrame(parent);
    if (parent->layout())
      parent->layout()->addWidget(frame);
    else
      (new QVBoxLayout(parent))->addWidget(frame);
    frame->OnAskAddMode = [this](QWidget*, int& mode) {
      ++FQuestions;
      mode = FAnswer;
      return true;
    };
    return frame;
  }

  QString NewFile(const QString& name, const QByteArray& bytes)
  {
    const QString path = FFiles.File(name);
    WriteFile(path, bytes);
    return path;
  }

  QStringList StoredNames(int64_t idParent)
  {
    TAttachmentList list(Vault.DB(), idParent);
    list.Load(false);
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
      names << list.Get(i)->GetFileName();
    return names;
  }

  QList<int64_t> AllIds() const
  {
    QList<int64_t> ids;
    for (int i = 0; i < Frame->GetAttachments()->Count(); ++i)
      ids << Frame->GetAttachments()->Get(i)->FidAttachment;
    return ids;
  }

  // Runs a drag-out of the attachments; during it, whilst runs with the drag's data.
  void DragOut(TAttachmentDragDrop& dragDrop, const QList<int64_t>& ids, const std::function<void(QMimeData&)>& whilst)
  {
    dragDrop.OnExecDrag = [&](QMimeData* data) {
      std::unique_ptr<QMimeData> owned(data);
      whilst(*owned);
    };
    dragDrop.StartDrag(ids);
  }

  SettingsSandbox Sandbox;
  TTestLanguage Language{{2304, 2305}};
  TModelTestVault Vault;
  TTestPrompt Prompt;
  TFakeLauncher Launcher;
  TempDir FFiles;
  int64_t FidEntry = 0;
  TAppWindowForm Window;
  QWidget* Page = nullptr;
  TAttachmFilesFrame* Frame = nullptr;
  int FAnswer = TAttachmentsFrame::amAttach;
  int FQuestions = 0;
};
}  // namespace

TEST_F(AttachmentDragDropTest, FilesDroppedOnTheFrameOrItsWindowAreAddedAsTheUserAnswers)
{
  struct TCase
  {
    const char* Name;
    bool OnWindow;
    int Answer;
  };
  const TCase Cases[] = {
    {"on the frame, stored", false, TAttachmentsFrame::amAttach},
    {"on the item window, linked", true, TAttachmentsFrame::amLink},
  };
  const QStringList Files = {NewFile("a.txt", "aaa"), NewFile("b.pdf", "bbbb")};
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    const int64_t idEntry = Vault.AddEntry(Case.Name);
    Frame->Load(Vault.DB(), idEntry, false, false);
    EXPECT_TRUE(Frame->DragDrop().DragDropTargets().contains(&Window));
    FAnswer = Case.Answer;
    FQuestions = 0;
    const TDragOutcome Outcome = DragOnto(Case.OnWindow ? static_cast<QWidget&>(Window) : *Frame, *FilesData(Files));
    EXPECT_TRUE(Outcome.Dropped);
    EXPECT_EQ(Outcome.Action, Qt::CopyAction);
    EXPECT_EQ(FQuestions, 1);
    EXPECT_EQ(StoredNames(idEntry), Case.Answer == TAttachmentsFrame::amLink ? Files : QStringList({"a.txt", "b.pdf"}));
    EXPECT_EQ(Frame->FilesLV->count(), 2);
  }
}

TEST_F(AttachmentDragDropTest, DragsTheFrameMustNotTakeShowNoDropEffectAndAddNothing)
{
  const QString File = NewFile("a.txt", "aaa");
  QMimeData Text;
  Text.setText("some words");
  // A drop that the desktop offers all the same lands nowhere.
  const auto dropAnyway = [&](QWidget& target, const QMimeData& data) {
    QDropEvent drop(QPointF(6, 6), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &drop);
    return drop.isAccepted();
  };

  // A text drag is left to whatever text field Qt offers it to.
  for (QWidget* target : {static_cast<QWidget*>(Frame), static_cast<QWidget*>(&Window)})
  {
    EXPECT_FALSE(DragOnto(*target, Text).Accepted);
    EXPECT_FALSE(dropAnyway(*target, Text));
  }

  // During its own drag-out the frame takes nothing, not even other files.
  Frame->AddFiles({NewFile("mine.txt", "m")}, TAttachmentsFrame::amAttach, false);
  std::optional<TDragOutcome> During;
  bool DroppedDuring = true;
  DragOut(Frame->DragDrop(), AllIds(), [&](QMimeData& Data) {
    During = DragOnto(*Frame, *FilesData({File}));
    DroppedDuring = dropAnyway(Window, *FilesData({File}));
    // Dropped on a text field of the window, the field hands them to the frame.
    ASSERT_EQ(Data.urls().size(), 1);
    Frame->AddFiles({Data.urls()[0].toLocalFile()}, TAttachmentsFrame::amAsk, false);
  });
  ASSERT_TRUE(During);
  EXPECT_FALSE(During->Accepted);
  EXPECT_EQ(During->Action, Qt::IgnoreAction);
  EXPECT_FALSE(DroppedDuring);
  EXPECT_EQ(StoredNames(FidEntry), QStringList{"mine.txt"});

  // A message's frame takes no attachments of a message, but files from elsewhere.
  Frame->Load(Vault.DB(), CreateID(itMessage), false, false);
  DragSourceParentID = CreateID(itMessage);
  EXPECT_FALSE(DragOnto(*Frame, *FilesData({File})).Accepted);
  DragSourceParentID = 0;
  EXPECT_TRUE(DragOnto(*Frame, *FilesData({File})).Accepted);

  // A read-only frame registers nothing, and the window takes no drops of its own again.
  Frame->Load(Vault.DB(), FidEntry, true, false);
  EXPECT_TRUE(Frame->DragDrop().DragDropTargets().isEmpty());
  EXPECT_FALSE(Window.acceptDrops());
  EXPECT_FALSE(Frame->acceptDrops());
  const auto Files = FilesData({File});
  QDragEnterEvent Enter(QPoint(4, 4), Qt::CopyAction, Files.get(), Qt::LeftButton, Qt::NoModifier);
  Frame->DragDrop().DragEnter(Enter);
  EXPECT_FALSE(Enter.isAccepted());
  EXPECT_FALSE(dropAnyway(Window, *FilesData({File})));
  EXPECT_EQ(StoredNames(FidEntry), QStringList{"mine.txt"});
}

TEST_F(AttachmentDragDropTest, AWindowTakesDropsOfItsOwnAgainOnlyAfterItsLastFrameIsGone)
{
  auto* Second = NewFrame(&Window);
  Second->Load(Vault.DB(), Vault.AddEntry("Other"), false, false);
  Frame->Done();
  EXPECT_TRUE(Window.acceptDrops()) << "the second frame is still registered there";
  delete Second;
  EXPECT_FALSE(Window.acceptDrops());
}

// With the strip chosen the list frame stays loaded and registered on the window, hidden: drops
// there go to the strip, even while the strip is empty and so hidden itself.
TEST_F(AttachmentDragDropTest, DropsOnTheWindowGoToTheChosenStripAndAHiddenListHandsThemOn)
{
  Params::MainForm.AttFullMode = {};
  auto* Strip = new TAttachmFrame2(&Window);
  Window.layout()->addWidget(Strip);
  Strip->OnAskAddMode = Frame->OnAskAddMode;
  ASSERT_EQ(ShowAttachmentsFrame(&Window, Params::mPasswords), Strip);
  const int64_t idStrip = Vault.AddEntry("Strip");
  Strip->Load(Vault.DB(), idStrip, false, false);
  EXPECT_TRUE(Strip->isHidden()) << "no files yet";
  // Loaded last, the hidden list sees the window's drags first.
  Frame->Load(Vault.DB(), FidEntry, false, false);
  EXPECT_TRUE(Frame->DragDrop().DragDropTargets().contains(&Window));

  const TDragOutcome Outcome = DragOnto(Window, *FilesData({NewFile("a.txt", "a")}));
  EXPECT_TRUE(Outcome.Dropped);
  EXPECT_EQ(Outcome.Action, Qt::CopyAction);
  EXPECT_EQ(StoredNames(idStrip), QStringList{"a.txt"});
  EXPECT_TRUE(StoredNames(FidEntry).isEmpty());
  EXPECT_FALSE(Strip->isHidden());

  // Choosing the list moves the window's drops to it.
  Params::MainForm.AttFullMode[Params::mPasswords] = true;
  ASSERT_EQ(ShowAttachmentsFrame(&Window, Params::mPasswords), Frame);
  EXPECT_TRUE(Strip->DragDrop().DragDropTargets().isEmpty());
  EXPECT_TRUE(DragOnto(Window, *FilesData({NewFile("b.txt", "b")})).Dropped);
  EXPECT_EQ(StoredNames(FidEntry), QStringList{"b.txt"});
  // Loaded again, the hidden strip is registered last and hands the window's drops on.
  Strip->Load(Vault.DB(), idStrip, false, false);
  EXPECT_TRUE(DragOnto(Window, *FilesData({NewFile("b2.txt", "b")})).Dropped);
  EXPECT_EQ(StoredNames(FidEntry), QStringList({"b.txt", "b2.txt"}));

  // A frame in use that is read-only takes nothing for the hidden one.
  Params::MainForm.AttFullMode = {};
  ShowAttachmentsFrame(&Window, Params::mPasswords);
  Frame->Load(Vault.DB(), FidEntry, false, false);
  Strip->Load(Vault.DB(), idStrip, true, false);
  EXPECT_FALSE(DragOnto(Window, *FilesData({NewFile("c.txt", "c")})).Accepted);
  EXPECT_EQ(StoredNames(FidEntry), QStringList({"b.txt", "b2.txt"}));
}

// The strip of a file list not yet stored with an item (a quick reply's) takes drops only where
// its host says and drags nothing out: its files are the user's own paths.
TEST_F(AttachmentDragDropTest, TheStripOfADetachedFileListRegistersOnlyItsHostsTargets)
{
  QWidget Field(&Window);
  auto* Strip = new TAttachmFrame2(&Window);
  Strip->DragDrop().FAdditionalDropTargets << &Field;
  Strip->Load(Vault.DB(), -1, false, false);
  EXPECT_EQ(Strip->DragDrop().DragDropTargets(), QList<QWidget*>{&Field});
  const QString File = NewFile("a.txt", "a");
  EXPECT_TRUE(DragOnto(Field, *FilesData({File})).Dropped);
  ASSERT_EQ(Strip->Chips().size(), 1);
  EXPECT_EQ(Strip->GetAttachments()->Get(0)->GetFileName(), File);

  int Dragged = 0;
  Strip->DragDrop().OnExecDrag = [&](QMimeData* Data) {
    delete Data;
    ++Dragged;
  };
  TAttachmentChip* Chip = Strip->Chips()[0];
  const QPoint At(10, 5), Away = At + QPoint(QApplication::startDragDistance() + 1, 0);
  Mouse(*Chip, QEvent::MouseButtonPress, At, Qt::LeftButton);
  Mouse(*Chip, QEvent::MouseMove, Away, Qt::LeftButton);
  EXPECT_EQ(Dragged, 0);
}

TEST_F(AttachmentDragDropTest, ADragOutWritesItsFilesOnlyWhenTheTargetAsksForThem)
{
  const QByteArray Content = PatternBytes(40000, 5);
  const QString Linked = NewFile("linked.doc", "linked");
  Frame->AddFiles({NewFile("re:port?.txt", Content)}, TAttachmentsFrame::amAttach, false);
  Frame->AddFiles({Linked}, TAttachmentsFrame::amLink, false);
  // A name already taken in the folder is not overwritten.
  WriteFile(Params::TempFolder + "re_port_.txt", "someone else's");

  QList<QUrl> Urls;
  int64_t ParentDuring = 0;
  bool DraggingDuring = false;
  QStringList WrittenBeforeAsked;
  DragOut(Frame->DragDrop(), AllIds(), [&](QMimeData& Data) {
    ParentDuring = DragSourceParentID;
    DraggingDuring = Frame->DragDrop().Dragging();
    EXPECT_TRUE(Data.hasUrls());
    WrittenBeforeAsked = FilesUnder(Params::TempFolder);
    Urls = Data.urls();
    EXPECT_EQ(Data.urls(), Urls) << "asked again, the same files";
  });
  EXPECT_EQ(ParentDuring, FidEntry);
  EXPECT_TRUE(DraggingDuring);
  EXPECT_EQ(DragSourceParentID, 0);
  EXPECT_FALSE(Frame->DragDrop().Dragging());
  EXPECT_EQ(WrittenBeforeAsked, QStringList{"re_port_.txt"});

  ASSERT_EQ(Urls.size(), 2);
  const QString Copy = Urls[0].toLocalFile();
  EXPECT_EQ(Copy, Params::TempFolder + "re_port_-1.txt");
  EXPECT_EQ(ReadFile(Copy), Content);
  EXPECT_EQ(QFile::permissions(Copy),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
  EXPECT_EQ(Urls[1].toLocalFile(), Linked) << "a link hands out its own file";
  EXPECT_EQ(FilesUnder(Params::TempFolder), QStringList({"re_port_-1.txt", "re_port_.txt"}));
  EXPECT_EQ(ReadFile(Params::TempFolder + "re_port_.txt"), "someone else's");

  // A second drag makes a new copy beside the first; a cancelled one makes none.
  DragOut(Frame->DragDrop(), AllIds().mid(0, 1), [](QMimeData& Data) { Data.urls(); });
  DragOut(Frame->DragDrop(), AllIds(), [](QMimeData&) {});
  EXPECT_EQ(FilesUnder(Params::TempFolder).size(), 3);
}

TEST_F(AttachmentDragDropTest, ACopyThatCannotBeMadeIsLeftOutAndReported)
{
  Frame->AddFiles({NewFile("a.txt", "a")}, TAttachmentsFrame::amAttach, false);
  Params::TempFolder = FFiles.File("no such folder/");
  QList<QUrl> Urls{QUrl("file:///x")};
  DragOut(Frame->DragDrop(), AllIds(), [&](QMimeData& Data) { Urls = Data.urls(); });
  EXPECT_TRUE(Urls.isEmpty());
  QCoreApplication::processEvents();
  ASSERT_EQ(Prompt.MessageFlags.size(), 1);
  EXPECT_EQ(Prompt.MessageFlags[0], MB_OK | MB_ICONERROR);
  EXPECT_EQ(DragSourceParentID, 0);
}

TEST_F(AttachmentDragDropTest, APressOnASelectedFileAndAMoveOfTheDragDistanceDragTheSelectionOut)
{
  Frame->AddFiles({NewFile("a.txt", "a"), NewFile("b.txt", "b"), NewFile("c.txt", "c")}, TAttachmentsFrame::amAttach,
                  false);
  Window.show();
  QCoreApplication::processEvents();
  QList<QList<int64_t>> Drags;
  Frame->DragDrop().OnExecDrag = [&](QMimeData* Data) {
    std::unique_ptr<QMimeData> Owned(Data);
    QList<int64_t> ids;
    for (const TAttachment* attachment : Frame->Selected())
      ids << attachment->FidAttachment;
    Drags << ids;
  };
  const int Distance = QApplication::startDragDistance();
  THandClock Hand;
  for (const int Mode : {0, 2})
  {
    SCOPED_TRACE(Mode);
    Params::Options.AttachmIconView = Mode;
    Frame->UpdateAttachments();
    QCoreApplication::processEvents();
    Drags.clear();
    QAbstractItemView* View =
      Mode == 2 ? static_cast<QAbstractItemView*>(Frame->FilesVT) : static_cast<QAbstractItemView*>(Frame->FilesLV);
    QWidget* Viewport = View->viewport();
    const QPoint OnFirst = View->visualRect(View->model()->index(0, 0)).center();
    const QPoint Empty(Viewport->width() - 2, Viewport->height() - 2);
    ASSERT_FALSE(View->indexAt(Empty).isValid());
    View->selectAll();

    // Short of the distance, and from empty space, nothing is dragged.
    Mouse(*Viewport, QEvent::MouseButtonPress, OnFirst, Qt::LeftButton);
    Mouse(*Viewport, QEvent::MouseMove, OnFirst + QPoint(Distance - 1, 0), Qt::LeftButton);
    Mouse(*Viewport, QEvent::MouseButtonRelease, OnFirst, Qt::NoButton);
    View->selectAll();
    Mouse(*Viewport, QEvent::MouseButtonPress, Empty, Qt::LeftButton);
    Mouse(*Viewport, QEvent::MouseMove, Empty - QPoint(Distance + 2, 0), Qt::LeftButton);
    Mouse(*Viewport, QEvent::MouseButtonRelease, Empty, Qt::NoButton);
    EXPECT_TRUE(Drags.isEmpty());

    // A press on one of the selected files keeps the three for the drag.
    View->selectAll();
    Mouse(*Viewport, QEvent::MouseButtonPress, OnFirst, Qt::LeftButton);
    Mouse(*Viewport, QEvent::MouseMove, OnFirst + QPoint(0, Distance + 1), Qt::LeftButton);
    ASSERT_EQ(Drags.size(), 1);
    EXPECT_EQ(Drags[0].size(), 3);
    Mouse(*Viewport, QEvent::MouseButtonRelease, OnFirst, Qt::NoButton);
  }
}

TEST_F(AttachmentDragDropTest, AChipDragsItsAttachmentOutAndADoubleClickOpensItInstead)
{
  auto* Strip = new TAttachmFrame2(&Window);
  Window.layout()->addWidget(Strip);
  Strip->Load(Vault.DB(), FidEntry, false, false);
  Strip->AddFiles({NewFile("a.txt", "aaa"), NewFile("b.txt", "bb")}, TAttachmentsFrame::amAttach, false);
  ASSERT_EQ(Strip->Chips().size(), 2);
  TAttachmentChip* Chip = Strip->Chips()[1];
  const QString Name = Strip->GetAttachments()->Get(Chip->Index())->GetFileName();
  QStringList Dragged;
  Strip->DragDrop().OnExecDrag = [&](QMimeData* Data) {
    std::unique_ptr<QMimeData> Owned(Data);
    EXPECT_EQ(DragSourceParentID, FidEntry);
    for (const QUrl& Url : Owned->urls())
      Dragged << QFileInfo(Url.toLocalFile()).fileName();
  };
  // Over the chip's name, as the user presses it.
  THandClock Hand;
  QWidget* Target = Chip->NameLab;
  const QPoint At(3, 3), Away = At + QPoint(QApplication::startDragDistance() + 1, 0);
  Mouse(*Target, QEvent::MouseButtonPress, At, Qt::LeftButton);
  Mouse(*Target, QEvent::MouseMove, Away, Qt::LeftButton);
  Mouse(*Target, QEvent::MouseButtonRelease, Away, Qt::NoButton);
  EXPECT_EQ(Dragged, QStringList{Name}) << "the chip's one attachment";
  EXPECT_EQ(DragSourceParentID, 0);

  // The second press of a double click comes as a double click: it opens the attachment, and
  // the move after it starts no drag.
  Mouse(*Target, QEvent::MouseButtonPress, At, Qt::LeftButton);
  Mouse(*Target, QEvent::MouseButtonRelease, At, Qt::NoButton);
  Mouse(*Target, QEvent::MouseButtonDblClick, At, Qt::LeftButton);
  Mouse(*Target, QEvent::MouseMove, Away, Qt::LeftButton);
  EXPECT_EQ(Launcher.Launched.size(), 1);
  EXPECT_EQ(Dragged.size(), 1);
}

TEST(AttachmentDragDrop, AMessageRefusesTheAttachmentsOfAMessageAndTakesAllOthers)
{
  const int64_t Message = CreateID(itMessage), OtherMessage = CreateID(itMessage), Entry = CreateID(itPassEntry);
  struct TCase
  {
    const char* Name;
    int64_t FrameParent;
    int64_t DragSourceParent;
    bool Refused;
  };
  const TCase Cases[] = {
    {"a message's files onto another message", Message, OtherMessage, true},
    {"a message's files back onto it", Message, Message, true},
    {"an entry's files onto a message", Message, Entry, false},
    {"files from outside onto a message", Message, 0, false},
    {"a message's files onto an entry", Entry, Message, false},
    {"a message's files onto the detached file list", -1, Message, false},
    {"a message's files onto a frame with no item", 0, Message, false},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(TAttachmentDragDrop::RefusesDrag(nullptr, Case.FrameParent, Case.DragSourceParent), Case.Refused)
      << Case.Name;
}

// A compose window writing Written from Answered, and a third message it only holds.
class TStandInComposeWindow : public QWidget, public IComposeWindow
{
public:
  QList<int64_t> ComposeMessageIDs() const override { return Ids; }
  QList<int64_t> Ids;
};

TEST(AttachmentDragDrop, AComposeWindowTakesTheAttachmentsOfMessagesItDoesNotWriteFrom)
{
  const int64_t Written = CreateID(itMessage), Answered = CreateID(itMessage), Third = CreateID(itMessage),
                Other = CreateID(itMessage);
  TStandInComposeWindow Window;
  Window.Ids = {Written, Answered, Third};
  QWidget* Frame = new QWidget(new QWidget(&Window));
  struct TCase
  {
    const char* Name;
    int64_t DragSourceParent;
    bool Refused;
  };
  const TCase Cases[] = {
    {"another message's files", Other, false},
    {"the files of the message it holds third", Third, false},
    {"the message being written", Written, true},
    {"the message it answers", Answered, true},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(TAttachmentDragDrop::RefusesDrag(Frame, Written, Case.DragSourceParent), Case.Refused) << Case.Name;
  Window.Ids = {Written};
  EXPECT_FALSE(TAttachmentDragDrop::RefusesDrag(Frame, Written, Answered)) << "a new message answers none";
  QWidget Elsewhere;
  EXPECT_TRUE(TAttachmentDragDrop::RefusesDrag(&Elsewhere, Written, Other)) << "outside a compose window";
}
