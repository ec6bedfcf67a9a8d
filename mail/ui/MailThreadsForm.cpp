#include "mail/ui/MailThreadsForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/core/DesktopRect.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Shell.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DrawText.h"
#include "foundation/text/URLScan.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/ThreadsWindowFrame.h"
#include "mail/threads/IMAPThreadManager.h"
#include "mail/threads/MailThreadList.h"
#include "mail/ui/MailThreadsModel.h"

namespace
{
constexpr int CaptionText = /*lang*/ 6300;
constexpr int ColumnCaptionsText = /*lang*/ 6301;
constexpr int HideBtnText = /*lang*/ 6302;
constexpr int StopAllText = /*lang*/ 6303;
constexpr int StopBtnText = /*lang*/ 6304;

constexpr int DesignedWidths[TMailThreadsModel::ColumnCount] = {95, 220, 100, 164};
constexpr uint32_t TagTextFlags = DT_WORDBREAK | DT_NOPREFIX;

TMailThreadsForm* GForm = nullptr;
// Kept for the run only: the window's last bounds and its column widths (four 16-bit values).
QRect GBounds;
int64_t GColumns = 0;
// The managers the user collapsed, by account.
QSet<int32_t> GCollapsed;

// The margin of a cell's text: a larger font needs more room.
int CellMargin()
{
  return Params::MainForm.FontSize > 9 ? 5 : 4;
}

int DefaultNodeHeight(const QWidget* Widget)
{
  return Widget->fontMetrics().height() + 2 * CellMargin() + 2;
}

// The rectangle the status text is laid out in, in drawing and in the link hit test alike.
QRect StatusRect(const QRect& Cell)
{
  return Cell.adjusted(8, CellMargin() - 1, -8 - 3, -CellMargin());
}

QIcon StateImage(const QWidget* Widget, int Image)
{
  QStyle* Style = Widget->style();
  switch (Image)
  {
  case 1: return Style->standardIcon(QStyle::SP_ArrowUp);
  case 2: return Style->standardIcon(QStyle::SP_DialogApplyButton);
  case 4: return Style->standardIcon(QStyle::SP_MessageBoxCritical);
  default: return Style->standardIcon(QStyle::SP_ArrowDown);
  }
}

class TMailThreadsDelegate : public TThreadCellDelegate
{
public:
  using TThreadCellDelegate::TThreadCellDelegate;

  void PaintCell(QPainter& Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index,
                 bool Selected) const override
  {
    const QRect Cell = Option.rect;
    const int m = CellMargin();
    const QString Text = Index.data().toString();
    switch (Index.column())
    {
    case TMailThreadsModel::colAccount:
      // A worker's row leaves the account to its manager's.
      if (!Index.parent().isValid())
        Painter.drawText(Cell.adjusted(8 + 3, m - 1, -8, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         Option.fontMetrics.elidedText(Text, Qt::ElideRight, Cell.width() - 19));
      break;
    case TMailThreadsModel::colTask:
    {
      const int Size = 16;
      const QRect Image(Cell.left() + 8, Cell.top() + m - 1, Size, Size);
      StateImage(Option.widget, Index.data(TMailThreadsModel::ImageRole).toInt()).paint(&Painter, Image);
      const QRect TextRect = Cell.adjusted(8 + 20, m - 1, -8, 0);
      Painter.drawText(TextRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       Option.fontMetrics.elidedText(Text, Qt::ElideRight, TextRect.width()));
      break;
    }
    case TMailThreadsModel::colProgress:
    {
      const double Progress = Index.data(TMailThreadsModel::ProgressRole).toDouble();
      if (Progress < 0)
        break;
      const QRect Bar(Cell.left() + 10, Cell.top() + m - 1 + (Option.fontMetrics.height() - 9) / 2,
                      std::max(0, Cell.width() - 20), 9);
      DrawThreadProgress(Painter, Bar, Progress, Selected ? QColor(0xC0, 0xC0, 0xC0) : QColor(0xF0, 0xF0, 0xF0),
                         Selected ? Option.palette.color(QPalette::Base) : QColor(0x31, 0x9D, 0xD5));
      break;
    }
    case TMailThreadsModel::colStatus:
      DrawTagText(Painter, MailThreadStatusTagText(Text, Selected), StatusRect(Cell), 0, false, TagTextFlags);
      break;
    default: break;
    }
  }

  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
  {
    QSize Size = QStyledItemDelegate::sizeHint(Option, Index);
    const int Default = DefaultNodeHeight(Option.widget);
    int Height = Default;
    if (Index.column() == TMailThreadsModel::colStatus)
    {
      // The status wraps: the row grows with it, up to four rows.
      QImage Scratch(1, 1, QImage::Format_ARGB32);
      QPainter Painter(&Scratch);
      Painter.setFont(Option.font);
      const auto* Tree = static_cast<const QTreeView*>(Option.widget);
      const QRect Rect = StatusRect(QRect(0, 0, Tree->columnWidth(TMailThreadsModel::colStatus), 1000));
      const int TextHeight = DrawTagText(Painter, MailThreadStatusTagText(Index.data().toString(), false), Rect, 0,
                                         false, TagTextFlags | DT_CALCRECT);
      Height = std::clamp(TextHeight + 2 * CellMargin(), Default, 4 * Default);
    }
    else if (Index.column() == TMailThreadsModel::colProgress)
      Size.setWidth(100);
    Size.setHeight(Height);
    return Size;
  }
};
}

TMailThreadsForm::TMailThreadsForm(QWidget* Owner) : TAppWindowForm(Owner)
{
  setObjectName("MailThreadsForm");
  setMinimumWidth(SPix(this, 335));
  ThreadsVT = new QTreeView(this);
  ThreadsVT->setObjectName("ThreadsVT");
  ThreadsVT->setFrameShape(QFrame::NoFrame);
  Model = new TMailThreadsModel(this);
  ThreadsVT->setModel(Model);
  ThreadsVT->setItemDelegate(new TMailThreadsDelegate(ThreadsVT));
  ThreadsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ThreadsVT->setUniformRowHeights(false);
  ThreadsVT->setMouseTracking(true);
  ThreadsVT->setTreePosition(TMailThreadsModel::colTask);
  ThreadsVT->header()->setStretchLastSection(true);
  ThreadsVT->viewport()->installEventFilter(this);
  FFrame = MakeThreadsWindowFrame(this, ThreadsVT);
  StopBtn = FFrame.StopBtn;
  HideBtn = FFrame.HideBtn;
  StopAll = FFrame.StopAllBtn;

  connect(StopBtn, &QPushButton::clicked, this, [this] { StopBtnClick(); });
  connect(StopAll, &QPushButton::clicked, this, [this] { StopAllClick(); });
  connect(HideBtn, &QPushButton::clicked, this, [this] { close(); });
  connect(ThreadsVT->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& Current) { StopBtn->setEnabled(Current.isValid()); });
  connect(ThreadsVT, &QTreeView::collapsed, this, [this](const QModelIndex& Index) {
    if (const TMailThreadRow* Row = Model->Row(Index))
      GCollapsed.insert(Row->idAccount);
  });
  connect(ThreadsVT, &QTreeView::expanded, this, [this](const QModelIndex& Index) {
    if (const TMailThreadRow* Row = Model->Row(Index))
      GCollapsed.remove(Row->idAccount);
  });

  // FormCreate: the kept bounds, onto the desktop; the designed size at first.
  QFont Font = font();
  Font.setPointSize(std::min<int>(Params::MainForm.FontSize, 12));
  setFont(Font);
  ThreadsVT->setFont(Font);
  if (GBounds.isValid())
  {
    const TRect Kept = InDesktopRect(TRect{GBounds.left(), GBounds.top(), GBounds.right() + 1, GBounds.bottom() + 1});
    setGeometry(Kept.Left, Kept.Top, Kept.Width(), Kept.Height());
  }
  else
    resize(SPix(this, 592), SPix(this, 260));
  for (int I = 0; I < TMailThreadsModel::ColumnCount; ++I)
  {
    const int Width = int((GColumns >> (16 * I)) & 0xFFFF);
    ThreadsVT->setColumnWidth(I, Width > 0 ? Width : SPix(this, DesignedWidths[I]));
  }
  LanguageChanged();

  Timer1.setInterval(500);
  connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1.start();
  GForm = this;
}

TMailThreadsForm::~TMailThreadsForm()
{
  // FormDestroy.
  Timer1.stop();
  GColumns = 0;
  for (int I = 0; I < TMailThreadsModel::ColumnCount; ++I)
    GColumns |= int64_t(ThreadsVT->columnWidth(I) & 0xFFFF) << (16 * I);
  if (GForm == this)
    GForm = nullptr;
}

void TMailThreadsForm::Install()
{
  OnThreadStarted = [] { Ensure()->ClearIgnoreError(); };
  OnShowThreads = [] { Ensure()->ShowUp(); };
  OnThreadsDone = [] { delete GForm; };
}

TMailThreadsForm* TMailThreadsForm::Instance()
{
  return GForm;
}

TMailThreadsForm* TMailThreadsForm::Ensure()
{
  return GForm ? GForm : new TMailThreadsForm();
}

void TMailThreadsForm::LanguageChanged()
{
  TAppWindowForm::LanguageChanged();
  setWindowTitle(GetLangStr(CaptionText));
  HideBtn->setText(GetLangStr(HideBtnText));
  StopAll->setText(GetLangStr(StopAllText));
  StopBtn->setText(GetLangStr(StopBtnText));
  QStringList Headers;
  for (int I = 0; I < TMailThreadsModel::ColumnCount; ++I)
    Headers << GetLangSubStr(ColumnCaptionsText, I).toUpper();
  Model->Headers = Headers;
  emit Model->headerDataChanged(Qt::Horizontal, 0, TMailThreadsModel::ColumnCount - 1);
  Panel1Resize();
}

void TMailThreadsForm::UpdateThreads()
{
  Model->Update(MailThreadRows(MailThreads()));
  for (int I = 0; I < Model->rowCount(); ++I)
  {
    const QModelIndex Index = Model->index(I, 0);
    const TMailThreadRow* Row = Model->Row(Index);
    if (Row && Row->Manager)
      ThreadsVT->setExpanded(Index, Row->Error || !GCollapsed.contains(Row->idAccount));
  }
  ThreadsVT->doItemsLayout();
  ThreadsVT->viewport()->update();
}

void TMailThreadsForm::Timer1Timer(bool ForceUp)
{
  if (isVisible())
    UpdateThreads();
  int Errors = 0, Running = 0;
  for (TMailThread* Thread : MailThreads())
    if (Thread->HasError())
    {
      ++Errors;
      if (ShowAccountError)
        ShowAccountError(Thread->FidAccount);
    }
    else if (Thread->IsRun())
      ++Running;
  if (ShowAccountError)
    ShowAccountError(Errors == 0 ? -2 : -1);
  if (isVisible())
  {
    // The user sees the error: closing the window over it keeps it away.
    if (Errors > 0)
      FErrorShow = true;
    if (FNoAutoClose && !Terminating)
      return;
    if (Running == 0 && Errors == 0)
    {
      hide();
      FIgnoreError = false;
    }
    return;
  }
  if (Errors == 0)
  {
    FErrorShow = false;
    return;
  }
  if (FErrorShow || FIgnoreError)
  {
    if (!ForceUp)
      return;
  }
  // The status bar tells of the error where it can, unless the user asked for the window.
  if (ForceUp || !StatusBarVisible || !StatusBarVisible())
    ShowUp();
  FErrorShow = true;
}

void TMailThreadsForm::ShowUp()
{
  // A window shown under a modal dialog cannot be used, and once the dialog closes the window
  // manager raises the dialog's owner over it: it comes up when the dialog is gone instead.
  if (auto* Modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
  {
    if (!FShowPending)
    {
      FShowPending = true;
      FAnchor = Modal;
      connect(
        Modal, &QDialog::finished, this,
        [this] {
          QTimer::singleShot(0, this, [this] {
            FShowPending = false;
            ShowUp();
          });
        },
        Qt::SingleShotConnection);
    }
    return;
  }
  // Left to the window manager, a window without a place of its own lands in the screen's
  // corner, away from what the user is looking at: the first one is centred on the program's
  // window.
  if (!FPlaced && !GBounds.isValid())
  {
    QWidget* Anchor = FAnchor ? FAnchor.data() : QApplication::activeWindow();
    while (Anchor && Anchor->parentWidget())
      Anchor = Anchor->parentWidget()->window();
    const QScreen* Screen = Anchor ? Anchor->screen() : QGuiApplication::primaryScreen();
    // Not shown yet, the window's frame is taken to be as large as its program window's.
    QRect Frame(QPoint(), Anchor ? size() + Anchor->frameGeometry().size() - Anchor->size() : size());
    Frame.moveCenter(Anchor ? Anchor->frameGeometry().center() : Screen->availableGeometry().center());
    const TRect OnScreen = InDesktopRect(TRect{Frame.left(), Frame.top(), Frame.right() + 1, Frame.bottom() + 1});
    move(OnScreen.Left, OnScreen.Top);
  }
  FPlaced = true;
  FAnchor = nullptr;
  show();
  raise();
  activateWindow();
  UpdateThreads();
}

void TMailThreadsForm::closeEvent(QCloseEvent* Event)
{
  if (FErrorShow)
    FIgnoreError = true;
  TAppWindowForm::closeEvent(Event);
}

void TMailThreadsForm::resizeEvent(QResizeEvent* Event)
{
  TAppWindowForm::resizeEvent(Event);
  // Kept only while the window fits on its screen, and only once it is shown: before that it
  // has no place yet, and a kept corner would put every later window there.
  const QScreen* Screen = screen();
  if (isVisible() && (!Screen || Screen->availableGeometry().adjusted(-6, -6, 6, 6).contains(frameGeometry())))
    GBounds = geometry();
  Panel1Resize();
}

void TMailThreadsForm::Panel1Resize()
{
  PlaceThreadsButtons(FFrame);
}

void TMailThreadsForm::StopBtnClick()
{
  const TMailThreadRow* Row = Model->Row(ThreadsVT->currentIndex());
  if (!Row)
    return;
  for (TMailThread* Thread : MailThreads())
  {
    if (Row->idThread >= 0 && Thread->FidThread == Row->idThread)
      Thread->Cancel(true);
    // A worker stops through its manager's pool.
    if (Row->idThread < 0 && Thread->FidAccount == Row->idAccount)
      if (auto* Manager = dynamic_cast<TIMAPThreadManager*>(Thread))
        for (int I = 0; I < Manager->WorkerCount(); ++I)
          if (-1 - Manager->Worker(I).ThreadNumber() == Row->idThread)
            Manager->Worker(I).Cancel(true);
  }
}

void TMailThreadsForm::StopAllClick()
{
  // Every thread starts stopping at once; the forced stop of each then waits for the slowest
  // alone instead of once per thread.
  const std::vector<TMailThread*> Threads = MailThreads();
  for (TMailThread* Thread : Threads)
    Thread->Cancel(false);
  for (TMailThread* Thread : Threads)
    Thread->Cancel(true);
}

QString TMailThreadsForm::GetURLFromTree(const QPoint& Point)
{
  const QModelIndex Index = ThreadsVT->indexAt(Point);
  if (!Index.isValid() || Index.column() != TMailThreadsModel::colStatus)
    return QString();
  QImage Scratch(1, 1, QImage::Format_ARGB32);
  QPainter Painter(&Scratch);
  Painter.setFont(ThreadsVT->font());
  const bool Selected = ThreadsVT->selectionModel()->isSelected(Index);
  return GetTagTextURL(Painter, MailThreadStatusTagText(Index.data().toString(), Selected),
                       StatusRect(ThreadsVT->visualRect(Index)), 0, Point.x(), Point.y(), TagTextFlags);
}

bool TMailThreadsForm::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Watched == ThreadsVT->viewport())
  {
    if (Event->type() == QEvent::MouseMove)
    {
      const QString URL = GetURLFromTree(static_cast<QMouseEvent*>(Event)->position().toPoint());
      ThreadsVT->viewport()->setCursor(URL.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }
    else if (Event->type() == QEvent::MouseButtonRelease)
    {
      const QString URL = GetURLFromTree(static_cast<QMouseEvent*>(Event)->position().toPoint());
      if (!URL.isEmpty())
        ShellOpen(URL);
    }
  }
  return TAppWindowForm::eventFilter(Watched, Event);
}
