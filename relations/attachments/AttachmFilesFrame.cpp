/*
 * Shows the attachments of one item as a list, as large icons or as a sortable details table, and
 * lets the user open, save, add, delete and drag them. Both views sit in the layout with one of
 * them visible; UpdateAttachments empties the two and fills the visible one. A row keeps the
 * attachment's id and no pointer, so Selected and Shown look the ids up in the bound list each
 * time a command needs them. The commands and the notifier's signals change or reload that list
 * and then fill the view again, and the host learns of it through the callbacks. The view mode is
 * a program-wide option, read anew at each fill.
 */
#include "relations/attachments/AttachmFilesFrame.h"

#include "foundation/core/FileUtils.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/Scaling.h"
#include "model/items/Attachment.h"
#include "model/items/ZELKItem.h"
#include "model/views/AttachmentView.h"
#include "relations/attachments/AttachmentCommands.h"
#include "relations/attachments/AttachmentFrames.h"
#include "relations/attachments/AttachmentDragDrop.h"
#include "relations/attachments/AttachmentNotifier.h"
#include "relations/attachments/NotePdfHost.h"

#include <QEvent>
#include <QAction>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{
// Numbers of texts, looked up when they are shown, so a change of language needs no more than
// LanguageChanged.
constexpr int DeleteText = /*lang*/ 13;
constexpr int DeleteQuestionText = /*lang*/ 2303;
constexpr int AttachmentsText = /*lang*/ 2304;
constexpr int ShowPDFText = /*lang*/ 8913;
constexpr int ViewModeText = /*lang*/ 2312;
constexpr int HideText = /*lang*/ 12318;
constexpr int QuestionCaptionText = /*lang*/ 82;

constexpr int AttachmentIdRole = Qt::UserRole;
// Set in the date and size columns only; a column without it is sorted by its text.
constexpr int SortKeyRole = Qt::UserRole + 1;
// The details columns: name, last change, size, type.
constexpr int32_t DetailFields[] = {1201, 1202, 1203, 1204};

// A details row sorts dates and sizes by value, the rest by text.
class TDetailsRow : public QTreeWidgetItem
{
public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // As text "10" would come before "9"; the sort keys compare as numbers and put 9 first. Both
  // rows must have a key in the column: a row still being filled has none yet and is compared by
  // text until it gets one.
  bool operator<(const QTreeWidgetItem& other) const override
  {
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    const QVariant mine = data(column, SortKeyRole), theirs = other.data(column, SortKeyRole);
    if (mine.isValid() && theirs.isValid())
      return mine.toDouble() < theirs.toDouble();
    return QString::localeAwareCompare(text(column), other.text(column)) < 0;
  }
};


}  // namespace

// The last three calls need all that is built before them: LanguageChanged sets the text of the
// actions, PrepareBound uses FDragDrop, and UpdateAttachments fills the view that the mode makes
// visible.
TAttachmFilesFrame::TAttachmFilesFrame(QWidget* parent) : QWidget(parent)
{
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  TBXToolbar1 = new QToolBar(this);
  TBXToolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  TBXToolbar1->setIconSize(QSize(16, 16));
  layout->addWidget(TBXToolbar1);
  FilesLV = new QListWidget(this);
  FilesLV->setFrameShape(QFrame::NoFrame);
  FilesLV->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FilesLV->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Set explicitly so that it survives a change to icon mode, which would otherwise let the user
  // move the icons about.
  FilesLV->setMovement(QListView::Static);
  FilesLV->setResizeMode(QListView::Adjust);
  FilesLV->setWordWrap(true);
  FilesLV->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(FilesLV, 1);
  FilesVT = new QTreeWidget(this);
  FilesVT->setFrameShape(QFrame::NoFrame);
  FilesVT->setRootIsDecorated(false);
  FilesVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FilesVT->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FilesVT->setContextMenuPolicy(Qt::CustomContextMenu);
  FilesVT->setColumnCount(std::size(DetailFields));
  FilesVT->setSortingEnabled(true);
  FilesVT->sortByColumn(0, Qt::AscendingOrder);
  // The name takes the room the date, size and type leave.
  FilesVT->header()->setStretchLastSection(false);
  FilesVT->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  FilesVT->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  FilesVT->hide();
  layout->addWidget(FilesVT, 1);

  const auto action = [this](QStyle::StandardPixmap pixmap, auto handler) {
    auto* result = new QAction(style()->standardIcon(pixmap), QString(), this);
    connect(result, &QAction::triggered, this, handler);
    return result;
  };
  Open = action(QStyle::SP_DialogOpenButton, [this] { OpenBtnClick(); });
  // Offered in a note window only (PopupMenu).
  ShowPDFMI = new QAction(this);
  ShowPDFMI->setObjectName("ShowPDFMI");
  ShowPDFMI->setVisible(false);
  SaveAs = action(QStyle::SP_DialogSaveButton, [this] { SaveAsBtnClick(); });
  AddAttachm = action(QStyle::SP_FileDialogNewFolder, [this] { AddBtnClick(); });
  AddAttachm->setShortcut(QKeySequence(Qt::Key_Insert));
  Delete = action(QStyle::SP_TrashIcon, [this] { DeleteBtnClick(); });
  Delete->setShortcut(QKeySequence::Delete);
  // List, icons, details, and round again.
  ViewModeBtn = action(QStyle::SP_FileDialogListView, [this] {
    Params::Options.AttachmIconView = (Params::Options.AttachmIconView + 1) % 3;
    // Applies the new mode and also moves the rows, since the details table and the list each hold
    // rows of their own.
    UpdateAttachments();
  });
  // The keys act inside the list only, so Delete in a text field beside it stays a text key.
  for (QAction* keyed : {AddAttachm, Delete})
  {
    keyed->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // With this context a key works while a widget that carries the action, or a child of it, has
    // the focus; so both views have to carry it.
    FilesLV->addAction(keyed);
    FilesVT->addAction(keyed);
  }
  for (QAbstractItemView* control :
       {static_cast<QAbstractItemView*>(FilesLV), static_cast<QAbstractItemView*>(FilesVT)})
  {
    connect(control, &QWidget::customContextMenuRequested, this,
            [this, control](const QPoint& at) { PopupMenu(control->viewport()->mapToGlobal(at)); });
    connect(control->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
    // Comes only for a double click on a file; eventFilter handles the ones on empty space.
    connect(control, &QAbstractItemView::doubleClicked, this, [this] { OpenBtnClick(); });
    // The mouse events of an item view go to its viewport, so a filter on the view itself would
    // not see them.
    control->viewport()->installEventFilter(this);
    // A press on one of several selected files keeps them selected for a drag-out (which the
    // frame starts itself).
    control->setDragEnabled(true);
  }
  TBXToolbar1->addActions({Open, SaveAs, AddAttachm, Delete});
  TBXToolbar1->addSeparator();
  TBXToolbar1->addAction(ViewModeBtn);
  auto* spacer = new QWidget(TBXToolbar1);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  TBXToolbar1->addWidget(spacer);
  HideBtn = action(QStyle::SP_TitleBarShadeButton, [this] { HideBtnClick(); });
  TBXToolbar1->addAction(HideBtn);
  // The button exists only once its action is on the toolbar. It overrides the toolbar's text
  // beside icon; the action's text still shows as its tooltip.
  TBXToolbar1->widgetForAction(HideBtn)->setProperty("toolButtonStyle", Qt::ToolButtonIconOnly);

  FDragDrop = new TAttachmentDragDrop(*this, *this, TAttachmentDragDrop::fkList);
  // Asked when it is needed and not stored, because the frame is bound to one item after another.
  FDragDrop->OnParentID = [this] { return FidParent; };
  // A press on a file and a move of the drag distance drag the selected files out.
  for (QAbstractItemView* control :
       {static_cast<QAbstractItemView*>(FilesLV), static_cast<QAbstractItemView*>(FilesVT)})
    FDragDrop->WatchDragSource(
      *control->viewport(),
      [this] {
        // Ids are collected when the drag asks for them, so they are those of the files selected
        // at that moment.
        QList<int64_t> ids;
        for (const TAttachment* attachment : Selected())
          ids << attachment->FidAttachment;
        return ids;
      },
      [control](const QPoint& at) { return control->indexAt(at).isValid(); });

  // Changed names the item whose attachments changed, while StoredElsewhere names none, so that
  // one refreshes whatever is bound.
  connect(&TAttachmentNotifier::Instance(), &TAttachmentNotifier::Changed, this,
          [this](qint64 idParent) { AttachmentsChanged(idParent); });
  connect(&TAttachmentNotifier::Instance(), &TAttachmentNotifier::StoredElsewhere, this, [this] { RefreshBound(this); });

  LanguageChanged();
  PrepareBound();
  UpdateAttachments();
}

TAttachmFilesFrame::~TAttachmFilesFrame()
{
  // While the frame is still whole: the windows it registered on go back to their own drops.
  FDragDrop->RevokeDragDropTargets();
}

// Sets the texts for a new language and also the column captions for a new view. While there is no
// view the captions are empty; ViewMadeAnew calls here again once there is one.
void TAttachmFilesFrame::LanguageChanged()
{
  SetAttachmentCommandTexts(Open, SaveAs, AddAttachm, Delete, DeleteText);
  ViewModeBtn->setText(AttachmentActionText(ViewModeText));
  ShowPDFMI->setText(AttachmentActionText(ShowPDFText));
  HideBtn->setText(AttachmentActionText(HideText));
  QStringList captions;
  for (const int32_t field : DetailFields)
    captions << (FView ? FView->GetFieldName(field) : QString()).toUpper();
  FilesVT->setHeaderLabels(captions);
  // The caption holds a translated word, so the host has to show it anew.
  if (OnCaptionChange)
    OnCaptionChange(Caption());
}

void TAttachmFilesFrame::Load(TDB& db, int64_t idParent, bool readOnly, bool disableAdd)
{
  LoadByID(db, idParent, readOnly, disableAdd);
}

void TAttachmFilesFrame::Load(TZELKItem& parent, bool readOnly, bool disableAdd)
{
  LoadByItem(parent, readOnly, disableAdd);
}

void TAttachmFilesFrame::ViewMadeAnew()
{
  // The details columns take their captions from the view.
  LanguageChanged();
}

void TAttachmFilesFrame::Done()
{
  // Must come first: PrepareBound and ShowBound read the binding, and before it is released they
  // would enable and fill the frame for the old item.
  Unbind();
  PrepareBound();
  ShowBound();
}

void TAttachmFilesFrame::ShowBound()
{
  UpdateAttachments();
}

// Fits the controls to the bound item; a FidParent of 0 stands for no item and disables them. It
// runs again after each change of the binding, before the rows are shown.
void TAttachmFilesFrame::PrepareBound()
{
  // Direct children are enough, as a disabled widget disables all it contains. Actions are not
  // widgets, so UpdateActions sets those.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    child->setEnabled(FidParent != 0);
  AddAttachm->setVisible(!FDisableAdd);
  UpdateActions();
  FDragDrop->RegisterDragDropTargets();
}

TAttachmentList* TAttachmFilesFrame::GetAttachments() const
{
  return BoundAttachments();
}

// The option is 0 for the list, 1 for icons and 2 for details; another value would show the list.
void TAttachmFilesFrame::ApplyViewMode()
{
  const bool details = Params::Options.AttachmIconView == 2;
  FilesVT->setVisible(details);
  FilesLV->setVisible(!details);
  const bool icons = Params::Options.AttachmIconView == 1;
  FilesLV->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
  // setViewMode leaves properties alone that were set explicitly. Once set for icons, the flow and
  // wrapping must therefore be set back for the list, or it would keep the icon layout.
  FilesLV->setFlow(icons ? QListView::LeftToRight : QListView::TopToBottom);
  FilesLV->setWrapping(icons);
  FilesLV->setIconSize(icons ? QSize(SPix(this, 32), SPix(this, 32)) : QSize(SPix(this, 16), SPix(this, 16)));
  // Room for three lines under a large icon: a name and its size, or a linked path.
  FilesLV->setGridSize(icons ? QSize(SPix(this, 150), SPix(this, 32) + 4 * fontMetrics().height()) : QSize());
  FilesLV->setSpacing(icons ? 0 : 1);
}

// Fills the view from scratch, which also drops the selection. It may be called with nothing
// bound: the views then stay empty, and the actions and caption follow.
void TAttachmFilesFrame::UpdateAttachments()
{
  FLoading = true;
  FilesLV->clear();
  FilesVT->clear();
  // Before the rows are made: the mode decides which view gets them and how UpdateListItem lays
  // out the text.
  ApplyViewMode();
  if (TAttachmentList* list = GetAttachments())
    for (int i = 0; i < list->Count(); ++i)
    {
      TAttachment* attachment = list->Get(i);
      // Inline pictures of formatted texts are no files of the item.
      if (!attachment->FCID.isEmpty())
        continue;
      // Tells whether the table would show if the frame did. isVisible would be false while the
      // frame is still hidden, and the rows would go to the wrong view.
      if (FilesVT->isVisibleTo(this))
        AddDetailsRow(*attachment);
      else
        UpdateListItem(*new QListWidgetItem(FilesLV), *attachment);
    }
  FLoading = false;
  // Clearing resets the models, and that sends no selectionChanged, so the actions are set here.
  UpdateActions();
  if (OnCaptionChange)
    OnCaptionChange(Caption());
  if (OnListShown)
    OnListShown();
}

// Fills one row of the list or icon view. A stored file "a.pdf" gives "a.pdf (size)" in the list
// and two lines under an icon, where mid(1) drops the space before the bracket. A linked file
// shows its name without a size, and in red when nothing exists at that path.
void TAttachmFilesFrame::UpdateListItem(QListWidgetItem& item, TAttachment& attachment)
{
  const QString& name = attachment.GetFileName();
  const QString size = attachment.IsLinked() ? QString() : " (" + FileSizeToString(attachment.GetSize()) + ")";
  // Under a large icon the size takes a line of its own, so a long name does not hide it.
  item.setText(size.isEmpty() || FilesLV->viewMode() == QListView::ListMode ? name + size : name + u'\n' + size.mid(1));
  item.setToolTip(name + size);
  item.setIcon(AttachmentFileIcon(this, name));
  item.setData(AttachmentIdRole, QVariant::fromValue<qint64>(attachment.FidAttachment));
  if (attachment.IsLinked() && !QFileInfo::exists(name))
    item.setForeground(Qt::red);
}

void TAttachmFilesFrame::AddDetailsRow(TAttachment& attachment)
{
  // Sorting stays on while the row is filled, so it may move as its cells are set; the pointer
  // stays valid where a row number would not.
  auto* row = new TDetailsRow(FilesVT);
  const bool missing = attachment.IsLinked() && !QFileInfo::exists(attachment.GetFileName());
  for (int column = 0; column < FilesVT->columnCount(); ++column)
  {
    row->setText(column, FView->GetFieldText(attachment, DetailFields[column], false));
    if (missing)
      row->setForeground(column, Qt::red);
  }
  row->setIcon(0, AttachmentFileIcon(this, attachment.GetFileName()));
  // In column 0 only, which is where Selected, Shown and Select read it.
  row->setData(0, AttachmentIdRole, QVariant::fromValue<qint64>(attachment.FidAttachment));
  row->setData(1, SortKeyRole, attachment.FLastChanged.Value());
  // Linked files show no stored size here; -1 sorts them together, before even an empty file with
  // its 0.
  row->setData(2, SortKeyRole, QVariant::fromValue<qint64>(attachment.IsLinked() ? -1 : attachment.GetSize()));
}

// Counts the rows and not the list, so the inline pictures that UpdateAttachments leaves out are
// not counted. Three files give the text followed by " (3)", none gives the text alone.
QString TAttachmFilesFrame::Caption() const
{
  const int count = FilesVT->isVisibleTo(this) ? FilesVT->topLevelItemCount() : FilesLV->count();
  return count == 0 ? GetLangStr(AttachmentsText) : GetLangStr(AttachmentsText) + QStringLiteral(" (%1)").arg(count);
}

// The selected rows as attachments of the bound list. An id the list no longer holds is skipped,
// so the result can be shorter than the selection; it is empty when nothing is bound.
QList<TAttachment*> TAttachmFilesFrame::Selected() const
{
  QList<TAttachment*> result;
  TAttachmentList* list = GetAttachments();
  if (!list)
    return result;
  const QModelIndexList rows =
    FilesVT->isVisibleTo(this) ? FilesVT->selectionModel()->selectedRows() : FilesLV->selectionModel()->selectedRows();
  for (const QModelIndex& row : rows)
    if (TAttachment* attachment = list->FindItem(row.data(AttachmentIdRole).toLongLong()))
      result << attachment;
  return result;
}

QList<TAttachment*> TAttachmFilesFrame::Shown() const
{
  QList<TAttachment*> result;
  TAttachmentList* list = GetAttachments();
  if (!list)
    return result;
  // Goes through the model of the visible view, so the files come in the order shown, the sorted
  // one in the details table.
  const QAbstractItemModel* model = FilesVT->isVisibleTo(this) ? FilesVT->model() : FilesLV->model();
  for (int row = 0; row < model->rowCount(); ++row)
    if (TAttachment* attachment = list->FindItem(model->index(row, 0).data(AttachmentIdRole).toLongLong()))
      result << attachment;
  return result;
}

// Replaces the selection with the rows of the given attachments, matched by id. Those without a
// row are passed over, and an empty list clears the selection.
void TAttachmFilesFrame::Select(const QList<TAttachment*>& attachments)
{
  QAbstractItemView* control =
    FilesVT->isVisibleTo(this) ? static_cast<QAbstractItemView*>(FilesVT) : static_cast<QAbstractItemView*>(FilesLV);
  QItemSelection selection;
  QAbstractItemModel* model = control->model();
  for (int row = 0; row < model->rowCount(); ++row)
  {
    const QModelIndex index = model->index(row, 0);
    for (const TAttachment* attachment : attachments)
      if (attachment->FidAttachment == index.data(AttachmentIdRole).toLongLong())
        selection.select(index, model->index(row, model->columnCount() - 1));
  }
  control->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TAttachmFilesFrame::PopupMenu(const QPoint& at)
{
  // Made for each use: a menu is a window of its own, and one kept would outlive nothing but
  // be counted among the program's windows.
  auto* menu = new QMenu(this);
  // popup returns at once, so the menu has to live on the heap and delete itself when closed. The
  // actions belong to the frame and outlast it.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addActions({Open, SaveAs, AddAttachm, Delete});
  menu->addSeparator();
  menu->addAction(ViewModeBtn);
  const QList<TAttachment*> selected = Selected();
  // The PDF item needs exactly one selected file; with none or several it is given a null
  // attachment.
  PrepareShowPdfItem(*ShowPDFMI, selected.size() == 1 ? selected.first() : nullptr,
                     isVisible() ? dynamic_cast<INotePdfHost*>(RichEdFrame) : nullptr, NoteTabID, Open->isVisible());
  menu->addAction(ShowPDFMI);
  menu->popup(at);
}

// Depends on the selection, the binding and the read-only state, so it runs after a change of any
// of them. Opening and saving stay possible in a read-only frame; adding and deleting do not.
void TAttachmFilesFrame::UpdateActions()
{
  const QList<TAttachment*> selected = Selected();
  const bool writable = !FReadOnly && FidParent != 0;
  Open->setEnabled(!selected.isEmpty());
  bool saveable = false;
  // One file that can be saved is enough: with two selected and one of them saveable, the command
  // is enabled.
  for (TAttachment* attachment : selected)
    saveable |= CanSaveAttachment(*attachment);
  SaveAs->setEnabled(FidParent != 0 && saveable);
  AddAttachm->setVisible(!FDisableAdd);
  AddAttachm->setEnabled(writable && !FDisableAdd);
  Delete->setEnabled(writable && !selected.isEmpty());
}

void TAttachmFilesFrame::AddBtnClick()
{
  if (!MayAdd())
    return;
  const QStringList files = OnChooseFiles(this);
  // No chosen file means the dialog was left without a choice. The mode amAsk leaves open how the
  // files are added, which ChooseAddMode settles.
  if (!files.isEmpty())
    AddFiles(files, amAsk, true);
}

void TAttachmFilesFrame::AddFiles(const QStringList& files, int mode, bool focus)
{
  TAttachmentList* list = GetAttachments();
  // A read-only frame refuses files from anywhere, the editors' drops included; so does a frame
  // whose own files, dragged out, are dropped on a text field of its window.
  if (FReadOnly || FDisableAdd || !list || FDragDrop->Dragging())
    return;
  // The files are added only after the mode was chosen, and the two calls that follow run only if
  // adding succeeded.
  if (ChooseAddMode(files, mode, [this](int& chosen) { return OnAskAddMode(this, chosen); }) &&
      AddAttachmentFiles(*list, files, mode, FStoreInDB))
  {
    FilesAdded();
    UpdateParentLastChanged();
  }
  // Done after a refusal or failure too, so the view shows what the list really holds.
  UpdateAttachments();
  if (focus)
  {
    window()->raise();
    window()->activateWindow();
  }
}

bool TAttachmFilesFrame::eventFilter(QObject* watched, QEvent* event)
{
  // A double click on empty space adds files.
  const auto empty = [](QAbstractItemView* control, QEvent* event) {
    // The event was sent to the viewport, so its position is already in the coordinates indexAt
    // expects.
    return !control->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).isValid();
  };
  if (event->type() == QEvent::MouseButtonDblClick && ((watched == FilesLV->viewport() && empty(FilesLV, event)) ||
                                                       (watched == FilesVT->viewport() && empty(FilesVT, event))))
  {
    AddBtnClick();
    // Ends the event here, so the view does not handle the same double click as well.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Opens the selected files in turn until one is to be removed instead. That one alone is then
// selected and deleted, and the rest are not opened: of three files with the second removed, the
// third stays closed.
void TAttachmFilesFrame::OpenBtnClick()
{
  for (TAttachment* attachment : Selected())
    if (OpenAttachmentAskingRemove(*attachment, FReadOnly))
    {
      Select({attachment});
      // The user has already been asked about this file, so DeleteBtnClick skips its question
      // once.
      FDeleteNotConfirm = true;
      DeleteBtnClick();
      // The deletion changed the list, so the pointers collected for this loop must not be used
      // further.
      return;
    }
}

void TAttachmFilesFrame::SaveAsBtnClick()
{
  SaveEach(Selected());
}

void TAttachmFilesFrame::SaveAsAll()
{
  SaveEach(Shown());
}

void TAttachmFilesFrame::SaveEach(const QList<TAttachment*>& attachments)
{
  for (TAttachment* attachment : attachments)
  {
    try
    {
      SaveAttachment(*attachment, [this](const QString& suggested) { return OnChooseSaveName(this, suggested); });
    }
    catch (const Exception& e)
    {
      PromptMessageBox(e.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
      // One failure ends the whole run, so a full disk, say, gives one message and not one for
      // each file. Files saved before it stay saved.
      return;
    }
  }
}

void TAttachmFilesFrame::DeleteBtnClick()
{
  // Read and cleared before any early return, so a skipped question cannot carry over to a later
  // delete.
  const bool confirmed = FDeleteNotConfirm;
  FDeleteNotConfirm = false;
  TAttachmentList* list = GetAttachments();
  const QList<TAttachment*> selected = Selected();
  if (FReadOnly || !list || selected.isEmpty())
    return;
  if (!confirmed && PromptMessageBox(GetLangStr(DeleteQuestionText), GetLangStr(QuestionCaptionText),
                                     MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  try
  {
    // The index is looked up for each file, because every deletion moves the ones behind it.
    for (TAttachment* attachment : selected)
      list->Delete(list->IndexOfItem(attachment->FidAttachment), false);
  }
  catch (const Exception& e)
  {
    // No return here: files deleted before the failure are gone from the list, so the host and the
    // view still have to follow.
    PromptMessageBox(e.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
  // OnDelete is told of every delete, as the strip tells it: a host whose item is stored keeps
  // figures of its own (a message's size) that follow the files written away here. OnDataChange
  // stays for the changes the host still has to store.
  if (OnDelete)
    OnDelete();
  else if (OnDataChange && !FStoreInDB)
    OnDataChange();
  UpdateParentLastChanged();
  UpdateAttachments();
}

bool TAttachmFilesFrame::event(QEvent* event)
{
  // RefreshEvent has the first look at each event; what it does not take goes the usual way
  // through QWidget.
  return RefreshEvent(*event) || QWidget::event(event);
}

void TAttachmFilesFrame::AttachmentsChanged(qint64 idParent)
{
  // The signal comes for changes to other items too; the view keeps its rows and selection unless
  // ReloadBound says that the bound list was reloaded.
  if (ReloadBound(idParent))
    UpdateAttachments();
}

void TAttachmFilesFrame::HideBtnClick()
{
  SwitchAttachmentsFrame(this, AttachmentModule(FidParent), false);
}
