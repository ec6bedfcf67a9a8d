#include "app/passwords/PassEditDialog.h"

#include "app/passwords/NoteIconImages.h"
#include "app/passwords/PassFieldDialog.h"
#include "app/passwords/PassGenDlg.h"
#include "app/passwords/SiteIconFetcher.h"
#include "app/passwords/TagBar.h"
#include "app/shell/MainForm.h"
#include "controls/SelIconDialog.h"
#include "controls/TagEditFrame.h"
#include "foundation/core/Clipboard.h"
#include "foundation/core/Clock.h"
#include "foundation/core/Shell.h"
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
#include "foundation/ui/CustomDraw.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/WindowFunctions.h"
#include "model/items/ItemAccess.h"
#include "model/items/ItemURL.h"
#include "model/items/UndoStack.h"
#include "model/items/WriteTransaction.h"
#include "model/types/NoteIcon.h"
#include "model/types/PassEntryList.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/attachments/AttachmentFrames.h"
#include "relations/dialogs/MembershDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;
constexpr int DeleteText = /*lang*/ 13;
constexpr int SaveAndNewText = /*lang*/ 48;
constexpr int QuestionCaption = /*lang*/ 82;
constexpr int RestoreText = /*lang*/ 180;
constexpr int GroupsText = /*lang*/ 233;
constexpr int StatusChoicesText = /*lang*/ 239;
constexpr int EntryPageText = /*lang*/ 2307;
constexpr int AddFieldText = /*lang*/ 613;
constexpr int DeleteFieldNetworkText = /*lang*/ 614;
constexpr int DeleteUsedFieldText = /*lang*/ 615;
constexpr int LongNotesText = /*lang*/ 628;
constexpr int EditFieldText = /*lang*/ 651;
constexpr int PickIconText = /*lang*/ 2508;
constexpr int PickIconHintText = /*lang*/ 2510;
constexpr int ReadOnlyText = /*lang*/ 3456;
constexpr int GenerateText = /*lang*/ 6817;
constexpr int NewEntryCaptionText = /*lang*/ 16830;
constexpr int SaveChangesText = /*lang*/ 16831;
constexpr int DeleteEntryText = /*lang*/ 16832;

constexpr int MaxNotesBytes = 65535;
const QString Bullets = QString(10, QChar(0x2022));

// The grid's cells: names grey except on the current row, masked values as ten bullets while
// reveal is off, the title's tag text as its plain text; the editor of a masked value hides
// what is typed.
class TFieldsDelegate : public QStyledItemDelegate
{
public:
  TFieldsDelegate(TPassEditDialog* dialog) : QStyledItemDelegate(dialog->PersonalSG), FDialog(dialog) {}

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
    if (index.column() == 1 && field && field->GetMasked() && !Params::Passwords.ShowPassword)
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

// Control characters typed or pasted into a cell become blanks.
QString BlankControls(QString text)
{
  for (QChar& c : text)
    if (c.unicode() < 32)
      c = u' ';
  return text;
}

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

TPassEditDialog::TPassEditDialog(TMainForm& mainForm, int64_t idPassEntry, int64_t idGroup, bool deleted)
  : TAppWindowForm(nullptr), FMainForm(mainForm), FDB(mainForm.DB()), FidPassEntry(idPassEntry), FidGroup(idGroup),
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
  FMainForm.DeleteItemWindow(this);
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
    TMainForm& mainForm = FMainForm;
    const int64_t group = FidGroup;
    TUndoStack* undoStack = FUndoStack;
    QTimer::singleShot(0, &mainForm, [&mainForm, group, undoStack] {
      if (mainForm.Connected())
        EditPassEntry(mainForm, 0, group, false, nullptr, undoStack);
    });
  }
}

void TPassEditDialog::CreateControls()
{
  auto* layout = new QVBoxLayout(this);

  // The tool bar: the field commands and the status and read-only boxes, which stay hidden
  // and carry the entry's state into the save.
  auto* toolBar = new QHBoxLayout;
  AddFieldBtn = new QPushButton(this);
  EditFieldBtn = new QPushButton(this);
  StatusCB = new QComboBox(this);
  ReadOnlyCB = new QCheckBox(this);
  StatusCB->hide();
  ReadOnlyCB->hide();
  toolBar->addWidget(AddFieldBtn);
  toolBar->addWidget(EditFieldBtn);
  toolBar->addStretch();
  layout->addLayout(toolBar);

  ForTagsPan = new QWidget(this);
  auto* tagsLayout = new QHBoxLayout(ForTagsPan);
  tagsLayout->setContentsMargins(0, 0, 0, 0);
  TagsPnl = new TTagBar(ForTagsPan);
  TagsPnl->OnRemoveTag = [this](const QString& tag) { DelTagClick(tag); };
  tagsLayout->addWidget(TagsPnl);
  tagsLayout->addStretch();
  ForTagsPan->hide();
  // The entry's page and its attachments page.
  PassEntryEditPC = new QTabWidget(this);
  auto* mainPage = new QWidget(PassEntryEditPC);
  auto* mainLayout = new QVBoxLayout(mainPage);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  PassEntryEditPC->addTab(mainPage, QString());
  AttachmTS = new QWidget(PassEntryEditPC);
  auto* attachmentsLayout = new QVBoxLayout(AttachmTS);
  attachmentsLayout->setContentsMargins(0, 0, 0, 0);
  AttachmFilesFrame2 = new TAttachmFilesFrame(AttachmTS);
  attachmentsLayout->addWidget(AttachmFilesFrame2);
  PassEntryEditPC->addTab(AttachmTS, QString());
  AttachmFilesFrame2->OnCaptionChange = [this](const QString& caption) {
    PassEntryEditPC->setTabText(PassEntryEditPC->indexOf(AttachmTS), caption);
  };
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
  mainLayout->addWidget(PersonalSG);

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
  MoveUpBtn = ToolButton(FieldsBtnPan, QString(QChar(0x25B2)));
  MoveDownBtn = ToolButton(FieldsBtnPan, QString(QChar(0x25BC)));
  DelFieldBtn = ToolButton(FieldsBtnPan, QString(QChar(0x2715)));
  rowButtons->addWidget(MoveUpBtn);
  rowButtons->addWidget(MoveDownBtn);
  rowButtons->addWidget(DelFieldBtn);
  MembershBtn = ToolButton(viewport, QStringLiteral("..."));

  NotesMem = new TTagEditFrame(this);
  NotesMem->SetDB(&FDB);
  NotesMem->SetIsNotesTEF(true);
  NotesMem->setMinimumHeight(SPix(this, 120));
  mainLayout->addWidget(NotesMem, 1);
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
  StatusCB->addItems(GetLangStr(StatusChoicesText).split(u'|'));
  const bool shared = Entry().GetStatus() == isShared;
  const int64_t lastAccess = Access::DefReadAccess;
  if (!shared && (lastAccess == 0 || lastAccess == -1) && StatusCB->count() > 2)
    StatusCB->removeItem(2);
  StatusCB->setCurrentIndex(Entry().GetStatus());
  ReadOnlyCB->setEnabled(!Entry().GetNetworkReadOnly());

  const int rowHeight = QFontMetrics(PersonalSG->font()).height() + SPix(this, 6);
  PersonalSG->verticalHeader()->setDefaultSectionSize(rowHeight);
  PersonalSG->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  PersonalSG->setFixedHeight(
    std::min(SPix(this, Params::MainForm.PassEditGridHeight), RowCount() * rowHeight + 2 * PersonalSG->frameWidth()));
  SetWidths();

  FIconIndex = Entry().GetIconIndex();
  if (FIconIndex >= 0 && !FPassIcons->FindIcon(FIconIndex))
    FIconIndex = -1;
  UpdateIcon();

  FMainForm.AddItemWindow(this, FidPassEntry);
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
  PassEntryEditPC->setTabText(0, GetLangStr(EntryPageText));
  AttachmFilesFrame2->LanguageChanged();
  AttachmFilesFrame1->LanguageChanged();
  if (FPassEntries && FPassEntries->Count() > 0)
    setWindowTitle(Entry().FSubject.isEmpty() ? GetLangStr(NewEntryCaptionText) : TagTextToText(Entry().FSubject));
  AddFieldBtn->setText(GetLangStr(AddFieldText));
  EditFieldBtn->setText(GetLangStr(EditFieldText));
  ReadOnlyCB->setText(GetLangStr(ReadOnlyText));
  OKBtn->setText(GetLangStr(OKText));
  CancelBtn->setText(GetLangStr(CancelText));
  DeleteBtn->setText(GetLangStr(FDeleted ? RestoreText : DeleteText));
  SaveAndNewBtn->setText(GetLangStr(SaveAndNewText));
  PassGenBtn->setText(GetLangStr(GenerateText));
  PickIconBtn->setText(GetLangStr(PickIconText));
  PickIconBtn->setToolTip(GetLangStr(PickIconHintText));
  MaskBtn->setText(QString(QChar(Params::Passwords.ShowPassword ? 0x25CB : 0x25CF)));
  if (FPassEntries)
  {
    UpdateMembershipRow();
    SetWidths();
    PersonalSG->viewport()->update();
  }
}

// ---------------------------------------------------------------------------------------------
// Rows

TPassEntry& TPassEditDialog::Entry() const
{
  return *FPassEntries->Items(0);
}

int TPassEditDialog::RowCount() const
{
  return PersonalSG->rowCount();
}

TPassEntryField* TPassEditDialog::RowField(int row) const
{
  if (row < 0 || row >= RowCount() || !FFields)
    return nullptr;
  const QTableWidgetItem* item = PersonalSG->item(row, 0);
  const QVariant id = item ? item->data(Qt::UserRole) : QVariant();
  return id.isValid() ? FFields->FindField(id.toInt()) : nullptr;
}

int TPassEditDialog::FieldRow(int32_t idField) const
{
  for (int row = 0; row < RowCount(); ++row)
    if (const TPassEntryField* field = RowField(row); field && field->GetidField() == idField)
      return row;
  return -2;
}

QString TPassEditDialog::RowName(int row) const
{
  const QTableWidgetItem* item = PersonalSG->item(row, 0);
  return item ? item->text() : QString();
}

QString TPassEditDialog::RowValue(int row) const
{
  if (row == FRowEditorRow && FRowEditor)
    return FRowEditor->GetText();
  const QTableWidgetItem* item = PersonalSG->item(row, 1);
  return item ? item->data(Qt::UserRole).toString() : QString();
}

QString TPassEditDialog::RowDisplayText(int row) const
{
  const QString value = RowValue(row);
  if (row == FMembershRow)
    return value;
  const TPassEntryField* field = RowField(row);
  if (field && field->GetMasked() && !Params::Passwords.ShowPassword && !value.isEmpty())
    return Bullets;
  return row == FTitleRow ? TagTextToText(value) : value;
}

void TPassEditDialog::SelectRow(int row)
{
  PersonalSG->setCurrentCell(row, 1);
}

int TPassEditDialog::AddRow(int at, TPassEntryField* field, const QString& value)
{
  PersonalSG->insertRow(at);
  auto* name = new QTableWidgetItem(field ? field->GetName() : GetLangStr(GroupsText));
  if (field)
    name->setData(Qt::UserRole, field->GetidField());
  auto* cell = new QTableWidgetItem;
  cell->setData(Qt::UserRole, value);
  if (!field)
  {
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
  }
  PersonalSG->setItem(at, 0, name);
  PersonalSG->setItem(at, 1, cell);
  return at;
}

void TPassEditDialog::BuildRows()
{
  PersonalSG->setRowCount(0);
  for (int i = 0; i < FFields->EnabledCount(); ++i)
  {
    TPassEntryField* field = FFields->Items(i);
    if (field->GetidField() == PassField::Notes)
      continue;
    const int32_t id = field->GetidField();
    AddRow(RowCount(), field, id == PassField::Title ? Entry().GetFieldByIDHTML(id) : Entry().GetFieldByID(id));
  }
  AddRow(RowCount(), nullptr, QString());
  RefreshRowIndexes();
}

void TPassEditDialog::RefreshRowIndexes()
{
  FMembershRow = RowCount() - 1;
  FTitleRow = FieldRow(PassField::Title);
  FLoginRow = FieldRow(PassField::UserName);
  FPasswordRow = FieldRow(PassField::Password);
  FURLRow = FieldRow(PassField::URL);
}

void TPassEditDialog::UpdateMembershipRow()
{
  if (FMembershRow >= 0 && PersonalSG->item(FMembershRow, 1))
  {
    PersonalSG->item(FMembershRow, 0)->setText(GetLangStr(GroupsText));
    PersonalSG->item(FMembershRow, 1)->setData(Qt::UserRole, Entry().FGroupNames);
  }
}

void TPassEditDialog::SetWidths()
{
  const QFontMetrics metrics(PersonalSG->font());
  int widest = metrics.horizontalAdvance(QStringLiteral("000000"));
  for (int row = 0; row < RowCount(); ++row)
    widest = std::max(widest, metrics.horizontalAdvance(RowName(row)));
  PersonalSG->setColumnWidth(0, widest + 40);
  int rest = PersonalSG->viewport()->width() - widest - 41;
  PersonalSG->setColumnWidth(1, std::max(rest, 40));
  PlaceCompanions();
}

void TPassEditDialog::resizeEvent(QResizeEvent* event)
{
  TAppWindowForm::resizeEvent(event);
  if (isVisible() && !isMaximized() && !isMinimized())
  {
    const QRect frame = geometry();
    Params::MainForm.PassEdit = TRect{frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1};
  }
  if (FFields)
    SetWidths();
}

// The icon panel at the right of the title row, the generator and mask buttons at the right
// of the password row, the row buttons at the right of the current row, the membership button
// on the membership row, each only while its row is in view.
void TPassEditDialog::PlaceCompanions()
{
  const int current = PersonalSG->currentRow();
  const QRect viewport = PersonalSG->viewport()->rect();
  auto cellRect = [this](int row) { return PersonalSG->visualRect(PersonalSG->model()->index(row, 1)); };
  auto inView = [&viewport](const QRect& rect) { return rect.isValid() && viewport.contains(rect); };

  const bool rowButtons = !ReadOnlyCB->isChecked() && current >= 0 && current != FMembershRow;
  int rightEdge = 0;
  if (rowButtons && inView(cellRect(current)))
  {
    const QRect rect = cellRect(current);
    const QSize size = FieldsBtnPan->sizeHint();
    FieldsBtnPan->setGeometry(rect.right() - size.width(), rect.top(), size.width(), rect.height());
    FieldsBtnPan->show();
    rightEdge = size.width();
  }
  else
    FieldsBtnPan->hide();

  auto placeRight = [&](QWidget* widget, int row, int offset) {
    const QRect rect = cellRect(row);
    if (row < 0 || !inView(rect))
    {
      widget->hide();
      return 0;
    }
    const int width = widget->sizeHint().width();
    widget->setGeometry(rect.right() - offset - width, rect.top(), width, rect.height());
    widget->show();
    return width;
  };
  placeRight(IconPnl, FTitleRow, FTitleRow == current ? rightEdge : 0);
  const int maskWidth = placeRight(MaskBtn, FPasswordRow, FPasswordRow == current ? rightEdge : 0);
  placeRight(PassGenBtn, FPasswordRow, (FPasswordRow == current ? rightEdge : 0) + maskWidth);
  placeRight(MembershBtn, FMembershRow, 0);

  if (FRowEditor)
  {
    QRect rect = cellRect(FRowEditorRow).adjusted(8, 1, -1, -1);
    if (FRowEditorRow == FTitleRow && IconPnl->isVisible())
      rect.setRight(IconPnl->geometry().left() - 1);
    else if (FieldsBtnPan->isVisible())
      rect.setRight(FieldsBtnPan->geometry().left() - 1);
    FRowEditor->setGeometry(rect);
    FRowEditor->setVisible(inView(cellRect(FRowEditorRow)));
  }
}

// ---------------------------------------------------------------------------------------------
// Selecting and editing cells

void TPassEditDialog::FieldsSelectCell(int row)
{
  if (!isVisible() || !FFields)
    return;
  CheckAndFetch();
  const bool lock = row == FMembershRow || ReadOnlyCB->isChecked() || row == FTitleRow || row == FLoginRow;
  PersonalSG->setEditTriggers(lock ? QAbstractItemView::NoEditTriggers
                                   : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                       QAbstractItemView::AnyKeyPressed);
  FlushTEFs(row);
  if ((row == FTitleRow || row == FLoginRow) && row >= 0 && !FRowEditor)
    CreateTEFForRow(row);
  UpdateButtons();
  UpdateTags();
  PlaceCompanions();
}

int TPassEditDialog::RowEditorRow() const
{
  return FRowEditor ? FRowEditorRow : -1;
}

// The title and user name are edited in a formatted-text field laid over their cell.
void TPassEditDialog::CreateTEFForRow(int row)
{
  auto* editor = new TTagEditFrame(PersonalSG->viewport());
  editor->SetDB(&FDB);
  editor->setFrameShape(QFrame::NoFrame);
  editor->setFixedHeight(PersonalSG->rowHeight(row) - 2);
  if (row == FLoginRow)
  {
    editor->SetTextMode(true);
    editor->OnUpdateACList = [this](TPopListForm*, const QString& word, TPopListEntries& list) {
      if (!FUsernamesLoaded)
      {
        FUsernamesLoaded = true;
        TPassEntryList entries(FDB);
        entries.LoadAll();
        for (int i = 0; i < entries.Count(); ++i)
        {
          const QString name = entries.Items(i)->GetFieldByID(PassField::UserName);
          if (!name.trimmed().isEmpty() && !FUsernames.contains(name))
            FUsernames << name;
        }
        FUsernames.sort();
      }
      for (const QString& name : std::as_const(FUsernames))
        if (name.toLower().startsWith(word.toLower()))
          list << TPopListEntry{name, 0};
    };
  }
  if (const TPassEntryField* field = RowField(row); field && field->GetMasked())
    editor->SetDontDetectURL(true);
  editor->SetText(RowValue(row));
  editor->RichViewEdit->setReadOnly(NotesMem->RichViewEdit->isReadOnly() || ReadOnlyCB->isChecked());
  editor->OnKeyDown = [this](QObject*, int& key, Qt::KeyboardModifiers shift) {
    const int row = FRowEditorRow;
    if (shift != Qt::NoModifier && !(key == Qt::Key_Backtab && shift == Qt::ShiftModifier))
      return;
    int target = -1;
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down)
      target = row + 1 < RowCount() ? row + 1 : -1;
    else if (key == Qt::Key_Up)
      target = row > 0 ? row - 1 : -1;
    else if (key == Qt::Key_PageUp)
      target = 0;
    else if (key == Qt::Key_PageDown)
      target = RowCount() - 1;
    if (target < 0)
      return;
    key = 0;
    PersonalSG->setCurrentCell(target, 1);
    if (!FRowEditor)
      PersonalSG->setFocus();
  };
  connect(editor->RichViewEdit->document(), &QTextDocument::contentsChanged, this, [this] { UpdateButtons(); });
  connect(editor, &TTagEditFrame::OnInputTag, this, [this](TTagEditFrame*, const QString& tag) { OnInputTag(tag); });
  FRowEditor = editor;
  FRowEditorRow = row;
  PlaceCompanions();
  // Also before the window is active (its first show): the focus waits in the editor for the
  // activation, instead of landing on the first button.
  if (!editor->RichViewEdit->isReadOnly())
  {
    editor->RichViewEdit->setFocus();
    editor->RichViewEdit->selectAll();
  }
}

// Releases the in-place editor unless it belongs to keepRow; its text stays in its cell.
void TPassEditDialog::FlushTEFs(int keepRow)
{
  if (!FRowEditor || FRowEditorRow == keepRow)
    return;
  const int row = FRowEditorRow;
  TEFChange(row);
  TTagEditFrame* editor = FRowEditor;
  FRowEditor = nullptr;
  FRowEditorRow = -1;
  editor->hide();
  editor->deleteLater();
}

void TPassEditDialog::TEFChange(int row)
{
  if (!FRowEditor || row < 0 || row >= RowCount())
    return;
  const QString text = FRowEditor->GetText();
  if (text != PersonalSG->item(row, 1)->data(Qt::UserRole).toString())
    FieldsSetEditText(1, row, text);
}

void TPassEditDialog::FieldsSetEditText(int column, int row, const QString& text)
{
  if (row < 0 || row >= RowCount() || row == FMembershRow)
    return;
  TPassEntryField* field = RowField(row);
  if (!field)
    return;
  if (column == 0)
  {
    const QString name = BlankControls(text).trimmed();
    if (name.isEmpty() || name == RowName(row))
      return;
    PersonalSG->item(row, 0)->setText(name);
    FFieldsChanged = true;
    SetWidths();
    return;
  }
  const QString value = field->GetidField() == PassField::Title ? text : BlankControls(text);
  PersonalSG->item(row, 1)->setData(Qt::UserRole, value);
  const int32_t id = field->GetidField();
  const QString stored = id == PassField::Title ? Entry().GetFieldByIDHTML(id) : Entry().GetFieldByID(id);
  if (value != stored)
    FModified = true;
  if (row == FURLRow && value != Entry().GetFieldByID(PassField::URL))
    FURLModified = true;
  UpdateButtons();
}

bool TPassEditDialog::CopyRowValue(int row)
{
  const TPassEntryField* field = RowField(row);
  if (!field)
    return false;
  QString value = RowValue(row);
  if (row == FTitleRow)
    value = TagTextToText(value);
  // Every masked value is a secret like the password: marked for clipboard managers and
  // taken off the clipboard again after the countdown.
  const bool secret = row == FLoginRow || row == FPasswordRow || field->GetMasked();
  if (secret)
  {
    CopySecretToClipboard(value);
    FMainForm.StartClearCBTimer();
  }
  else
    CopyToClipboard(value);
  return secret;
}

void TPassEditDialog::FieldsDblClick(int column, int row)
{
  if (row < 0 || row == FMembershRow)
    return;
  if (column == 0)
  {
    CopyRowValue(row);
    return;
  }
  const QString value = TagTextToText(RowValue(row)).trimmed();
  if (!value.isEmpty() && IsAddress(value, row == FURLRow))
    ShellOpen(ConvertToURL(value, row == FURLRow));
}

bool TPassEditDialog::IsEmptyFields() const
{
  for (int row = 0; row < RowCount(); ++row)
  {
    if (row == FRowEditorRow && FRowEditor)
    {
      if (FRowEditor->GetTextLen() > 0)
        return false;
    }
    else if (!RowValue(row).isEmpty())
      return false;
  }
  return true;
}

void TPassEditDialog::UpdateButtons()
{
  const int row = PersonalSG->currentRow();
  const TPassEntryField* field = RowField(row);
  const bool fieldRights = TBaseField::EditingAllowed();
  DelFieldBtn->setEnabled(field && field->GetidField() != PassField::Title &&
                          field->GetidField() != PassField::Password && fieldRights);
  MoveUpBtn->setEnabled(field && row > 0);
  MoveDownBtn->setEnabled(field && row < FMembershRow - 1);
  OKBtn->setEnabled(!IsEmptyFields());
  const bool canAdd = fieldRights && !NotesMem->RichViewEdit->isReadOnly();
  AddFieldBtn->setEnabled(canAdd);
  EditFieldBtn->setEnabled(canAdd && field);
}

bool TPassEditDialog::Modified() const
{
  return FModified || FFieldsChanged || FFieldsMoved || NotesMem->RichViewEdit->document()->isModified();
}

// ---------------------------------------------------------------------------------------------
// Field definitions

void TPassEditDialog::AddFieldMIClick()
{
  int index = -1;
  if (!OnEditField(this, *FFields, index) || index < 0 || index >= FFields->Count())
    return;
  TPassEntryField* field = FFields->Items(index);
  if (FieldRow(field->GetidField()) >= 0)
  {
    PersonalSG->setCurrentCell(FieldRow(field->GetidField()), 1);
    return;
  }
  FlushTEFs(-1);
  const int row = AddRow(FMembershRow, field, QString());
  RefreshRowIndexes();
  FFieldsChanged = true;
  SetWidths();
  PersonalSG->setFixedHeight(PersonalSG->height() + PersonalSG->rowHeight(row));
  PersonalSG->setCurrentCell(row, 1);
  UpdateButtons();
}

void TPassEditDialog::EditFieldBtnClick()
{
  const int row = PersonalSG->currentRow();
  TPassEntryField* field = RowField(row);
  if (!field)
    return;
  field->SetName(RowName(row));
  int index = FFields->IndexOfField(field->GetidField());
  if (!OnEditField(this, *FFields, index))
    return;
  if (TPassEntryField* edited = RowField(row))
    PersonalSG->item(row, 0)->setText(edited->GetName());
  FFieldsChanged = true;
  SetWidths();
  PersonalSG->viewport()->update();
}

bool TPassEditDialog::IsEmptyField(int32_t idField) const
{
  TPassEntryList entries(FDB);
  entries.LoadAll();
  for (int i = 0; i < entries.Count(); ++i)
    if (!entries.Items(i)->GetFieldByID(idField).isEmpty())
      return false;
  return true;
}

void TPassEditDialog::DelFieldBtnClick()
{
  const int row = PersonalSG->currentRow();
  TPassEntryField* field = RowField(row);
  if (!field || !DelFieldBtn->isEnabled())
    return;
  const int32_t id = field->GetidField();
  // Values in other entries would be lost with the field; on a shared server vault the field
  // belongs to every user, so the question is always asked there.
  if (Access::IsNetworked)
  {
    if (PromptMessageBox(GetLangStr(DeleteFieldNetworkText), GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
      return;
  }
  else if (!IsEmptyField(id) && PromptMessageBox(GetLangStr(DeleteUsedFieldText), GetLangStr(QuestionCaption),
                                                 MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  FlushTEFs(-1);
  PersonalSG->removeRow(row);
  RefreshRowIndexes();
  PersonalSG->setCurrentCell(std::min(row, std::max(FMembershRow - 1, 0)), 1);
  FFields->DeleteField(id, false, false);
  FFieldsChanged = true;
  SetWidths();
  UpdateButtons();
}

void TPassEditDialog::MoveBtnClick(bool up)
{
  const int row = PersonalSG->currentRow();
  const int other = up ? row - 1 : row + 1;
  if (!RowField(row) || other < 0 || other >= FMembershRow)
    return;
  FlushTEFs(-1);
  for (int column = 0; column < 2; ++column)
  {
    QTableWidgetItem* a = PersonalSG->takeItem(row, column);
    QTableWidgetItem* b = PersonalSG->takeItem(other, column);
    PersonalSG->setItem(row, column, b);
    PersonalSG->setItem(other, column, a);
  }
  RefreshRowIndexes();
  FFieldsMoved = true;
  PersonalSG->setCurrentCell(other, 1);
  FieldsSelectCell(other);
}

// ---------------------------------------------------------------------------------------------
// Saving

void TPassEditDialog::OKBtnClick()
{
  if (FSaving)
    return;
  if (Save())
  {
    FModalResult = mrOk;
    close();
  }
}

bool TPassEditDialog::Save()
{
  if (NotesMem->GetText().toUtf8().size() > MaxNotesBytes &&
      PromptMessageBox(GetLangStr(LongNotesText), GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  FSaving = true;
  FlushTEFs(-1);
  CheckAndFetch();
  // The icon being fetched is saved with the entry.
  while (FIconFetcher && FIconFetcher->Fetching())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  if (!FModal)
    hide();
  const bool newInGroup = FidGroup != 0 && !Entry().GetIsStored();
  if (FFieldsChanged || FFieldsMoved)
    StoreFieldDefinitions();

  TPassEntry& entry = Entry();
  for (int row = 0; row < FMembershRow; ++row)
  {
    const TPassEntryField* field = RowField(row);
    if (!field)
      continue;
    if (field->GetidField() == PassField::Title)
      entry.SetFieldByIDHTML(PassField::Title, RowValue(row));
    else
      entry.SetFieldByID(field->GetidField(), RowValue(row));
  }
  entry.SetNotesHTML(NotesMem->GetText());
  if (StatusCB->currentIndex() == isPublic || StatusCB->currentIndex() == isPrivate)
  {
    entry.SetStatus(static_cast<uint8_t>(StatusCB->currentIndex()));
    if (Access::IsNetworked)
    {
      Access::DefReadAccess = entry.FReadAccess;
      Access::DefStatusReadOnly = ReadOnlyCB->isChecked();
    }
  }
  if (entry.GetStatusReadOnly() != ReadOnlyCB->isChecked())
    entry.SetStatusReadOnly(ReadOnlyCB->isChecked());
  if (entry.GetIconIndex() != FIconIndex)
    entry.SetIconIndex(FIconIndex);
  entry.Store(false);
  if (newInGroup)
    InsertMembership();
  FMembershipPending = false;
  LastStoredItemLink = entry.GetItemLink();
  FModified = false;
  FFieldsChanged = false;
  FFieldsMoved = false;
  NotesMem->RichViewEdit->document()->setModified(false);
  FSaving = false;
  return true;
}

// The working copy's definitions reach the vault: removed ones are deleted, added and renamed
// ones written, and with moved rows every definition takes its row's place.
void TPassEditDialog::StoreFieldDefinitions()
{
  TPassEntryFieldList& defs = FPassEntries->GetFields();
  const int64_t id = FidPassEntry;
  const QString tags = Entry().GetTags();
  bool removedValue = false;
  TWriteTransaction transaction(FDB, false);
  if (FFieldsChanged)
  {
    FPassEntries->Store(true);
    QList<int32_t> removed;
    for (int i = 0; i < defs.EnabledCount(); ++i)
    {
      const int32_t idField = defs.Items(i)->GetidField();
      if (idField == PassField::Notes)
        continue;
      const TPassEntryField* working = FFields->FindField(idField);
      if (!working || !working->GetEnabled())
        removed << idField;
    }
    for (int32_t idField : std::as_const(removed))
    {
      removedValue = removedValue || !Entry().GetFieldByID(idField).isEmpty();
      defs.DeleteField(idField, true, true);
    }
    for (int row = 0; row < FMembershRow; ++row)
    {
      const TPassEntryField* working = RowField(row);
      if (!working)
        continue;
      TPassEntryField* def = defs.FindField(working->GetidField());
      if (!def || !def->GetEnabled())
      {
        const int index = defs.AddField(RowName(row), working->GetidField());
        def = index >= 0 ? defs.Items(index) : nullptr;
      }
      if (!def)
        continue;
      def->SetName(RowName(row));
      def->SetMasked(working->GetMasked());
    }
  }
  // An added field takes its place from its row too: left to its own index it would sort
  // before the stock fields at the next load.
  if (FFieldsMoved || FFieldsChanged)
    for (int row = 0; row < FMembershRow; ++row)
      if (const TPassEntryField* working = RowField(row))
        if (TPassEntryField* def = defs.FindField(working->GetidField()))
          def->SetIndex(row);
  defs.Store(true);
  transaction.Commit();
  if (FFieldsChanged)
  {
    // The values are laid out by the new definitions from here on.
    FPassEntries->Load(QString::number(id));
    if (FPassEntries->Count() == 0)
    {
      TPassEntry* entry = FPassEntries->AddNew();
      entry->SetidItem(id);
    }
    if (Entry().GetTags() != tags)
      Entry().SetTags(tags);
    if (removedValue)
      Entry().SetLastChanged(Clock::Now());
  }
}

bool TPassEditDialog::HasMembership() const
{
  TSQL& sql = FDB.PrepareReadSQL(QStringLiteral("select idContact from Assignees where idContact=:P0"));
  TStatementCloser closer(sql);
  sql.Params(0).SetAsInt64(FidPassEntry);
  sql.ExecQuery();
  return !sql.Eof();
}

void TPassEditDialog::InsertMembership()
{
  if (HasMembership())
    return;
  TWriteTransaction transaction(FDB, false);
  TSQL& sql = FDB.PrepareWriteSQL(1, QStringLiteral("insert into Assignees (idTask,idContact) values(:P0,:P1)"));
  sql.Params(0).SetAsInt64(FidGroup);
  sql.Params(1).SetAsInt64(FidPassEntry);
  sql.ExecQuery();
  SetItemLastChanged(FDB, true, FidGroup);
  transaction.Commit();
}

void TPassEditDialog::CancelBtnClick()
{
  FModalResult = mrNo;
  close();
}

void TPassEditDialog::SaveAndNewBtnClick()
{
  FNeedNew = true;
  OKBtnClick();
  if (isVisible())
    FNeedNew = false;
}

void TPassEditDialog::DeleteBtnClick()
{
  if (FDeleted)
    UndeletePassEntries(FDB, QString::number(FidPassEntry));
  else
  {
    // There is no trash: a deleted entry is gone for good, so the user confirms first.
    if (PromptMessageBox(GetLangStr(DeleteEntryText), GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
    TPassEntry& entry = Entry();
    if (entry.GetStatusReadOnly() != ReadOnlyCB->isChecked())
      entry.SetStatusReadOnly(ReadOnlyCB->isChecked());
    const bool toTrash = !(QApplication::keyboardModifiers() & Qt::ShiftModifier);
    FPassEntries->DeleteItem(&entry, toTrash, nullptr, false);
  }
  FModalResult = mrOk;
  FModified = false;
  FFieldsChanged = false;
  FFieldsMoved = false;
  NotesMem->RichViewEdit->document()->setModified(false);
  close();
}

void TPassEditDialog::closeEvent(QCloseEvent* event)
{
  if ((FModalResult == mrNone || FModalResult == mrCancel) && FPassEntries && Modified())
  {
    const int answer =
      PromptMessageBox(GetLangStr(SaveChangesText), GetLangStr(QuestionCaption), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL)
    {
      FModalResult = mrNone;
      event->ignore();
      return;
    }
    if (answer == IDYES && !Save())
    {
      event->ignore();
      return;
    }
    if (answer == IDYES)
      FModalResult = mrOk;
  }
  TAppWindowForm::closeEvent(event);
}

void TPassEditDialog::keyPressEvent(QKeyEvent* event)
{
  if (event->key() == Qt::Key_Escape)
  {
    FModalResult = mrCancel;
    close();
    return;
  }
  if (event->key() == Qt::Key_F7)
  {
    NotesMem->SpellCheck();
    return;
  }
  TAppWindowForm::keyPressEvent(event);
}

bool TPassEditDialog::eventFilter(QObject* watched, QEvent* event)
{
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
  if (watched == PersonalSG->viewport() && event->type() == QEvent::Resize)
    QTimer::singleShot(0, this, [this] { PlaceCompanions(); });
  return TAppWindowForm::eventFilter(watched, event);
}

// Tab leaves the grid for the buttons beside the current row: the icon after the title, the
// generator after the password, the membership button after the last row, then the notes.
bool TPassEditDialog::focusNextPrevChild(bool next)
{
  QWidget* focus = QApplication::focusWidget();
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
  Params::Passwords.ShowPassword = !Params::Passwords.ShowPassword;
  MaskBtn->setText(QString(QChar(Params::Passwords.ShowPassword ? 0x25CB : 0x25CF)));
  PersonalSG->viewport()->update();
  FieldsSelectCell(PersonalSG->currentRow());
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
  FieldsSelectCell(PersonalSG->currentRow());
  AttachmFilesFrame2->Load(Entry(), readOnly, false);
  AttachmFilesFrame1->Load(Entry(), readOnly, false);
  UpdateButtons();
  UpdateTags();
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
  const TNoteIcon* icon = FIconIndex >= 0 && FPassIcons ? FPassIcons->FindIcon(FIconIndex) : nullptr;
  if (icon && icon->HasIcon() && !const_cast<TNoteIcon*>(icon)->GetIcon().Empty())
  {
    IconPB->setPixmap(QPixmap::fromImage(const_cast<TNoteIcon*>(icon)->GetIcon().Image())
                        .scaled(SPix(this, 16), SPix(this, 16), Qt::KeepAspectRatio, Qt::SmoothTransformation));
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

TPassEditDialog* EditPassEntry(TMainForm& mainForm, int64_t idPassEntry, int64_t idGroup, bool deleted,
                               TNoteIconList* icons, TUndoStack* undoStack)
{
  if (idPassEntry != 0)
    if (QWidget* window = mainForm.FindItemWindow(idPassEntry))
    {
      if (window->isMinimized())
        window->showNormal();
      window->raise();
      window->activateWindow();
      return qobject_cast<TPassEditDialog*>(window);
    }
  auto* dialog = new TPassEditDialog(mainForm, idPassEntry, idGroup, deleted);
  dialog->FPassIcons = icons;
  dialog->FUndoStack = undoStack;
  dialog->Show();
  return dialog;
}

bool EditPassEntryModal(TMainForm& mainForm, int64_t idPassEntry, bool deleted, bool history, TNoteIconList* icons)
{
  auto* dialog = new TPassEditDialog(mainForm, idPassEntry, 0, deleted);
  dialog->FHistory = history;
  dialog->FModal = true;
  dialog->FPassIcons = icons;
  dialog->SaveAndNewBtn->setEnabled(false);
  dialog->setWindowModality(Qt::ApplicationModal);
  // The window frees itself when it closes and leaves its answer here.
  bool confirmed = false;
  dialog->FConfirmed = &confirmed;
  QEventLoop loop;
  QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
  dialog->Show();
  loop.exec();
  return confirmed;
}
