/*
 * Lets the user pick mail addresses from groups, contacts and collected addresses into To, Cc and
 * Bcc lists, or into one list of participants. UpdateContacts fills the tree with one row per
 * address, or per address field of a group, and each row stores its kind, its position in the
 * source list and the field instead of a pointer. ItemOfRow turns these back into a contact, so
 * the rows hold good only until the source lists are loaded again; every edit, addition or
 * deletion therefore rebuilds the tree with Reload true. SelBtnClick writes rows as mailbox texts
 * into the target lists, and those texts alone are the result that SelectContactEmails returns.
 */
#include "relations/dialogs/SelContEmailDialog.h"

#include "relations/dialogs/SelContDialog.h"

#include "foundation/core/ItemType.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/text/MailHeaders.h"
#include "foundation/text/URLScan.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/ItemEditors.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/WindowFunctions.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeWidget>
#include <algorithm>
#include <numeric>

namespace
{
constexpr int AddrBooksText = /*lang*/ 201;
constexpr int AddrBookText = /*lang*/ 202;
constexpr int CaptionText = /*lang*/ 205;
constexpr int FindText = /*lang*/ 200;
constexpr int ContactsText = /*lang*/ 124;
constexpr int ToText = /*lang*/ 6002;
constexpr int CcText = /*lang*/ 6006;
constexpr int BccText = /*lang*/ 6007;
constexpr int ParticListText = /*lang*/ 1080;
constexpr int ParticCaptionText = /*lang*/ 1082;
constexpr int NameColumnText = /*lang*/ 405;
constexpr int EmailColumnText = /*lang*/ 255;
constexpr int AddText = /*lang*/ 134;
constexpr int EditText = /*lang*/ 102;
constexpr int DeleteText = /*lang*/ 221;
constexpr int SelectAllText = /*lang*/ 8575;
constexpr int ReadOnlyText = /*lang*/ 215;
constexpr int DeleteContactText = /*lang*/ 203;
constexpr int DeleteGroupText = /*lang*/ 235;
constexpr int QuestionCaption = /*lang*/ 82;
// What a tree row stores, all in column 0: which source list it comes from, the position there,
// and the field that holds the address.
constexpr int KindRole = Qt::UserRole;
constexpr int IndexRole = Qt::UserRole + 1;
constexpr int FieldRole = Qt::UserRole + 2;
// In unscaled pixels, for width and height alike; passed through SPix wherever it is used.
constexpr int MinSize = 510;
constexpr int MinPanel = 100;

// The bounds and the left panel's width when the picker last closed in this run.
QRect KeptBounds;
// Read only once KeptBounds is valid, and done sets both together, so the starting 0 never reaches
// the splitter.
int KeptPanelWidth = 0;

// Blanks around the address are accepted, so a caller that goes on to use the value has to trim it
// itself.
bool IsValidEmail(const QString& Value)
{
  // Most fields hold no at sign: the full test only for those that do, as every field of every
  // contact is tested when the picker opens.
  return Value.contains(u'@') && IsEmail(Value.trimmed());
}

// The list's positions in the order of its names, case ignored.
QList<int> ByName(TContactList& View)
{
  // The upper-case names are made once, ahead of the sort, instead of twice in each comparison.
  QStringList Upper;
  Upper.reserve(View.Count());
  for (int i = 0; i < View.Count(); ++i)
    Upper << View.Items(i)->FSubject.toUpper();
  // Positions are sorted, not contacts: the names bob, Al, cy give 1, 0, 2. The result fits the
  // view only until that is loaded again, so UpdateContacts makes it anew on each reload.
  QList<int> Order(View.Count());
  std::iota(Order.begin(), Order.end(), 0);
  std::stable_sort(Order.begin(), Order.end(), [&Upper](int A, int B) { return Upper[A] < Upper[B]; });
  return Order;
}
}  // namespace

QString MailboxText(const QString& Name, const QString& Address)
{
  if (Name.isEmpty())
    return Address;
  // The characters that end a plain display name (RFC 5322 specials).
  static const QString Specials = QStringLiteral("()<>[]:;@\\,.\"");
  // Both values go into one arg call, so a name that itself holds %2 is not filled in by mistake.
  if (std::none_of(Name.begin(), Name.end(), [](QChar C) { return Specials.contains(C); }))
    return QStringLiteral("%1 <%2>").arg(Name, Address);
  QString Quoted = Name;
  // Backslashes are doubled first. The other way round, the backslash just put before a quote
  // would be doubled too and the quote would end the name early.
  Quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
  return QStringLiteral("\"%1\" <%2>").arg(Quoted, Address);
}

// Each entry is written anew by MailboxText, in the form SelBtnClick uses, so that AddEntry can
// recognise a recipient already listed by its text. A piece without an address is dropped.
QStringList SplitMailboxes(const QString& Text)
{
  QStringList Entries;
  for (const MailHeaders::TAddressEntry& Entry : MailHeaders::ParseAddressEntries(Text.toUtf8()))
  {
    const QString Address = QString::fromUtf8(Entry.Address).trimmed();
    if (!Address.isEmpty())
      Entries << MailboxText(QString::fromUtf8(Entry.Name).trimmed(), Address);
  }
  return Entries;
}

TSelContEmailDialog::TSelContEmailDialog(QWidget* Owner, TDB& DB, bool ForPartic)
  : TParentModalForm(Owner), FDB(DB), FForPartic(ForPartic)
{
  setObjectName("SelContEmailDialog");
  FindEd = new QLineEdit(this);
  FindEd->setObjectName("FindEd");
  FindEd->setClearButtonEnabled(true);
  AddrBookCB = new QComboBox(this);
  AddrBookCB->setObjectName("AddrBookCB");

  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName("Splitter1");
  // Keeps a panel from being dragged shut, so the minimum widths of both sides hold.
  Splitter1->setChildrenCollapsible(false);
  Panel5 = new QWidget(Splitter1);
  auto* Left = new QVBoxLayout(Panel5);
  Left->setContentsMargins(0, 0, 0, 0);
  ContactsVT = new QTreeWidget(Panel5);
  ContactsVT->setObjectName("ContactsVT");
  ContactsVT->setColumnCount(2);
  ContactsVT->setRootIsDecorated(false);
  ContactsVT->setUniformRowHeights(true);
  ContactsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ContactsVT->setContextMenuPolicy(Qt::CustomContextMenu);
  ContactsVT->setHeaderLabels({GetLangStr(NameColumnText), GetLangStr(EmailColumnText)});
  ContactsVT->header()->resizeSection(0, SPix(150));
  ContactsVT->header()->resizeSection(1, SPix(120));
  Left->addWidget(NewLangLabel(Panel5, ContactsText, ContactsVT));
  Left->addWidget(ContactsVT);
  Panel5->setMinimumWidth(MinPanel);

  auto* Panel4 = new QWidget(Splitter1);
  Panel4->setMinimumWidth(MinPanel);
  auto* Right = new QGridLayout(Panel4);
  Right->setContentsMargins(0, 0, 0, 0);
  // The lists and buttons start as children of the dialog; adding them to the right panel's layout
  // makes them children of that panel.
  const auto NewList = [this](const char* Name) {
    auto* List = new QListWidget(this);
    List->setObjectName(Name);
    List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return List;
  };
  ToLB = NewList("ToLB");
  CcLB = NewList("CcLB");
  BccLB = NewList("BccLB");
  const auto NewButton = [this](const char* Name, const char* Caption) {
    auto* Button = new QPushButton(QString::fromLatin1(Caption), this);
    Button->setObjectName(Name);
    Button->setFixedWidth(SPix(40));
    return Button;
  };
  SelToBtn = NewButton("SelToBtn", "->");
  SelCcBtn = NewButton("SelCcBtn", "->");
  SelBccBtn = NewButton("SelBccBtn", "->");
  UnselToBtn = NewButton("UnselToBtn", "<-");
  UnselCcBtn = NewButton("UnselCcBtn", "<-");
  UnselBccBtn = NewButton("UnselBccBtn", "<-");
  Label2 = NewLangLabel(Panel4, FForPartic ? ParticListText : ToText, ToLB);
  QLabel* Label3 = NewLangLabel(Panel4, CcText, CcLB);
  QLabel* Label4 = NewLangLabel(Panel4, BccText, BccLB);
  // Ties each list to its label, its buttons and its tag; ListOfTag maps the same tags 1, 2 and 3
  // back to To, Cc and Bcc.
  const struct
  {
    QLabel* Label;
    QListWidget* List;
    QPushButton* Sel;
    QPushButton* Unsel;
    int Tag;
  } Rows[] = {{Label2, ToLB, SelToBtn, UnselToBtn, 1},
              {Label3, CcLB, SelCcBtn, UnselCcBtn, 2},
              {Label4, BccLB, SelBccBtn, UnselBccBtn, 3}};
  for (int Row = 0; Row < 3; ++Row)
  {
    const auto& R = Rows[Row];
    auto* Moves = new QVBoxLayout;
    Moves->addStretch();
    Moves->addWidget(R.Sel);
    Moves->addWidget(R.Unsel);
    Moves->addStretch();
    // Each list takes two grid rows, the label above and the list with its buttons below: Bcc, at
    // index 2, lies in rows 4 and 5. Only the lower row of each pair stretches.
    Right->addWidget(R.Label, 2 * Row, 1);
    Right->addLayout(Moves, 2 * Row + 1, 0);
    Right->addWidget(R.List, 2 * Row + 1, 1);
    Right->setRowStretch(2 * Row + 1, 1);
    // Copied, as the lambdas outlive Rows, which is gone when the constructor returns.
    const int Tag = R.Tag;
    connect(R.Sel, &QPushButton::clicked, this, [this, Tag] { SelBtnClick(Tag); });
    connect(R.Unsel, &QPushButton::clicked, this, [this, Tag] { UnselBtnClick(Tag); });
    // Del in a list takes its selected entries out, as its "<-" does.
    auto* Del = new QAction(R.List);
    Del->setShortcut(QKeySequence::Delete);
    // Active only while this list has the focus. Del is bound in the tree and in each of the three
    // lists, and in the find box it must go on deleting text.
    Del->setShortcutContext(Qt::WidgetShortcut);
    R.List->addAction(Del);
    connect(Del, &QAction::triggered, this, [this, Tag] { UnselBtnClick(Tag); });
    // In participant mode Cc and Bcc stay hidden, and the one list takes the whole height.
    if (FForPartic && Tag != 1)
      for (QWidget* Hidden : std::initializer_list<QWidget*>{R.Label, R.List, R.Sel, R.Unsel})
        Hidden->hide();
  }
  // When the window grows, the right panel takes the added width and the contacts keep theirs.
  Splitter1->setStretchFactor(1, 1);

  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  ContactPM = new QMenu(this);
  AddMI = ContactPM->addAction(QString());
  SetTag(AddMI, -AddText);
  AddMI->setShortcut(Qt::Key_Insert);
  EditMI = ContactPM->addAction(QString());
  SetTag(EditMI, -EditText);
  DeleteMI = ContactPM->addAction(QString());
  SetTag(DeleteMI, -DeleteText);
  DeleteMI->setShortcut(QKeySequence::Delete);
  SelectAllMI = ContactPM->addAction(QString());
  SetTag(SelectAllMI, -SelectAllText);
  SelectAllMI->setShortcut(QKeySequence::SelectAll);
  for (QAction* Action : {AddMI, EditMI, DeleteMI, SelectAllMI})
  {
    // Added to the tree as well as to the menu, so the keys work while the menu is closed; the
    // widget context limits them to the tree's focus.
    Action->setShortcutContext(Qt::WidgetShortcut);
    ContactsVT->addAction(Action);
  }

  auto* Grid = new QVBoxLayout(this);
  auto* Top = new QHBoxLayout;
  Top->addWidget(NewLangLabel(this, FindText, FindEd));
  Top->addWidget(FindEd, 1);
  Top->addSpacing(SPix(8));
  Top->addWidget(NewLangLabel(this, AddrBookText, AddrBookCB));
  Top->addWidget(AddrBookCB, 1);
  Grid->addLayout(Top);
  Grid->addWidget(Splitter1, 1);
  Grid->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  setMinimumSize(SPix(MinSize), SPix(MinSize));
  resize(SPix(640), SPix(MinSize));
  Splitter1->setSizes({SPix(300), SPix(340)});
  setWindowTitle(GetLangStr(FForPartic ? ParticCaptionText : CaptionText));

  connect(ContactsVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    ContactPMPopup();
    ContactPM->popup(ContactsVT->viewport()->mapToGlobal(At));
  });
  connect(ContactsVT, &QTreeWidget::itemDoubleClicked, this, [this] { SelBtnClick(1); });
  // Typing filters the lists already loaded; nothing is read again for each key.
  connect(FindEd, &QLineEdit::textChanged, this, [this] { UpdateContacts(false); });
  connect(AddMI, &QAction::triggered, this, [this] { AddMIClick(); });
  connect(EditMI, &QAction::triggered, this, [this] { EditMIClick(); });
  connect(DeleteMI, &QAction::triggered, this, [this] { DeleteMIClick(); });
  connect(SelectAllMI, &QAction::triggered, ContactsVT, &QTreeWidget::selectAll);
  // A splitter position that leaves either side narrower than 100 pixels is refused by the
  // panels' minimum widths; the form stays wide enough for the left panel and the right one.
  connect(Splitter1, &QSplitter::splitterMoved, this,
          [this] { setMinimumWidth(std::max(SPix(MinSize), Panel5->width() + SPix(MinPanel))); });

  // Enter in the tree adds the chosen rows; in the find box it goes on to the rows.
  auto* Add = new QAction(ContactsVT);
  // The main key and the one on the number pad are two different keys in Qt, so both are bound.
  Add->setShortcuts({Qt::Key_Return, Qt::Key_Enter});
  Add->setShortcutContext(Qt::WidgetShortcut);
  ContactsVT->addAction(Add);
  connect(Add, &QAction::triggered, this, [this] { SelBtnClick(1); });
  setTabOrder(FindEd, AddrBookCB);
  setTabOrder(AddrBookCB, ContactsVT);
  setTabOrder(ContactsVT, SelToBtn);
  setTabOrder(SelToBtn, UnselToBtn);
  setTabOrder(UnselToBtn, ToLB);
  setTabOrder(ToLB, SelCcBtn);
  setTabOrder(SelCcBtn, UnselCcBtn);
  setTabOrder(UnselCcBtn, CcLB);
  setTabOrder(CcLB, SelBccBtn);
  setTabOrder(SelBccBtn, UnselBccBtn);
  setTabOrder(UnselBccBtn, BccLB);
  setTabOrder(BccLB, OKBtn);
  setTabOrder(OKBtn, CancelBtn);
  FindEd->setFocus();

  // The three sources of the tree: the groups, the contacts and the collected addresses. They must
  // exist before the first UpdateContacts, which loads all of them.
  FGrView = std::make_unique<TContactList>(FDB, 0, false, true);
  FContView = std::make_unique<TContactList>(FDB);
  FCollAdrView = std::make_unique<TContactList>(FDB, 0, true);
  SetLangStr(this);
  // Connecting before the first fill is no problem, as FillAddrBooks blocks the box's signals
  // while it works.
  connect(AddrBookCB, &QComboBox::currentIndexChanged, this, [this] { UpdateContacts(false); });
  UpdateContacts(true);
}

TSelContEmailDialog::~TSelContEmailDialog() = default;

void TSelContEmailDialog::showEvent(QShowEvent* Event)
{
  // A small screen at a large scale has less room than the designed minimum: the window then
  // takes the screen's free area with its frame, so that OK and Cancel stay on the screen.
  const QRect Free = screen()->availableGeometry();
  const QMargins Frame = WindowFrameMargins(this);
  const QSize Room = Free.size().shrunkBy(Frame);
  // Lowered before the window is sized, because Qt does not make a window smaller than its
  // minimum. With 784 x 561 of room, a minimum of 765 x 765 becomes 765 x 561; a minimum that fits
  // stays as it is.
  setMinimumSize(minimumSize().boundedTo(Room));
  if (KeptBounds.isValid())
  {
    // The place and panel width of the last close in this run.
    setGeometry(FitOnScreen(KeptBounds, Free, Frame));
    const int Total = Splitter1->width();
    // The right panel gets what the kept width leaves over, but no less than its minimum: of 700
    // pixels with 300 kept, 400.
    Splitter1->setSizes({KeptPanelWidth, std::max(SPix(MinPanel), Total - KeptPanelWidth)});
  }
  else
    resize(size().boundedTo(Room));
  TParentModalForm::showEvent(Event);
}

// OK and Cancel both come through here. The bounds are those without the window frame, which is
// why showEvent hands the frame to FitOnScreen separately.
void TSelContEmailDialog::done(int Result)
{
  KeptBounds = geometry();
  KeptPanelWidth = Panel5->width();
  TParentModalForm::done(Result);
}

// The position in the box carries meaning for UpdateContacts: 0 is everything, 1 the groups and
// contacts without the collected addresses, the last one the collected addresses alone, and the
// groups stand in between. With two groups the collected addresses are at position 4.
void TSelContEmailDialog::FillAddrBooks()
{
  const QStringList Fixed = GetLangStr(AddrBooksText).split(u'\r');
  // Clearing the box sets its index to -1. Were that signalled, UpdateContacts would run in the
  // middle of the fill and overwrite FLastAddrBook, which is still needed below.
  AddrBookCB->blockSignals(true);
  AddrBookCB->clear();
  // The fixed books carry the id 0, so only a group entry narrows the contacts to members.
  for (int i = 0; i < 3; ++i)
    AddrBookCB->addItem(Fixed.value(i), qlonglong(0));
  FGrView->LoadAll();
  // Each group goes in just before the last entry, which keeps the collected addresses at the end
  // and the groups in name order.
  for (TContact* Group : GroupsByName(*FGrView))
    AddrBookCB->insertItem(AddrBookCB->count() - 1, QString(4 + 4 * Group->GetLevel(), u' ') + Group->FSubject,
                           qlonglong(Group->GetidItem()));
  // The book is remembered by position, and one past the end falls back to the last. If position 4
  // was the collected addresses and a group is deleted, 3 is chosen, which is again the collected
  // addresses.
  AddrBookCB->setCurrentIndex(FLastAddrBook < AddrBookCB->count() ? FLastAddrBook : AddrBookCB->count() - 1);
  AddrBookCB->blockSignals(false);
}

// Replaces what the three lists held. Entries that repeat each other are kept as given; only
// AddEntry looks for duplicates.
void TSelContEmailDialog::SetRecipients(const QString& To, const QString& Cc, const QString& Bcc)
{
  // Quote-aware: a name in quotes may hold a comma, and an empty piece stops nothing.
  for (auto [List, Text] : {std::pair{ToLB, &To}, std::pair{CcLB, &Cc}, std::pair{BccLB, &Bcc}})
  {
    List->clear();
    for (const QString& Entry : SplitMailboxes(*Text))
      List->addItem(Entry);
  }
}

// The counterpart of SetRecipients: names with a comma are in quotes, so the joined text can be
// split into the same entries again.
QString TSelContEmailDialog::ListText(const QListWidget& List)
{
  QStringList Entries;
  for (int i = 0; i < List.count(); ++i)
    Entries << List.item(i)->text();
  return Entries.join(QStringLiteral(", "));
}

TContactList* TSelContEmailDialog::ListOfKind(TRowKind Kind) const
{
  switch (Kind)
  {
  case rkGroup: return FGrView.get();
  case rkCollected: return FCollAdrView.get();
  default: return FContView.get();
  }
}

// A tag other than 2 or 3 means To.
QListWidget* TSelContEmailDialog::ListOfTag(int Tag) const
{
  return Tag == 2 ? CcLB : Tag == 3 ? BccLB : ToLB;
}

// Without a row the kind is the one with the value 0; callers test the item from ItemOfRow before
// they act on it.
TSelContEmailDialog::TRowKind TSelContEmailDialog::KindOfRow(const QTreeWidgetItem* Row)
{
  return static_cast<TRowKind>(Row ? Row->data(0, KindRole).toInt() : 0);
}

// Returns nullptr for no row or a position outside the list. The contact still belongs to its
// list, and the row must come from the present fill of the tree.
TContact* TSelContEmailDialog::ItemOfRow(const QTreeWidgetItem* Row) const
{
  if (!Row)
    return nullptr;
  // The whole index is kept: a book of more than 65,536 contacts opens the contact shown.
  TContactList* List = ListOfKind(KindOfRow(Row));
  const int Index = Row->data(0, IndexRole).toInt();
  return Index >= 0 && Index < List->Count() ? List->Items(Index) : nullptr;
}

void TSelContEmailDialog::AddRow(TRowKind Kind, int Index, int Field, const QString& Name, const QString& Value,
                                 bool Bold)
{
  // Given the tree as parent, the row is appended to it and owned by it, so clearing the tree
  // frees it.
  auto* Row = new QTreeWidgetItem(ContactsVT, {Name, Value});
  Row->setData(0, KindRole, int(Kind));
  Row->setData(0, IndexRole, Index);
  // For a group row this is the field that SelBtnClick reads from each member, not a field of the
  // group.
  Row->setData(0, FieldRole, Field);
  if (Bold)
  {
    QFont Font = ContactsVT->font();
    Font.setBold(true);
    Row->setFont(0, Font);
    Row->setFont(1, Font);
  }
}

// Finds the fields in which at least one member has an address; each gets a row of its own. Where
// one member has an address in field 2 and another in field 5, the result is 2 and 5. A group
// without any address yields nothing and so does not appear. Members are looked up in FContView,
// which must be loaded before.
QList<int> TSelContEmailDialog::GroupEmailFields(TContact& Group) const
{
  const QStringList& Members = static_cast<TContactGroup&>(Group).GetLoadedContacts();
  QList<int> Fields;
  for (int f = 0; f < FContView->GetFields().EnabledCount(); ++f)
    for (const QString& ID : Members)
      if (TZELKItem* Found = FContView->FindItem(ID.toLongLong());
          Found && IsValidEmail(static_cast<TContact*>(Found)->GetField(f)))
      {
        Fields << f;
        // One member is enough, and going on would list the field once per member.
        break;
      }
  return Fields;
}

namespace
{
// Whether the address or any field of the item that is no address holds the text (upper case).
bool CheckItem(TContactList& View, TContact& Item, const QString& Address, const QString& Find)
{
  if (Find.isEmpty() || Address.toUpper().contains(Find))
    return true;
  for (int f = 0; f < View.GetFields().EnabledCount(); ++f)
    if (const QString Value = Item.GetField(f); !IsValidEmail(Value) && Value.toUpper().contains(Find))
      return true;
  return false;
}
}  // namespace

void TSelContEmailDialog::UpdateContacts(bool Reload)
{
  // Comes first, as the book, the group id and the sort orders used below must belong to the lists
  // just loaded. Without Reload the earlier lists and orders are used again.
  if (Reload)
  {
    FillAddrBooks();
    FContView->LoadAll();
    FCollAdrView->LoadAll();
    FContOrder = ByName(*FContView);
    FCollOrder = ByName(*FCollAdrView);
  }
  const int Book = AddrBookCB->currentIndex();
  // Kept for the next FillAddrBooks, which empties the box and has to find the way back to this
  // book.
  FLastAddrBook = Book;
  const bool AllBooks = Book == 0;
  const bool Collected = Book == AddrBookCB->count() - 1;
  const int64_t idGroup = AddrBookCB->currentData().toLongLong();
  const QString Find = FindEd->text().trimmed().toUpper();
  ContactsVT->setUpdatesEnabled(false);
  ContactsVT->clear();
  const TContactFieldList& Fields = FContView->GetFields();
  if (!Collected)
  {
    // Group rows come ahead of the contacts. The find text is compared with the group's name only,
    // not with its members, and a chosen group leaves out the other groups.
    for (int g = 0; g < FGrView->Count(); ++g)
    {
      TContact* Group = FGrView->Items(g);
      if ((idGroup != 0 && Group->GetidItem() != idGroup) ||
          (!Find.isEmpty() && !Group->FSubject.toUpper().contains(Find)))
        continue;
      // The second column shows the name of the field, as the row stands for many addresses.
      for (const int f : GroupEmailFields(*Group))
        AddRow(rkGroup, g, f, Group->FSubject, Fields.Items(f)->GetName(), true);
    }
    // The ids are texts, hence the conversion of each contact's id below. A group that is not
    // found leaves the list empty, and then no contact is shown.
    QStringList Members;
    if (idGroup != 0)
      if (auto* Group = static_cast<TContactGroup*>(FGrView->FindItem(idGroup)))
        Members = Group->GetLoadedContacts();
    for (const int i : FContOrder)
    {
      TContact* Contact = FContView->Items(i);
      if (idGroup != 0 && !Members.contains(QString::number(Contact->GetidItem())))
        continue;
      // A contact gets a row for each of its valid addresses and none when it has no address,
      // whatever the find text.
      for (int f = 0; f < Fields.EnabledCount(); ++f)
        if (const QString Value = Contact->GetField(f).trimmed();
            IsValidEmail(Value) && CheckItem(*FContView, *Contact, Value, Find))
          AddRow(rkContact, i, f, Contact->FSubject, Value, false);
    }
  }
  // Collected addresses appear with everything or alone, but not for a group or the second book.
  if (AllBooks || Collected)
  {
    const TContactFieldList& CollFields = FCollAdrView->GetFields();
    for (const int i : FCollOrder)
    {
      TContact* Address = FCollAdrView->Items(i);
      QString First;
      for (int f = 0; f < CollFields.EnabledCount(); ++f)
      {
        const QString Value = Address->GetField(f).trimmed();
        if (!IsValidEmail(Value))
          continue;
        // An address that repeats the first one in a later field is listed once.
        if (First.isEmpty())
          First = Value;
        else if (Value.compare(First, Qt::CaseInsensitive) == 0)
          continue;
        if (!CheckItem(*FCollAdrView, *Address, Value, Find))
          continue;
        AddRow(rkCollected, i, f, Address->FSubject, Value, false);
      }
    }
  }
  // Gives Enter, the To button and the menu a row to work on right away, so a typed name can be
  // added without a click in the tree.
  if (ContactsVT->topLevelItemCount() > 0)
    ContactsVT->setCurrentItem(ContactsVT->topLevelItem(0));
  ContactsVT->setUpdatesEnabled(true);
}

// Whole texts are compared, so the same address with and without a name counts as two entries. An
// entry already there is selected instead of added again.
void TSelContEmailDialog::AddEntry(QListWidget& List, const QString& Entry)
{
  for (int i = 0; i < List.count(); ++i)
    if (List.item(i)->text().compare(Entry, Qt::CaseInsensitive) == 0)
    {
      List.item(i)->setSelected(true);
      return;
    }
  List.addItem(Entry);
  List.item(List.count() - 1)->setSelected(true);
}

void TSelContEmailDialog::SelBtnClick(int Tag)
{
  // Afterwards only the entries of this click are selected, in whichever list, so the "<-" next to
  // the target takes just these out again.
  for (QListWidget* List : {ToLB, CcLB, BccLB})
    List->clearSelection();
  QListWidget& Target = *ListOfTag(Tag);
  for (QTreeWidgetItem* Row : ContactsVT->selectedItems())
  {
    TContact* Item = ItemOfRow(Row);
    if (!Item)
      continue;
    const int Field = Row->data(0, FieldRole).toInt();
    if (KindOfRow(Row) == rkGroup)
    {
      // A group is resolved into its members here, and the list receives single recipients.
      // Members not among the loaded contacts or without a valid address in this field are passed
      // over.
      for (const QString& ID : static_cast<TContactGroup*>(Item)->GetLoadedContacts())
        if (auto* Member = static_cast<TContact*>(FContView->FindItem(ID.toLongLong())))
          if (const QString Value = Member->GetField(Field).trimmed(); IsValidEmail(Value))
            AddEntry(Target, MailboxText(Member->FSubject, Value));
    }
    else
      AddEntry(Target, MailboxText(Item->FSubject, Item->GetField(Field).trimmed()));
  }
}

void TSelContEmailDialog::UnselBtnClick(int Tag)
{
  // Deleting the entries removes them from the list widget; with nothing selected, nothing
  // happens.
  qDeleteAll(ListOfTag(Tag)->selectedItems());
}

// Runs only when the menu is opened by mouse or menu key. A shortcut goes straight to its handler,
// which is why the edit and delete handlers test the row themselves.
void TSelContEmailDialog::ContactPMPopup()
{
  EditMI->setEnabled(ContactsVT->currentItem() != nullptr);
  DeleteMI->setEnabled(EditMI->isEnabled());
  SelectAllMI->setEnabled(ContactsVT->topLevelItemCount() > 0);
}

void TSelContEmailDialog::AddMIClick()
{
  // A new contact's id, which the editor creates the contact under; nothing stays behind when
  // the editor is cancelled.
  TContactList Scratch(FDB);
  // A full reload, since the new contact may shift the positions that the rows store.
  if (EditItemModal(itContact, Scratch.AddNew()->GetidItem()))
    UpdateContacts(true);
}

void TSelContEmailDialog::EditMIClick()
{
  const QTreeWidgetItem* Row = ContactsVT->currentItem();
  TContact* Item = ItemOfRow(Row);
  if (!Item)
    return;
  // Only a group row opens the group editor; a collected address is edited as a contact.
  if (EditItemModal(KindOfRow(Row) == rkGroup ? itContGroup : itContact, Item->GetidItem()))
    UpdateContacts(true);
}

// Works on the current row alone, even when several are selected, and removes the whole contact or
// group behind it: a contact shown with three addresses loses all three rows.
void TSelContEmailDialog::DeleteMIClick()
{
  const QTreeWidgetItem* Row = ContactsVT->currentItem();
  TContact* Item = ItemOfRow(Row);
  if (!Item)
    return;
  // Tested before the question, so a read-only item is refused without asking.
  if (Item->GetStatusReadOnly())
  {
    PromptMessageBox(GetLangStr(ReadOnlyText), GetLangStr(WarningCaptionText), MB_OK | MB_ICONWARNING);
    return;
  }
  const bool Group = KindOfRow(Row) == rkGroup;
  if (PromptMessageBox(GetLangStr(Group ? DeleteGroupText : DeleteContactText), GetLangStr(QuestionCaption),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // Read before the rebuild, which empties the tree and makes the first row current; set again
  // afterwards, so the view stays near the deleted row.
  const int Scrolled = ContactsVT->verticalScrollBar()->value();
  ListOfKind(KindOfRow(Row))->DeleteItem(Item, false, nullptr, false);
  // Row and Item must not be used from here on: the rebuild frees the rows and loads the lists
  // anew.
  UpdateContacts(true);
  ContactsVT->verticalScrollBar()->setValue(Scrolled);
}

bool SelectContactEmails(QWidget* Owner, TDB& DB, QString& To, QString& Cc, QString& Bcc, bool ForPartic)
{
  TSelContEmailDialog Dialog(Owner, DB, ForPartic);
  Dialog.SetRecipients(To, Cc, Bcc);
  // On Cancel the three texts stay as the caller passed them.
  if (Dialog.ShowParentModal() != IDOK)
    return false;
  To = TSelContEmailDialog::ListText(*Dialog.ToLB);
  // Cc and Bcc are returned in participant mode too: their lists are hidden there but still hold
  // what SetRecipients put in. On OK all three texts come back as rewritten entries, without the
  // pieces that had no address.
  Cc = TSelContEmailDialog::ListText(*Dialog.CcLB);
  Bcc = TSelContEmailDialog::ListText(*Dialog.BccLB);
  return true;
}
