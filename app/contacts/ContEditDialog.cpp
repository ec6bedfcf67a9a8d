/*
 * Runs the window that edits one contact. The constructor builds the controls, loads or creates
 * the contact, sets the texts and only then clears FLoading, so that filling the editors does not
 * count as a change. Each field becomes a row in one of the sections, and its editor marks
 * FModified and passes its value on to the all-fields page. Save collects what differs from
 * FLoadedValues and stores the contact, its definitions, reminders and new membership in one
 * transaction. Buttons end the window through FModalResult and close(); the destructor then
 * reports the result and opens the next new contact if asked.
 */
#include "app/contacts/ContEditDialog.h"

#include "app/shell/ModuleHost.h"
#include "app/contacts/ContactAddress.h"
#include "app/contacts/ContactEditing.h"
#include "relations/links/TextLinks.h"
#include "app/contacts/ContTagBar.h"
#include "controls/CheckListDialog.h"
#include "controls/DateFieldFrame.h"
#include "controls/TagEditFrame.h"
#include "controls/tabs/PageControl.h"
#include "foundation/core/Clock.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/Shell.h"
#include "foundation/net/NetServices.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/URLScan.h"
#include "model/types/Calendar.h"
#include "foundation/db/DB.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/core/LangTexts.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/items/ItemURL.h"
#include "model/items/ItemAccess.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactDial.h"
#include "model/types/ContactList.h"
#include "model/views/ContactView.h"
#include "foundation/db/AccessState.h"
#include "model/items/ItemAccess.h"
#include "relations/dialogs/FieldFrame.h"
#include "relations/dialogs/FieldsGrid.h"
#include "relations/dialogs/MembershDialog.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/attachments/AttachmentFrames.h"
#include "foundation/settings/Params.h"
#include "relations/links/LinksFrame.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>
#include <vector>

namespace
{
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;
constexpr int DeleteText = /*lang*/ 13;
constexpr int SaveAndNewText = /*lang*/ 48;
constexpr int QuestionCaption = /*lang*/ 82;
constexpr int RestoreText = /*lang*/ 180;
constexpr int SaveChangesText = /*lang*/ 16834;
constexpr int DeleteForGoodText = /*lang*/ 203;
constexpr int NewContactCaption = /*lang*/ 212;
constexpr int LongNotesText = /*lang*/ 628;
constexpr int MainPageText = /*lang*/ 6082;
constexpr int AllFieldsText = /*lang*/ 208;
constexpr int AddFieldText = /*lang*/ 613;
constexpr int ReadOnlyText = /*lang*/ 3456;
// The status combo's choices: public, private, shared with the default read mask.
constexpr int SharedEntry = 2;
// The section titles; the names have none.
constexpr int SectionTitles[TContEditDialog::SectionCount] = {0,            /*lang*/ 620, /*lang*/ 621, /*lang*/ 622,
                                                             /*lang*/ 623, /*lang*/ 220, /*lang*/ 226};
// The notes are kept in a column of at most this many UTF-8 bytes.
constexpr int MaxNotesBytes = 65535;
// The fields of the name section besides show-at-bottom text fields.
bool IsNameField(int32_t id)
{
  return id == 1 || id == 2 || id == 16 || id == 17 || id == 21;
}
// Phone 3, e-mail 5 and address 6 are the rows outside the names that FillSections shows even when
// empty, unless the layout hides them.
constexpr int32_t FirstPhone = 3;
constexpr int NameMinWidth = 110;
constexpr int CollectedAddressesText = /*lang*/ 207;
constexpr int32_t FirstEMail = 5;
constexpr int32_t FirstAddress = 6;
// The groups field: the row of the membership section.
constexpr int32_t GroupsField = 90;
// An edit with a button inside its right end keeps the button there when it is resized.
constexpr const char* RowButtonProperty = "rowButton";
// The link a text row's value makes, empty for none.
constexpr const char* LinkProperty = "link";
// Places the button inside the edit's right end.
void PlaceRowButton(QLineEdit& Edit, QPushButton& Button)
{
  // Leaves 2 pixels at the right and centres vertically: a 20 by 20 button in an edit of 200 by 24
  // goes to x 178, y 2.
  Button.move(Edit.width() - Button.width() - 2, (Edit.height() - Button.height()) / 2);
}
}

TContEditDialog::TContEditDialog(IModuleHost& Host, int64_t idContact, int64_t idGroup, bool Deleted, int32_t idAccount)
  : TAppWindowForm(nullptr), FHost(Host), FDB(Host.DB()), FidContact(idContact), FidGroup(idGroup), FDeleted(Deleted),
    FidAccount(idAccount)
{
  // Closing deletes the window, so work that has to follow a close, such as reporting the result,
  // is done in the destructor.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("ContEditDialog");
  setMinimumSize(460, 400);
  ResizeWithinScreen(*this, QSize(860, 560));
  CreateControls();
  // Load fills the controls made just before. LanguageChanged comes while FLoading is still set,
  // so it skips refilling the grid and the status box that Load has just filled.
  Load();
  LanguageChanged();
  FLoading = false;
  UpdateTags();
}

TContEditDialog::~TContEditDialog()
{
  FHost.DeleteItemWindow(this);
  KeepNotesAllHeight();
  LinksFrame1->Done();
  AttachmFilesFrame2->Done();
  AttachmFilesFrame1->Done();
  // The membership dialog writes its rows at once: a contact never stored leaves none.
  if (FHost.Connected() && FContacts && FContacts->Count() > 0 && !Contact().GetIsStored())
    try
    {
      // The database is asked as well, and only a contact it does not hold loses its membership
      // rows.
      if (FDB.ReadFieldAsInteger(QStringLiteral("select count(*) from ContactEditView where idContact=:P0"), FidContact) == 0)
        FDB.ExecWriteSQL(1, QStringLiteral("delete from Assignees where idContact=:P0"), FidContact, false);
    }
    catch (const Exception& Error)
    {
      // An exception that left a destructor would end the program, so a failed clean-up is only
      // logged.
      LogAdd("Membership of an unsaved contact not removed: " + Error.Message());
    }
  // Points to a variable of the caller that is waiting in EditContactModal, so it must be written
  // before that wait returns.
  if (FConfirmed)
    *FConfirmed = FModalResult == mrOk;
  // Id 0 starts an empty contact. Group, account and undo stack are passed on, so a series of new
  // contacts stays in the same place.
  if (FNeedNew)
    EditContact(FHost, 0, FidGroup, false, FidAccount, FUndoStack);
}

// The attachment frames call this on a change; during loading they may do so without any edit by
// the user.
void TContEditDialog::ContactChange()
{
  if (!FLoading)
    FModified = true;
}

// The list holds the one contact of this window, which Load reads or adds. Before Load there is no
// list to take it from, so nothing that runs earlier may call this.
TContact& TContEditDialog::Contact() const
{
  return *FContacts->Items(FContacts->Count() - 1);
}

// Builds the whole window without any contact data. Signals that would need the contact, such as
// those of the status and read-only boxes, are connected later in Load.
void TContEditDialog::CreateControls()
{
  auto* Layout = new QVBoxLayout(this);
  // The page buttons above the pages, whose own tabs are hidden.
  QHBoxLayout& TopLayout = MakePageButtonBar(*this, *Layout);
  MainTabBtn = MakePageButton(TopLayout, "MainTabBtn");
  SecondTabBtn = MakePageButton(TopLayout, "SecondTabBtn");
  AttachmTabBtn = MakePageButton(TopLayout, "AttachmTabBtn");
  ReferencesTabBtn = MakePageButton(TopLayout, "ReferencesTabBtn");
  TopLayout.addStretch();
  auto* Pages = new TZELKPageControl(this);
  PageControl1 = Pages;
  Pages->setObjectName("ContactEditPC");
  Pages->SetShowCardFrame(false);
  Pages->SetNoTabs(true);
  auto* MainPage = new TZELKTabSheet(Pages);
  MainTS = MainPage;
  MainTS->setObjectName("PersonalTS");
  SetTag(MainPage, -MainPageText);
  auto* PageLayout = new QVBoxLayout(MainPage);
  PageLayout->setContentsMargins(0, 0, 0, 0);
  // The tag tool bar: the field commands and the tag picker, and at its right the status and
  // read-only boxes.
  const TFieldsToolBar ToolBar = MakeFieldsToolBar(*MainPage, *this, "EditFields");
  TagToolBar = ToolBar.Bar;
  FToolBarWidth = ToolBar.NaturalWidth;
  AddField = ToolBar.AddField;
  EditFields = ToolBar.EditFields;
  StatusCB = ToolBar.Status;
  ReadOnlyCB = ToolBar.ReadOnly;
  connect(AddField, &QAction::triggered, this, [this] { AddFieldBtnClick(); });
  connect(EditFields, &QAction::triggered, this, [this] { EditFieldsBtnClick(); });
  PageLayout->addWidget(TagToolBar);
  // The filter sees the bar being resized and calls FitToolBar.
  TagToolBar->installEventFilter(this);
  ScrollBox1 = new QScrollArea(MainPage);
  ScrollBox1->setObjectName("ScrollBox1");
  ScrollBox1->setWidgetResizable(true);
  ScrollBox1->setFrameShape(QFrame::NoFrame);
  auto* Inner = new QWidget(ScrollBox1);
  auto* Columns = new QHBoxLayout(Inner);
  auto* LeftPan = new QVBoxLayout;
  auto* RightPan = new QVBoxLayout;
  Columns->addLayout(LeftPan, 1);
  Columns->addLayout(RightPan, 1);
  for (int i = 0; i < SectionCount; ++i)
  {
    auto* Frame = new TFieldFrame(Inner);
    Frame->setObjectName(QStringLiteral("FieldFrame%1").arg(i));
    if (SectionTitles[i])
      SetTag(Frame, -SectionTitles[i]);
    FFieldFrames[i] = Frame;
    // The names share their panel with the photo. Of the other sections, those up to the addresses
    // go left and the rest go right, so the order of the section constants decides the columns.
    if (i == fsNames)
      LeftPan->addWidget(CreatePhotoPanel(Inner, Frame));
    else
      (i <= fsAddresses ? LeftPan : RightPan)->addWidget(Frame);
  }
  FFieldFrames[fsMembership]->FHideDeleteBtn = true;
  FFieldFrames[fsNotes]->FHideDeleteBtn = true;
  LeftPan->addStretch();
  NotesPan = new QWidget(Inner);
  NotesPan->setObjectName("NotesPan");
  auto* NotesLayout = new QVBoxLayout(NotesPan);
  NotesLayout->setContentsMargins(0, 0, 0, 0);
  NotesMem = new TTagEditFrame(NotesPan);
  NotesMem->setObjectName("NotesMem");
  NotesMem->setMinimumHeight(120);
  NotesLayout->addWidget(NotesMem);
  RightPan->addWidget(NotesPan, 1);
  // Has to come before the lines below, which use the ForTagsPan panel and the SelectTagsAC
  // action.
  CreateTagControls(MainPage);
  PageLayout->addWidget(ForTagsPan);
  SelectTagsAC->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  ToolBar.AddCommand(SelectTagsAC);
  ScrollBox1->setWidget(Inner);
  PageLayout->addWidget(ScrollBox1);
  AllFieldsTS = new TZELKTabSheet(Pages);
  AllFieldsTS->setObjectName("AllFieldsTS");
  SetTag(AllFieldsTS, -AllFieldsText);
  CreateAllFieldsPage();
  const TAttachmentFrames Attachments =
    MakeAttachmentFrames(*Pages, *MainPage, [this] { ContactChange(); }, [this] { UpdateTabButtons(); });
  AttachmTS = Attachments.Page;
  AttachmFilesFrame2 = Attachments.List;
  AttachmFilesFrame1 = Attachments.Strip;
  CreateReferencesPage();
  connect(MainTabBtn, &QToolButton::clicked, this, [this] { ShowPage(MainTS); });
  connect(SecondTabBtn, &QToolButton::clicked, this, [this] { ShowPage(AllFieldsTS); });
  connect(AttachmTabBtn, &QToolButton::clicked, this, [this] { ShowPage(AttachmTS); });
  connect(ReferencesTabBtn, &QToolButton::clicked, this, [this] { ShowPage(ReferencesTS); });
  // Showing or hiding either page reaches eventFilter, which refreshes the page buttons and the
  // field commands.
  AllFieldsTS->installEventFilter(this);
  MainTS->installEventFilter(this);
  Layout->addWidget(Pages, 1);
  ShowAttachmentsFrame(this, Params::mContacts);

  TEditorButtons Buttons;
  QHBoxLayout* ButtonRow = MakeEditorButtons(*this, Buttons);
  DeleteBtn = Buttons.Delete;
  SaveAndNewBtn = Buttons.SaveAndNew;
  OKBtn = Buttons.OK;
  CancelBtn = Buttons.Cancel;
  Layout->addLayout(ButtonRow);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(SaveAndNewBtn, &QPushButton::clicked, this, [this] { SaveAndNewBtnClick(); });
  connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
  // Cancel closes without the question; Esc and the close box ask.
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    FModalResult = mrNo;
    close();
  });
}

// Fills the window in an order that matters: contact, membership, layout, sections, then the grid.
// Each step reads what the earlier ones set, for example the group names for the grid and the
// layout's visibility for the rows.
void TContEditDialog::Load()
{
  FContacts = std::make_unique<TContactList>(FDB, FDeleted ? 1 : 0);
  if (FidContact != 0)
    FContacts->Load(QString::number(FidContact));
  // Reached for a new contact and also when the given id finds nothing. In the first case the
  // window takes over the id of the new item, in the second the new item takes the id the caller
  // gave.
  if (FContacts->Count() == 0)
  {
    TContact* New = FContacts->AddNew();
    if (FidContact == 0)
      FidContact = New->GetidItem();
    else
      New->SetidItem(FidContact);
    if (FidAccount > 0)
      New->SetidAccount(FidAccount);
  }
  FContacts->OnTagsChange = [this](TZELKItem&) {
    if (!FLoading)
      FModified = true;
    UpdateTags();
  };
  LoadMembership();
  // Set before its signal is connected, so it raises nothing here; ReadOnlyCBClick is called
  // directly further down to apply it.
  ReadOnlyCB->setChecked(Contact().GetStatusReadOnly());
  FView = std::make_unique<TContactView>(FDB, FDeleted ? 1 : 0);
  FView->Load(1);
  // Columns marked as modified are left out of the map, so RowVisible falls back to the default or
  // the value for them.
  for (int i = 0; i < FView->GetFields().Count(); ++i)
    if (const TField* Column = FView->GetFields().Get(i); !Column->FModified)
      FLayoutVisible[Column->FidField] = Column->FVisible;
  FillSections();
  for (int Section = fsNames; Section <= fsOther; ++Section)
    FFieldFrames[Section]->SetOnCustomFieldRequest([this](TFieldFrame& Frame) { return OnCustomFieldRequest(Frame); });
  PersonalSG->SetItem(&FDB, FidContact, Contact().GetReadOnly());
  // The grid is filled before its signals are connected, or the filling would arrive as edits.
  UpdateAllFieldsTab();
  ConnectAllFields();
  PageControl1->Loaded();
  NotesMem->SetText(Contact().GetNotesHTML());
  connect(NotesMem->RichViewEdit, &QTextEdit::textChanged, this, [this] {
    if (!FLoading)
      FModified = true;
  });
  FillStatus();
  connect(StatusCB, &QComboBox::currentIndexChanged, this, [this] { StatusCBChange(); });
  connect(ReadOnlyCB, &QCheckBox::toggled, this, [this] {
    ReadOnlyCBClick();
    if (!FLoading)
      FModified = true;
  });
  // Applies the lock once by hand, after the rows, the notes and the grid exist, since it goes
  // through all of them.
  ReadOnlyCBClick();
  // Registers the window under the contact's id, which lets EditContact bring it forward instead
  // of opening a second one; the destructor takes it out again.
  FHost.AddItemWindow(this, FidContact);
  // The first name row takes the focus with its text selected.
  if (auto* First = qobject_cast<QLineEdit*>(FieldEditor(1)))
  {
    First->setFocus();
    First->selectAll();
  }
}

// Depends on the definition alone, so AddFrameField and ShowFieldInMain arrive at the same section
// for a field. Dates, choices, check boxes and check lists all go to the other fields.
TContEditDialog::TSection TContEditDialog::SectionOf(const TContactField& Field)
{
  switch (Field.GetType())
  {
  case ftPhone:
    return fsPhones;
  case ftInternet:
    return fsInternet;
  case ftAddress:
    return fsAddresses;
  case ftText:
    if (IsNameField(Field.GetidField()) || Field.GetShowAtBottom())
      return fsNames;
    return fsOther;
  default:
    return fsOther;
  }
}

// Builds the rows of all sections once, then settles their visibility, the column widths and the
// Tab order. It needs FView and FLayoutVisible to be loaded.
void TContEditDialog::FillSections()
{
  const TContactFieldList& Fields = FContacts->GetFields();
  // The rows come in the order of the editor's layout; fields it lacks follow in their own order.
  std::vector<const TContactField*> Ordered;
  // Keeps a field from coming in twice. With layout columns 5 and 3 and enabled fields 1, 3, 5 and
  // 7, the order becomes 5, 3, 1, 7.
  std::set<int32_t> Taken;
  for (int i = 0; i < FView->GetFields().Count(); ++i)
    if (const int Index = Fields.IndexOfField(FView->GetFields().Get(i)->FidField, true); Index >= 0)
      if (Taken.insert(Fields.Items(Index)->GetidField()).second)
        Ordered.push_back(Fields.Items(Index));
  for (int i = 0; i < Fields.EnabledCount(); ++i)
    if (Taken.insert(Fields.Items(i)->GetidField()).second)
      Ordered.push_back(Fields.Items(i));
  for (const TContactField* Defined : Ordered)
  {
    const TContactField& Field = *Defined;
    const int32_t id = Field.GetidField();
    // These ids get no row from here. The groups row, 90, is put into its own section by
    // LoadMembership.
    if (id >= 90 && id <= 99)
      continue;
    // An address block comes in as a whole with its first field.
    if (Field.GetType() == ftAddress && Field.GetidParent() != 0 && Field.GetidParent() != id)
      continue;
    // Name rows and the first phone, e-mail and address start visible so that a new contact has
    // something to type into; other rows start visible only with a value, unless the layout says
    // otherwise.
    const bool DefaultVisible = IsNameField(id) && !Field.GetShowAtBottom() ? true
                                : id == FirstPhone || id == FirstEMail || id == FirstAddress;
    AddFrameField(Field, DefaultVisible);
  }
  // The middle name follows the last name wherever the layout puts it.
  TFieldFrame* Names = FFieldFrames[fsNames];
  // Taking the middle name out from before the last name shifts the last name up by one place.
  // With the last name at 1 and the middle name at 4 the target is 2; with the last name at 3 and
  // the middle name at 0 the target is 3, not 4.
  if (const int Last = Names->IndexFieldWithID(2); Last >= 0)
    if (TFFField* Middle = Names->FindFieldWithID(16))
      Middle->SetIndex(Last + (Names->IndexFieldWithID(16) > Last ? 1 : 0));
  // Other fields show their first row when none of them has a value.
  TFieldFrame* Other = FFieldFrames[fsOther];
  if (Other->FieldsCount() > 0 && Other->VisibleFieldsCount() == 0)
    Other->GetFields(0)->FVisible = true;
  for (TFieldFrame* Frame : FFieldFrames)
    Frame->UpdateView();
  // The rows place their editors by hand, so a column is kept as wide as its widest editor
  // needs (a date with its reminder strip, a value of some letters); a narrow window scrolls
  // sideways to them instead of cutting them off.
  for (TFieldFrame* Frame : FFieldFrames)
  {
    // Hidden rows are measured too, so showing one later needs no wider column. At a scale of 1,
    // titles of 90 and a widest editor of 200 give 90 + 200 + 24 = 314; editors count for at least
    // 120.
    int Widest = SPix(this, 120);
    for (int i = 0; i < Frame->FieldsCount(); ++i)
      if (QWidget* Editor = Frame->GetFields(i)->FEditControl)
        Widest = std::max(Widest, Editor->minimumSizeHint().width());
    Frame->setMinimumWidth(Frame->FieldTitlesWidth() + Widest + SPix(this, 24));
  }
  // Tab goes from field to field, section after section, and on to the notes: a user types a
  // contact in without the title lists and buttons of the rows in the way.
  QWidget* Previous = nullptr;
  for (TFieldFrame* Frame : FFieldFrames)
    for (int i = 0; i < Frame->FieldsCount(); ++i)
      if (QWidget* Editor = Frame->GetFields(i)->FEditControl)
      {
        // A date row is typed first, then its reminder is set.
        std::vector<QWidget*> Chain{Editor->focusProxy() ? Editor->focusProxy() : Editor};
        // The loop covers hidden rows as well, so a row shown later already has its place in the
        // Tab order.
        if (TDateFieldFrame* Date = DateFrame(Frame->GetFields(i)->FID))
        {
          const std::vector<QWidget*> Strip = Date->TabChain();
          Chain.insert(Chain.end(), Strip.begin(), Strip.end());
        }
        for (QWidget* Next : Chain)
        {
          if (Previous)
            setTabOrder(Previous, Next);
          Previous = Next;
        }
      }
  if (Previous)
    setTabOrder(Previous, NotesMem->RichViewEdit);
}

bool TContEditDialog::RowVisible(int32_t idField, bool DefaultVisible, bool Filled) const
{
  // The layout decides for the fields it has a column for, even over a value.
  const auto Column = FLayoutVisible.find(idField);
  // Without a column, an empty field with DefaultVisible false gets a hidden row, and the same
  // field with a value a visible one.
  return Column != FLayoutVisible.end() ? Column->second : DefaultVisible || Filled;
}

// Adds the row of one field, or all rows of an address block, and returns the row that stands for
// it. Null means that the section already has MaxSectionRows rows, so callers have to check.
TFFField* TContEditDialog::AddFrameField(const TContactField& Field, bool DefaultVisible)
{
  TFieldFrame* Frame = FFieldFrames[SectionOf(Field)];
  if (Frame->FieldsCount() >= MaxSectionRows)
    return nullptr;
  TContact& C = Contact();
  const TContactFieldList& Fields = FContacts->GetFields();
  if (Field.GetType() == ftAddress)
  {
    // The block's parts: the first one carries the block, the others are its child rows.
    const int32_t Block = Field.GetidField();
    // A first pass looks at all parts, because the block's row is added with its visibility and
    // has to know whether any part, such as the city alone, is filled.
    bool Empty = true;
    for (int i = 0; i < Fields.EnabledCount(); ++i)
      if (Fields.Items(i)->GetType() == ftAddress && (Fields.Items(i)->GetidParent() == Block || Fields.Items(i)->GetidField() == Block))
        Empty = Empty && C.GetFieldByID(Fields.Items(i)->GetidField()).trimmed().isEmpty();
    TFFField* First = nullptr;
    for (int i = 0; i < Fields.EnabledCount(); ++i)
    {
      const TContactField& Part = *Fields.Items(i);
      if (Part.GetType() != ftAddress || (Part.GetidParent() != Block && Part.GetidField() != Block))
        continue;
      const QString Value = C.GetFieldByID(Part.GetidField());
      QString Title = Part.GetName();
      // The block's name stands over the whole block, so it is cut from each part: "Home City" in
      // the block "Home" becomes "City".
      Title = Title.remove(Field.GetAddressName()).trimmed();
      QWidget* Editor = MakeEditor(Part, Value);
      if (Part.GetidField() == Block)
        First = Frame->AddField(Block, 0, Title, Editor, Field.GetAddressName(), RowVisible(Block, DefaultVisible, !Empty));
      else
        Frame->AddField(Part.GetidField(), Block, Title, Editor, QString(), true);
    }
    // Called once after the loop, because the map button depends on the texts of all parts and
    // BlockAddress finds them only through their rows.
    OnAddrFieldChange(Block);
    return First;
  }
  const QString Value = C.GetFieldByID(Field.GetidField());
  // Choices, yes/no fields and check boxes are shown whatever the layout or the value says.
  const bool AlwaysShown = Field.GetType() == ftComboBox || Field.GetType() == ftYesNo || Field.GetType() == ftCheckBox;
  const bool Visible = AlwaysShown || RowVisible(Field.GetidField(), DefaultVisible, !Value.trimmed().isEmpty());
  QWidget* Editor = MakeEditor(Field, Value);
  // The names share their width with the avatar: they keep room for a name to be read.
  if (Frame == FFieldFrames[fsNames])
    Editor->setMinimumWidth(SPix(this, NameMinWidth));
  return Frame->AddField(Field.GetidField(), 0, Field.GetName(), Editor, QString(), Visible);
}

QWidget* TContEditDialog::MakeEditor(const TContactField& Field, const QString& Value)
{
  // The section makes a row as high as its editor is when it comes in.
  QWidget* Editor = MakeEditorOf(Field, Value);
  Editor->resize(Editor->sizeHint());
  // Connected after the editor's own handlers and after date editors are registered;
  // WatchMainEditor depends on both.
  WatchMainEditor(Field.GetidField(), Editor);
  return Editor;
}

// Creates the control for the field's type and fills it before connecting its signals, so the
// first value raises no change.
QWidget* TContEditDialog::MakeEditorOf(const TContactField& Field, const QString& Value)
{
  const int32_t id = Field.GetidField();
  // The baseline for StoreFieldValues: an editor that still shows this text at saving is not
  // written to the contact.
  FLoadedValues[id] = Value;
  const bool ReadOnly = Contact().GetReadOnly();
  const auto Changed = [this] {
    if (!FLoading)
      FModified = true;
  };
  switch (Field.GetType())
  {
  case ftComboBox:
  {
    auto* Combo = new QComboBox;
    for (int i = 0; i < Field.GetValues().Count(); ++i)
      Combo->addItem(Field.GetValues().Get(i));
    // A value that is not among the choices gives index -1, which leaves the box without a
    // selection.
    Combo->setCurrentIndex(Combo->findText(Value));
    Combo->setEnabled(!ReadOnly);
    connect(Combo, &QComboBox::currentIndexChanged, this, Changed);
    return Combo;
  }
  case ftYesNo:
  {
    // One click switches between the two texts; a value that is neither shows the second.
    auto* Button = new QPushButton;
    Button->setFlat(true);
    const QString No = Field.GetValues().Count() > 0 ? Field.GetValues().Get(0) : QString();
    const QString Yes = Field.GetValues().Count() > 1 ? Field.GetValues().Get(1) : QString();
    Button->setText(Value == No ? No : Yes);
    Button->setEnabled(!ReadOnly);
    connect(Button, &QPushButton::clicked, this, [Button, No, Yes, Changed] {
      Button->setText(Button->text() == No ? Yes : No);
      Changed();
    });
    return Button;
  }
  case ftCheckBox:
  {
    auto* Check = new QCheckBox;
    // Any text counts as ticked, the counterpart of MainValue, which gives an empty string for an
    // unticked box.
    Check->setChecked(!Value.isEmpty());
    Check->setEnabled(!ReadOnly);
    connect(Check, &QCheckBox::toggled, this, Changed);
    return Check;
  }
  case ftDate:
    return MakeDateEditor(Field, Value);
  case ftCheckList:
    return MakeCheckListEditor(Field, Value);
  default:
  {
    auto* Edit = new QLineEdit(Value);
    Edit->setReadOnly(ReadOnly);
    connect(Edit, &QLineEdit::textChanged, this, Changed);
    if (Field.GetType() == ftPhone)
    {
      connect(Edit, &QLineEdit::textChanged, this, [this, Edit, id] { OnPhoneChange(*Edit, id); });
      // Called once by hand, since a number that is loaded with the edit raises no textChanged.
      OnPhoneChange(*Edit, id);
    }
    else if (Field.GetType() == ftAddress)
      connect(Edit, &QLineEdit::textChanged, this, [this, Block = Field.GetidParent()] { OnAddrFieldChange(Block); });
    else if (Field.GetType() == ftText || Field.GetType() == ftInternet)
    {
      connect(Edit, &QLineEdit::textChanged, this, [this, Edit] { OnTextChange(*Edit); });
      // "#" and a word, ended by a blank, becomes a tag of the contact at once.
      connect(Edit, &QLineEdit::textEdited, this, [this, Edit] {
        // Sits on textEdited, which fires for the user's typing only; a text set from the
        // all-fields page therefore adds no tag.
        if (const QString Tag = TypedTag(Edit->text(), Edit->cursorPosition()); !Tag.isEmpty())
          OnInputTag(Tag);
      });
      // Lets eventFilter open the link on a double click.
      Edit->installEventFilter(this);
      OnTextChange(*Edit);
    }
    return Edit;
  }
  }
}

// Joins a line edit and a reminder strip in one panel and keeps the two in step: typing updates
// the strip, and a date picked in the strip is written to the edit.
QWidget* TContEditDialog::MakeDateEditor(const TContactField& Field, const QString& Value)
{
  const int32_t id = Field.GetidField();
  auto* Panel = new QWidget;
  Panel->setObjectName(QStringLiteral("DatePanel%1").arg(id));
  auto* Layout = new QHBoxLayout(Panel);
  Layout->setContentsMargins(0, 0, 0, 0);
  auto* Edit = new QLineEdit(Value, Panel);
  Edit->setObjectName(QStringLiteral("DateEd%1").arg(id));
  // As wide as the longest date the short format gives.
  Edit->setFixedWidth(QFontMetrics(Edit->font()).horizontalAdvance(FormatContactDate(TDateTime::FromQDate(QDate(2000, 12, 28)))) +
                      24);
  Edit->setReadOnly(Contact().GetReadOnly());
  auto* Frame = new TDateFieldFrame(Panel);
  // The strip is loaded before its signals are connected, so the stored reminder does not mark the
  // contact as modified.
  Frame->Load(FDB, id, StrToContactDate(Value), FidContact);
  Frame->setEnabled(!Contact().GetReadOnly());
  Layout->addWidget(Edit);
  Layout->addWidget(Frame, 1);
  // Focus given to the panel goes to the line edit, which FillSections also uses for the Tab
  // order.
  Panel->setFocusProxy(Edit);
  // Has to be registered here, before MakeEditor calls WatchMainEditor, which looks the edit up by
  // id. Save uses both maps to store the reminders.
  FDateEdits[id] = Edit;
  FDateFrames[id] = Frame;
  connect(Edit, &QLineEdit::textChanged, this, [this, Frame](const QString& Text) {
    Frame->SetTextDate(Text);
    if (!FLoading)
      FModified = true;
  });
  // Only the text is set here. The edit's textChanged then marks the change and carries it to the
  // contact and the grid, just as for a typed date.
  connect(Frame, &TDateFieldFrame::DateChanged, this,
          [Edit](const QDate& Date) { Edit->setText(FormatContactDate(TDateTime::FromQDate(Date))); });
  connect(Frame, &TDateFieldFrame::ReminderChanged, this, [this, id, Frame] {
    if (!FLoading)
      FModified = true;
    // The same reminder shows in the date's row of the all-fields page.
    if (!FDontChangeBack)
      if (TDateFieldFrame* Grid = PersonalSG->DateFrame(PersonalSG->RowOfField(id)))
        Grid->AssignReminder(*Frame);
  });
  return Panel;
}

// The value lives in the label, not in a control that can be typed into, so MainValue and
// FieldChangedInAll read and set that label.
QWidget* TContEditDialog::MakeCheckListEditor(const TContactField& Field, const QString& Value)
{
  const int32_t id = Field.GetidField();
  // A framed line of the ticked values with a "..." button at its right end that edits them.
  auto* Panel = new QFrame;
  Panel->setObjectName(QStringLiteral("CheckListPanel%1").arg(id));
  Panel->setFrameShape(QFrame::StyledPanel);
  auto* Layout = new QHBoxLayout(Panel);
  Layout->setContentsMargins(SPix(this, 6), 0, 0, 0);
  Layout->setSpacing(SPix(this, 4));
  auto* Label = new QLabel(Value, Panel);
  Label->setObjectName(QStringLiteral("CheckListLbl%1").arg(id));
  auto* Button = new QPushButton(QStringLiteral("..."), Panel);
  Button->setObjectName(QStringLiteral("CheckListBtn%1").arg(id));
  Button->setFlat(true);
  Button->setFixedWidth(SPix(this, 23));
  SetTag(Button, id);
  Layout->addWidget(Label, 1);
  Layout->addWidget(Button);
  Panel->setFocusProxy(Button);
  FCheckLists[id] = Label;
  connect(Button, &QPushButton::clicked, this, [this, id] { CheckListBtnClick(id); });
  return Panel;
}

// Serves the button on the main page and the one in the grid, which shows the row first. A
// cancelled dialog or an unchanged list ends it without marking a change.
void TContEditDialog::CheckListBtnClick(int32_t idField)
{
  QLabel* Label = CheckListLabel(idField);
  const TContactField* Field = FContacts->GetFields().FindField(idField);
  if (!Label || !Field)
    return;
  QString Values = Label->text();
  if (!EditCheckList(this, Field->GetName(), WriteCommaList(Field->GetValues().Lines(), QStringLiteral(",")), Values) ||
      Values == Label->text())
    return;
  Label->setText(Values);
  // A label sends no signal when its text changes, so the change is marked and passed on here by
  // hand.
  FModified = true;
  FieldChangedInMain(idField);
}

QLabel* TContEditDialog::CheckListLabel(int32_t idField) const
{
  const auto Found = FCheckLists.find(idField);
  return Found == FCheckLists.end() ? nullptr : Found->second.data();
}

QPushButton* TContEditDialog::CheckListButton(int32_t idField) const
{
  QLabel* Label = CheckListLabel(idField);
  return Label ? Label->parentWidget()->findChild<QPushButton*>() : nullptr;
}

// Makes the button on the first call and keeps it in Slot, so later calls only put it back in
// place. Callers connect its click only when Slot was empty; connecting on each call would run the
// action several times per click.
QPushButton* TContEditDialog::RowButton(QPointer<QPushButton>& Slot, QLineEdit& Edit, const QString& Name,
                                        const QString& Glyph)
{
  if (!Slot)
  {
    // Inside the edit's right end, taking no focus: Tab goes from value to value.
    Slot = new QPushButton(Glyph, &Edit);
    Slot->setObjectName(Name);
    Slot->setFlat(true);
    Slot->setFocusPolicy(Qt::NoFocus);
    Slot->setCursor(Qt::ArrowCursor);
    // An edit with a height of 24 gets a 20 by 20 button and a right text margin of 24, which
    // keeps the text from running under it.
    const int Side = Edit.sizeHint().height() - 4;
    Slot->setFixedSize(Side, Side);
    Edit.setTextMargins(0, 0, Side + 4, 0);
    Edit.setProperty(RowButtonProperty, true);
    // Needed for resizing: eventFilter finds the edit by the property set above and moves its
    // button.
    Edit.installEventFilter(this);
  }
  PlaceRowButton(Edit, *Slot);
  return Slot;
}

// The dial button is made when the row first has a number, then shown or hidden as the text comes
// and goes. The click reads the edit at that moment, so it dials what is shown even if unsaved.
void TContEditDialog::OnPhoneChange(QLineEdit& Edit, int32_t idField)
{
  QPointer<QPushButton>& Dial = FDialButtons[idField];
  if (!Dial && !Edit.text().isEmpty())
    connect(RowButton(Dial, Edit, QStringLiteral("DialBtn%1").arg(idField), QString(QChar(0x260E))),
            &QPushButton::clicked, this, [this, E = &Edit] { CallTo(Contact().FSubject, E->text()); });
  if (Dial)
    Dial->setVisible(!Edit.text().isEmpty());
}

// Joins the texts as they stand in the rows, in row order, so the map opens for what has been
// typed and not only for what the contact holds.
QString TContEditDialog::BlockAddress(int32_t idBlock) const
{
  QStringList Parts;
  const TFieldFrame* Frame = FFieldFrames[fsAddresses];
  for (int i = 0; i < Frame->FieldsCount(); ++i)
    if (const TFFField* Row = Frame->GetFields(i); Row->FID == idBlock || Row->FParentID == idBlock)
      if (auto* Edit = qobject_cast<QLineEdit*>(Row->FEditControl))
        Parts << Edit->text();
  return JoinAddressParts(Parts);
}

// The button sits in the block's first edit but depends on all parts: a city alone is enough to
// show it. Nothing happens while the first row does not exist yet.
void TContEditDialog::OnAddrFieldChange(int32_t idBlock)
{
  auto* First = qobject_cast<QLineEdit*>(FieldEditor(idBlock));
  if (!First)
    return;
  const QString Address = BlockAddress(idBlock).trimmed();
  QPointer<QPushButton>& Map = FMapButtons[idBlock];
  if (!Map && !Address.isEmpty())
    connect(RowButton(Map, *First, QStringLiteral("MapBtn%1").arg(idBlock), QString(QChar(0x2691))),
            &QPushButton::clicked, this, [this, idBlock] { ShellOpen(ShowOnMapURL(BlockAddress(idBlock))); });
  if (Map)
    Map->setVisible(!Address.isEmpty());
}

QPushButton* TContEditDialog::MapButton(int32_t idBlock) const
{
  const auto Found = FMapButtons.find(idBlock);
  return Found == FMapButtons.end() ? nullptr : Found->second.data();
}

void TContEditDialog::OnTextChange(QLineEdit& Edit)
{
  // An address or e-mail address shows as a link and opens on a double click.
  const QString Url = ConvertToURL(Edit.text(), false);
  // Kept on the edit itself, where the double click in eventFilter finds it. An empty string means
  // no link.
  Edit.setProperty(LinkProperty, Url);
  QPalette Colours = Edit.palette();
  // The normal colour comes from the dialog's palette, since the edit's own may still hold the
  // link colour from the text before.
  Colours.setColor(QPalette::Text, palette().color(Url.isEmpty() ? QPalette::Text : QPalette::Link));
  Edit.setPalette(Colours);
}

// One filter serves the pages, the tool bar, the avatar and the line edits. The method itself
// consumes only page keys, a mouse release on the avatar and a double click on a link; other
// events go on to the base class even after something was done for them.
bool TContEditDialog::eventFilter(QObject* Watched, QEvent* Event)
{
  if ((Watched == AllFieldsTS || Watched == MainTS) && (Event->type() == QEvent::Show || Event->type() == QEvent::Hide))
  {
    // The page control names its new page only after the pages showed and hid.
    QTimer::singleShot(0, this, [this] {
      UpdateFieldActions();
      UpdateTabButtons();
    });
    if (Event->type() == QEvent::Show)
      Watched == AllFieldsTS ? AllFieldsTSShow() : PersonalTSShow();
    if (Watched == AllFieldsTS && Event->type() == QEvent::Show)
    {
      PersonalSG->SetWidths();
      PersonalSG->PlaceControls();
    }
  }
  if (Event->type() == QEvent::KeyPress && PageKey(Watched, *static_cast<QKeyEvent*>(Event)))
    return true;
  // The room left below the grid depends on the page's height, so it is worked out again with each
  // new size.
  if (Watched == AllFieldsTS && Event->type() == QEvent::Resize)
    KeepRoomBelowGrid();
  if (Watched == TagToolBar && Event->type() == QEvent::Resize)
    FitToolBar();
  if (Watched == ContAvaPB)
    switch (Event->type())
    {
    case QEvent::Enter:
    case QEvent::Leave:
      // Entering and leaving share one branch; the repaint shows the hover state.
      FAvaHot = Event->type() == QEvent::Enter;
      ContAvaPB->update();
      break;
    case QEvent::MouseButtonRelease:
      ContAvaPBMouseUp(static_cast<QMouseEvent*>(Event));
      return true;
    default:
      break;
    }
  if (Event->type() == QEvent::MouseButtonDblClick)
    if (auto* Edit = qobject_cast<QLineEdit*>(Watched); Edit && !Edit->property(LinkProperty).toString().isEmpty())
    {
      OpenTextLink(Edit->property(LinkProperty).toString());
      return true;
    }
  if (Event->type() == QEvent::Resize)
    if (auto* Edit = qobject_cast<QLineEdit*>(Watched); Edit && Edit->property(RowButtonProperty).isValid())
      if (auto* Button = Edit->findChild<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        PlaceRowButton(*Edit, *Button);
  return TAppWindowForm::eventFilter(Watched, Event);
}

// Returns the row's outer control: for a date or a check list that is the panel, so callers look
// those up separately. Null means that the field has no row on the main page.
QWidget* TContEditDialog::FieldEditor(int32_t idField) const
{
  for (TFieldFrame* Frame : FFieldFrames)
    if (TFFField* Row = Frame->FindFieldWithID(idField))
      return Row->FEditControl;
  return nullptr;
}

QLineEdit* TContEditDialog::DateEdit(int32_t idField) const
{
  const auto Found = FDateEdits.find(idField);
  return Found == FDateEdits.end() ? nullptr : Found->second.data();
}

TDateFieldFrame* TContEditDialog::DateFrame(int32_t idField) const
{
  const auto Found = FDateFrames.find(idField);
  return Found == FDateFrames.end() ? nullptr : Found->second.data();
}

// Null until OnPhoneChange has met a number in the row, and again once the button has been
// destroyed with its edit. Looking with find keeps the query from adding an empty entry.
QPushButton* TContEditDialog::DialButton(int32_t idField) const
{
  const auto Found = FDialButtons.find(idField);
  return Found == FDialButtons.end() ? nullptr : Found->second.data();
}

// Takes two things from the rows: visibility and position go to the layout, changed values to the
// contact. Neither is written to the database until Save does so.
void TContEditDialog::StoreFieldValues()
{
  TContact& C = Contact();
  const TContactFieldList& Fields = FContacts->GetFields();
  for (TFieldFrame* Frame : FFieldFrames)
    for (int i = 0; i < Frame->FieldsCount(); ++i)
    {
      const TFFField* Row = Frame->GetFields(i);
      if (TField* Column = FView->GetFields().FindField(Row->FID))
      {
        Column->SetVisible(Row->FVisible);
        // The groups row has no definition and keeps its place.
        if (const int Position = Fields.IndexOfField(Row->FID); Position >= 0)
          Column->SetIndex(Position);
      }
      // Membership is written by its own dialog and by Save, so the groups row has no value to
      // collect here.
      if (Row->FID == GroupsField || !Row->FEditControl)
        continue;
      const QString Value = MainValue(Row->FID);
      // Writing only what differs matters: the editors show plain text, and setting an untouched
      // value would overwrite a formatted one.
      if (Value != FLoadedValues[Row->FID])
        C.SetFieldByID(Row->FID, Value);
    }
}

// Returns false when the user declines or the write fails; the callers then keep the window open.
// After success the baselines and change flags are reset, so a second save starts clean.
bool TContEditDialog::Save()
{
  // The limit counts bytes, not characters: 40000 letters of two bytes each make 80000 and raise
  // the question, though there are fewer than 65535 of them.
  if (NotesMem->GetText().toUtf8().size() > MaxNotesBytes &&
      PromptMessageBox(GetLangStr(LongNotesText), GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  TContact& C = Contact();
  // Read before the contact is stored, as afterwards it no longer counts as new.
  const bool NewMember = FidGroup != 0 && !C.GetIsStored();
  // A contact made writable again takes the values typed since; a read-only one would drop them.
  if (!ReadOnlyCB->isChecked() && C.GetStatusReadOnly())
    C.SetStatusReadOnly(false);
  StoreFieldValues();
  C.SetNotesHTML(NotesMem->GetText());
  // The shared entry needs nothing here, because StatusCBChange has already set the contact's
  // access.
  if (StatusCB->currentIndex() == isPublic || StatusCB->currentIndex() == isPrivate)
  {
    C.SetStatus(static_cast<uint8_t>(StatusCB->currentIndex()));
    // On a server the next new items are shared as this one.
    if (Access::IsNetworked)
    {
      Access::DefReadAccess = C.FReadAccess;
      Access::DefStatusReadOnly = ReadOnlyCB->isChecked();
    }
  }
  // Locking waits until the values and notes have been handed over, for the same reason that
  // unlocking comes before them.
  if (C.GetStatusReadOnly() != ReadOnlyCB->isChecked())
    C.SetStatusReadOnly(ReadOnlyCB->isChecked());
  // The field definitions, the contact with its attachments, its dates' yearly events and
  // reminders and its membership are one write: a failure keeps none of them.
  const TStoreState Before = KeepStoreState(C);
  FDB.StartTransaction(1);
  try
  {
    if (FFieldsChanged)
      StoreFieldDefinitions();
    C.Store(true);
    // Reminders follow the contact's own store. The date is parsed from the edit's current text,
    // and an entry whose strip or edit no longer exists is skipped.
    for (const auto& [id, Frame] : FDateFrames)
      if (Frame && FDateEdits[id])
        Frame->Store(StrToContactDate(FDateEdits[id]->text()), true);
    // Adds the contact to the group it was opened from, unless the membership dialog was
    // confirmed, since the user may have unticked that group there. A negative result is taken as
    // no row.
    if (NewMember && !FMembershipEdited &&
        FDB.ReadFieldAsInteger(QStringLiteral("select idContact from Assignees where idContact=:P0"), FidContact) < 0)
    {
      TSQL& SQL = FDB.PrepareWriteSQL(1, QStringLiteral("insert into Assignees (idTask,idContact) values(:P0,:P1)"));
      SQL.Params(0).SetAsInt64(FidGroup);
      SQL.Params(1).SetAsInt64(FidContact);
      SQL.ExecQuery();
      SetItemLastChanged(FDB, true, FidGroup);
    }
    FDB.CommitTransaction(1);
  }
  catch (const Exception& Error)
  {
    // The database goes back first, then the objects in memory. The change flags keep their
    // values, so closing still asks to save.
    FDB.RollbackTransaction(1);
    RestoreStoreState(C, Before);
    LogAdd("Contact not stored: " + Error.Message());
    PromptMessageBox(Error.Message(), GetLangStr(QuestionCaption), MB_OK | MB_ICONERROR);
    return false;
  }
  ItemLinkStored(C.GetItemLink());
  // Cleared only after the commit; clearing them earlier would lose the question on closing if the
  // write failed.
  FModified = false;
  FFieldsChanged = false;
  FPhotoChanged = false;
  FDeletedWithValue.clear();
  // The arrangement of the rows is this user's, not part of the contact: a failure to keep it
  // loses no value.
  try
  {
    FView->Store();
  }
  catch (const Exception& Error)
  {
    LogAdd("Contact editor layout not stored: " + Error.Message());
  }
  // Takes the stored values as the new baseline, so a later save writes only what changes from
  // here on.
  for (TFieldFrame* Frame : FFieldFrames)
    for (int i = 0; i < Frame->FieldsCount(); ++i)
      FLoadedValues[Frame->GetFields(i)->FID] = C.GetFieldByID(Frame->GetFields(i)->FID);
  return true;
}

// Compares the definitions in the database with the edited ones, deletes those that are gone and
// then stores the rest. It runs inside the transaction of Save.
void TContEditDialog::StoreFieldDefinitions()
{
  TContactFieldList& Edited = FContacts->GetFields();
  TContactFieldList Stored(FDB, false);
  // Goes backwards because DeleteField shortens the list; going forwards would skip the field
  // after each deleted one.
  for (int i = Stored.EnabledCount() - 1; i >= 0; --i)
  {
    const TContactField& Old = *Stored.Items(i);
    const int32_t id = Old.GetidField();
    const int Index = Edited.IndexOfField(id, true);
    if (Index < 0)
    {
      // A value in a field that goes is a change of the contact.
      if (!Contact().GetFieldByID(id).isEmpty() || FDeletedWithValue.contains(id))
        Contact().SetChangeState(Clock::Now(), true);
      Stored.DeleteField(id, true, true);
      continue;
    }
    const TContactField& New = *Edited.Items(Index);
    // Covers only the step from no category, -1, to some category. Going from one category to
    // another adds nothing here.
    if (Old.GetType() == ftDate && Old.GetTaskCategory() == -1 && New.GetTaskCategory() != -1)
      PropagateReminderCategory(New);
  }
  Edited.Store(true);
}

void TContEditDialog::PropagateReminderCategory(const TContactField& Field)
{
  // Yearly events for this date now: every contact that has one gets its event, not only the
  // one in this window.
  TContactList All(FDB, FDeleted ? 1 : 0);
  All.LoadAll();
  // The edited definition is not stored yet at this point, so the freshly loaded list still has
  // the old one and gets the new one copied in.
  if (TContactField* Own = All.GetFields().FindField(Field.GetidField()))
    Own->Assign(Field);
  const int Index = All.GetFields().IndexOfField(Field.GetidField());
  // Contacts without a date in this field are passed over. The index comes from this list's own
  // fields, because the window's list may be in another order.
  for (int i = 0; i < All.Count(); ++i)
    if (!All.Items(i)->GetFieldByID(Field.GetidField()).isEmpty())
      All.Items(i)->StoreDateField(Index);
}

void TContEditDialog::OKBtnClick()
{
  if (!Save())
    return;
  // Set only after a successful save; the destructor turns it into the answer for a waiting
  // caller.
  FModalResult = mrOk;
  close();
}

void TContEditDialog::SaveAndNewBtnClick()
{
  if (!Save())
    return;
  // Only noted here. The destructor opens the next editor once this window is going away.
  FNeedNew = true;
  FModalResult = mrOk;
  close();
}

// Puts the account and group names into the membership row, creating the row if it is not there
// yet. It also sets FGroupNames, which the grid needs.
void TContEditDialog::LoadMembership()
{
  TContact& C = Contact();
  QString Groups = C.GetGroupNames();
  if (!C.GetIsStored() && FidGroup != 0)
  {
    // A new member is shared as its group is, and may be changed.
    TSQL& SQL = FDB.PrepareReadSQL(QStringLiteral("select Subject,ReadAccess from GroupEditView where idContact=:P0"));
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(FidGroup);
    SQL.ExecQuery();
    // If the group is not found, the names and the access of the contact stay as they were.
    if (!SQL.Eof())
    {
      Groups = SQL.Fields(0).AsString();
      C.SetAccess(SQL.Fields(1).AsInt64());
      C.SetStatusReadOnly(false);
    }
  }
  if (!MembershipLbl)
  {
    MembershipLbl = new QLabel;
    MembershipLbl->setObjectName("MembershipLbl");
    MembershipLbl->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // One line, as high as a text row.
    MembershipLbl->setFixedHeight(MembershipLbl->fontMetrics().height() + SPix(this, 8));
    MembershipLbl->resize(MembershipLbl->sizeHint().width(), MembershipLbl->height());
    auto* MembershPan = new QWidget;
    MembershPan->setObjectName("MembershPan");
    MembershPan->setFixedHeight(MembershipLbl->height());
    auto* Row = new QHBoxLayout(MembershPan);
    Row->setContentsMargins(0, 0, 0, 0);
    Row->addWidget(MembershipLbl);
    MembershBtn = new QPushButton(QStringLiteral("..."), MembershPan);
    MembershBtn->setObjectName("MembershBtn");
    MembershBtn->setFixedSize(MembershipLbl->height(), MembershipLbl->height());
    Row->addWidget(MembershBtn);
    // The button right after the names, where the eye is, also in a row wider than the view.
    Row->addStretch();
    connect(MembershBtn, &QPushButton::clicked, this, [this] { MembershBtnClick(false); });
    // Added under id 90, by which StoreFieldValues recognises the row and leaves its value alone.
    FFieldFrames[fsMembership]->AddField(GroupsField, 0, QString(), MembershPan, QString(), true);
  }
  FGroupNames = Groups;
  MembershipLbl->setText(GetAccountName(FDB, C.GetidAccount(), itContact) + QStringLiteral(": ") + Groups);
}

// FromGrid tells which page's button was pressed and so whether the focus goes back to the grid.
void TContEditDialog::MembershBtnClick(bool FromGrid)
{
  TContact& C = Contact();
  // A new member opened from its group shows that group ticked: its row is written first.
  if (!C.GetIsStored() && FidGroup != 0 && !FMembershipEdited &&
      FDB.ReadFieldAsInteger(QStringLiteral("select idContact from Assignees where idContact=:P0"), FidContact) < 0)
  {
    // This write has its own transaction, ahead of any save. If the contact is never stored, the
    // destructor removes the row again.
    FDB.StartTransaction(1);
    try
    {
      TSQL& SQL = FDB.PrepareWriteSQL(1, QStringLiteral("insert into Assignees (idTask,idContact) values(:P0,:P1)"));
      SQL.Params(0).SetAsInt64(FidGroup);
      SQL.Params(1).SetAsInt64(FidContact);
      SQL.ExecQuery();
      FDB.CommitTransaction(1);
    }
    catch (...)
    {
      FDB.RollbackTransaction(1);
      // Passed on after the rollback, so the dialog does not open on a membership that was not
      // written.
      throw;
    }
  }
  if (!EditMembership(this, FDB, C, FCollAdr))
    return;
  // From now on the dialog's choice holds, and Save no longer adds the opening group by itself.
  FMembershipEdited = true;
  FGroupNames = C.GetGroupNames();
  MembershipLbl->setText(FCollAdr ? GetLangStr(CollectedAddressesText)
                                  : GetAccountName(FDB, C.GetidAccount(), itContact) + QStringLiteral(": ") + FGroupNames);
  LoadGroupsRow();
  FModified = true;
  if (FromGrid)
    PersonalSG->setFocus();
}

void TContEditDialog::FillStatus()
{
  FillStatusCombo(*StatusCB, Contact());
  ReadOnlyCB->setEnabled(!Contact().GetNetworkReadOnly());
}

// Sharing is applied to the contact at once, while public and private wait for Save, which reads
// them from the box.
void TContEditDialog::StatusCBChange()
{
  if (StatusCB->currentIndex() == SharedEntry)
    Contact().SetAccess(Access::DefReadAccess);
  if (!FLoading)
    FModified = true;
}

// A contact that is read-only by its network rights is locked in any case. The read-only box locks
// the editors only when the database is not networked; on a server it just holds the status that
// Save will store.
bool TContEditDialog::Locked() const
{
  return Contact().GetNetworkReadOnly() || (ReadOnlyCB->isChecked() && !Access::IsNetworked);
}

// Applies the lock to everything that can be edited. It runs at loading and at each click on the
// box, so it has to work in both directions.
void TContEditDialog::ReadOnlyCBClick()
{
  const bool Lock = Locked();
  // A new contact has nothing to delete yet, while a deleted one can be restored through the same
  // button.
  DeleteBtn->setEnabled((FDeleted || Contact().GetIsStored()) && !Lock);
  NotesMem->RichViewEdit->setReadOnly(Lock);
  StatusCB->setEnabled(!Lock);
  PersonalSG->SetReadOnly(Lock);
  AttachmFilesFrame2->Load(Contact(), Lock, false);
  AttachmFilesFrame1->Load(Contact(), Lock, false);
  UpdateFieldActions();
  UpdateTags();
  // Texts stay selectable and copyable; every other editor is switched off.
  for (int Section = fsNames; Section <= fsNotes; ++Section)
    for (int i = 0; i < FFieldFrames[Section]->FieldsCount(); ++i)
    {
      // Switching off a panel also switches off what is inside it, so a date's edit and strip or a
      // check list's button need no handling of their own.
      QWidget* Editor = FFieldFrames[Section]->GetFields(i)->FEditControl;
      if (auto* Edit = qobject_cast<QLineEdit*>(Editor))
        Edit->setReadOnly(Lock);
      else if (Editor)
        Editor->setEnabled(!Lock);
    }
}

void TContEditDialog::DeleteBtnClick()
{
  // For a deleted contact the button works as restore, matching the text LanguageChanged gives it,
  // and asks nothing.
  if (FDeleted)
    UndeleteContacts(FDB, QString::number(FidContact));
  else
  {
    // This edition has no trash: the delete is final and asked for.
    if (PromptMessageBox(GetLangStr(DeleteForGoodText), GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
      return;
    FContacts->DeleteItem(&Contact(), false, nullptr, false);
  }
  FModalResult = mrOk;
  FModified = false;
  close();
}

void TContEditDialog::closeEvent(QCloseEvent* Event)
{
  // Any of the three flags makes the window unsaved: values, definitions or photo. The base class
  // sees the event only when CloseAsked lets the window go.
  if (CloseAsked(Event, FModified || FFieldsChanged || FPhotoChanged, GetLangStr(SaveChangesText), GetLangStr(QuestionCaption), [this] { return Save(); }))
    TAppWindowForm::closeEvent(Event);
}

void TContEditDialog::keyPressEvent(QKeyEvent* Event)
{
  // Escape is handled first, then the editor's own keys with OK as their action; only what neither
  // takes reaches the base class.
  if (CancelledByEscape(Event))
    return;
  if (EditorKey(*Event, *NotesMem, [this] { OKBtnClick(); }))
    return;
  TAppWindowForm::keyPressEvent(Event);
}

void TContEditDialog::UpdateCaption()
{
  const QString Subject = Contact().FSubject;
  setWindowTitle(Subject.isEmpty() ? GetLangStr(NewContactCaption) : Subject);
}

// The constructor calls this to set the first texts, and it works again for a window that is
// already open. FLoading tells the two cases apart.
void TContEditDialog::LanguageChanged()
{
  TAppWindowForm::LanguageChanged();
  UpdateCaption();
  for (int i = 0; i < SectionCount; ++i)
    if (SectionTitles[i])
      FFieldFrames[i]->SetTitle(GetLangStr(SectionTitles[i]));
  OKBtn->setText(GetLangStr(OKText));
  CancelBtn->setText(GetLangStr(CancelText));
  DeleteBtn->setText(GetLangStr(FDeleted ? RestoreText : DeleteText));
  ReadOnlyCB->setText(GetLangStr(ReadOnlyText));
  AddField->setText(GetLangStr(AddFieldText));
  AttachmFilesFrame2->LanguageChanged();
  AttachmFilesFrame1->LanguageChanged();
  UpdateFieldActions();
  // The grid holds translated texts in its rows, so it is rebuilt as a whole.
  if (!FLoading)
    UpdateAllFieldsTab();
  if (!FLoading)
  {
    // Re-titled, the choice stays.
    const int Chosen = StatusCB->currentIndex();
    FillStatus();
    // Without the blocker, putting the choice back would run StatusCBChange, mark the contact as
    // modified and, for the shared entry, replace its access with the default.
    const QSignalBlocker Blocker(StatusCB);
    StatusCB->setCurrentIndex(Chosen);
  }
  SaveAndNewBtn->setText(GetLangStr(SaveAndNewText));
  UpdateTabButtons();
  // Comes last, since the new texts can change the width the bar needs.
  FitToolBar();
}

// Keeps one window per contact: a second request brings the open one forward. Id 0 always opens a
// new window. The window deletes itself on closing, so the returned pointer must not be kept
// beyond that.
TContEditDialog* EditContact(IModuleHost& Host, int64_t idContact, int64_t idGroup, bool Deleted, int32_t idAccount,
                             TUndoStack* UndoStack)
{
  if (idContact != 0)
    if (auto* Open = qobject_cast<TContEditDialog*>(Host.FindItemWindow(idContact)))
    {
      Open->Show();
      return Open;
    }
  auto* Dialog = new TContEditDialog(Host, idContact, idGroup, Deleted, idAccount);
  // Set before the window is shown; the destructor hands it on when the user saves and starts a
  // new contact.
  Dialog->FUndoStack = UndoStack;
  Dialog->Show();
  return Dialog;
}

// Shows the editor and waits for it, returning true only when it ended with mrOk, that is after a
// successful save, delete or restore.
bool EditContactModal(IModuleHost& Host, int64_t idContact, bool Deleted)
{
  auto* Dialog = new TContEditDialog(Host, idContact, 0, Deleted, 0);
  Dialog->FModal = true;
  // Otherwise the wait could end with yet another editor opening from the destructor.
  Dialog->SaveAndNewBtn->setEnabled(false);
  bool Confirmed = false;
  // The destructor writes the answer through this pointer, so the variable has to outlive the
  // dialog. After the wait the dialog may be gone, and only Confirmed is read.
  Dialog->FConfirmed = &Confirmed;
  Dialog->ShowAndWait();
  return Confirmed;
}
