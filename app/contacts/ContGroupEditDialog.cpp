/*
 * Drives the editor of one contact group from opening to closing. The constructor builds the
 * controls, then Load fetches or creates the group and fills them; FLoading stays true meanwhile
 * so that the change handlers do not count this as editing. Later edits raise FModified or
 * FFieldsChanged, which closeEvent turns into the question whether to save. Save copies the
 * controls into the group and writes it to the database. The window deletes itself on closing, so
 * its destructor hands on the result and, after a save-and-new, opens the next editor.
 */
#include "app/contacts/ContGroupEditDialog.h"

#include "app/contacts/ContactEditing.h"
#include "app/contacts/ContactsForm.h"
#include "app/contacts/GroupMembFrame.h"
#include "app/shell/ModuleHost.h"
#include "controls/TagEditFrame.h"
#include "controls/tabs/PageControl.h"
#include "foundation/core/Clock.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/LangControls.h"
#include "foundation/text/TagText.h"
#include "foundation/ui/Scaling.h"
#include "controls/DateFieldFrame.h"
#include "model/types/ContactDate.h"
#include "model/items/ItemAccess.h"
#include "model/items/ItemURL.h"
#include "model/items/UndoStack.h"
#include "model/types/ContactList.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/attachments/AttachmentFrames.h"
#include "relations/dialogs/FieldsGrid.h"
#include "relations/links/LinksFrame.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace
{
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;
constexpr int DeleteText = /*lang*/ 13;
constexpr int SaveAndNewText = /*lang*/ 48;
constexpr int QuestionCaption = /*lang*/ 82;
constexpr int RestoreText = /*lang*/ 180;
constexpr int DeleteGroupText = /*lang*/ 235;
constexpr int StatusChoicesText = /*lang*/ 239;
constexpr int LongNotesText = /*lang*/ 628;
constexpr int NewGroupCaption = /*lang*/ 3123;
constexpr int ReadOnlyText = /*lang*/ 3456;
constexpr int SaveGroupChangesText = /*lang*/ 16980;
constexpr int FieldsPageText = /*lang*/ 16971;
constexpr int MembersPageText = /*lang*/ 611;
constexpr int ReferencesPageText = /*lang*/ 243;
constexpr int AddFieldText = /*lang*/ 613;
constexpr int EditFieldsText = /*lang*/ 16970;
// The status combo's choices: public, private, shared with the default read mask.
constexpr int SharedEntry = 2;
// The notes are kept in a column of at most this many UTF-8 bytes.
constexpr int MaxNotesBytes = 65535;
// The trash view's number among the main window's views.
constexpr int TrashViewMode = 7;
// UpdateButtons finds the name's row by this field id; while that row is blank the group cannot be
// confirmed.
constexpr int32_t GroupNameField = 80;

// Kept for the rest of the run: the last editor's bounds, maximised state and fields panel.
QRect KeptBounds;
bool KeptMaximized = false;
// -1 until an editor has closed; Load applies heights above 0 and otherwise leaves the splitter
// alone.
int KeptPanel2Height = -1;
}

// The order matters: Load needs the controls, and LanguageChanged reads the group that Load
// provides. FLoading falls after both, so LanguageChanged does not refill the status choices here.
// The two change flags are cleared last, which drops whatever was raised during the setup.
TContGroupEditDialog::TContGroupEditDialog(IModuleHost& Host, int64_t idGroup, int64_t idParent, bool Deleted,
                                           bool History, int32_t idAccount, TUndoStack* UndoStack)
  : TAppWindowForm(nullptr), FUndoStack(UndoStack), FHost(Host), FDB(Host.DB()), FidContact(idGroup), FidGroup(idParent),
    FidAccount(idAccount), FDeleted(Deleted), FHistory(History)
{
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("ContGroupEditDialog");
  setMinimumSize(420, 400);
  ResizeWithinScreen(*this, QSize(620, 520));
  CreateControls();
  Load();
  LanguageChanged();
  FLoading = false;
  FModified = false;
  FFieldsChanged = false;
}

TContGroupEditDialog::~TContGroupEditDialog()
{
  FHost.DeleteItemWindow(this);
  // The contacts view shows the group that was edited here when it comes back.
  if (FHost.ViewMode() == Params::mContacts)
    if (auto* View = qobject_cast<TContactsForm*>(FHost.ActiveForm()))
      View->SetGroupsSelection(FidContact);
  // Read here because the child widgets still exist in the destructor's body; Qt deletes them
  // after it.
  KeptMaximized = isMaximized();
  KeptPanel2Height = Panel2->height();
  LinksFrame1->Done();
  AttachmFilesFrame2->Done();
  AttachmFilesFrame1->Done();
  GroupMembFrame1->Done();
  // FConfirmed points at a variable of the modal caller. Saving, deleting and restoring set mrOk,
  // so each of them counts as confirmed.
  if (FConfirmed)
    *FConfirmed = FModalResult == mrOk;
  // Comes last, so that the next editor's Load already finds the maximised state and panel height
  // kept above. It gets the same account and the same parent.
  if (FNeedNew)
    EditContactGroup(FHost, FidAccount, FUndoStack, false, 0, FidGroup);
}

void TContGroupEditDialog::ContactChange()
{
  if (!FLoading)
    FModified = true;
}

// The edited group is the last item of the list: for a new group, Load may put the parent in front
// of it. Valid from the point in Load where the list is known to hold an item, not before.
TContactGroup& TContGroupEditDialog::Group() const
{
  return *static_cast<TContactGroup*>(FContacts->Items(FContacts->Count() - 1));
}

void TContGroupEditDialog::CreateControls()
{
  setAutoFillBackground(true);
  auto* Layout = new QVBoxLayout(this);
  // The page buttons above the pages.
  QHBoxLayout& TopLayout = MakePageButtonBar(*this, *Layout);
  MainTabBtn = MakePageButton(TopLayout, "MainTabBtn");
  SecondTabBtn = MakePageButton(TopLayout, "SecondTabBtn");
  AttachmTabBtn = MakePageButton(TopLayout, "AttachmTabBtn");
  ReferencesTabBtn = MakePageButton(TopLayout, "ReferencesTabBtn");
  TopLayout.addStretch();
  CreatePages();
  Layout->addWidget(ContactEditPC, 1);
  ShowAttachmentsFrame(this, Params::mContacts);

  TEditorButtons Buttons;
  QHBoxLayout* Panel1 = MakeEditorButtons(*this, Buttons);
  DeleteBtn = Buttons.Delete;
  SaveAndNewBtn = Buttons.SaveAndNew;
  OKBtn = Buttons.OK;
  CancelBtn = Buttons.Cancel;
  Layout->addLayout(Panel1);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(SaveAndNewBtn, &QPushButton::clicked, this, [this] { SaveAndNewBtnClick(); });
  connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
  // Cancel closes; the close question comes only when something changed.
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    // Set before close(), since the destructor reads it to answer a modal caller.
    FModalResult = mrCancel;
    close();
  });
  // ShowPage is used instead of switching the page directly, because it also refreshes the
  // buttons, loads the related items and moves the focus.
  connect(MainTabBtn, &QToolButton::clicked, this, [this] { ShowPage(PersonalTS); });
  connect(SecondTabBtn, &QToolButton::clicked, this, [this] { ShowPage(GroupMembTS); });
  connect(AttachmTabBtn, &QToolButton::clicked, this, [this] { ShowPage(AttachmTS); });
  connect(ReferencesTabBtn, &QToolButton::clicked, this, [this] { ShowPage(ReferencesTS); });
}

void TContGroupEditDialog::CreatePages()
{
  ContactEditPC = new TZELKPageControl(this);
  ContactEditPC->setObjectName("ContactEditPC");
  ContactEditPC->SetShowCardFrame(false);
  ContactEditPC->SetNoTabs(true);

  PersonalTS = new TZELKTabSheet(ContactEditPC);
  PersonalTS->setObjectName("PersonalTS");
  SetTag(PersonalTS, -FieldsPageText);
  auto* Page = new QVBoxLayout(PersonalTS);
  Page->setContentsMargins(0, 0, 0, 0);
  // The tag tool bar holds the field commands and, at its right, the status and read-only boxes.
  const TFieldsToolBar ToolBar = MakeFieldsToolBar(*PersonalTS, *this, "EditField");
  TagToolBar = ToolBar.Bar;
  FToolBarWidth = ToolBar.NaturalWidth;
  AddField = ToolBar.AddField;
  EditField = ToolBar.EditFields;
  StatusCB = ToolBar.Status;
  ReadOnlyCB = ToolBar.ReadOnly;
  SetTag(AddField, -AddFieldText);
  SetTag(EditField, -EditFieldsText);
  Page->addWidget(TagToolBar);
  connect(AddField, &QAction::triggered, this, [this] { AddFieldBtnClick(); });
  connect(EditField, &QAction::triggered, this, [this] { EditFieldsBtnClick(); });
  // eventFilter watches the bar's own resizing to fit its contents again, as the bar's width can
  // change apart from the window's.
  TagToolBar->installEventFilter(this);

  Splitter1 = MakeGridSplitter(*PersonalTS, Panel2, PersonalSG);
  NotesMem = new TTagEditFrame(Splitter1);
  NotesMem->setObjectName("NotesMem");
  NotesMem->SetCapitalizeable(true);
  NotesMem->SetDB(&FDB);
  Splitter1->addWidget(NotesMem);
  Splitter1->setStretchFactor(1, 1);
  Page->addWidget(Splitter1, 1);
  // The grid's panel grows no taller than its rows.
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
    // Each row counts its height plus one pixel, and the grid's frame is added on both sides.
    // Three rows of 24 with a frame of 1 give 75 + 2 = 77; a panel dragged to 120 is set back to
    // 77 and the notes gain the other 43.
    int Rows = 0;
    for (int Row = 0; Row < PersonalSG->rowCount(); ++Row)
      Rows += PersonalSG->rowHeight(Row) + 1;
    const int Most = Rows + PersonalSG->frameWidth() * 2;
    if (QList<int> Sizes = Splitter1->sizes(); Sizes.size() == 2 && Sizes[0] > Most)
    {
      Sizes[1] += Sizes[0] - Most;
      Sizes[0] = Most;
      Splitter1->setSizes(Sizes);
    }
    PersonalSG->PlaceControls();
  });

  GroupMembTS = new TZELKTabSheet(ContactEditPC);
  GroupMembTS->setObjectName("GroupMembTS");
  SetTag(GroupMembTS, -MembersPageText);
  auto* Members = new QVBoxLayout(GroupMembTS);
  Members->setContentsMargins(0, 0, 0, 0);
  GroupMembFrame1 = new TGroupMembFrame(GroupMembTS, FDB);
  Members->addWidget(GroupMembFrame1);
  GroupMembFrame1->OnDataChange = [this] {
    // Set without a test of FLoading: Load and the constructor clear the flag at their ends, so
    // reports made during the filling do not count.
    FModified = true;
    UpdateTabButtons();
  };

  // The first callback marks the window as modified unless it is loading, the second refreshes the
  // page buttons. Both attachment frames show the same group and are loaded together in
  // ReadOnlyCBClick.
  const TAttachmentFrames Attachments =
    MakeAttachmentFrames(*ContactEditPC, *PersonalTS, [this] { ContactChange(); }, [this] { UpdateTabButtons(); });
  AttachmTS = Attachments.Page;
  AttachmFilesFrame2 = Attachments.List;
  AttachmFilesFrame1 = Attachments.Strip;

  ReferencesTS = new TZELKTabSheet(ContactEditPC);
  ReferencesTS->setObjectName("ReferencesTS");
  SetTag(ReferencesTS, -ReferencesPageText);
  auto* References = new QVBoxLayout(ReferencesTS);
  References->setContentsMargins(0, 0, 0, 0);
  LinksFrame1 = new TLinksFrame(ReferencesTS);
  References->addWidget(LinksFrame1);
  ContactEditPC->Loaded();
  ContactEditPC->SetActivePage(PersonalTS);
}

void TContGroupEditDialog::Load()
{
  if (KeptBounds.isValid())
  {
    // The kept rectangle is moved, not shrunk, by the amount it sticks out at the right and
    // bottom. With a right edge at 2000 and an available area ending at 1919 it goes 81 pixels to
    // the left; one that fits moves by 0.
    QRect Bounds = KeptBounds;
    if (const QScreen* Screen = QApplication::primaryScreen())
      Bounds.moveTopLeft(Bounds.topLeft() - QPoint(std::max(0, Bounds.right() - Screen->availableGeometry().right()),
                                                   std::max(0, Bounds.bottom() - Screen->availableGeometry().bottom())));
    setGeometry(Bounds);
  }
  if (KeptMaximized)
    setWindowState(windowState() | Qt::WindowMaximized);
  // The notes get what is left of the window's height. The lower limit of 1 matters because
  // QSplitter hides a widget whose size is 0.
  if (KeptPanel2Height > 0)
    Splitter1->setSizes({KeptPanel2Height, std::max(1, height() - KeptPanel2Height)});

  FContacts = std::make_unique<TContactList>(FDB, FDeleted ? 1 : 0, false, true);
  if (FUndoStack)
    FUndoStack->RegisterList(*FContacts);
  if (FHistory)
    FContacts->LoadHistory(static_cast<int32_t>(FidContact));
  else if (FidContact != 0)
    FContacts->Load(QString::number(FidContact));
  // An empty list means either a new group or an id that loaded nothing. Both get a fresh item, so
  // Group() can rely on there being one from here on.
  if (FContacts->Count() == 0)
  {
    // A new group: after its parent, the last of the list; it comes last among the top-level
    // groups the user ordered by hand.
    if (FidGroup != 0)
      FContacts->Load(QString::number(FidGroup));
    TContact* New = FContacts->AddNew();
    // Either way the window and the item end up with the same id: a new group passes its id to the
    // window, while an id that was asked for but not found is put on the new item. AddTag and
    // AddItemWindow later use FidContact for this group.
    if (FidContact == 0)
      FidContact = New->GetidItem();
    else
      New->SetidItem(FidContact);
    if (FidAccount > 0)
      New->SetidAccount(FidAccount);
    // One more than the highest index among the top-level groups, so 6 gives 7. The query does not
    // look at FidGroup, so a group with a parent gets its number in the same way.
    New->SetIndex(1 + FDB.ReadFieldAsInteger(QStringLiteral(
                        "select Max(GroupIndex) from GroupUserDataView where idContact in(select idContact from "
                        "GroupEditView where idParent=0 and Status=0 and CollAdr=0)")));
    New->SetidParent(FidGroup);
  }
  FContacts->OnTagsChange = [this](TZELKItem&) {
    if (!FLoading)
      FModified = true;
  };
  TContactGroup& G = Group();
  // A history copy is read-only in the grid whatever the group's own state says.
  PersonalSG->SetItem(&FDB, FidContact, G.GetReadOnly() || FHistory);
  ConnectGrid();
  FillGrid();
  NotesMem->SetText(G.GetNotesHTML());
  connect(NotesMem->RichViewEdit, &QTextEdit::textChanged, this, [this] {
    if (!FLoading)
      FModified = true;
  });
  connect(NotesMem, &TTagEditFrame::OnInputTag, this,
          [this](TTagEditFrame*, const QString& Tag) { FContacts->AddTag(Tag, QString::number(FidContact)); });
  NotesMem->RichViewEdit->installEventFilter(this);
  FillStatus();
  ReadOnlyCB->setChecked(G.GetStatusReadOnly());
  ReadOnlyCB->setEnabled(!G.GetNetworkReadOnly() && !FHistory);
  // Connected after the first values are set, so that showing the stored status does not run
  // StatusCBChange, which could replace the group's read access by the default.
  connect(StatusCB, &QComboBox::currentIndexChanged, this, [this] { StatusCBChange(); });
  connect(ReadOnlyCB, &QCheckBox::toggled, this, [this] { ReadOnlyCBClick(); });
  FHost.AddItemWindow(this, FidContact);
  GroupMembFrame1->Load(&G, false);
  // The box got its value before its signal was connected, so the handler is called by hand. This
  // applies the lock to the controls and loads the attachment frames for the first time.
  ReadOnlyCBClick();
  InitReferencesPage();
  PersonalSG->setCurrentCell(0, 1);
  UpdateButtons();
  UpdateTabButtons();
  FNeedNew = false;
  FModified = false;
}

void TContGroupEditDialog::FillStatus()
{
  FillStatusCombo(*StatusCB, Group());
  // Sharing with chosen users needs more users than one, unless the group is shared already.
  if (!Access::MultiUser && Group().GetStatus() != isShared && StatusCB->count() > SharedEntry &&
      StatusCB->itemText(SharedEntry) == GetLangSubStr(StatusChoicesText, SharedEntry))
  {
    // If the removed entry is the current one the combo's index changes, and StatusCBChange must
    // not take that for a choice by the user. The text is compared above because another entry may
    // stand at this position.
    const QSignalBlocker Blocker(StatusCB);
    StatusCB->removeItem(SharedEntry);
  }
}

void TContGroupEditDialog::StatusCBChange()
{
  // Sharing changes the group's access at once, while public and private wait in the combo until
  // Save.
  if (StatusCB->currentIndex() == SharedEntry && StatusCB->itemText(SharedEntry) == GetLangSubStr(StatusChoicesText, 2))
    Group().SetAccess(Access::DefReadAccess);
  if (!FLoading)
    FModified = true;
}

bool TContGroupEditDialog::Locked() const
{
  // On a network the ticked box does not lock the window; there it is a status that Save stores.
  // Where it does lock, the box itself stays enabled, so the lock can be taken off again.
  return FHistory || Group().GetNetworkReadOnly() || (ReadOnlyCB->isChecked() && !Access::IsNetworked);
}

void TContGroupEditDialog::ReadOnlyCBClick()
{
  const bool Lock = Locked();
  // A group that is neither stored nor deleted has nothing to remove or restore.
  DeleteBtn->setEnabled((FDeleted || Group().GetIsStored()) && !Lock && !FHistory);
  GroupMembFrame1->SetReadOnly(Lock);
  NotesMem->RichViewEdit->setReadOnly(Lock);
  StatusCB->setEnabled(!Lock);
  PersonalSG->SetReadOnly(Lock);
  // The frames take the lock as part of loading, so each toggle of the box loads both again.
  AttachmFilesFrame2->Load(Group(), Lock, false);
  AttachmFilesFrame1->Load(Group(), Lock, false);
  FieldsBtnUpdate();
  UpdateButtons();
  if (!FLoading)
    FModified = true;
}

void TContGroupEditDialog::UpdateButtons()
{
  // The name row counts with what its open editor holds.
  const int NameRow = PersonalSG->RowOfField(GroupNameField);
  QString Name;
  if (NameRow >= 0)
  {
    Name = PersonalSG->Value(NameRow);
    if (QLineEdit* Editor = PersonalSG->InplaceEditor(); Editor && PersonalSG->currentRow() == NameRow)
      Name = Editor->text();
  }
  // An absent name row leaves Name empty and so disables OK as well. Blanks alone do not make a
  // name.
  OKBtn->setEnabled(!TagTextToText(Name).trimmed().isEmpty());
  WatchNameEditor();
  // Depends on the state just given to OK, so it has to follow it. Modal use clears
  // FSaveAndNewEnabled, which keeps the button disabled there even with a name.
  SaveAndNewBtn->setEnabled(FSaveAndNewEnabled && OKBtn->isEnabled());
  SaveAndNewBtn->setVisible(ContactEditPC->ActivePage() != ReferencesTS);
  PersonalSG->UpdateAllFieldsButtons();
}

void TContGroupEditDialog::ShowPage(TZELKTabSheet* Page)
{
  // The page is switched first because UpdateButtons reads the active page to decide whether
  // save-and-new is visible.
  ContactEditPC->SetActivePage(Page);
  UpdateButtons();
  if (Page == ReferencesTS)
    InitReferencesPage();
  UpdateTabButtons();
  if (Page == PersonalTS)
    PersonalSG->setFocus();
  else if (Page == GroupMembTS)
    GroupMembFrame1->ContactsLB->setFocus();
}

void TContGroupEditDialog::UpdateTabButtons()
{
  UpdatePageButtons(*ContactEditPC, {{MainTabBtn, PersonalTS},
                                     {SecondTabBtn, GroupMembTS},
                                     {AttachmTabBtn, AttachmTS},
                                     {ReferencesTabBtn, ReferencesTS}});
}

bool TContGroupEditDialog::Save()
{
  // Measured in bytes, not characters: 33,000 letters "é" take 66,000 bytes and bring up the
  // question. Any answer but yes ends the save before the group is touched.
  if (NotesMem->GetText().toUtf8().size() > MaxNotesBytes &&
      PromptMessageBox(GetLangStr(LongNotesText), GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  TContactGroup& G = Group();
  // A history copy, or a group this user may not change, has nothing of this window to keep:
  // the server would refuse the write.
  if (FHistory || G.GetNetworkReadOnly())
    return true;
  for (int Row = 0; Row < PersonalSG->FieldRowCount(); ++Row)
    StoreFieldValue(Row);
  G.SetNotesHTML(NotesMem->GetText());
  // A shared group keeps the access it has, as StatusCBChange set it when the entry was chosen.
  if (StatusCB->currentIndex() == isPublic || StatusCB->currentIndex() == isPrivate)
    G.SetStatus(static_cast<uint8_t>(StatusCB->currentIndex()));
  if (G.GetStatusReadOnly() != ReadOnlyCB->isChecked())
    G.SetStatusReadOnly(ReadOnlyCB->isChecked());
  // The field definitions, the group with its members and attachments, its dates' reminders and
  // the expanded parent are one write: a failure keeps none of them.
  // What a failed store leaves as it was, so that the next try writes all of it again.
  const TStoreState Before = KeepStoreState(G);
  // Noted separately from Before and put back by hand after a rollback, so that changed members
  // are still known as changed.
  const bool MembersModified = G.FContactsModified;
  FDB.StartTransaction(1);
  try
  {
    if (FFieldsChanged)
      StoreFieldDefinitions();
    G.Store(true);
    // Rows without a date frame are skipped. The reminder is stored with the date that the grid
    // shows in that row.
    for (int Row = 0; Row < PersonalSG->FieldRowCount(); ++Row)
      if (TDateFieldFrame* Frame = PersonalSG->DateFrame(Row))
        Frame->Store(StrToContactDate(PersonalSG->Value(Row)), true);
    // For an existing group the window may have been opened with parent 0, so the group's own
    // parent is passed too. Zeros are skipped, and the same id twice does no harm: the second pass
    // just updates the row.
    ExpandGroups({G.GetidParent(), FidGroup});
    FDB.CommitTransaction(1);
  }
  catch (const Exception& Error)
  {
    FDB.RollbackTransaction(1);
    RestoreStoreState(G, Before);
    G.FContactsModified = MembersModified;
    // FFieldsChanged is still true here, but not which definitions it stands for, so each one is
    // marked for writing again, including those the user did not touch.
    if (FFieldsChanged)
      for (int i = 0; i < FContacts->GetFields().Count(); ++i)
      {
        FContacts->GetFields().Items(i)->FModified = true;
        FContacts->GetFields().Items(i)->FUserDataModified = true;
      }
    LogAdd("Contact group not stored: " + Error.Message());
    PromptMessageBox(Error.Message(), GetLangStr(QuestionCaption), MB_OK | MB_ICONERROR);
    return false;
  }
  // On a server the next new items are shared as this one.
  if (Access::IsNetworked && (StatusCB->currentIndex() == isPublic || StatusCB->currentIndex() == isPrivate))
  {
    Access::DefReadAccess = G.FReadAccess;
    Access::DefStatusReadOnly = ReadOnlyCB->isChecked();
  }
  ItemLinkStored(G.GetItemLink());
  // Cleared only after the commit. After a failed write the flags stay as they were, so closing
  // still asks about unsaved changes.
  FModified = false;
  FFieldsChanged = false;
  return true;
}

// Runs within the write transaction that Save has begun, so an Exception thrown here also takes
// back the group's own changes.
void TContGroupEditDialog::ExpandGroups(std::initializer_list<int64_t> IDs)
{
  // A group without this user's row (made by another user, or never reordered) gets one, or the
  // tree would keep it closed.
  for (const int64_t ID : IDs)
  {
    if (ID == 0)
      continue;
    TSQL& Update = FDB.PrepareWriteSQL(1, QStringLiteral("update GroupUserDataView set Expanded=1 where idContact=:P0"));
    Update.Params(0).SetAsInt64(ID);
    Update.ExecQuery();
    // No affected row means that there was none to update, and the insert below makes one that is
    // already expanded.
    if (Update.RowsAffected() > 0)
      continue;
    TSQL& Insert =
      FDB.PrepareWriteSQL(1, QStringLiteral("insert into GroupUserDataView (GroupIndex,Expanded,idContact) values(0,1,:P0)"));
    Insert.Params(0).SetAsInt64(ID);
    Insert.ExecQuery();
  }
}

void TContGroupEditDialog::OKBtnClick()
{
  // Tested here because keyPressEvent also calls this method, without a look at the button. A
  // failed Save keeps the window open.
  if (!OKBtn->isEnabled() || !Save())
    return;
  FModalResult = mrOk;
  close();
}

void TContGroupEditDialog::SaveAndNewBtnClick()
{
  if (!SaveAndNewBtn->isEnabled() || !Save())
    return;
  // Set only once the group is stored. The new editor is not opened here but by the destructor,
  // when this window goes.
  FNeedNew = true;
  FModalResult = mrOk;
  close();
}

void TContGroupEditDialog::DeleteBtnClick()
{
  if (!DeleteBtn->isEnabled())
    return;
  // On a deleted group the same button restores, without a question. If the trash view is showing,
  // it is refreshed to match.
  if (FDeleted)
  {
    UndeleteGroups(FDB, QString::number(FidContact));
    if (FHost.ViewMode() == TrashViewMode && FHost.ActiveForm())
      FHost.ActiveForm()->UpdateData();
  }
  else
  {
    // This edition has no trash: the delete is final and asked for.
    if (PromptMessageBox(GetLangStr(DeleteGroupText), GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
      return;
    // A change of the box otherwise reaches the group only in Save, which this path does not run.
    Group().SetStatusReadOnly(ReadOnlyCB->isChecked());
    FContacts->DeleteItem(&Group(), false, nullptr, false);
  }
  // With both flags cleared, closeEvent sees no unsaved changes in a group that has just been
  // deleted or restored.
  FModalResult = mrOk;
  FModified = false;
  FFieldsChanged = false;
  close();
}

void TContGroupEditDialog::closeEvent(QCloseEvent* Event)
{
  // Changed field definitions alone count as unsaved too. The callback refuses to save while OK is
  // disabled, so a group with a blank name cannot be stored through the closing question either.
  // When CloseAsked returns false the base handler is left out.
  if (CloseAsked(Event, FModified || FFieldsChanged, GetLangStr(SaveGroupChangesText), GetLangStr(QuestionCaption),
                 [this] { return OKBtn->isEnabled() && Save(); }))
    TAppWindowForm::closeEvent(Event);
}

void TContGroupEditDialog::keyPressEvent(QKeyEvent* Event)
{
  // Escape is tried first, then the editor's keys; what neither takes goes to the base class.
  if (CancelledByEscape(Event))
    return;
  if (EditorKey(*Event, *NotesMem, [this] { OKBtnClick(); }))
    return;
  TAppWindowForm::keyPressEvent(Event);
}

void TContGroupEditDialog::resizeEvent(QResizeEvent* Event)
{
  // The 6 pixels allow for a slight excess: on a screen 1920 wide a window of 1926 is still kept,
  // one of 1927 is not. Sizes met while loading are ignored so that they do not replace the bounds
  // kept from the last editor.
  TAppWindowForm::resizeEvent(Event);
  // Kept for the next editor, unless the window manager made it larger than the screen.
  if (!FLoading && !isMaximized())
    if (const QScreen* Screen = screen(); Screen && width() <= Screen->geometry().width() + 6 &&
                                          height() <= Screen->geometry().height() + 6)
      KeptBounds = geometry();
  FitToolBar();
}

void TContGroupEditDialog::UpdateCaption()
{
  const QString Subject = Group().FSubject;
  setWindowTitle(Subject.isEmpty() ? GetLangStr(NewGroupCaption) : Subject);
}

void TContGroupEditDialog::LanguageChanged()
{
  TAppWindowForm::LanguageChanged();
  UpdateCaption();
  OKBtn->setText(GetLangStr(OKText));
  CancelBtn->setText(GetLangStr(CancelText));
  DeleteBtn->setText(GetLangStr(FDeleted ? RestoreText : DeleteText));
  SaveAndNewBtn->setText(GetLangStr(SaveAndNewText));
  ReadOnlyCB->setText(GetLangStr(ReadOnlyText));
  GroupMembFrame1->LanguageChanged();
  AttachmFilesFrame2->LanguageChanged();
  AttachmFilesFrame1->LanguageChanged();
  // During construction Load has already filled the combo; refilling is for a language change in
  // an open window.
  if (!FLoading)
  {
    // Re-titled, the choice stays.
    const int Chosen = StatusCB->currentIndex();
    FillStatus();
    // Without the blocker, restoring the choice could run StatusCBChange, which marks the group as
    // modified and may reset its read access.
    const QSignalBlocker Blocker(StatusCB);
    StatusCB->setCurrentIndex(Chosen);
  }
  PersonalSG->SetWidths();
  UpdateTabButtons();
  FitToolBar();
}

void TContGroupEditDialog::AddTag(const QString& TagName)
{
  if (Locked())
    return;
  FContacts->AddTag(TagName, QString::number(FidContact));
}

bool TContGroupEditDialog::eventFilter(QObject* Watched, QEvent* Event)
{
  // Shift+Tab in the notes goes back to the grid's last row.
  if (Watched == NotesMem->RichViewEdit && Event->type() == QEvent::KeyPress)
    if (const auto* Key = static_cast<QKeyEvent*>(Event); Key->key() == Qt::Key_Backtab)
    {
      PersonalSG->setFocus(Qt::BacktabFocusReason);
      PersonalSG->setCurrentCell(PersonalSG->FieldRowCount() - 1, 1);
      // Returning true ends the key here, so the notes editor does not act on it as well.
      return true;
    }
  if (Watched == TagToolBar && Event->type() == QEvent::Resize)
    FitToolBar();
  if (Event->type() == QEvent::KeyPress && IsNameEditor(Watched))
  {
    // A blank, comma, period or semicolon ends a "#word" typed into the name: the name is read
    // as it stands before the key's character.
    const QString Typed = static_cast<QKeyEvent*>(Event)->text();
    // The event is not consumed: it goes on below, and the editor still receives the character.
    if (Typed == u" " || Typed == u"," || Typed == u"." || Typed == u";")
      ScanNameForTags();
  }
  // Moving to another control inside the grid does not count as leaving the name. If the
  // application has no focus widget at all, isAncestorOf gives false and the name is scanned too.
  if (Event->type() == QEvent::FocusOut && IsNameEditor(Watched) &&
      !PersonalSG->isAncestorOf(QApplication::focusWidget()))
    ScanNameForTags();
  return TAppWindowForm::eventFilter(Watched, Event);
}

TContGroupEditDialog* EditContactGroup(IModuleHost& Host, int32_t idAccount, TUndoStack* UndoStack, bool Deleted,
                                       int64_t idGroup, int64_t idParent)
{
  // Load registers each window under its group's id. Id 0 skips the search, so several new groups
  // can be open at once. When an open window is found, the other arguments have no effect on it.
  if (idGroup != 0)
    if (auto* Open = qobject_cast<TContGroupEditDialog*>(Host.FindItemWindow(idGroup)))
    {
      if (Open->isMinimized())
        Open->showNormal();
      Open->Show();
      return Open;
    }
  // The window deletes itself on closing, so the returned pointer is good only until then.
  auto* Dialog = new TContGroupEditDialog(Host, idGroup, idParent, Deleted, false, idAccount, UndoStack);
  Dialog->Show();
  return Dialog;
}

bool EditContactGroupModal(IModuleHost& Host, bool Deleted, bool History, int64_t idGroup)
{
  auto* Dialog = new TContGroupEditDialog(Host, idGroup, 0, Deleted, History, 0, nullptr);
  Dialog->FModal = true;
  Dialog->FSaveAndNewEnabled = false;
  // The constructor has already set the buttons with save-and-new allowed, so they are worked out
  // again after the flag changes.
  Dialog->UpdateButtons();
  bool Confirmed = false;
  // Has to be set before the wait, since the destructor writes the answer through it. Confirmed
  // stays false when the window is cancelled.
  Dialog->FConfirmed = &Confirmed;
  Dialog->ShowAndWait();
  return Confirmed;
}
