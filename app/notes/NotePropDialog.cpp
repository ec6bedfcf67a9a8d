/*
 * Edits one note through a modal dialog: the constructor builds and connects the controls, Prepare
 * fills them from the note, and Apply takes the choices back and stores them. Prepare must run
 * before the dialog is shown or applied, because it also makes the lists that the tree and parent
 * steps read. The icon, the parent and the tags have no control that holds their value, so they
 * wait in fields until Apply. The OK button and Enter both close the dialog only when Apply
 * succeeds. The favourite goes its own way and is stored as soon as it is clicked.
 */
#include "app/notes/NotePropDialog.h"

#include "controls/TagEditFrame.h"
#include "controls/TagToolBarFrame.h"
#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/DB.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/ComboLoaders.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TreeForm.h"
#include "model/items/ItemAccess.h"
#include "model/items/UndoStack.h"
#include "model/types/Calendar.h"
#include "model/types/Note.h"
#include "model/types/NoteIcon.h"
#include "model/types/NoteTab.h"
#include "model/types/TreeInfo.h"
#include "platform/core/Exception.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
constexpr int CaptionText = /*lang*/ 2500;
constexpr int SelectIconText = /*lang*/ 2508;
constexpr int StickyText = /*lang*/ 2509;
constexpr int StatusChoicesText = /*lang*/ 239;
constexpr int AccessRightsText = /*lang*/ 3464;
constexpr int ReadOnlyText = /*lang*/ 3456;
constexpr int NoParentText = /*lang*/ 898;
constexpr int NewNoParentText = /*lang*/ 897;
constexpr int FavouriteText = /*lang*/ 16166;
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;
constexpr int NoteNotStoredText = /*lang*/ 5109;
// The status lines below the custom one: public and private.
constexpr int CustomLine = 2;
// The click that closed the parent picker must not open it again.
constexpr qint64 ParentReopenGuardMs = 500;

class TTreeRowDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    ToDoListsComboBoxDrawItem(painter, option, index);
  }
};
}  // namespace

// The note is held by reference and the icon list and undo stack as plain pointers, so all of them
// must outlive the dialog. Both pointers may be null.
TNotePropDialog::TNotePropDialog(QWidget* owner, TNote& note, TNoteIconList* icons, TUndoStack* undoStack)
  : TParentModalForm(owner), FNote(note), FNoteIcons(icons), FUndoStack(undoStack)
{
  setObjectName("NotePropDialog");
  // Wide enough for the title's toolbar with its favourite item.
  setMinimumWidth(SPix(this, 460));
  auto* layout = new QVBoxLayout(this);
  TagToolBarFrame1 = new TTagToolBarFrame(this);
  TagToolBarFrame1->setObjectName("TagToolBarFrame1");
  layout->addWidget(TagToolBarFrame1);

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  auto* grid = new QGridLayout(Panel1);
  TitleEd = new TTagEditFrame(Panel1);
  TitleEd->setObjectName("TitleEd");
  TitleEd->SetCapitalizeable(true);
  TitleEd->SetDontDetectURL(true);
  // The title is one line: Tab goes on to the next control rather than typing over the title.
  TitleEd->SetWantTabs(false);
  TitleEd->SetDB(&note.GetDB());
  QFont font = TitleEd->font();
  // The title is two points larger than the program's font, which counts for at most 12 here: 10
  // gives 12, and 20 gives 14.
  font.setPointSize(std::min(Params::MainForm.FontSize, 12) + 2);
  TitleEd->setFont(font);
  TitleEd->setFixedHeight(QFontMetrics(font).height() + SPix(this, 20) + 4);
  TitleEd->BulletsList->setVisible(false);
  TitleEd->NumberingList->setVisible(false);
  grid->addWidget(TitleEd, 0, 0, 1, 4);
  TagToolBarFrame1->SetEditFrame(TitleEd);
  // Tags differing only in case count as one: typing "Work" adds nothing when "work" is there. The
  // list reaches the note in Apply.
  connect(TitleEd, &TTagEditFrame::OnInputTag, this, [this](TTagEditFrame*, const QString& tag) {
    if (!FTags.contains(tag, Qt::CaseInsensitive))
      FTags << tag;
  });
  connect(TitleEd->RichViewEdit, &QTextEdit::textChanged, this, [this] { TitleChanged(); });

  SelectBtn = new QToolButton(Panel1);
  SelectBtn->setObjectName("SelectBtn");
  IconPB = new QLabel(Panel1);
  IconPB->setObjectName("IconPB");
  IconPB->setFixedSize(SPix(this, 16), SPix(this, 16));
  StickyCB = new QCheckBox(Panel1);
  StickyCB->setObjectName("StickyCB");
  StatusCB = new QComboBox(Panel1);
  StatusCB->setObjectName("StatusCB");
  // The box is a child of the dialog, not of Panel1. ReadOnlyCBClick disables the panel's
  // children, and a box among them could not be unticked again.
  ReadOnlyCB = new QCheckBox(this);
  ReadOnlyCB->setObjectName("ReadOnlyCB");
  ListCB = new QComboBox(Panel1);
  ListCB->setObjectName("ListCB");
  ListCB->setMaxVisibleItems(16);
  ListCB->setItemDelegate(new TTreeRowDelegate(ListCB));
  ParentBtn = new QPushButton(Panel1);
  ParentBtn->setObjectName("ParentBtn");
  grid->addWidget(SelectBtn, 1, 0);
  grid->addWidget(IconPB, 1, 1);
  grid->addWidget(StickyCB, 1, 2);
  grid->addWidget(StatusCB, 2, 0, 1, 2);
  grid->addWidget(ListCB, 3, 0, 1, 2);
  grid->addWidget(ParentBtn, 3, 2, 1, 2);
  layout->addWidget(Panel1);
  layout->addWidget(ReadOnlyCB);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  OKBtn = new QPushButton(this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);

  // The favourite item on the title's toolbar, after a separator.
  FavTI = new QAction(this);
  FavTI->setObjectName("FavTI");
  FavTI->setCheckable(true);
  auto* fav = new QToolButton(TagToolBarFrame1);
  fav->setObjectName("FavBtn");
  fav->setAutoRaise(true);
  fav->setDefaultAction(FavTI);
  TagToolBarFrame1->AddHostItem(fav);
  // The signal must be triggered, not toggled: setChecked in Prepare and FavTIClick would fire
  // toggled and flip the favourite again.
  connect(FavTI, &QAction::triggered, this, [this] { FavTIClick(); });

  SetLangTag(this, CaptionText);
  SetTag(SelectBtn, -SelectIconText);
  SetTag(StickyCB, -StickyText);
  SetTag(ReadOnlyCB, -ReadOnlyText);
  SetTag(OKBtn, -OKText);
  SetTag(CancelBtn, -CancelText);
  FavTI->setToolTip(GetLangStr(FavouriteText));
  FavTI->setText(QStringLiteral("★"));
  connect(SelectBtn, &QToolButton::clicked, this, [this] { SelectBtnClick(); });
  connect(ReadOnlyCB, &QCheckBox::toggled, this, [this] { ReadOnlyCBClick(); });
  // The activated signal comes from the user's choice only, so filling the list, or moving on from
  // a header row in code, does not call ListCBSelect.
  connect(ListCB, &QComboBox::activated, this, [this] { ListCBSelect(); });
  connect(ParentBtn, &QPushButton::clicked, this, [this] { ParentBtnClick(); });
  connect(StatusCB, &QComboBox::activated, this, [this](int index) {
    // The custom line, whatever it reads, gives the note the default custom mask.
    if (index == CustomLine)
      FNote.SetAccess(Access::DefReadAccess);
  });
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    if (OKBtn->isEnabled() && Apply())
      accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
  // Enter in the title is OK, as everywhere in the dialog; the title holds one line.
  TitleEd->OnKeyDown = [this](QObject*, int& key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
    {
      // The key is cleared also when OK is disabled, so Enter over an empty title does nothing.
      key = 0;
      if (OKBtn->isEnabled() && Apply())
        accept();
    }
  };
  SetLangStr(this);
}

// Defined here because the header only declares the list types its unique_ptr fields own, and
// destroying them needs the full types.
TNotePropDialog::~TNotePropDialog() = default;

// Fills the controls in an order that matters: the trees come before the parent, whose check
// compares it with the tree selected, and the lock state comes after the controls it governs have
// been filled.
void TNotePropDialog::Prepare()
{
  TDB& db = FNote.GetDB();
  // Without a list from the caller the dialog reads its own and keeps it in FOwnIcons; FNoteIcons
  // then points at that one, so the other methods need not tell the two apart.
  if (!FNoteIcons)
  {
    FOwnIcons = std::make_unique<TNoteIconList>(db);
    FOwnIcons->LoadAll();
    FNoteIcons = FOwnIcons.get();
  }
  FNotes = std::make_unique<TNoteList>(db);
  // A note that belongs to no list has nothing to register, and a caller without an undo stack
  // skips the step.
  if (FUndoStack && FNote.GetNoteList())
    FUndoStack->RegisterList(*FNote.GetNoteList());
  FavTI->setChecked(FNote.GetFavorite());
  TitleEd->SetText(FNote.GetSubjectHTML());
  TitleEd->RichViewEdit->selectAll();
  // Empty pieces are dropped and blanks trimmed: "work, home,,garden" gives three tags, which
  // Apply joins as "work,home,garden".
  FTags = FNote.GetTags().split(u',', Qt::SkipEmptyParts);
  for (QString& tag : FTags)
    tag = tag.trimmed();
  FIconIndex = FNote.GetIconIndex();
  FillStatus();
  {
    // Blocked because the toggled signal would run ReadOnlyCBClick before the remaining controls
    // are filled; it is called explicitly further down.
    const QSignalBlocker blocker(ReadOnlyCB);
    ReadOnlyCB->setChecked(FNote.GetStatusReadOnly());
  }
  // The sticky state is only shown here: the box stays disabled, and Apply does not read it.
  StickyCB->setChecked(FNote.GetIsStored() && FNote.IsSticky());
  StickyCB->setEnabled(false);
  FillTrees();
  FIdParent = FNote.GetidParent();
  UpdateParent();
  TitleChanged();
  ReadOnlyCBClick();
  UpdateIcon();
  // A locked title cannot take the focus, so OK gets it.
  if (!TitleEd->isEnabled() && OKBtn->isEnabled())
    OKBtn->setFocus();
}

// The first lines stand in the order of the status values, so that a line's index is the status
// itself. FillStatus and Apply both rely on this.
void TNotePropDialog::FillStatus()
{
  const QSignalBlocker blocker(StatusCB);
  StatusCB->clear();
  for (int line = 0; line <= CustomLine; ++line)
    StatusCB->addItem(GetLangSubStr(StatusChoicesText, line));
  const int64_t custom = Access::DefReadAccess;
  // With no custom mask set as the default there is nothing for the custom line to give, so it
  // goes, unless the note is shared already and needs the line to show its status.
  if ((custom == 0 || custom == -1) && FNote.GetStatus() != isShared)
    StatusCB->removeItem(CustomLine);
  // The index is held to the last line there is: with the custom line gone two are left, and the
  // highest index is 1.
  StatusCB->setCurrentIndex(std::min<int>(FNote.GetStatus(), StatusCB->count() - 1));
  // Added after the current line is set, so the limit above never lands on it: it is an entry of
  // its own and not a status.
  if (Access::IsNetworked && !FNote.GetNetworkReadOnly())
    StatusCB->addItem(GetLangStr(AccessRightsText));
}

void TNotePropDialog::FillTrees()
{
  TDB& db = FNote.GetDB();
  const QSignalBlocker blocker(ListCB);
  // With no tree the user may move the note into, a new one is made and offered.
  for (int attempt = 0; attempt < 2; ++attempt)
  {
    // Read anew on each pass, so that the second one finds the tree stored at the end of the
    // first.
    FTrees = std::make_unique<TNoteTreeInfoList>(db);
    FTrees->Load();
    QList<TComboToDoList> trees;
    for (int i = 0; i < FTrees->Count(); ++i)
    {
      const TTreeInfo* tree = FTrees->Items(i);
      TComboToDoList entry{static_cast<int32_t>(tree->GetidItem()), tree->GetName(), tree->GetidAccount(),
                           GetAccountName(db, tree->GetidAccount(), itNoteTree), static_cast<TColor>(tree->GetColor())};
      entry.Private = tree->GetStatus() == isPrivate;
      entry.ReadOnly = tree->GetReadOnly();
      trees.append(entry);
    }
    ListCB->clear();
    // The second pass ends here whatever LoadNoteTrees answers, so at most one tree is made.
    if (LoadNoteTrees(ListCB, trees, FNote.GetidTree()) || attempt > 0)
      return;
    // Every tree is read-only or hidden: a new one of the user's own takes the note.
    FTrees->AddNew()->Store(false);
  }
}

// A header row carries the id 0. Choosing a header at row 3 of five moves the choice to row 4; in
// the last row it has nothing below it and stays. The parent is checked afterwards, against the
// row finally selected.
void TNotePropDialog::ListCBSelect()
{
  if (ListCB->currentData().toInt() == 0 && ListCB->currentIndex() + 1 < ListCB->count())
    ListCB->setCurrentIndex(ListCB->currentIndex() + 1);
  UpdateParent();
}

void TNotePropDialog::UpdateParent()
{
  if (FIdParent != 0)
  {
    auto* parent = static_cast<TNote*>(FNotes->FindItem(FIdParent));
    // The parent is read by its id when FNotes does not hold it. If it is still not found, the
    // note goes to the top level like one whose parent is in another tree.
    if (!parent)
    {
      FNotes->Load(QString::number(FIdParent));
      parent = static_cast<TNote*>(FNotes->FindItem(FIdParent));
    }
    if (parent && parent->GetidTree() == ListCB->currentData().toInt())
    {
      ParentBtn->setText(parent->FSubject);
      return;
    }
    // A parent in another tree cannot hold the note: it goes to the chosen tree's top level.
    FIdParent = 0;
    ParentBtn->setText(GetLangStr(NoParentText));
    return;
  }
  ParentBtn->setText(GetLangStr(FNote.GetIsStored() ? NoParentText : NewNoParentText));
}

// The id passes through UpdateParent, so one from outside the chosen tree ends as 0 here too.
void TNotePropDialog::SetParent(int64_t idParent)
{
  FIdParent = idParent;
  UpdateParent();
}

void TNotePropDialog::ParentBtnClick()
{
  // One picker at a time. After closing at 10000 ms, a click at 10300 is ignored and one at 10500
  // opens it again.
  if (FTreeForm || Clock::Now().ToMSecs() - FTreeClosedTick < ParentReopenGuardMs)
    return;
  FNote.SetidParent(FIdParent);
  TTreeFormSource source;
  source.Kind = tfkNote;
  // The candidates are the notes of the tree chosen in the list, which may differ from the tree
  // the note is stored in.
  auto view = std::make_shared<TNoteList>(FNote.GetDB());
  view->LoadTree(ListCB->currentData().toInt());
  for (int i = 0; i < view->Count(); ++i)
    source.Items.push_back(view->Items(i));
  source.GetText = [](const ITreeItem& item) { return static_cast<const TNote&>(item).FSubject; };
  // A note's hint shows its tabs' text, read when the mouse first rests on it.
  source.GetHint = [](ITreeItem& item) {
    auto& note = static_cast<TNote&>(item);
    note.LoadTabs(false);
    return note.GetFullText();
  };
  // Items holds plain pointers into view. Sharing its ownership with the source keeps those notes
  // alive after this method returns, for as long as the picker holds the source.
  source.Owner = view;
  FTreeForm = OpenParentPicker(this, ParentBtn, ListCB->currentData().toInt(), FNote.GetidItem(), std::move(source),
                               [this] { TreeFormClose(); });
}

// Called back when the picker closes. The selection is read before FTreeForm is cleared, and a
// repeated call finds it null and does nothing.
void TNotePropDialog::TreeFormClose()
{
  if (!FTreeForm)
    return;
  if (FTreeForm->ModalResultOK())
    SetParent(FTreeForm->GetSelectedID());
  // The time is noted for a cancelled picker as well, since the click on the button may be what
  // closed it.
  FTreeClosedTick = Clock::Now().ToMSecs();
  FTreeForm = nullptr;
}

// The read-only box locks the controls only when the vault is not networked; the network's own
// read-only state locks them whatever the box says.
bool TNotePropDialog::Locked() const
{
  return (ReadOnlyCB->isChecked() && !Access::IsNetworked) || FNote.GetNetworkReadOnly();
}

void TNotePropDialog::ReadOnlyCBClick()
{
  const bool locked = Locked();
  // Only direct children are switched: the widgets inside the title editor follow their parent,
  // and touching them one by one would override their own states.
  for (QWidget* child : Panel1->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    child->setEnabled(!locked);
  Panel1->setEnabled(!FNote.GetNetworkReadOnly());
  ReadOnlyCB->setEnabled(!FNote.GetNetworkReadOnly());
  TagToolBarFrame1->setEnabled(!locked);
  // The loop above enables this box with the others, so it is disabled again each time.
  StickyCB->setEnabled(false);
}

// Blanks alone count as no title. The button's state set here is also what the Enter handlers test
// before they call Apply.
void TNotePropDialog::TitleChanged()
{
  OKBtn->setEnabled(!TitleEd->RichViewEdit->toPlainText().trimmed().isEmpty());
}

void TNotePropDialog::FavTIClick()
{
  // The favourite is the user's own mark: it is stored at once, whatever the dialog ends with.
  FNote.SetFavorite(!FNote.GetFavorite());
  try
  {
    // A note not stored yet only keeps the flag in memory; storing it here would create it before
    // OK.
    if (FNote.GetIsStored())
      FNote.Store(false);
  }
  catch (const Exception& error)
  {
    LogAdd("Favourite not stored: " + error.Message());
  }
  // The click has already toggled the action by itself, so it is set again from the note, whose
  // value decides.
  FavTI->setChecked(FNote.GetFavorite());
}

void TNotePropDialog::SelectBtnClick()
{
  // The gallery works on a copy, so leaving it without a choice keeps the present icon.
  int32_t id = FIconIndex;
  if (OnSelectIcon && FNoteIcons && OnSelectIcon(this, *FNoteIcons, id))
  {
    FIconIndex = id;
    UpdateIcon();
  }
}

void TNotePropDialog::UpdateIcon()
{
  // A negative index means no icon and clears the picture, as does a program that installed no
  // picture function.
  IconPB->setPixmap(FIconIndex >= 0 && OnIconPicture && FNoteIcons
                      ? OnIconPicture(*FNoteIcons, FIconIndex, IconPB->width(), devicePixelRatioF())
                      : QPixmap());
}

// Takes the choices into the note first and writes afterwards, the note and its tabs in one
// transaction, so the vault gets both or neither.
bool TNotePropDialog::Apply()
{
  // Tested here as well as through the OK button, because EditNoteProp can call Apply without
  // showing the dialog.
  if (TitleEd->RichViewEdit->toPlainText().trimmed().isEmpty())
    return false;
  const QString title = TitleEd->GetText();
  TDB& db = FNote.GetDB();
  FNote.SetTitleHTML(title);
  FNote.SetIconIndex(FIconIndex);
  // Only public (0) and private (1) are set from the list. The custom line acted on the note when
  // it was chosen, and the lines from there on leave the status alone.
  if (StatusCB->currentIndex() >= 0 && StatusCB->currentIndex() < CustomLine)
  {
    FNote.SetStatus(uint8_t(StatusCB->currentIndex()));
    if (Access::IsNetworked)
    {
      Access::DefReadAccess = FNote.FReadAccess;
      Access::DefStatusReadOnly = ReadOnlyCB->isChecked();
    }
  }
  // The id 0 of a header row or an empty list leaves the note in its tree.
  const int32_t tree = ListCB->currentData().toInt();
  if (tree > 0)
    FNote.SetidTree(tree);
  FNote.SetidParent(FIdParent);
  FNote.SetStatusReadOnly(ReadOnlyCB->isChecked());
  FNote.SetTags(FTags.join(u','));
  try
  {
    db.StartTransaction(1);
    FNote.Store(true);
    FNote.GetTabs().Store(true);
    db.CommitTransaction(1);
  }
  catch (const Exception& error)
  {
    // Starting the transaction may itself be what failed, and then there is none to roll back.
    if (db.InTransaction(1))
      db.RollbackTransaction(1);
    LogAdd("Note properties not stored: " + error.Message());
    PromptMessageBox(GetLangStr(NoteNotStoredText) + "\n\n" + error.Message(), GetLangStr(ErrorCaptionText),
                     MB_OK | MB_ICONERROR);
    // The rollback covers the vault only; the note in memory keeps the values set above. The
    // dialog stays open on false, so the user can try again or cancel.
    return false;
  }
  return true;
}

void TNotePropDialog::keyPressEvent(QKeyEvent* event)
{
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
  {
    // An empty title keeps the dialog open: Enter does nothing then.
    if (OKBtn->isEnabled() && Apply())
      accept();
    return;
  }
  // The remaining keys keep their usual meaning, such as Escape for cancelling the dialog.
  TParentModalForm::keyPressEvent(event);
}

// Prepare runs in both modes, since Apply reads the controls even when nobody has seen them. With
// apply the result is that of the write; otherwise it is true only when the dialog was accepted,
// which requires a successful write too.
bool EditNoteProp(TNote& note, TNoteIconList* icons, TUndoStack* undoStack, bool apply, QWidget* owner)
{
  TNotePropDialog dialog(owner, note, icons, undoStack);
  dialog.Prepare();
  const bool stored = apply ? dialog.Apply() : dialog.ShowParentModal() == QDialog::Accepted;
  // The favourite is each user's own value: given once more on the way out.
  if (stored)
    note.SetFavorite(note.GetFavorite());
  return stored;
}
