#include "app/passwords/PassEditDialog.h"

#include "app/passwords/NoteIconImages.h"
#include "app/passwords/PassFieldDialog.h"
#include "app/passwords/PassGenDlg.h"
#include "app/passwords/SiteIconFetcher.h"
#include "app/passwords/TagBar.h"
#include "app/shell/ModuleHost.h"
#include "controls/SelIconDialog.h"
#include "controls/TagEditFrame.h"
#include "controls/TagToolBarFrame.h"
#include "controls/ToolbarIcons.h"
#include "controls/tabs/PageControl.h"
#include "foundation/text/URLScan.h"
#include "relations/links/LinksFrame.h"
#include "foundation/core/Clock.h"
#include "foundation/core/Prompt.h"
#include "foundation/crypto/PassGenerator.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/DB.h"
#include "foundation/db/Database.h"
#include "platform/firebird/FbSQL.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/TagText.h"
#include "foundation/text/URLScan.h"
#include "foundation/text/DrawText.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/CustomDraw.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/WindowFunctions.h"
#include "model/items/ItemAccess.h"
#include "model/items/UndoStack.h"
#include "model/items/WriteTransaction.h"
#include "model/types/NoteIcon.h"
#include "model/types/PassEntryList.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/attachments/AttachmentFrames.h"
#include "relations/dialogs/MembershDialog.h"
#include "relations/tags/SelectTagsDialog.h"
#include "relations/tags/TagExplorerForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace
{
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;
constexpr int DeleteText = /*lang*/ 13;
constexpr int SaveAndNewText = /*lang*/ 48;
constexpr int QuestionCaption = /*lang*/ 82;
constexpr int RestoreText = /*lang*/ 180;
constexpr int StatusChoicesText = /*lang*/ 239;
constexpr int EntryPageText = /*lang*/ 2307;
constexpr int LinksPageText = /*lang*/ 2306;
constexpr int AddFieldText = /*lang*/ 613;
constexpr int SelectTagsText = /*lang*/ 3229;
constexpr int EditFieldText = /*lang*/ 651;
constexpr int PickIconText = /*lang*/ 2508;
constexpr int PickIconHintText = /*lang*/ 2510;
constexpr int ReadOnlyText = /*lang*/ 3456;
constexpr int GenerateText = /*lang*/ 6817;
constexpr int MoveUpHintText = /*lang*/ 624;
constexpr int MoveDownHintText = /*lang*/ 626;
constexpr int RemoveFieldHintText = /*lang*/ 627;
constexpr int NewEntryCaptionText = /*lang*/ 16830;
constexpr int SaveChangesText = /*lang*/ 16831;
// The grid's cells: names grey except on the current row, masked values as ten bullets while
// reveal is off, the title's tag text as its plain text; the editor of a masked value hides
// what is typed.
class TFieldsDelegate : public QStyledItemDelegate
{
public:
  TFieldsDelegate(TPassEditDialog* dialog) : QStyledItemDelegate(dialog->PersonalSG), FDialog(dialog) {}

  // Tab in a cell's editor goes on as Tab on its row does, to the button beside it first, not
  // to the grid's next cell.
  bool eventFilter(QObject* editor, QEvent* event) override
  {
    if (event->type() == QEvent::KeyPress)
    {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
      {
        auto* widget = static_cast<QWidget*>(editor);
        emit commitData(widget);
        emit closeEditor(widget, QAbstractItemDelegate::NoHint);
        FDialog->TabFromGrid(key == Qt::Key_Tab);
        return true;
      }
    }
    return QStyledItemDelegate::eventFilter(editor, event);
  }

  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
  {
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = index.column() == 0 ? FDialog->RowName(index.row()) : FDialog->RowDisplayText(index.row());
    option->features &= ~QStyleOptionViewItem::WrapText;
    option->textElideMode = Qt::ElideRight;
    option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    if (index.column() == 0 && index.row() != FDialog->PersonalSG->currentRow())
      option->palette.setColor(QPalette::Text, Qt::gray);
  }

  // The title keeps its formatting: its tag text is drawn over the cell's background.
  // The field laid over a cell shows its value a little further in: the value drawn under it
  // would peek out at its left.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    const bool covered = index.column() == 1 && index.row() == FDialog->RowEditorRow();
    if (!covered && (index.column() != 1 || index.row() != FDialog->TitleRow()))
    {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    if (covered)
      return;
    painter->save();
    painter->setFont(option.font);
    painter->setPen(
      option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    const QRect text = option.rect.adjusted(4, 0, -4, 0);
    DrawTagText(*painter, FDialog->RowValue(index.row()), text, 1, false, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    painter->restore();
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
  {
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    const TPassEntryField* field = FDialog->RowField(index.row());
    if (index.column() == 1 && field && field->GetMasked() && !FDialog->Revealed(field->GetidField()))
      edit->setEchoMode(QLineEdit::Password);
    return edit;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override
  {
    static_cast<QLineEdit*>(editor)->setText(index.column() == 0 ? FDialog->RowName(index.row())
                                                                 : FDialog->RowValue(index.row()));
  }

  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
  {
    FDialog->FieldsSetEditText(index.column(), index.row(), static_cast<QLineEdit*>(editor)->text());
  }

private:
  TPassEditDialog* FDialog;
};
QToolButton* ToolButton(QWidget* parent, const QString& text)
{
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Creating and showing

TPassEditDialog::TPassEditDialog(IModuleHost& host, int64_t idPassEntry, int64_t idGroup, bool deleted)
  : TAppWindowForm(nullptr), FHost(host), FDB(host.DB()), FidPassEntry(idPassEntry), FidGroup(idGroup),
    FDeleted(deleted)
{
  setAttribute(Qt::WA_DeleteOnClose);
  OnEditField = [](QWidget* owner, TPassEntryFieldList& fields, int& index) {
    return EditPassField(owner, fields, index);
  };
  OnEditMembership = [this](QWidget* owner, int64_t idItem) { return EditMembership(owner, FDB, idItem); };
  OnGeneratePassword = [](QWidget* owner, const QString& current) { return ::GeneratePassword(owner, current, false); };
  CreateControls();
}

TPassEditDialog::~TPassEditDialog()
{
  if (FConfirmed)
    *FConfirmed = FModalResult == mrOk;
  // A fetch still running is detached before anything else goes: its late answer reaches no
  // closed window.
  delete FIconFetcher;
  FIconFetcher = nullptr;
  // The list frame holds the entry, which goes with this window's lists.
  AttachmFilesFrame2->Done();
  AttachmFilesFrame1->Done();
  LinksFrame1->Done();
  // The controls go after this object's own part: they must not call back into it.
  for (QObject* sender : std::initializer_list<QObject*>{NotesMem, NotesMem->RichViewEdit->document(), PersonalSG,
                                                         PersonalSG->verticalScrollBar()})
    disconnect(sender, nullptr, this, nullptr);
  if (FRowEditor)
  {
    disconnect(FRowEditor, nullptr, this, nullptr);
    disconnect(FRowEditor->RichViewEdit->document(), nullptr, this, nullptr);
    FRowEditor->OnKeyDown = nullptr;
    FRowEditor->OnUpdateACList = nullptr;
  }
  FHost.DeleteItemWindow(this);
  if (FShown)
  {
    Params::MainForm.PassEditMaximized = isMaximized();
    Params::MainForm.PassEditGridHeight = PersonalSG->height();
  }
  // A membership written for the dialog of a new entry that was never stored goes again.
  if (FMembershipPending && FPassEntries && FPassEntries->Count() > 0 && !Entry().GetIsStored())
    FDB.ExecWriteSQL(1, QStringLiteral("delete from Assignees where idContact=:P0"), FidPassEntry, false);
  if (FNeedNew)
  {
    IModuleHost& host = FHost;
    const int64_t group = FidGroup;
    TUndoStack* undoStack = FUndoStack;
    QTimer::singleShot(0, host.Window(), [&host, group, undoStack] {
      if (host.Connected())
        EditPassEntry(host, 0, group, false, nullptr, undoStack);
    });
  }
}

void TPassEditDialog::CreateControls()
{
  auto* layout = new QVBoxLayout(this);

  // The formatting toolbar of the notes and the entry's own fields, which also holds the field
  // commands and the tag picker; the status and read-only boxes ride along hidden and carry
  // the entry's state into the save.
  TagToolBar = new TTagToolBarFrame(this);
  AddFieldBtn = new QPushButton(this);
  AddFieldBtn->setObjectName("AddFieldBtn");
  AddFieldBtn->setIcon(NoteToolbarIcon(-AddFieldText));
  EditFieldBtn = new QPushButton(this);
  EditFieldBtn->setObjectName("EditFieldBtn");
  EditFieldBtn->setIcon(NoteToolbarIcon(-EditFieldText));
  StatusCB = new QComboBox(this);
  ReadOnlyCB = new QCheckBox(this);
  StatusCB->hide();
  ReadOnlyCB->hide();
  for (QWidget* item : std::initializer_list<QWidget*>{AddFieldBtn, EditFieldBtn, StatusCB, ReadOnlyCB})
  {
    item->setFocusPolicy(Qt::NoFocus);
    TagToolBar->AddHostItem(item);
  }
  SelectTagsAC = new QAction(this);
  SelectTagsAC->setObjectName("SelectTagsAC");
  SelectTagsAC->setIcon(NoteToolbarIcon(-SelectTagsText));
  SelectTagsAC->setText(GetLangStr(SelectTagsText));
  connect(SelectTagsAC, &QAction::triggered, this, [this] { SelectTagsClick(); });
  TagToolBar->SelectTagsBtn->setDefaultAction(SelectTagsAC);
  TagToolBar->SetItemVisible(TagToolBar->SelectTagsBtn, true);
  layout->addWidget(TagToolBar);

  ForTagsPan = new QWidget(this);
  auto* tagsLayout = new QHBoxLayout(ForTagsPan);
  tagsLayout->setContentsMargins(0, 0, 0, 0);
  TagsPnl = new TTagBar(ForTagsPan);
  TagsPnl->OnRemoveTag = [this](const QString& tag) { DelTagClick(tag); };
  // The explorer outlives this entry object: it is given the tags, not the object.
  TagsPnl->OnTagClick = [this](const QString& tag) { ShowTagExplorer(FDB, Entry().GetTags(), tag, nullptr); };
  tagsLayout->addWidget(TagsPnl);
  tagsLayout->addStretch();
  ForTagsPan->hide();
  // The entry's page and its attachments page.
  // No card frame; the strip of tabs shows only while there is a choice of pages.
  PassEntryEditPC = new TZELKPageControl(this);
  PassEntryEditPC->SetShowCardFrame(false);
  PassEntryEditPC->SetColor(QColorToColor(palette().color(QPalette::Window)));
  auto* mainPage = new TZELKTabSheet(PassEntryEditPC);
  mainPage->SetColor(PassEntryEditPC->Color());
  SetTag(mainPage, -EntryPageText);
  auto* mainLayout = new QVBoxLayout(mainPage);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  AttachmTS = new TZELKTabSheet(PassEntryEditPC);
  AttachmTS->SetColor(PassEntryEditPC->Color());
  auto* attachmentsLayout = new QVBoxLayout(AttachmTS);
  attachmentsLayout->setContentsMargins(0, 0, 0, 0);
  AttachmFilesFrame2 = new TAttachmFilesFrame(AttachmTS);
  attachmentsLayout->addWidget(AttachmFilesFrame2);
  // The related items: links added or removed here are kept in the entry and stored with it.
  ReferencesTS = new TZELKTabSheet(PassEntryEditPC);
  ReferencesTS->SetColor(PassEntryEditPC->Color());
  auto* linksLayout = new QVBoxLayout(ReferencesTS);
  linksLayout->setContentsMargins(0, 0, 0, 0);
  LinksFrame1 = new TLinksFrame(ReferencesTS);
  linksLayout->addWidget(LinksFrame1);
  LinksFrame1->OnCountChanged = [this] { UpdateLinksCaption(); };
  LinksFrame1->OnLinksChanged = [this] { FModified = true; };
  PassEntryEditPC->SetActivePageDefault(mainPage);
  PassEntryEditPC->Loaded();
  AttachmFilesFrame2->OnCaptionChange = [this](const QString& caption) { AttachmTS->SetCaption(caption); };
  // Added files of an entry not stored yet go with its save.
  AttachmFilesFrame2->OnDataChange = [this] { FModified = true; };
  layout->addWidget(PassEntryEditPC, 1);
  mainLayout->addWidget(ForTagsPan);

  PersonalSG = new QTableWidget(0, 2, this);
  PersonalSG->horizontalHeader()->hide();
  PersonalSG->verticalHeader()->hide();
  PersonalSG->setSelectionMode(QAbstractItemView::SingleSelection);
  PersonalSG->setSelectionBehavior(QAbstractItemView::SelectItems);
  PersonalSG->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
  PersonalSG->setItemDelegate(new TFieldsDelegate(this));
  PersonalSG->setWordWrap(false);
  PersonalSG->setTabKeyNavigation(false);
  PersonalSG->installEventFilter(this);
  PersonalSG->viewport()->installEventFilter(this);
  // The pointer over a value shows the hint of its link.
  PersonalSG->viewport()->setMouseTracking(true);
  GridSplitter = new QSplitter(Qt::Vertical, mainPage);
  GridSplitter->setChildrenCollapsible(false);
  GridSplitter->addWidget(PersonalSG);
  mainLayout->addWidget(GridSplitter, 1);

  QWidget* viewport = PersonalSG->viewport();
  IconPnl = new QWidget(viewport);
  auto* iconLayout = new QHBoxLayout(IconPnl);
  iconLayout->setContentsMargins(0, 0, 0, 0);
  IconPB = new QLabel(IconPnl);
  PickIconBtn = ToolButton(IconPnl, QString());
  iconLayout->addWidget(IconPB);
  iconLayout->addWidget(PickIconBtn);
  PassGenBtn = ToolButton(viewport, QString());
  MaskBtn = ToolButton(viewport, QString());
  MaskBtn->setCheckable(true);
  FieldsBtnPan = new QWidget(viewport);
  auto* rowButtons = new QHBoxLayout(FieldsBtnPan);
  rowButtons->setContentsMargins(0, 0, 0, 0);
  rowButtons->setSpacing(0);
  // Arrows the style draws: a font without the triangles left the buttons blank.
  MoveUpBtn = ToolButton(FieldsBtnPan, QString());
  MoveUpBtn->setArrowType(Qt::UpArrow);
  MoveDownBtn = ToolButton(FieldsBtnPan, QString());
  MoveDownBtn->setArrowType(Qt::DownArrow);
  DelFieldBtn = ToolButton(FieldsBtnPan, QString(QChar(0x2715)));
  rowButtons->addWidget(MoveUpBtn);
  rowButtons->addWidget(MoveDownBtn);
  rowButtons->addWidget(DelFieldBtn);
  MembershBtn = ToolButton(viewport, QStringLiteral("..."));
  PickIconBtn->setObjectName("PickIconBtn");
  PassGenBtn->setObjectName("PassGenBtn");
  MaskBtn->setObjectName("MaskBtn");
  MembershBtn->setObjectName("MembershBtn");
  for (QToolButton* button : {PickIconBtn, PassGenBtn, MaskBtn, MoveUpBtn, MoveDownBtn, DelFieldBtn, MembershBtn})
  {
    button->installEventFilter(this);
    FCompanions.insert(button);
  }

  NotesMem = new TTagEditFrame(this);
  NotesMem->SetDB(&FDB);
  NotesMem->SetIsNotesTEF(true);
  // Tab goes on to the next stop, as from every other field of the entry: a tab typed into the
  // notes by a user on their way to OK is not what they meant to keep.
  NotesMem->SetWantTabs(false);
  NotesMem->setMinimumHeight(SPix(this, 120));
  GridSplitter->addWidget(NotesMem);
  GridSplitter->setStretchFactor(0, 0);
  GridSplitter->setStretchFactor(1, 1);
  AttachmFilesFrame1 = new TAttachmFrame2(mainPage);
  // The editor is where files are added: its strip shows its add chip while there are none.
  AttachmFilesFrame1->SetShowEmpty(true);
  mainLayout->addWidget(AttachmFilesFrame1);
  // A file removed from a stored entry is gone from the vault already: nothing to save.
  AttachmFilesFrame1->OnDataChange = [this] {
    if (!AttachmFilesFrame1->StoreInDB())
      FModified = true;
  };
  // The attachments page shows only when the module shows the list.
  ShowAttachmentsFrame(this, Params::mPasswords);

  DeleteBtn = new QPushButton(this);
  SaveAndNewBtn = new QPushButton(this);
  OKBtn = new QPushButton(this);
  CancelBtn = new QPushButton(this);
  OKBtn->setDefault(true);
  layout->addLayout(DialogLayout::ButtonRow({SaveAndNewBtn, OKBtn, CancelBtn}, DeleteBtn));

  // Ctrl+Enter saves from any control, the formatted-text fields included.
  for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
    connect(new QShortcut(keys, this), &QShortcut::activated, this, [this] {
      if (OKBtn->isEnabled())
        OKBtnClick();
    });
  connect(AddFieldBtn, &QPushButton::clicked, this, [this] { AddFieldMIClick(); });
  connect(EditFieldBtn, &QPushButton::clicked, this, [this] { EditFieldBtnClick(); });
  connect(DelFieldBtn, &QToolButton::clicked, this, [this] { DelFieldBtnClick(); });
  connect(MoveUpBtn, &QToolButton::clicked, this, [this] { MoveBtnClick(true); });
  connect(MoveDownBtn, &QToolButton::clicked, this, [this] { MoveBtnClick(false); });
  connect(MembershBtn, &QToolButton::clicked, this, [this] { MembershBtnClick(); });
  connect(PickIconBtn, &QToolButton::clicked, this, [this] { PickIconBtnClick(); });
  connect(PassGenBtn, &QToolButton::clicked, this, [this] { PassGenBtnClick(); });
  connect(MaskBtn, &QToolButton::clicked, this, [this] { MaskBtnClick(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
  connect(SaveAndNewBtn, &QPushButton::clicked, this, [this] { SaveAndNewBtnClick(); });
  connect(PersonalSG, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
    if (row != previousRow)
      FieldsSelectCell(row);
    PersonalSG->viewport()->update();
  });
  connect(PersonalSG, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int column) { FieldsDblClick(column, row); });
  connect(PersonalSG->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceCompanions(); });
  connect(NotesMem, &TTagEditFrame::OnInputTag, this, [this](TTagEditFrame*, const QString& tag) { OnInputTag(tag); });
  connect(NotesMem->RichViewEdit->document(), &QTextDocument::contentsChanged, this, [this] { UpdateButtons(); });
}

void TPassEditDialog::showEvent(QShowEvent* event)
{
  TAppWindowForm::showEvent(event);
  if (!FShown)
  {
    FShown = true;
    FormShow();
  }
}

void TPassEditDialog::FormShow()
{
  PlaceWindow(this, Params::MainForm.PassEdit, Params::MainForm.PassEditMaximized);

  FFields = std::make_unique<TPassEntryFieldList>(FDB);
  FPassEntries = std::make_unique<TPassEntryList>(FDB, FDeleted);
  if (FHistory)
    FPassEntries->LoadHistory(static_cast<int32_t>(FidPassEntry));
  else if (FidPassEntry != 0)
    FPassEntries->Load(QString::number(FidPassEntry));
  FPassEntries->OnTagsChange = [this](TZELKItem&) {
    FModified = true;
    UpdateTags();
    PersonalSG->viewport()->update();
  };
  if (FPassEntries->Count() == 0)
  {
    TPassEntry* entry = FPassEntries->AddNew();
    if (FidPassEntry == 0)
      FidPassEntry = entry->GetidItem();
    else
      entry->SetidItem(FidPassEntry);
    if (Params::Passwords.AutoGenerate)
      entry->SetFieldByID(PassField::Password, ::GeneratePassword());
  }
  if (FUndoStack)
    FUndoStack->RegisterList(*FPassEntries);
  if (!FPassIcons)
  {
    FOwnIcons = std::make_unique<TNoteIconList>(FDB);
    LoadNoteIcons(*FOwnIcons);
    FPassIcons = FOwnIcons.get();
  }
  if (!FIconFetcher)
  {
    FIconFetcher = new TSiteIconFetcher(*this, *FPassIcons);
    FIconFetcher->OnIconChosen = [this](int32_t idIcon) {
      FIconIndex = idIcon;
      FModified = true;
      UpdateIcon();
    };
  }

  BuildRows();
  ReadOnlyCB->setChecked(Entry().GetStatusReadOnly());
  if (Entry().GetIsStored())
    Entry().UpdateGroupNames();
  else if (FidGroup != 0)
  {
    QString subject;
    int64_t readAccess = 0;
    bool found = false;
    {
      TSQL& sql =
        FDB.PrepareReadSQL(QStringLiteral("select Subject,ReadAccess from PassGroupEditView where idPassGroup=:P0"));
      TStatementCloser closer(sql);
      sql.Params(0).SetAsInt64(FidGroup);
      sql.ExecQuery();
      found = !sql.Eof();
      if (found)
      {
        subject = sql.Fields(0).AsUTF8String();
        readAccess = sql.Fields(1).AsInt64();
      }
    }
    if (found)
    {
      // The entry starts out shared like the group it is made in.
      Entry().FGroupNames = subject;
      Entry().SetAccess(readAccess);
      Entry().SetStatusReadOnly(false);
    }
  }
  UpdateMembershipRow();

  NotesMem->SetText(Entry().GetNotesHTML());
  NotesMem->SetLiveSpelling((Params::Options.SpellCheckModules & (1 << 10)) != 0);

  StatusCB->clear();
  // One choice per segment of the text (GetLangStr would join them with line breaks).
  for (int n = 0; !GetLangSubStr(StatusChoicesText, n).isEmpty(); ++n)
    StatusCB->addItem(GetLangSubStr(StatusChoicesText, n));
  const bool shared = Entry().GetStatus() == isShared;
  const int64_t lastAccess = Access::DefReadAccess;
  if (!shared && (lastAccess == 0 || lastAccess == -1) && StatusCB->count() > 2)
    StatusCB->removeItem(2);
  StatusCB->setCurrentIndex(Entry().GetStatus());
  ReadOnlyCB->setEnabled(!Entry().GetNetworkReadOnly());

  const int rowHeight = QFontMetrics(PersonalSG->font()).height() + SPix(this, 6);
  PersonalSG->verticalHeader()->setDefaultSectionSize(rowHeight);
  PersonalSG->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  PersonalSG->setMinimumHeight(rowHeight + 2 * PersonalSG->frameWidth());
  PersonalSG->setMaximumHeight(GridRowsHeight());
  const int gridHeight = std::min(SPix(this, Params::MainForm.PassEditGridHeight), GridRowsHeight());
  GridSplitter->setSizes({gridHeight, std::max(GridSplitter->height() - gridHeight, NotesMem->minimumHeight())});
  SetWidths();

  FIconIndex = Entry().GetIconIndex();
  if (FIconIndex >= 0 && !FPassIcons->FindIcon(FIconIndex))
    FIconIndex = -1;
  UpdateIcon();

  FHost.AddItemWindow(this, FidPassEntry);
  LinksFrame1->Load(&Entry(), Entry().EmailValues(), false, true);
  ReadOnlyCBClick();
  FModified = false;
  FURLModified = false;
  FFieldsChanged = false;
  NotesMem->RichViewEdit->document()->setModified(false);
  UpdateTags();
  LanguageChanged();
  Entry().SetLastUsed(Clock::Now());
  PersonalSG->setCurrentCell(0, 1);
  PlaceCompanions();
}

void TPassEditDialog::LanguageChanged()
{
  TAppWindowForm::LanguageChanged();
  AttachmFilesFrame2->LanguageChanged();
  AttachmFilesFrame1->LanguageChanged();
  LinksFrame1->LanguageChanged();
  UpdateLinksCaption();
  if (FPassEntries && FPassEntries->Count() > 0)
    setWindowTitle(Entry().FSubject.isEmpty() ? GetLangStr(NewEntryCaptionText) : TagTextToText(Entry().FSubject));
  FitToolBar();
  ReadOnlyCB->setText(GetLangStr(ReadOnlyText));
  OKBtn->setText(GetLangStr(OKText));
  CancelBtn->setText(GetLangStr(CancelText));
  DeleteBtn->setText(GetLangStr(FDeleted ? RestoreText : DeleteText));
  SaveAndNewBtn->setText(GetLangStr(SaveAndNewText));
  PassGenBtn->setText(GetLangStr(GenerateText));
  PickIconBtn->setText(GetLangStr(PickIconText));
  PickIconBtn->setToolTip(GetLangStr(PickIconHintText));
  MoveUpBtn->setToolTip(GetLangStr(MoveUpHintText));
  MoveDownBtn->setToolTip(GetLangStr(MoveDownHintText));
  DelFieldBtn->setToolTip(GetLangStr(RemoveFieldHintText));
  MaskBtn->setText(QString(QChar(Revealed(PassField::Password) ? 0x25CB : 0x25CF)));
  if (FPassEntries)
  {
    UpdateMembershipRow();
    SetWidths();
    PersonalSG->viewport()->update();
  }
}

void TPassEditDialog::closeEvent(QCloseEvent* event)
{
  // What is still in a cell's editor or the row's formatted field counts as typed: a window
  // closed from its title bar, or by the session's end, moves no focus that would take it in.
  TakeOpenEdits();
  if (CloseAsked(event, FPassEntries && Modified(), GetLangStr(SaveChangesText), GetLangStr(QuestionCaption),
                 [this] { return Save(); }))
    TAppWindowForm::closeEvent(event);
}

void TPassEditDialog::TakeOpenEdits()
{
  if (!FPassEntries)
    return;
  FlushTEFs(-1);
  const QModelIndex current = PersonalSG->currentIndex();
  if (QWidget* editor = current.isValid() ? PersonalSG->indexWidget(current) : nullptr)
  {
    emit PersonalSG->itemDelegate()->commitData(editor);
    emit PersonalSG->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

void TPassEditDialog::keyPressEvent(QKeyEvent* event)
{
  if (CancelledByEscape(event))
    return;
  if (event->key() == Qt::Key_F7)
  {
    NotesMem->SpellCheck();
    return;
  }
  TAppWindowForm::keyPressEvent(event);
}

bool TPassEditDialog::eventFilter(QObject* watched, QEvent* event)
{
  // The buttons beside the rows stand on the grid: a key they do not use would reach the grid
  // and start editing its current cell (the masked password, say) with the typed text.
  if (event->type() == QEvent::KeyPress && FCompanions.contains(watched))
  {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Space && key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_Escape)
      return true;
  }
  // Keys reach the grid itself only while no cell editor is open.
  if (watched == PersonalSG && event->type() == QEvent::KeyPress)
  {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier)
    {
      const int row = PersonalSG->currentRow();
      if (row + 1 < RowCount())
        PersonalSG->setCurrentCell(row + 1, 1);
      else
        NotesMem->RichViewEdit->setFocus();
      return true;
    }
  }
  if (watched == PersonalSG->viewport())
    switch (event->type())
    {
    case QEvent::Resize: QTimer::singleShot(0, this, [this] { PlaceCompanions(); }); break;
    case QEvent::MouseMove: GridMouseMove(static_cast<QMouseEvent*>(event)); break;
    case QEvent::MouseButtonPress:
      if (GridMousePress(static_cast<QMouseEvent*>(event)))
        return true;
      break;
    case QEvent::Leave:
      QToolTip::hideText();
      PersonalSG->viewport()->unsetCursor();
      break;
    default: break;
    }
  return TAppWindowForm::eventFilter(watched, event);
}

void TPassEditDialog::TabFromGrid(bool next)
{
  PersonalSG->setFocus();
  focusNextPrevChild(next);
}

// Tab leaves the grid for the buttons beside the current row: the icon after the title, the
// generator after the password, the membership button after the last row, then the notes.
bool TPassEditDialog::focusNextPrevChild(bool next)
{
  QWidget* focus = QApplication::focusWidget();
  // A cell's own editor (a value being typed) counts as the grid: Tab goes on from its row as
  // from the row itself, to the button beside it first.
  const bool inGrid = focus == PersonalSG || (FRowEditor && FRowEditor->isAncestorOf(focus));
  const int row = PersonalSG->currentRow();
  auto toRow = [this](int target) {
    PersonalSG->setCurrentCell(target, 1);
    if (!FRowEditor)
      PersonalSG->setFocus();
    return true;
  };
  if (inGrid && next)
  {
    if (row == FTitleRow && PickIconBtn->isEnabled() && PickIconBtn->isVisible())
    {
      PickIconBtn->setFocus();
      return true;
    }
    if (row == FPasswordRow && PassGenBtn->isEnabled() && PassGenBtn->isVisible())
    {
      PassGenBtn->setFocus();
      return true;
    }
    if (row >= FMembershRow - 1)
    {
      PersonalSG->setCurrentCell(FMembershRow, 1);
      MembershBtn->setFocus();
      return true;
    }
    return toRow(row + 1);
  }
  if (inGrid && !next)
  {
    if (row == FTitleRow + 1 && PickIconBtn->isEnabled())
    {
      PickIconBtn->setFocus();
      return true;
    }
    if (row == FPasswordRow + 1 && PassGenBtn->isEnabled())
    {
      PassGenBtn->setFocus();
      return true;
    }
    if (row <= 0)
    {
      NotesMem->RichViewEdit->setFocus();
      return true;
    }
    return toRow(row - 1);
  }
  if (focus == PickIconBtn)
    return toRow(next ? FTitleRow + 1 : FTitleRow);
  if (focus == PassGenBtn)
    return toRow(next ? FPasswordRow + 1 : FPasswordRow);
  if (focus == MembershBtn)
  {
    if (next)
      NotesMem->RichViewEdit->setFocus();
    else
      toRow(FMembershRow - 1);
    return true;
  }
  if (focus == CancelBtn && next)
    return toRow(std::max(row, 0));
  return TAppWindowForm::focusNextPrevChild(next);
}

// ---------------------------------------------------------------------------------------------
// Membership, generator, reveal, read-only state, tags and icon

void TPassEditDialog::MembershBtnClick()
{
  if (FidGroup != 0 && !Entry().GetIsStored() && !HasMembership())
  {
    TWriteTransaction transaction(FDB, false);
    TSQL& sql = FDB.PrepareWriteSQL(1, QStringLiteral("insert into Assignees (idTask,idContact) values(:P0,:P1)"));
    sql.Params(0).SetAsInt64(FidGroup);
    sql.Params(1).SetAsInt64(FidPassEntry);
    sql.ExecQuery();
    transaction.Commit();
    FMembershipPending = true;
  }
  if (!OnEditMembership(this, FidPassEntry))
    return;
  Entry().UpdateGroupNames();
  UpdateMembershipRow();
  FModified = true;
  UpdateButtons();
  PersonalSG->viewport()->update();
}

void TPassEditDialog::PassGenBtnClick()
{
  if (FPasswordRow < 0)
    return;
  const QString password = OnGeneratePassword(this, RowValue(FPasswordRow));
  if (password.isEmpty())
    return;
  FieldsSetEditText(1, FPasswordRow, password);
  PersonalSG->viewport()->update();
}

void TPassEditDialog::MaskBtnClick()
{
  const TPassEntryField* current = RowField(PersonalSG->currentRow());
  const int32_t id = current && current->GetMasked() ? current->GetidField() : int32_t(PassField::Password);
  if (!FRevealed.remove(id))
    FRevealed.insert(id);
  MaskBtn->setText(QString(QChar(Revealed(id) ? 0x25CB : 0x25CF)));
  PersonalSG->viewport()->update();
  FieldsSelectCell(PersonalSG->currentRow());
}

bool TPassEditDialog::Revealed(int32_t idField) const
{
  return FRevealed.contains(idField);
}

void TPassEditDialog::UpdateLinksCaption()
{
  const int count = LinksFrame1->Count();
  ReferencesTS->SetCaption(GetLangStr(LinksPageText) +
                           (count > 0 ? QStringLiteral("  (") + QString::number(count) + u')' : QString()));
}


bool TPassEditDialog::EffectiveReadOnly() const
{
  return (ReadOnlyCB->isChecked() && !Access::IsNetworked) || Entry().GetNetworkReadOnly();
}

void TPassEditDialog::ReadOnlyCBClick()
{
  const bool readOnly = EffectiveReadOnly();
  DeleteBtn->setEnabled(Entry().GetIsStored() && !readOnly);
  NotesMem->RichViewEdit->setReadOnly(readOnly);
  StatusCB->setEnabled(!readOnly);
  MembershBtn->setEnabled(!readOnly);
  PickIconBtn->setEnabled(!readOnly);
  PassGenBtn->setEnabled(!readOnly);
  AddFieldBtn->setEnabled(!readOnly && TBaseField::EditingAllowed());
  // The entry's own flag, not the effective state, locks its tags.
  SelectTagsAC->setEnabled(!ReadOnlyCB->isChecked());
  FieldsSelectCell(PersonalSG->currentRow());
  AttachmFilesFrame2->Load(Entry(), readOnly, false);
  AttachmFilesFrame1->Load(Entry(), readOnly, false);
  LinksFrame1->SetReadOnly(readOnly);
  UpdateButtons();
  UpdateTags();
}

void TPassEditDialog::SelectTagsClick()
{
  if (ReadOnlyCB->isChecked() || !FPassEntries)
    return;
  if (SelectTags(this, FDB, QCursor::pos(), Entry(), false))
    UpdateTags();
}

void TPassEditDialog::FitToolBar()
{
  // The field commands show their texts while the toolbar has room for them, else their
  // pictures alone; their underlined letters work either way.
  const struct
  {
    QPushButton* Button;
    int Text;
  } commands[] = {{AddFieldBtn, AddFieldText}, {EditFieldBtn, EditFieldText}};
  for (const auto& command : commands)
  {
    command.Button->setText(GetLangStr(command.Text));
    command.Button->setShortcut(QKeySequence::mnemonic(GetLangStr(command.Text)));
  }
  TagToolBar->UpdateToolbarItems();
  if (!TagToolBar->MovedItems().isEmpty())
    for (const auto& command : commands)
      command.Button->setText(QString());
  TagToolBar->UpdateToolbarItems();
}

void TPassEditDialog::AddTag(const QString& tagName)
{
  if (ReadOnlyCB->isChecked() || !FPassEntries)
    return;
  Entry().AddTag(tagName);
}

void TPassEditDialog::OnInputTag(const QString& tag)
{
  AddTag(tag);
}

void TPassEditDialog::DelTagClick(const QString& tag)
{
  Entry().RemoveTag(tag);
}

void TPassEditDialog::UpdateTags()
{
  if (!FPassEntries)
    return;
  const QString tags = Entry().GetTags();
  TagsPnl->SetTags(tags, !ReadOnlyCB->isChecked());
  ForTagsPan->setVisible(!tags.isEmpty());
}

QString TPassEditDialog::URLText() const
{
  const QTableWidgetItem* item = FURLRow >= 0 ? PersonalSG->item(FURLRow, 1) : nullptr;
  return item ? item->data(Qt::UserRole).toString() : QString();
}

void TPassEditDialog::CheckAndFetch()
{
  if (!FIconFetcher || !FURLModified || FIconIndex != -1)
    return;
  const QString url = URLText();
  // One automatic try per address: a site without an icon is not asked again at every cell.
  if (url == FAutoFetchedURL)
    return;
  if (FIconFetcher->FetchIconBtnClick(url, FModal))
    FAutoFetchedURL = url;
}

void TPassEditDialog::PickIconBtnClick()
{
  if (!FPassIcons)
    return;
  const QString url = URLText();
  int32_t id = FIconIndex;
  FavIconRequested = false;
  if (SelectIcon(NoteIconImages(), *FPassIcons, id, IsAddress(url, true), true, false, this))
  {
    if (id != FIconIndex)
      FModified = true;
    FIconIndex = id;
    UpdateIcon();
  }
  else if (FavIconRequested && FIconFetcher)
    FIconFetcher->FetchIconBtnClick(url, true);
}

void TPassEditDialog::UpdateIcon()
{
  const QPixmap picture =
    FPassIcons ? NoteIconPixmap(*FPassIcons, FIconIndex, SPix(this, 16), devicePixelRatioF()) : QPixmap();
  if (!picture.isNull())
  {
    IconPB->setPixmap(picture);
    IconPB->show();
  }
  else
  {
    IconPB->clear();
    IconPB->hide();
  }
  PlaceCompanions();
  PersonalSG->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Opening

TPassEditDialog* EditPassEntry(IModuleHost& host, int64_t idPassEntry, int64_t idGroup, bool deleted,
                               TNoteIconList* icons, TUndoStack* undoStack)
{
  if (idPassEntry != 0)
    if (QWidget* window = host.FindItemWindow(idPassEntry))
    {
      if (window->isMinimized())
        window->showNormal();
      window->raise();
      window->activateWindow();
      return qobject_cast<TPassEditDialog*>(window);
    }
  auto* dialog = new TPassEditDialog(host, idPassEntry, idGroup, deleted);
  dialog->FPassIcons = icons;
  dialog->FUndoStack = undoStack;
  dialog->Show();
  return dialog;
}

bool EditPassEntryModal(IModuleHost& host, int64_t idPassEntry, bool deleted, bool history, TNoteIconList* icons)
{
  auto* dialog = new TPassEditDialog(host, idPassEntry, 0, deleted);
  dialog->FHistory = history;
  dialog->FModal = true;
  dialog->FPassIcons = icons;
  dialog->SaveAndNewBtn->setEnabled(false);
  // The window frees itself when it closes and leaves its answer here.
  bool confirmed = false;
  dialog->FConfirmed = &confirmed;
  dialog->ShowAndWait();
  return confirmed;
}
