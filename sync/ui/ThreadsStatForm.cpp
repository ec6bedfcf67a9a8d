/*
 * Shows the running sync threads in a tree and does their periodic housekeeping. Tree rows hold
 * only a thread pointer, or plain texts for a run that has ended, and the delegate reads title,
 * status and progress from the live thread at each paint. A timer tick sweeps the thread list,
 * collects what finished runs left, rebuilds the rows and decides whether the window hides or pops
 * up. ShowModalWait relies on that same tick to end its loop. Closing goes through closeEvent,
 * while the timer hides the window directly and so bypasses it.
 */
#include "sync/ui/ThreadsStatForm.h"

#include <algorithm>

#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFrame>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "foundation/core/DesktopRect.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/Status.h"
#include "sync/threads/SynchrThread.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DrawText.h"
#include "foundation/text/URLScan.h"
#include "foundation/ui/MessageDialog.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/ThreadsWindowFrame.h"

namespace
{
constexpr int ThreadsCaptionText = /*lang*/ 1039;
constexpr int StopAllQuestionText = /*lang*/ 1040;
constexpr int ColumnCaptionsText = /*lang*/ 4215;
constexpr int HideBtnText = /*lang*/ 6302;
constexpr int StopAllBtnText = /*lang*/ 6303;
constexpr int StopBtnText = /*lang*/ 6304;
constexpr int QuestionCaptionText = /*lang*/ 82;

// Both the height of a one-line row and the unit for the tallest one, which is three times this
// value.
constexpr int DefaultNodeHeight = 24;
const QString BoundsName = QStringLiteral("StatThreads");
const QString ColumnsKey = QStringLiteral("StatThreadsColumns");
constexpr int DefaultColumnWidths[3] = {220, 240, 100};
// Painting, measuring and link hit-testing share these flags; if they differed, lines would wrap
// differently and clicks would miss the drawn links.
constexpr uint32_t TagTextFlags = DT_WORDBREAK | DT_NOPREFIX;

// The form constructed last; the thread list's factory holds the ownership, this is only a lookup
// pointer.
TThreadsStatForm* GForm = nullptr;

// The pointer sits in column 0 under Qt::UserRole, so an index of any column works. A row without
// that data, left by a finished run, gives nullptr, which callers must expect.
TBaseSynchrThread* ThreadOf(const QModelIndex& Index)
{
  return reinterpret_cast<TBaseSynchrThread*>(Index.siblingAtColumn(0).data(Qt::UserRole).value<quintptr>());
}

// The text rectangle of a cell: inset as the window always drew it.
QRect TextRect(const QRect& Cell, bool FirstColumn, bool LastColumn)
{
  // For column 0 with a cell 220 wide starting at x 0, the text begins at 11 and is 201 wide; a
  // middle column loses only the 8 on each side.
  QRect rect = Cell.adjusted(FirstColumn ? 3 : 0, 0, LastColumn ? -3 : 0, 0);
  return rect.adjusted(8, 2, -8, -2);
}

// A row's text in column 0 or 1: its thread's, or for the row a finished run left, the text the
// row keeps.
QString LinkedText(const QModelIndex& Index, int Column)
{
  TBaseSynchrThread* thread = ThreadOf(Index);
  const QString text =
    thread ? TThreadsStatForm::GetFieldText(*thread, Column) : Index.siblingAtColumn(Column).data().toString();
  // Only the status text is scanned for links; the title is passed on as it is.
  return Column == 1 ? DetectURLInString(text, false) : text;
}

class TThreadsDelegate : public TThreadCellDelegate
{
public:
  using TThreadCellDelegate::TThreadCellDelegate;

  // The texts are drawn with their links and line breaks.
  void PaintCell(QPainter& Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index, bool) const override
  {
    TBaseSynchrThread* thread = ThreadOf(Index);
    const int column = Index.column();
    if (column < 2)
      DrawTagText(Painter, LinkedText(Index, column), TextRect(Option.rect, column == 0, false), 0, false,
                  TagTextFlags);
    else if (thread)
    {
      TStatus* status = thread->GetStatus();
      // Progress above 1 is capped so that the bar can't outgrow its cell; -1 stands for a missing
      // status and suppresses the bar below.
      const double progress = status ? std::min(status->Progress(), 1.0) : -1;
      // A cancelled or finished thread loses its bar even while its row is still listed.
      if (!thread->Finished() && status && !status->Cancel && progress >= 0)
        DrawThreadProgress(Painter,
                           QRect(Option.rect.left() + 10, Option.rect.top() + 7, Option.rect.width() - 20 - 3, 9),
                           progress, QColor(240, 240, 240), QColor(49, 157, 213));
    }
  }

  // Only column 1 is measured, as it alone may wrap over several lines; the other columns ask for
  // the default height and the tree takes the tallest hint of the row.
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
  {
    QSize size = QStyledItemDelegate::sizeHint(Option, Index);
    int height = DefaultNodeHeight;
    if (Index.column() == 1)
    {
      // No painter is passed in here, so a one-pixel image supplies one for measuring the text.
      QImage scratch(1, 1, QImage::Format_ARGB32);
      QPainter painter(&scratch);
      painter.setFont(Option.font);
      const int width = Option.widget ? static_cast<const QTreeWidget*>(Option.widget)->columnWidth(1) : 240;
      const QRect rect = TextRect(QRect(0, 0, width, 1000), false, false);
      const int textHeight = DrawTagText(painter, LinkedText(Index, 1), rect, 0, false, TagTextFlags | DT_CALCRECT);
      // A text 40 high gives a row of 48, one of 10 gives the minimum 24, and one of 100 is cut at
      // 72.
      height = std::clamp(textHeight + 8, DefaultNodeHeight, 3 * DefaultNodeHeight);
    }
    size.setHeight(height);
    return size;
  }
};
}  // namespace

TThreadsStatForm::TThreadsStatForm(QWidget* Owner) : TAppWindowForm(Owner)
{
  setMinimumWidth(335);
  ThreadsVT = new QTreeWidget(this);
  ThreadsVT->setObjectName("ThreadsVT");
  ThreadsVT->setFrameShape(QFrame::NoFrame);
  ThreadsVT->setColumnCount(3);
  ThreadsVT->setRootIsDecorated(false);
  // Rows differ in height with their status text, so the tree has to ask the delegate about each
  // one.
  ThreadsVT->setUniformRowHeights(false);
  ThreadsVT->setItemDelegate(new TThreadsDelegate(ThreadsVT));
  // Without tracking, Qt sends mouse moves only while a button is held, and the link cursor and
  // hints in eventFilter would not appear on hovering.
  ThreadsVT->setMouseTracking(true);
  ThreadsVT->header()->setSectionsMovable(true);
  ThreadsVT->header()->setStretchLastSection(false);
  // Mouse events of a scroll area arrive at its viewport, not at the tree itself.
  ThreadsVT->viewport()->installEventFilter(this);
  FFrame = MakeThreadsWindowFrame(this, ThreadsVT);
  Panel1 = FFrame.Panel1;
  Shape1 = FFrame.Shape1;
  HideBtn = FFrame.HideBtn;
  StopBtn = FFrame.StopBtn;
  StopAllBtn = FFrame.StopAllBtn;

  connect(HideBtn, &QPushButton::clicked, this, [this] { HideBtnClick(); });
  connect(StopBtn, &QPushButton::clicked, this, [this] { StopBtnClick(); });
  connect(StopAllBtn, &QPushButton::clicked, this, [this] { StopAllBtnClick(); });
  connect(ThreadsVT, &QTreeWidget::currentItemChanged, this, [this] { ThreadsVTFocusChanged(); });
  // itemClicked carries no position, so the cursor's is used to find the link under it.
  connect(ThreadsVT, &QTreeWidget::itemClicked, this,
          [this] { ThreadsVTClick(ThreadsVT->viewport()->mapFromGlobal(QCursor::pos())); });

  // FormCreate.
  HideIfWait = true;
  TRect bounds{0, 0, 600, 200};
  int64_t columns = 0;
  if (Params::SettingsIni)
  {
    bounds = InDesktopRect(Params::ReadRect(Params::MainFormSection(), BoundsName, 600, 200));
    columns = Params::SettingsIni->ReadInt64(Params::MainFormSection(), ColumnsKey, 0);
  }
  setGeometry(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
  QFont font = this->font();
  font.setPointSize(std::min<int>(Params::MainForm.FontSize, 12));
  setFont(font);
  for (int i = 0; i < 3; ++i)
  {
    // Each width takes 16 bits, column 0 lowest: 220, 240 and 100 are packed as 0x6400F000DC. A
    // zero part, as when nothing was stored, falls back to the default width.
    const int width = int((columns >> (16 * i)) & 0xFFFF);
    ThreadsVT->setColumnWidth(i, width > 0 ? width : DefaultColumnWidths[i]);
  }
  Panel1Resize();
  LanguageChanged();

  Timer1.setInterval(250);
  connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1.start();
  GForm = this;
}

TThreadsStatForm::~TThreadsStatForm()
{
  // FormDestroy.
  if (Params::SettingsIni)
  {
    int64_t columns = 0;
    // The mask keeps a width within its own 16 bits, matching how the constructor unpacks it.
    for (int i = 0; i < 3; ++i)
      columns += int64_t(ThreadsVT->columnWidth(i) & 0xFFFF) << (16 * i);
    Params::SettingsIni->WriteInt64(Params::MainFormSection(), ColumnsKey, columns);
  }
  // A newer form may have taken the pointer over; then it must stay.
  if (GForm == this)
    GForm = nullptr;
}

void TThreadsStatForm::Install()
{
  SetThreadsViewFactory([] { return std::make_unique<TThreadsStatForm>(); });
}

TThreadsStatForm* TThreadsStatForm::Instance()
{
  return GForm;
}

// Also called by the constructor to set the first texts, so it needs the buttons and the tree to
// exist already.
void TThreadsStatForm::LanguageChanged()
{
  TAppWindowForm::LanguageChanged();
  setWindowTitle(GetLangStr(ThreadsCaptionText));
  HideBtn->setText(GetLangStr(HideBtnText));
  StopBtn->setText(GetLangStr(StopBtnText));
  StopAllBtn->setText(GetLangStr(StopAllBtnText));
  QStringList captions;
  for (int i = 0; i < 3; ++i)
    captions << GetLangSubStr(ColumnCaptionsText, i).toUpper();
  ThreadsVT->setHeaderLabels(captions);
}

// Column 2 yields an empty text because the delegate draws a progress bar there; a thread without
// a status yields an empty title.
QString TThreadsStatForm::GetFieldText(TBaseSynchrThread& Thread, int Column)
{
  if (Column == 0)
  {
    TStatus* status = Thread.GetStatus();
    return status ? status->Title() : QString();
  }
  if (Column == 1)
    return Thread.GetStatusText();
  return QString();
}

// Rebuilds all rows from the thread list, then appends the finished runs below them. The focused
// thread is read before the clear and compared by pointer only, so focus survives as long as that
// thread is still listed; focus on a finished run's row is not restored.
void TThreadsStatForm::ThreadsChanged()
{
  TSyncThreadList* list = SyncThreadList();
  const std::vector<TBaseSynchrThread*> rows = list ? list->Rows() : std::vector<TBaseSynchrThread*>();
  TBaseSynchrThread* focused = ThreadsVT->currentItem() ? ThreadOf(ThreadsVT->currentIndex()) : nullptr;
  ThreadsVT->clear();
  for (TBaseSynchrThread* thread : rows)
  {
    // The profile runs again: the row its last run left gives way to the new run's.
    std::erase_if(FDone, [&](const TSyncThreadList::TDoneRow& done) { return done.idThread == thread->idThread(); });
    auto* item = new QTreeWidgetItem(ThreadsVT);
    item->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(thread)));
    if (thread == focused)
      ThreadsVT->setCurrentItem(item);
  }
  // These items get no thread pointer, which is what disables the Stop button and the progress bar
  // for them.
  for (const TSyncThreadList::TDoneRow& done : FDone)
    new QTreeWidgetItem(ThreadsVT, {done.Title, done.Text});
  ThreadsVTFocusChanged();
}

void TThreadsStatForm::Timer1Timer()
{
  // Status and progress change without any signal to the tree, so each tick repaints it and lays
  // it out again to let row heights follow the texts.
  ThreadsVT->viewport()->update();
  ThreadsVT->doItemsLayout();
  TSyncThreadList::TSweep sweep;
  if (TSyncThreadList* list = SyncThreadList())
  {
    // Titles must be noted before the sweep, which may free the threads they come from.
    for (TBaseSynchrThread* thread : list->Rows())
      if (const QString title = GetFieldText(*thread, 0); !title.isEmpty())
        FTitles[thread->idThread()] = title;
    // The sweep can change the list, so the rows are fetched again afterwards rather than reused.
    sweep = list->Sweep(HideIfWait);
    if (isVisible())
      HideIdlePhoneRows(list->Rows());
  }
  if (!sweep.Done.empty())
  {
    for (TSyncThreadList::TDoneRow& done : sweep.Done)
    {
      if (done.Title.isEmpty())
        done.Title = FTitles.value(done.idThread);
      // A profile keeps one finished row at most: an older one with the same id is dropped before
      // the new one goes in front.
      std::erase_if(FDone, [&](const TSyncThreadList::TDoneRow& kept) { return kept.idThread == done.idThread; });
      FDone.insert(FDone.begin(), std::move(done));
    }
    ThreadsChanged();
  }
  // The wait at database close ends with the threads; otherwise what finished runs left keeps
  // the window open until the user has read it and closes it.
  const bool keepForDone = !FDone.empty() && !Terminating && !FInModal;
  // Terminating overrides FNoAutoClose, so a window told to stay open still can't hold up the
  // database close.
  if ((!FNoAutoClose || Terminating) && sweep.Errors + sweep.Active == 0)
  {
    if (isVisible() && !keepForDone)
    {
      // Set before hiding, because ShowModalWait leaves its loop once the window is invisible and
      // then returns this flag.
      FModalResultOK = true;
      hide();
      emit ClosedByTimer();
    }
    // With no errors or active threads left, the user's dismissal expires and the next failure may
    // open the window again.
    FIgnoreError = false;
  }
  else if (!isVisible())
  {
    if (sweep.Errors == 0)
      FErrorShow = false;
    else if (!FErrorShow && !FIgnoreError)
    {
      // An unset callback counts as a hidden status bar, so the window opens. FErrorShow is set
      // either way, which keeps later ticks from raising the same errors again.
      if (!StatusBarVisible || !StatusBarVisible())
        show();
      FErrorShow = true;
    }
  }
}

void TThreadsStatForm::HideIdlePhoneRows(const std::vector<TBaseSynchrThread*>& Rows)
{
  // An Android phone's thread stays between exchanges: once one ended well its row gives way
  // until the phone's next exchange starts; an error keeps it in sight.
  for (int i = 0; i < ThreadsVT->topLevelItemCount(); ++i)
  {
    QTreeWidgetItem* item = ThreadsVT->topLevelItem(i);
    TBaseSynchrThread* row = ThreadOf(ThreadsVT->model()->index(i, 0));
    // The tree may still hold a pointer to a thread the sweep has just freed. It is compared with
    // the current list before anything dereferences it.
    if (!row || std::find(Rows.begin(), Rows.end(), row) == Rows.end())
      continue;
    auto* thread = dynamic_cast<TSynchrThread*>(row);
    // Threads of other types give a null status here and keep their visibility.
    TStatus* status =
      thread && thread->ThreadParam() && thread->SyncType() == stAndroid ? thread->GetStatus() : nullptr;
    if (!status)
      continue;
    if (!item->isHidden() && status->Finished && thread->Error().isEmpty())
      item->setHidden(true);
    else if (item->isHidden() && !status->Finished)
      item->setHidden(false);
  }
}

// Runs events in place until the window is hidden; the timer's ticks keep waking the loop. The
// result is true only when Timer1Timer did the hiding. FInModal also stops finished runs' rows
// from keeping the window open.
bool TThreadsStatForm::ShowModalWait()
{
  FModalResultOK = false;
  FInModal = true;
  HideBtn->setEnabled(false);
  setWindowModality(Qt::ApplicationModal);
  show();
  QEventLoop loop;
  connect(this, &TThreadsStatForm::ClosedByTimer, &loop, &QEventLoop::quit);
  while (isVisible())
    loop.processEvents(QEventLoop::WaitForMoreEvents);
  setWindowModality(Qt::NonModal);
  HideBtn->setEnabled(true);
  FInModal = false;
  return FModalResultOK;
}

void TThreadsStatForm::closeEvent(QCloseEvent* Event)
{
  // FormCloseQuery: the user closes the wait at database close.
  if (Terminating && FInModal && !FModalResultOK)
  {
    // Refusing returns before any state below changes, so the wait continues with its rows intact.
    if (PromptMessageBox(GetLangStr(StopAllQuestionText), GetLangStr(QuestionCaptionText),
                         MB_YESNO | MB_ICONQUESTION) != IDYES)
    {
      Event->ignore();
      return;
    }
    TerminateAllThread();
  }
  // FormClose. The user has seen what finished runs left.
  if (FErrorShow)
    FIgnoreError = true;
  if (!FDone.empty())
  {
    FDone.clear();
    ThreadsChanged();
  }
  TAppWindowForm::closeEvent(Event);
}

void TThreadsStatForm::resizeEvent(QResizeEvent* Event)
{
  TAppWindowForm::resizeEvent(Event);
  Panel1Resize();
  StoreBounds();
}

void TThreadsStatForm::moveEvent(QMoveEvent* Event)
{
  TAppWindowForm::moveEvent(Event);
  StoreBounds();
}

void TThreadsStatForm::StoreBounds()
{
  // Moves and resizes before the window is shown, such as the constructor's setGeometry, are not
  // stored.
  if (!isVisible() || !Params::SettingsIni)
    return;
  // QRect::right() is the last pixel inside, while TRect holds the edge after it: left 100 with
  // width 600 gives right() 699 and stores 700.
  const QRect frame = geometry();
  Params::WriteRect(Params::MainFormSection(), BoundsName,
                    TRect{frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1});
}

void TThreadsStatForm::HideBtnClick()
{
  close();
}

void TThreadsStatForm::StopAllBtnClick()
{
  TerminateAllThread();
}

void TThreadsStatForm::StopBtnClick()
{
  // A finished run's row has no thread, so nothing is stopped for it.
  if (TBaseSynchrThread* thread = ThreadsVT->currentItem() ? ThreadOf(ThreadsVT->currentIndex()) : nullptr)
    TerminateThread(thread->idThread());
}

void TThreadsStatForm::ThreadsVTFocusChanged()
{
  StopBtn->setEnabled(ThreadsVT->currentItem() && ThreadOf(ThreadsVT->currentIndex()));
}

// Repeats the delegate's layout for the cell, with the same text, inset and flags, and asks which
// link lies at the point. Column 1 is the only one searched.
QString TThreadsStatForm::GetURLFromTree(const QPoint& Point)
{
  const QModelIndex index = ThreadsVT->indexAt(Point);
  if (!index.isValid() || index.column() != 1)
    return QString();
  const QRect rect = TextRect(ThreadsVT->visualRect(index), false, false);
  QImage scratch(1, 1, QImage::Format_ARGB32);
  QPainter painter(&scratch);
  painter.setFont(ThreadsVT->font());
  return GetTagTextURL(painter, LinkedText(index, 1), rect, 0, Point.x(), Point.y(), TagTextFlags);
}

bool TThreadsStatForm::eventFilter(QObject* Watched, QEvent* Event)
{
  // ThreadsVTMouseMove: the link cursor over a link, the thread's hint over its row.
  if (Watched == ThreadsVT->viewport() && Event->type() == QEvent::MouseMove)
  {
    const QPoint point = static_cast<QMouseEvent*>(Event)->position().toPoint();
    ThreadsVT->viewport()->setCursor(GetURLFromTree(point).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    const QModelIndex index = ThreadsVT->indexAt(point);
    TBaseSynchrThread* thread = index.isValid() ? ThreadOf(index) : nullptr;
    // Finished runs' rows and threads without a hint also hide a tooltip left from the row before.
    if (thread && !thread->Hint().isEmpty())
      QToolTip::showText(ThreadsVT->viewport()->mapToGlobal(point + QPoint(8, 16)), thread->Hint(), ThreadsVT);
    else
      QToolTip::hideText();
  }
  // The move is only observed; the base class still decides whether it is consumed.
  return TAppWindowForm::eventFilter(Watched, Event);
}

void TThreadsStatForm::ThreadsVTClick(const QPoint& Point)
{
  const QString url = GetURLFromTree(Point);
  if (!url.isEmpty())
    QDesktopServices::openUrl(QUrl(url));
}

void TThreadsStatForm::Panel1Resize()
{
  PlaceThreadsButtons(FFrame);
}
