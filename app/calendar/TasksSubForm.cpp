/*
 * Shows events and to-dos day by day in a tree: an agenda around today or, in week mode, seven
 * days from the side bar's date. ReloadTasks reads the interval into the view's list, and
 * BuildRows turns it into a heading, item rows and a footer per day, which the delegate measures
 * and paints. Rows point straight into that list, so they are cleared before it is reread, merged
 * or destroyed. Notifier changes lead to a reread; a server vault's alert starts a background
 * read, whose result event() merges.
 */
#include "app/calendar/TasksSubForm.h"

#include "app/calendar/TasksRoutines.h"
#include "app/shell/ModuleHost.h"
#include "controls/VTEditors.h"
#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/AgendaParams.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "foundation/text/DateTexts.h"
#include "foundation/ui/NodeTree.h"
#include "model/items/UndoStack.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"
#include "model/types/ToDo.h"
#include "model/views/TaskView.h"
#include "platform/core/Exception.h"
#include "sync/threads/SyncThread.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace
{
constexpr int WeekAllDayText = /*lang*/ 887;
constexpr int AllDayText = /*lang*/ 2203;
constexpr int YesterdayText = /*lang*/ 2204;
constexpr int TodayWordText = /*lang*/ 803;
constexpr int NothingPlannedText = /*lang*/ 3257;

// Card and text colours of the light and the dark theme ($00BBGGRR).
constexpr TColor PastDayColor = 15856113;
constexpr TColor PastDayDarkColor = 1710618;
// Blue is the high byte: 14851126 is $E29C36, so red 54, green 156 and blue 226.
constexpr TColor TodayBorderColor = 14851126;
constexpr TColor HeadingTextColor = 6710886;
constexpr TColor HeadingTextDarkColor = 14737632;
constexpr TColor HotRowColor = 16446182;
constexpr TColor HotRowDarkColor = 3684408;
constexpr TColor DoneTextColor = 8421504;
constexpr TColor EndedTextColor = 10526880;
constexpr TColor PastDueDarkColor = 9342719;
constexpr TColor DragFrameColor = 6013175;

QColor Colour(TColor Value)
{
  return ColorToQColor(Value);
}

bool DarkTheme()
{
  // Judged by the window colour's lightness, from 0 to 255, at the time of the call.
  return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

// A time of day in the short time format, to the minute.
QString ShortTime(QTime Time)
{
  // Takes the seconds out together with the separator before them: H:mm:ss becomes H:mm. It is
  // static so that the pattern is built once.
  static const QRegularExpression Seconds(QStringLiteral("[:.]?s+"));
  return QLocale().toString(Time, DefaultFormatSettings().ShortTimeFormat.remove(Seconds));
}

TDateTime TodayDate()
{
  return TDateTime::FromQDate(Clock::Today());
}

// The agenda of the vault's alerts: the alert is registered once, under this key.
const char AgendaEventKey = 0;
// The form that alerts go to, the one created last. The alert's callback asks here instead of
// holding a form, so an alert that comes after the form has gone finds null and does nothing.
QPointer<TTasksSubForm>& CurrentAgenda()
{
  static QPointer<TTasksSubForm> Form;
  return Form;
}
}  // namespace

// Draws the agenda's rows (day cards, headings, items, footers) and sizes them; edits titles.
class TAgendaDelegate : public TVTEditDelegate
{
public:
  TAgendaDelegate(TTasksSubForm& Form, QAbstractItemView* Tree) : TVTEditDelegate(Tree), FForm(Form) {}

  // Gives heights, with a width of 0. The tree view takes the tallest cell of a row, so the title
  // in column 1 sets an item's height and the other cells answer with the default.
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
  {
    const TTreeNode* Node = FForm.Tree()->Model().NodeOf(Index);
    const int Row = FForm.DefaultRowHeight();
    if (!Node)
      return {0, Row};
    const QFontMetrics Metrics(Option.font);
    if (Node->Kind == TTasksSubForm::HeadingKind)
    {
      // In week mode a day without items gets height 0 for its heading and its footer, so it
      // disappears although its nodes exist.
      const bool Empty = !NextHasItems(Node);
      if (FForm.WeekMode())
        return {0, Empty ? 0 : Metrics.height() + 8};
      return {0, Metrics.height() * 22 / 18 + (Empty ? 12 : 16)};
    }
    if (Node->Kind == TTasksSubForm::FooterKind)
      return {0, FForm.WeekMode() ? (NextHasItems(Node, true) ? 4 : 0) : 12};
    TBaseTask* Task = FForm.TaskOf(Node);
    if (!Task || Index.column() != 1)
      return {0, Row};
    // The width is worked out from the viewport and the time column, not from the option, and is
    // passed through TitleRect so that the text wraps here as it does when painted. A change of
    // either width calls for a new measuring.
    const QRect Title = FForm.TitleRect(QRect(0, 0, std::max(FForm.Tree()->viewport()->width() - FForm.TimeColumnWidth(), 40), Row));
    // The height of 10000 is just room enough for wrapping; the rectangle returned has the height
    // the text needs.
    const QRect Needed =
      Metrics.boundingRect(QRect(0, 0, std::max(Title.width(), 20), 10000), Qt::TextWordWrap, Task->GetTitle());
    int Height = std::max(Row, Needed.height() + 6);
    // The tags take a line of their own under a title of several lines.
    if (!Task->GetTags().isEmpty() && (Height > Row + 2 || Metrics.horizontalAdvance(Task->GetTitle() + "  " + Task->GetTags()) > Title.width()))
      Height += Row;
    return {0, Height};
  }

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
  {
    const TTreeNode* Node = FForm.Tree()->Model().NodeOf(Index);
    if (!Node)
      return;
    Painter->save();
    const bool Dark = DarkTheme();
    QRect Cell = Option.rect;
    // Headings and footers span both columns, so their card reaches the right edge of the
    // viewport.
    if (Index.column() == 0 && FForm.Tree()->isFirstColumnSpanned(Index.row(), Index.parent()))
      Cell.setRight(FForm.Tree()->viewport()->width() - 1);
    // An item row carries no offset; the day is in its heading's DataID, where BuildRows put it.
    const int Offset = static_cast<int>(Node->Kind == 0 && Node->Parent ? Node->Parent->DataID : Node->DataID);
    const TDateTime Day = FForm.DayOfOffset(Offset);
    const bool IsToday = !FForm.WeekMode() && Offset == 0;
    // The day's card.
    if (!FForm.WeekMode())
      Painter->fillRect(Cell, Offset < 0 ? Colour(Dark ? PastDayDarkColor : PastDayColor) : Option.palette.color(QPalette::Base));
    if (Node->Kind == TTasksSubForm::HeadingKind)
      PaintHeading(*Painter, Cell, Day, Offset, Dark);
    else if (Node->Kind == 0)
      PaintItem(*Painter, Option, Index, *Node, Day, Dark);
    if (!FForm.WeekMode())
    {
      Painter->setPen(IsToday ? Colour(TodayBorderColor) : Option.palette.color(QPalette::Mid));
      Painter->drawLine(Cell.topLeft(), Cell.bottomLeft());
      Painter->drawLine(QPoint(FForm.Tree()->viewport()->width() - 1, Cell.top()),
                        QPoint(FForm.Tree()->viewport()->width() - 1, Cell.bottom()));
      if (Node->Kind == TTasksSubForm::HeadingKind)
        Painter->drawLine(Cell.topLeft(), QPoint(FForm.Tree()->viewport()->width() - 1, Cell.top()));
      if (Node->Kind == TTasksSubForm::FooterKind)
        Painter->drawLine(Cell.bottomLeft(), QPoint(FForm.Tree()->viewport()->width() - 1, Cell.bottom()));
    }
    // The day a drag points at is framed.
    if (!FForm.DragDate().IsNone() && FForm.DragDate() == Day && Node->Kind != TTasksSubForm::FooterKind)
    {
      Painter->setPen(QPen(Colour(DragFrameColor), 2));
      Painter->drawRect(Cell.adjusted(1, 1, -1, -1));
    }
    Painter->restore();
  }

private:
  // Whether the day of a heading (or of a footer) lists items.
  bool NextHasItems(const TTreeNode* Node, bool Footer = false) const
  {
    if (!Footer)
      return !Node->Children.empty();
    const TTreeNode* Root = Node->Parent;
    // Relies on the order in which BuildRows adds top-level nodes: a footer comes directly after
    // its own heading.
    return Root && Node->Row > 0 && !Root->Children[size_t(Node->Row - 1)]->Children.empty();
  }

  void PaintHeading(QPainter& Painter, const QRect& Cell, TDateTime Day, int Offset, bool Dark) const
  {
    QFont Font = Painter.font();
    Font.setBold(true);
    Painter.setFont(Font);
    Painter.setPen(Colour(Dark ? HeadingTextDarkColor : HeadingTextColor));
    const QRect Text = Cell.adjusted(FForm.WeekMode() ? 4 : 14, FForm.WeekMode() ? 2 : 6, -8, 0);
    Painter.drawText(Text, Qt::AlignLeft | Qt::AlignTop, FForm.HeadingText(Day));
    if (FForm.WeekMode())
      return;
    Font.setBold(false);
    Painter.setFont(Font);
    QRect DateRect = Text;
    // The weather module draws the forecast left of the date, from today on.
    if (Offset >= 0 && FForm.OnDrawWeather)
    {
      // The icon is a 16 pixel square that ends 7 pixels before the date, so the date's width has
      // to be known first.
      const int DateWidth = Painter.fontMetrics().horizontalAdvance(Day.ToQDate().toString(QLocale().dateFormat(QLocale::ShortFormat)));
      const QRect Icon = FForm.OnDrawWeather(Painter, QRect(Text.right() - DateWidth - 7 - 16, Text.top(), 16, 16), Day);
      // The rectangle the callback returns is kept by day offset, for WeatherRect to answer with
      // later.
      FForm.NoteWeatherRect(Offset, Icon);
    }
    Painter.drawText(DateRect, Qt::AlignRight | Qt::AlignTop, Day.ToQDate().toString(QLocale().dateFormat(QLocale::ShortFormat)));
  }

  void PaintItem(QPainter& Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index, const TTreeNode& Node,
                 TDateTime Day, bool Dark) const
  {
    TBaseTask* Task = FForm.TaskOf(&Node);
    if (!Task)
      return;
    const bool Selected = Option.state & QStyle::State_Selected;
    const QRect Cell = Option.rect;
    const TColor ItemColour = static_cast<TColor>(Task->GetColor());
    // One background wins, in this order: the selection, the item's own colour in the title cell,
    // the row under the mouse. A coloured title therefore does not change when the mouse is over
    // it.
    if (Selected)
      Painter.fillRect(Cell, Option.palette.color(FForm.Tree()->hasFocus() ? QPalette::Active : QPalette::Inactive,
                                                  QPalette::Highlight));
    else if (Index.column() == 1 && ItemColour != clNone)
      Painter.fillRect(Cell.adjusted(0, 1, 0, -1), Colour(ItemColour));
    else if (FForm.Tree()->HotNode() == &Node)
      Painter.fillRect(Cell, Colour(Dark ? HotRowDarkColor : HotRowColor));
    const bool Completed = Task->FCompletion == 100;
    // Left out in week mode, where Shows does not list items that have ended.
    const bool Ended = !FForm.WeekMode() && Task->GetCalendarEndTime() <= Clock::Now();
    QColor Ink = Option.palette.color(QPalette::Text);
    if (dynamic_cast<TToDo*>(Task) && Ended && !Completed)
    {
      // Two values of the setting are not colours: 0x20000000 means red, in a lighter tone on a
      // dark theme, and 0x1FFFFFFF means the grey of ended items. Other values are used as they
      // are.
      const int32_t PastDue = Params::Agenda.PastDueColor;
      Ink = PastDue == 0x20000000 ? (Dark ? Colour(PastDueDarkColor) : QColor(Qt::red))
            : PastDue == 0x1FFFFFFF ? Colour(EndedTextColor) : Colour(static_cast<TColor>(PastDue));
    }
    else if (Completed)
      Ink = Colour(Ended ? EndedTextColor : DoneTextColor);
    else if (Ended)
      Ink = Colour(EndedTextColor);
    // Comes after the choices above, so a selected row keeps a readable text whatever state the
    // item is in.
    if (Selected)
      Ink = Option.palette.color(QPalette::HighlightedText);
    QFont Font = Option.font;
    if (Completed && (dynamic_cast<TToDo*>(Task) ? Params::Agenda.StrikeOutToDos : Params::Agenda.StrikeOutEvents))
      Font.setStrikeOut(true);
    Painter.setFont(Font);
    if (Index.column() == 0)
    {
      Painter.setPen(Selected ? Ink : Option.palette.color(QPalette::WindowText));
      QRect Text = Cell.adjusted(6, 0, -4, 0);
      if (!FForm.WeekMode())
      {
        // The item's box comes first, where the list takes the clicks that tick it.
        QStyleOptionViewItem Box(Option);
        Box.features |= QStyleOptionViewItem::HasCheckIndicator;
        QStyle* Style = FForm.Tree()->style();
        Box.rect = Style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &Box, FForm.Tree());
        // The option may arrive with a check state of its own, so the three are cleared before the
        // item's is set. Only a completion of exactly 100 counts as ticked.
        Box.state = (Box.state & ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange)) |
                    (Completed ? QStyle::State_On : QStyle::State_Off);
        // A read-only item shows its box greyed.
        if (Task->GetReadOnly())
          Box.state &= ~QStyle::State_Enabled;
        Style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &Box, &Painter, FForm.Tree());
        Text.setLeft(Box.rect.right() + 6);
      }
      if (&Node == FForm.ArrowNode())
      {
        // The next appointment: a small arrow before its time.
        const int Mid = Cell.center().y();
        const int Left = Text.left() - 4;
        Painter.setBrush(Colour(TodayBorderColor));
        const QPoint Arrow[] = {QPoint(Left, Mid - 4), QPoint(Left + 5, Mid), QPoint(Left, Mid + 4)};
        Painter.drawPolygon(Arrow, 3);
        Text.setLeft(Text.left() + 6);
      }
      Painter.drawText(Text, Qt::AlignLeft | Qt::AlignVCenter, FForm.TimeText(*Task, Day));
      // The item's colour also runs as a strip along the right edge of the time cell. Unlike the
      // coloured title it stays visible when the row is selected.
      if (ItemColour != clNone)
        Painter.fillRect(QRect(Cell.right() - (FForm.WeekMode() ? 2 : 4), Cell.top(), FForm.WeekMode() ? 2 : 4, Cell.height()),
                         Colour(ItemColour));
      return;
    }
    // On a coloured title contrast goes before the state colours chosen above: dark text from a
    // lightness of 0.5 up, white below it. Past due or completed is then not told by the text
    // colour.
    if (ItemColour != clNone && !Selected)
      Ink = ColorToQColor(ItemColour).lightnessF() >= 0.5 ? (Dark ? QColor(Qt::black) : Option.palette.color(QPalette::WindowText))
                                                         : QColor(Qt::white);
    Painter.setPen(Ink);
    const QRect Title = FForm.TitleRect(Cell);
    // Reads sizeHint's decision back from the row's height. The margin of 2 and DefaultRowHeight
    // must agree in both places, or the tags would be drawn over the title or left out of their
    // line.
    const bool TagsLine = !Task->GetTags().isEmpty() && Cell.height() > FForm.DefaultRowHeight() + 2;
    QRect TitleArea = Title.adjusted(0, 3, 0, TagsLine ? -FForm.DefaultRowHeight() : 0);
    Painter.drawText(TitleArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     TagsLine || Task->GetTags().isEmpty() ? Task->GetTitle() : Task->GetTitle() + QStringLiteral("  #") + Task->GetTags());
    if (TagsLine)
      Painter.drawText(QRect(Title.left(), Cell.bottom() - FForm.DefaultRowHeight(), Title.width(), FForm.DefaultRowHeight()),
                       Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("#") + Task->GetTags());
    // A to-do shows a small box, a repeating event a loop, before the right edge.
    if (dynamic_cast<TToDo*>(Task))
      Painter.drawRect(QRect(Cell.right() - 14, Cell.top() + 5, 9, 9));
  }

  TTasksSubForm& FForm;
};

TTasksSubForm::TTasksSubForm(IModuleHost& Host, QWidget* Parent)
  : TSyncForm(Parent), FHost(Host), FDB(Host.DB()), FView(std::make_unique<TTaskView>(FDB)),
    FOwnUndo(std::make_unique<TUndoStack>(FDB))
{
  setObjectName("TasksSubForm");
  FView->Load(0);
  // Null selects the form's own undo stack, so the list has one registered from the start.
  SetUndoStack(nullptr);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  CreateTree();
  CreateMenu();
  FScrollTimer = new QTimer(this);
  // While the timer runs, the list moves by FScrollStep rows every 25 ms; the sign gives the
  // direction.
  FScrollTimer->setInterval(25);
  connect(FScrollTimer, &QTimer::timeout, this, [this] {
    if (QScrollBar* Bar = TasksVT->verticalScrollBar())
      Bar->setValue(Bar->value() + FScrollStep * DefaultRowHeight());
  });
  // Events and to-dos stored by this program (an editor, another view, undo) are read again
  // once the write that announced them is over.
  auto* Reread = new QTimer(this);
  // A start while the timer is pending restarts it, so a burst of changes ends in a single reread.
  Reread->setSingleShot(true);
  Reread->setInterval(0);
  // Reloading removes the rows, so it must not happen while they are being built or while an
  // editor is open on one of them.
  connect(Reread, &QTimer::timeout, this, [this] {
    if (!FRebuilding && !(FDelegate && FDelegate->Editor()))
      ReloadTasks();
  });
  // The signal names the vault it is about, and changes in a vault other than the form's own are
  // ignored. With the timer as context object, the connection ends with it.
  connect(&Notifier(), &TNotifier::ItemChanged, Reread,
          [this, Reread](const QString& Vault, int64_t, TItemType Type, TItemChange) {
            if ((Type == itTask || Type == itToDo || Type == itCalendar) && Vault == FDB.DatabaseName())
              Reread->start();
          });
  CurrentAgenda() = this;
  // Alerts need a TDatabase; over another kind of connection the form hears of changes through the
  // notifier alone.
  if (auto* Database = dynamic_cast<TDatabase*>(&FDB))
    Database->AddEventAlert(QStringLiteral("TASK,CATEGORY"), &AgendaEventKey, [](const QString& Name) {
      if (TTasksSubForm* Form = CurrentAgenda())
        Form->DBEvent(Name);
    });
}

TTasksSubForm::~TTasksSubForm()
{
  // A form created later may have taken the alerts over; its entry is then left in place.
  if (CurrentAgenda() == this)
    CurrentAgenda() = nullptr;
  // The order matters: the background read goes first because it is tied to the list. The tree is
  // a child widget and is destroyed after the form's members, so its rows are emptied here, before
  // the view and its list go.
  CancelSyncThread(&FView->GetTasks());
  TasksVT->Model().Clear();
}

void TTasksSubForm::CreateTree()
{
  TasksVT = new TNodeTree(this);
  TasksVT->setObjectName("TasksVT");
  TasksVT->setHeaderHidden(true);
  TasksVT->setRootIsDecorated(false);
  TasksVT->setIndentation(0);
  TasksVT->setItemsExpandable(false);
  // Titles wrap, so heights differ from row to row; with uniform heights the view would take one
  // row's height for the whole list.
  TasksVT->setUniformRowHeights(false);
  TasksVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
  TasksVT->setContextMenuPolicy(Qt::CustomContextMenu);
  TasksVT->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TasksVT->setDragEnabled(true);
  TasksVT->setAcceptDrops(true);
  TasksVT->setDragDropMode(QAbstractItemView::DragDrop);
  TasksVT->setMouseTracking(true);
  layout()->addWidget(TasksVT);
  TTreeModel& Model = TasksVT->Model();
  Model.SetColumns({QString(), QString()});
  // Rows hold no text of their own: the model asks here when it needs one, so a changed item shows
  // its new title at the next repaint.
  Model.OnGetText = [this](const TTreeNode& Node, int Column) -> QString {
    TBaseTask* Task = TaskOf(&Node);
    if (!Task)
      return Node.Kind == HeadingKind && Column == 0 ? HeadingText(DayOfOffset(static_cast<int>(Node.DataID))) : QString();
    return Column == 0 ? TimeText(*Task, RowDate(&Node)) : Task->GetTitle();
  };
  // Only an item's time cell in agenda mode answers with a check state. The empty answer elsewhere
  // means no box.
  Model.OnGetData = [this](const TTreeNode& Node, int Column, int Role) -> QVariant {
    TBaseTask* Task = TaskOf(&Node);
    if (Role == Qt::CheckStateRole && Column == 0 && Task && !WeekMode())
      return Task->FCompletion == 100 ? Qt::Checked : Qt::Unchecked;
    return {};
  };
  // False, for a row without an item or a change that SetChecked refuses, tells the model that the
  // tick was not taken.
  Model.OnSetCheck = [this](TTreeNode& Node, int, bool Checked) {
    TBaseTask* Task = TaskOf(&Node);
    return Task && SetChecked(*Task, Checked);
  };
  Model.OnCanEdit = [this](const TTreeNode& Node, int Column) {
    TBaseTask* Task = TaskOf(&Node);
    return Column == 1 && Task && !Task->GetReadOnly();
  };
  TasksVT->OnEditing = [this](TTreeNode& Node, int Column) {
    TBaseTask* Task = TaskOf(&Node);
    return Column == 1 && Task && !Task->GetReadOnly();
  };
  auto* Delegate = new TAgendaDelegate(*this, TasksVT);
  FDelegate = Delegate;
  TasksVT->setItemDelegate(Delegate);
  FDelegate->OnCreateEditor = [this](const QModelIndex& Index) -> std::shared_ptr<TVTCustomEditor> {
    TBaseTask* Task = TaskOf(TasksVT->Model().NodeOf(Index));
    if (!Task || Task->GetReadOnly())
      return nullptr;
    // The editor's callback captures the id and not the pointer, because the list can be read
    // again before the title is stored.
    const int64_t ID = Task->GetidItem();
    auto Editor = std::make_shared<TVTTextEdit>(Task->GetTitle(), [this, ID](QAbstractItemView*, const QVariant& Data) {
      const QString Title = Data.toString();
      // After the editor closed: storing rebuilds the rows under it.
      QTimer::singleShot(0, this, [this, ID, Title] { StoreTitle(ID, Title); });
    });
    const QRect Cell = TasksVT->visualRect(Index);
    // Laid over the painted title by the same TitleRect, a few pixels larger.
    Editor->SetCustomBounds(TitleRect(Cell).adjusted(-5, -1, 3, 1));
    return Editor;
  };
  // A child of the viewport, so it lies over the rows' area and is not a row itself.
  EmptyLbl = new QLabel(TasksVT->viewport());
  EmptyLbl->setObjectName("EmptyLbl");
  EmptyLbl->setWordWrap(true);
  EmptyLbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  EmptyLbl->setStyleSheet(QStringLiteral("color: %1").arg(Colour(DarkTheme() ? HeadingTextDarkColor : HeadingTextColor).name()));
  EmptyLbl->hide();
  // Both are watched, since in a Qt item view mouse and drop events go to the viewport and key
  // events to the view.
  TasksVT->installEventFilter(this);
  TasksVT->viewport()->installEventFilter(this);
  WeatherPM = new QMenu(this);
  WeatherPM->setObjectName("WeatherPM");
  connect(TasksVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) { ShowContextMenu(Pos); });
  connect(TasksVT, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& Index) { RowDoubleClicked(TasksVT->Model().NodeOf(Index)); });
}

TUndoStack* TTasksSubForm::GetUndoStack()
{
  return FUndoStack;
}

void TTasksSubForm::SetUndoStack(TUndoStack* Stack)
{
  FUndoStack = Stack ? Stack : FOwnUndo.get();
  // The hooks of the stack used before come off first, so that the list does not go on reporting
  // to it. Done after RegisterList, this would cut off the new one.
  FView->GetTasks().OnBeforeChange = nullptr;
  FView->GetTasks().OnStore = nullptr;
  FView->GetTasks().OnDelete = nullptr;
  FUndoStack->RegisterList(FView->GetTasks());
}

void TTasksSubForm::SetSideBarDate(TDateTime Value)
{
  if (Value == FSideBarDate)
    return;
  FSideBarDate = Value;
  // Only marks the list as out of date; UpdateData does the reading.
  FEventsChanged = true;
}

// The days shown, as offsets in ascending order from the date that DayOfOffset counts from.
// LoadStart and LoadEnd take the first and last as the range to read, so the order has to stay.
std::vector<int> TTasksSubForm::DayOffsets() const
{
  std::vector<int> Offsets;
  if (WeekMode())
  {
    for (int I = 0; I < 7; ++I)
      Offsets.push_back(I);
    return Offsets;
  }
  // Bit 0 is Monday, as Qt numbers week days from 1 for Monday: 31 shows Monday to Friday, 127 the
  // whole week.
  const int32_t Mask = Params::Agenda.OnlyVisibleWeekDays ? Params::Calendar.VisibleWeekDays : 127;
  const TDateTime Today = TodayDate();
  const auto Shown = [Mask, Today](int Offset) {
    return (Mask >> (Today.ToQDate().addDays(Offset).dayOfWeek() - 1)) & 1;
  };
  // The days before today and after it count shown days only.
  std::vector<int> Before;
  // Walks back and inserts at the front to keep ascending order. On a Monday with mask 31 and two
  // days before, it skips Sunday and Saturday and gives -4 and -3, Thursday and Friday. The limit
  // of 400 ends the loop when the mask shows no day.
  for (int Offset = -1; static_cast<int>(Before.size()) < Params::Agenda.DaysBefore && Offset > -400; --Offset)
    if (Shown(Offset))
      Before.insert(Before.begin(), Offset);
  Offsets = Before;
  // Starts at 0, so today counts as one of DaysAfter when its week day is shown.
  for (int Offset = 0; static_cast<int>(Offsets.size() - Before.size()) < Params::Agenda.DaysAfter && Offset < 400; ++Offset)
    if (Shown(Offset))
      Offsets.push_back(Offset);
  return Offsets;
}

TDateTime TTasksSubForm::DayOfOffset(int Offset) const
{
  // In agenda mode the base is read from the clock at each call, so past midnight the same offset
  // means the next day.
  return IncDays(WeekMode() ? FSideBarDate : TodayDate(), Offset);
}

TDateTime TTasksSubForm::LoadStart() const
{
  const std::vector<int> Offsets = DayOffsets();
  return DayOfOffset(Offsets.empty() ? 0 : Offsets.front());
}

TDateTime TTasksSubForm::LoadEnd() const
{
  const std::vector<int> Offsets = DayOffsets();
  // The end is exclusive, the day after the last one shown. Without shown days the range is the
  // single day at offset 0.
  return DayOfOffset(Offsets.empty() ? 1 : Offsets.back() + 1);
}

void TTasksSubForm::UpdateData()
{
  if (!FHost.Connected())
    return;
  // A new read is needed when something was reported changed or the range has moved, for instance
  // past midnight. Otherwise the rows are rebuilt from the list in memory, which is enough for
  // changed settings or categories.
  if (FEventsChanged || (!FLastLoadStartDate.IsNone() && (FLastLoadStartDate != LoadStart() || FLastLoadEndDate != LoadEnd())))
    ReloadTasks();
  else
    UpdateTasks();
}

void TTasksSubForm::SaveData()
{
  if (FDelegate->Editor())
    FDelegate->EndEditNode();
}

void TTasksSubForm::ReloadTasks(int64_t SelectID)
{
  // The rows point into the list read again: the focused item is kept by its id.
  if (SelectID == 0)
    if (TBaseTask* Focused = FocusedTask())
      SelectID = Focused->GetidItem();
  // A refresh running now compares with the list read here: its result is stale.
  CancelSyncThread(&FView->GetTasks());
  TasksVT->Model().Clear();
  FArrowNode = nullptr;
  // A failed read is logged and the form goes on with what the list holds. The dates are noted and
  // the flag is cleared in that case too.
  try
  {
    // The calendars are read along with the items, since IsTaskVisible asks an event's calendar
    // whether it is selected.
    FView->GetCalendars().LoadAll();
    FView->GetTasks().LoadTimeInterval(LoadStart(), LoadEnd(), tkEvents | tkToDos);
    ++FLoadCount;
  }
  catch (const Exception& Error)
  {
    LogAdd("Agenda not loaded: " + Error.Message());
  }
  FLastLoadStartDate = LoadStart();
  FLastLoadEndDate = LoadEnd();
  FEventsChanged = false;
  UpdateTasks(SelectID);
}

void TTasksSubForm::UpdateTasks(int64_t SelectID)
{
  if (SelectID == 0)
    if (TBaseTask* Focused = FocusedTask())
      SelectID = Focused->GetidItem();
  // While this is set, the reread timer, a category alert and a finished background read leave the
  // rows alone.
  FRebuilding = true;
  // Taken before BuildRows, which empties the tree and with it the scroll range.
  const int Scroll = TasksVT->verticalScrollBar()->value();
  try
  {
    BuildRows(SelectID);
  }
  catch (const Exception& Error)
  {
    LogAdd("Agenda not built: " + Error.Message());
  }
  FRebuilding = false;
  TasksVT->verticalScrollBar()->setValue(Scroll);
  // Done after the old position is back, so the list moves only as far as the focused item needs
  // to be in view.
  if (TTreeNode* Focused = TasksVT->FocusedNode(); Focused && Focused->Kind == 0)
    TasksVT->scrollTo(TasksVT->Model().IndexOf(Focused));
}

bool TTasksSubForm::Shows(TBaseTask& Task, TDateTime Day)
{
  if (Params::HidePrivateOf(itTask) && Task.GetStatus() == 1)
    return false;
  const TDateTime Start = Task.GetCalendarStartTime();
  const TDateTime End = Task.GetCalendarEndTime();
  const TDateTime Next = IncDays(Day, 1);
  // The day is taken from its midnight up to, not including, the next one. An event from 22:00 on
  // the 4th to 1:00 on the 5th shows on both days; one that ends at 0:00 on the 5th shows on the
  // 4th alone. The middle test keeps an item without length that lies exactly at midnight.
  const bool Overlaps = (End > Day || (Start == End && Start == Day)) && Start < Next;
  if (!Overlaps)
    return false;
  // The week looks ahead: what has ended by now is left out, on today's list as well.
  if (WeekMode() && End <= Clock::Now())
    return false;
  TTasksFilter Filter;
  Filter.HideCompleted = Params::Agenda.HideCompleted;
  Filter.Categories = FView->GetShowCategories();
  // The field -1 leaves no column out. The empty functions are enough because this filter has no
  // find text and no column lines.
  return IsTaskVisible(Task, Filter, -1, false, {}, {});
}

void TTasksSubForm::BuildRows(int64_t SelectID)
{
  TTreeModel& Model = TasksVT->Model();
  Model.Clear();
  // The time column fits its longest text (and in agenda mode the box and the arrow before
  // it); the rows' heights are measured with the rest of the width for the title.
  TasksVT->setColumnWidth(0, TimeColumnWidth());
  FArrowNode = nullptr;
  // Forgets the icon places of the last painting; PaintHeading notes them anew.
  FWeatherIconRects.assign(static_cast<size_t>(std::max(Params::Agenda.DaysAfter, 1)), QRect());
  TTaskList& Tasks = FView->GetTasks();
  std::vector<TBaseTask*> Sorted;
  for (int I = 0; I < Tasks.Count(); ++I)
    Sorted.push_back(Tasks.Items(I));
  // Stable, so items with the same start keep the list's order from one rebuild to the next.
  std::stable_sort(Sorted.begin(), Sorted.end(), [](TBaseTask* A, TBaseTask* B) {
    return A->GetCalendarStartTime() < B->GetCalendarStartTime();
  });
  TTreeNode* Select = nullptr;
  const TDateTime Now = Clock::Now();
  for (int Offset : DayOffsets())
  {
    const TDateTime Day = DayOfOffset(Offset);
    // The offset stored as DataID is the row's only link to its day; painting, RowDate and the
    // texts all go back to it.
    TTreeNode* Heading = Model.AddDataNode(nullptr, nullptr, Offset, HeadingKind);
    for (TBaseTask* Task : Sorted)
      if (Shows(*Task, Day))
      {
        // An item that covers several days gets a row under each of them, with the same pointer.
        TTreeNode* Row = Model.AddNode(Heading, Task);
        // Of an item's several rows the first is selected.
        if (Task->GetidItem() == SelectID && !Select)
          Select = Row;
        // The next appointment: the first item that has neither ended nor been completed.
        if (!WeekMode() && !FArrowNode && Task->FCompletion != 100 && Task->GetCalendarEndTime() > Now)
          FArrowNode = Row;
      }
    Model.AddDataNode(nullptr, nullptr, Offset, FooterKind);
  }
  // Has to follow the adding of rows. Users cannot expand a day themselves, as setItemsExpandable
  // is off.
  TasksVT->expandAll();
  for (int Row = 0; Row < static_cast<int>(Model.Root().Children.size()); ++Row)
    TasksVT->setFirstColumnSpanned(Row, QModelIndex(), true);
  if (Select)
  {
    const QModelIndex Index = Model.IndexOf(Select);
    TasksVT->selectionModel()->setCurrentIndex(Index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Comes after the rows are in place, because heading and footer heights depend on whether the
  // day has items.
  VTRemeasureNodes(*TasksVT);
  // A week without items says so over the empty list.
  const QString Empty = EmptyText();
  EmptyLbl->setText(Empty);
  EmptyLbl->setGeometry(TasksVT->viewport()->rect().adjusted(4, 4, -4, -4));
  EmptyLbl->setVisible(!Empty.isEmpty());
  TasksVT->viewport()->update();
}

TBaseTask* TTasksSubForm::TaskOf(const TTreeNode* Node) const
{
  // The casts down are unchecked. They hold because BuildRows gives rows of kind 0 nothing but
  // TBaseTask items.
  return Node && Node->Kind == 0 && Node->Item ? static_cast<TBaseTask*>(static_cast<TZELKItem*>(Node->Item)) : nullptr;
}

TBaseTask* TTasksSubForm::FocusedTask() const
{
  return TaskOf(TasksVT->FocusedNode());
}

TDateTime TTasksSubForm::RowDate(const TTreeNode* Node) const
{
  if (!Node)
    return TDateTime();
  // An item takes the date of its heading, so an item of several days answers with the day of the
  // row and not with its start.
  if (Node->Kind == 0 && Node->Parent)
    Node = Node->Parent;
  return Node->Kind == HeadingKind || Node->Kind == FooterKind ? DayOfOffset(static_cast<int>(Node->DataID)) : TDateTime();
}

QString TTasksSubForm::EmptyText() const
{
  if (!WeekMode())
    return QString();
  bool Any = false;
  // Headings and footers exist for empty days too, so the search is for a row of kind 0.
  TasksVT->Model().ForEachNode([&Any](TTreeNode& Node) { Any = Any || Node.Kind == 0; });
  return Any ? QString() : FormatText(GetLangStr(NothingPlannedText), {QStringLiteral("7")});
}

QString TTasksSubForm::GetSelection(bool ForEdit)
{
  return SelectedIDs(ForEdit).join(u',');
}

QStringList TTasksSubForm::SelectedIDs(bool ForEdit) const
{
  QStringList IDs;
  const auto Take = [&IDs, ForEdit](TBaseTask* Task) {
    // An item of several days can be selected in several rows but is listed once. For editing,
    // read-only items are left out.
    if (Task && (!ForEdit || !Task->GetReadOnly()) && !IDs.contains(QString::number(Task->GetidItem())))
      IDs << QString::number(Task->GetidItem());
  };
  // The focused row first when it is selected.
  if (TTreeNode* Focused = TasksVT->FocusedNode(); Focused && TasksVT->IsSelected(Focused))
    Take(TaskOf(Focused));
  for (TTreeNode* Node : TasksVT->SelectedNodes())
    Take(TaskOf(Node));
  return IDs;
}

QString TTasksSubForm::GetDisplayed()
{
  QStringList IDs;
  TasksVT->Model().ForEachNode([this, &IDs](TTreeNode& Node) {
    if (TBaseTask* Task = TaskOf(&Node); Task && !IDs.contains(QString::number(Task->GetidItem())))
      IDs << QString::number(Task->GetidItem());
  });
  return IDs.join(u',');
}

void TTasksSubForm::SelectRecords(const QString& IDs)
{
  const QStringList Wanted = IDs.split(u',', Qt::SkipEmptyParts);
  if (Wanted.isEmpty())
    return;
  // When the wanted items are already selected nothing is touched, so further selected rows stay
  // selected too.
  bool All = true;
  for (const QString& ID : Wanted)
    All = All && SelectedIDs(false).contains(ID);
  if (All)
    return;
  TasksVT->selectionModel()->clearSelection();
  bool First = true;
  TasksVT->Model().ForEachNode([&](TTreeNode& Node) {
    TBaseTask* Task = TaskOf(&Node);
    if (!Task || !Wanted.contains(QString::number(Task->GetidItem())))
      return;
    const QModelIndex Index = TasksVT->Model().IndexOf(&Node);
    // No clear flag is given, so the rows add up; Rows extends the selection over both columns. An
    // item of several days is selected under each of its days.
    TasksVT->selectionModel()->setCurrentIndex(
      Index, (First ? QItemSelectionModel::Current : QItemSelectionModel::NoUpdate) | QItemSelectionModel::Select |
               QItemSelectionModel::Rows);
    First = false;
  });
}

int TTasksSubForm::DefaultRowHeight() const
{
  // Also the unit for scrolling, for the tags line and for painting's test of that line, so
  // measuring and painting must get the same value.
  return QFontMetrics(TasksVT->font()).height() + (WeekMode() ? 4 : 10);
}

int TTasksSubForm::TimeColumnWidth() const
{
  const QFontMetrics Metrics(TasksVT->font());
  if (WeekMode())
    return std::max(Metrics.horizontalAdvance(GetLangStr(WeekAllDayText).remove(u'&')),
                    Metrics.horizontalAdvance(ShortTime(QTime(12, 0)))) +
           6 + 15;
  // Measured with sample times instead of the rows, so the column does not shift as items come and
  // go. The 40 leaves room for the tick box and the arrow.
  return std::max(Metrics.horizontalAdvance(GetLangStr(AllDayText)),
                  Metrics.horizontalAdvance(ShortTime(QTime(12, 0)) + QStringLiteral("–") +
                                            ShortTime(QTime(21, 36)))) +
         6 + 40;
}

QString TTasksSubForm::TimeText(TBaseTask& Task, TDateTime Day) const
{
  if (Task.GetAllDay())
    return GetLangStr(WeekMode() ? WeekAllDayText : AllDayText).remove(u'&');
  const auto Clock = [](TDateTime Value) { return ShortTime(Value.ToQDateTime().time()); };
  const TDateTime Start = Task.GetCalendarStartTime();
  const TDateTime End = Task.GetCalendarEndTime();
  const TDateTime Next = IncDays(Day, 1);
  QString Text;
  // A start before this day shows as midnight and an end after it as 23:59: an event from 22:00 to
  // 1:00 reads 22:00–23:59 on its first day and 0:00–1:00 on its second. TimeDisplay 1 leaves the
  // end out, 2 the start.
  if (Params::Agenda.TimeDisplay != 2)
    Text = Start > Day ? Clock(Start) : ShortTime(QTime(0, 0));
  // Asks the item's own end field and not its calendar end, so an item that has no end set shows
  // its start alone.
  if (!WeekMode() && Params::Agenda.TimeDisplay != 1 && !Task.FEndTime.IsNone())
  {
    const QString EndText = End < Next ? Clock(End) : ShortTime(QTime(23, 59));
    Text = Text.isEmpty() ? EndText : Text + QStringLiteral("–") + EndText;
  }
  return Text;
}

QString TTasksSubForm::HeadingText(TDateTime Day) const
{
  // Counted from today in both modes, so the week too can say today or yesterday.
  const int Days = static_cast<int>(std::lround(DaysBetween(TodayDate(), Day)));
  const QDate Date = Day.ToQDate();
  QString Text;
  if (Days == -1)
    Text = GetLangStr(YesterdayText);
  else if (Days == 0)
    Text = GetLangStr(TodayWordText);
  else if (WeekMode() && (Days < -1 || Days >= 7))
    return QLocale().toString(Date, QLocale::ShortFormat);
  else
    Text = QLocale().dayName(Date.dayOfWeek(), QLocale::LongFormat);
  // Some languages write day names in lower case. The test guards the access to the first
  // character.
  if (!Text.isEmpty())
    Text[0] = Text[0].toUpper();
  return Text;
}

QRect TTasksSubForm::WeatherRect(int Offset) const
{
  // For an offset without a noted place the rectangle is empty, so no point lies in it.
  return Offset >= 0 && Offset < static_cast<int>(FWeatherIconRects.size()) ? FWeatherIconRects[size_t(Offset)] : QRect();
}

void TTasksSubForm::NoteWeatherRect(int Offset, const QRect& Rect)
{
  // Offsets outside the array BuildRows has sized are dropped.
  if (Offset >= 0 && Offset < static_cast<int>(FWeatherIconRects.size()))
    FWeatherIconRects[size_t(Offset)] = Rect;
}

QRect TTasksSubForm::TitleRect(const QRect& Cell) const
{
  // Shared by measuring, painting and the title editor; with a margin changed in just one of them
  // the text would wrap differently from the measured height.
  return Cell.adjusted(WeekMode() ? 2 : 8, 0, WeekMode() ? -6 : -16, 0);
}

void TTasksSubForm::DBEvent(const QString& Name)
{
  if (Name == QLatin1String("CATEGORY"))
  {
    // Runs from the event loop, after the alert's caller is done. A category change is read in
    // full, since the background merge brings in items and not categories.
    QTimer::singleShot(0, this, [this] {
      if (!FRebuilding && FHost.Connected())
        ReloadTasks();
    });
    return;
  }
  // Set for a hidden form too: no background read starts then, and showEvent finds the flag.
  FEventsChanged = true;
  // Only this process writes a local vault, and its writes reach the list through the model's
  // change signal; a server's vault is written by other programs too.
  if (Name == QLatin1String("TASK") && !ExtractServerName(FDB.DatabaseName()).isEmpty() && isVisible())
    CreateSyncThread(FView->GetTasks(), this, LoadStart(), LoadEnd());
}

bool TTasksSubForm::event(QEvent* Event)
{
  if (Event->type() != SyncThreadEvent)
    return TSyncForm::event(Event);
  TZELKItemList* Items = nullptr;
  QStringList* Deleted = nullptr;
  if (FHost.Connected() && !FRebuilding && GetSyncResult(&FView->GetTasks(), Items, Deleted))
  {
    // The result covers the range as it is now, so UpdateData need not read again because of the
    // dates.
    FLastLoadStartDate = LoadStart();
    FLastLoadEndDate = LoadEnd();
    // While the user types a title the refresh waits for the next change.
    if (!FDelegate->Editor())
      MergeTasks(*Items, *Deleted);
    // Comes after the merge, because Items and Deleted belong to the result of this read.
    CancelSyncThread(&FView->GetTasks());
    FEventsChanged = false;
  }
  return true;
}

void TTasksSubForm::MergeTasks(TZELKItemList& Fresh, const QStringList& Gone)
{
  TTaskList& Tasks = FView->GetTasks();
  // The selection and focus are read from the rows, so the ids have to be taken before the rows
  // are cleared.
  const QStringList Kept = SelectedIDs(false);
  const int64_t Focused = FocusedTask() ? FocusedTask()->GetidItem() : 0;
  // The rows point into the list: they go before it changes.
  TasksVT->Model().Clear();
  FArrowNode = nullptr;
  MergeFreshEvents(Tasks, Fresh, Gone);
  UpdateTasks(Focused);
  // UpdateTasks selects the focused item alone; this brings the rest of the selection back.
  SelectRecords(Kept.join(u','));
}

void TTasksSubForm::showEvent(QShowEvent* Event)
{
  TSyncForm::showEvent(Event);
  if (FEventsChanged && FHost.Connected())
    QTimer::singleShot(0, this, [this] { UpdateData(); });
}

void TTasksSubForm::hideEvent(QHideEvent* Event)
{
  // A hidden form needs no refresh. FEventsChanged is still set, as event() clears it only when a
  // result has arrived, so the next showing reads the list again.
  CancelSyncThread(&FView->GetTasks());
  TSyncForm::hideEvent(Event);
}

void TTasksSubForm::ShowError(const QString& Message)
{
  PromptMessageBox(Message, GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
}
