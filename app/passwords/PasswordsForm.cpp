#include "app/passwords/PasswordsForm.h"

#include "controls/LetterBar.h"
#include "app/passwords/PassEntryHints.h"
#include "app/passwords/PassEntryTags.h"
#include "app/passwords/PassFindFilters.h"
#include "controls/SearchEdit.h"
#include "platform/desktop/KeysWaiting.h"
#include "controls/VTEditors.h"
#include "foundation/core/Clipboard.h"
#include "foundation/core/Clock.h"
#include "foundation/crypto/PassGenerator.h"
#include "foundation/db/DB.h"
#include "foundation/db/ChangedItems.h"
#include "foundation/db/DBEvents.h"
#include "foundation/db/Database.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/ItemType.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/ui/CustomDraw.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TagChips.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/UndoStack.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"
#include "model/views/PassEntryView.h"
#include "model/views/PassGroupView.h"
#include "sync/threads/SyncThread.h"

#include <QAction>
#include <QSet>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace
{
constexpr int AllEntriesText = /*lang*/ 6801;
constexpr int AddGroupText = /*lang*/ 3970;
constexpr int ItemsInViewText = /*lang*/ 244;
constexpr int SelectedText = /*lang*/ 1725;
constexpr int CustomizedText = /*lang*/ 2004;
constexpr int PrivateHiddenText = /*lang*/ 2006;
constexpr int ShowPrivateText = /*lang*/ 3239;
// The user closed the customised-view bar: it stays away for the rest of the run.
bool& CustomizedBarHidden()
{
  static bool Hidden = false;
  return Hidden;
}
// The undo stack all passwords views of a database share.
using TPasswordsUndoStack = TModuleUndoStack<class TPasswordsUndoTag>;
// The view that hears the database events; only one exists at a time.
TPasswordsForm*& CurrentForm()
{
  static TPasswordsForm* Form = nullptr;
  return Form;
}
const char EventKey = 0;
// The group tree's rows: the caption, then the entry count in grey.
class TGroupsDelegate : public TVTEditDelegate
{
public:
  TGroupsDelegate(TNodeTree* Tree, TPasswordsForm* Form) : TVTEditDelegate(Tree), FForm(Form) {}

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
  {
    TVTEditDelegate::paint(Painter, Option, Index);
    const TTreeNode* Node = static_cast<TTreeModel*>(Tree()->model())->NodeOf(Index);
    if (!Node)
      return;
    const QString Count = FForm->GroupCountText(*Node);
    if (Count.isEmpty())
      return;
    QStyleOptionViewItem Opt = Option;
    initStyleOption(&Opt, Index);
    const int TextWidth = Opt.fontMetrics.horizontalAdvance(Opt.text);
    const QRect TextRect = Tree()->style()->subElementRect(QStyle::SE_ItemViewItemText, &Opt, Tree());
    QRect CountRect = TextRect.adjusted(std::min(TextWidth, TextRect.width()) + SPix(*Painter, 8), 0, 0, 0);
    Painter->save();
    Painter->setPen(Option.state & QStyle::State_Selected ? Option.palette.highlightedText().color()
                                                          : QColor(0x99, 0x99, 0x99));
    Painter->drawText(CountRect, Qt::AlignVCenter | Qt::AlignLeft, Count);
    Painter->restore();
  }

private:
  TPasswordsForm* FForm;
};
// The entry list's rows: table cells as the model gives them; in the list layout two lines, the
// title and, below it in grey, the URL or else the user name.
class TEntriesDelegate : public TVTEditDelegate
{
public:
  TEntriesDelegate(TNodeTree* Tree, TPasswordsForm* Form) : TVTEditDelegate(Tree), FForm(Form) {}

  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
  {
    const QSize Size = TVTEditDelegate::sizeHint(Option, Index);
    if (FForm->Layout() != TPasswordsForm::lyList)
      return {Size.width(), std::max(Size.height(), Option.fontMetrics.height() + 6)};
    const TTreeNode* Node = static_cast<TTreeModel*>(Tree()->model())->NodeOf(Index);
    const int Row = Option.fontMetrics.height() + 4;
    return {Size.width(), Node && Node->Kind == 0 ? 2 * Row + 1 : Row + 5};
  }

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
  {
    const TTreeNode* Node = static_cast<TTreeModel*>(Tree()->model())->NodeOf(Index);
    if (Node && Node->Kind != 0)
      return;  // the quick-add row over the list shows this place
    if (FForm->Layout() != TPasswordsForm::lyList || !Node)
    {
      TVTEditDelegate::paint(Painter, Option, Index);
      // Tags show as chips over the cell's plain text.
      if (Node && FForm->PassView().GetFieldID(Index.column()) == TPassEntryView::TagsField)
      {
        Painter->fillRect(Option.rect,
                          Option.state & QStyle::State_Selected ? Option.palette.highlight() : Option.palette.base());
        DrawTags(*Painter, Option.rect.adjusted(4, -1, -1, 0), NodeTags(Node), false, false,
                 FForm->Filter().FindText());
      }
      return;
    }
    auto* Entry = static_cast<TPassEntry*>(static_cast<TZELKItem*>(Node->Item));
    const bool Selected = Option.state & QStyle::State_Selected;
    const QRect Rect = Option.rect.adjusted(SPix(*Painter, 3), 1, -SPix(*Painter, 4), -2);
    Painter->save();
    if (Selected)
      Painter->fillRect(Rect, Option.palette.highlight());
    const int Row = Option.fontMetrics.height() + 4;
    const QRect First(Rect.left() + SPix(*Painter, 10), Rect.top() + 2, Rect.width() - SPix(*Painter, 20), Row);
    QFont Big = Option.font;
    Big.setPointSizeF(Big.pointSizeF() + 1);
    Painter->setFont(Big);
    Painter->setPen(Selected ? Option.palette.highlightedText().color() : Option.palette.text().color());
    const QString Title = Entry->GetFieldByID(PassField::Title);
    Painter->drawText(First, Qt::AlignVCenter | Qt::AlignLeft, Title);
    // The tags follow the title as chips.
    const int TitleWidth = Painter->fontMetrics().horizontalAdvance(Title);
    Painter->setFont(Option.font);
    DrawTags(*Painter, First.adjusted(std::min(TitleWidth + SPix(*Painter, 10), First.width()), 0, 0, 0),
             Entry->GetTags(), false, false, FForm->Filter().FindText());
    QString Second = Entry->GetFieldByID(PassField::URL).trimmed();
    if (Second.isEmpty())
      Second = Entry->GetFieldByID(PassField::UserName).trimmed();
    Painter->setFont(Option.font);
    Painter->setPen(Selected ? Option.palette.highlightedText().color()
                             : (Params::IsZELKDarkTheme() ? QColor(0x99, 0x99, 0x99) : QColor(0x61, 0x61, 0x61)));
    Painter->drawText(First.translated(0, Row - 2), Qt::AlignVCenter | Qt::AlignLeft, Second);
    Painter->restore();
  }

private:
  static QString NodeTags(const TTreeNode* Node)
  {
    return static_cast<TPassEntry*>(static_cast<TZELKItem*>(Node->Item))->GetTags();
  }

  TPasswordsForm* FForm;
};

// How many transactions have changed which entries a list shows other than by a fresh last
// change: the rows of the vault's record that its trigger on the entries keeps; -1 when the
// vault has no such trigger at work (an older vault opened by another user than its
// administrator, who alone adds it).
int EntrySetChanges(TDB& DB)
{
  if (DB.ReadFieldAsInteger("select count(*) from rdb$triggers where rdb$trigger_name='PASSENTRIES_AIUD9' and "
                            "coalesce(rdb$trigger_inactive,0)=0") == 0)
    return -1;
  return DB.ReadFieldAsInteger("select count(*) from PassEntrySetChanges");
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation

TPasswordsForm::TPasswordsForm(TDB& DB, QWidget* parent)
  : TSyncForm(parent), FDB(DB), FPassView(std::make_unique<TPassEntryView>(DB)),
    FGrView(std::make_unique<TPassGroupView>(DB))
{
  setObjectName("PasswordsForm");
  // The entries' rows are fetched and decrypted on another connection while the view is made,
  // and the first load builds the entries from them; changes are looked for from before them.
  if (DB.Connected())
  {
    MarkEntriesLooked();
    FEntriesReadAhead = true;
    PassEntries().ReadAllAhead();
  }
  CreateControls();
  FindFilters = new TPassFindFilters(*this, DB);
  EntryHints = new TPassEntryHints(*this, DB);
  EntryTags = new TPassEntryTags(*this, DB);
  NewAddNewEntry();
  TUndoStack& Stack = TPasswordsUndoStack::For(DB);
  Stack.RegisterList(PassEntries());
  Stack.RegisterList(FGrView->GetGroups());
  CurrentForm() = this;
  if (auto* Database = dynamic_cast<TDatabase*>(&DB))
    Database->AddEventAlert(QStringLiteral("PASSENTRYFIELD,PASSENTRY,PASSGROUP"), &EventKey, [](const QString& Name) {
      if (CurrentForm())
        CurrentForm()->DBEvent(Name);
    });
  LanguageChanged();
  UpdateColors();
}

TPasswordsForm::~TPasswordsForm()
{
  if (CurrentForm() == this)
    CurrentForm() = nullptr;
  CancelRefreshes();
  // The lists go with the form; the shared stack must not call into them afterwards.
  PassEntries().OnBeforeChange = nullptr;
  PassEntries().OnStore = nullptr;
  PassEntries().OnDelete = nullptr;
  // The rows point into the lists, and a view laid out while the widgets go would read them.
  for (TNodeTree* Tree : {PassEntriesVT, PassEntriesAddNewVT, static_cast<TNodeTree*>(GroupsVT)})
    Tree->Model().Clear();
}

void TPasswordsForm::CreateControls()
{
  auto* FormLayout = new QVBoxLayout(this);
  FormLayout->setContentsMargins(0, 0, 0, 0);
  CreateCustomizedBar(*FormLayout);
  CreateFindBox(*FormLayout);
  CreatePanes(*FormLayout);
  CreateEntryList();
  CreateAddNewRow();
  CreateListSortButton();
  ConnectGroupTreeModel();
  ConnectGroupTreeEvents();
  ConnectEntryListModels();
  ConnectEntryListEvents();
}

void TPasswordsForm::CreateCustomizedBar(QVBoxLayout& FormLayout)
{
  CustomizedPnl = new QWidget(this);
  CustomizedPnl->setObjectName("CustomizedPnl");
  CustomizedPnl->setAutoFillBackground(true);
  auto* CustomizedLayout = new QHBoxLayout(CustomizedPnl);
  CustomizedLayout->setContentsMargins(8, 3, 2, 3);
  CustomizedLbl = new QLabel(CustomizedPnl);
  CustomizedLbl->setObjectName("CustomizedLbl");
  CustomizedLbl->setTextFormat(Qt::RichText);
  CustomizedLayout->addWidget(CustomizedLbl, 1);
  CustHideBtn = new QToolButton(CustomizedPnl);
  CustHideBtn->setObjectName("CustHideBtn");
  CustHideBtn->setText(QStringLiteral("\u2715"));
  CustHideBtn->setAutoRaise(true);
  CustomizedLayout->addWidget(CustHideBtn);
  CustomizedPnl->hide();
  FormLayout.addWidget(CustomizedPnl);
  connect(CustomizedLbl, &QLabel::linkActivated, this, [this](const QString& Link) {
    if (Link != QLatin1String("private"))
      return;
    QMenu Menu(this);
    QAction* Show = Menu.addAction(GetLangStr(ShowPrivateText));
    Show->setObjectName("CustomizedShowMI");
    if (Menu.exec(QCursor::pos()) == Show)
      ShowPrivateItems();
  });
  connect(CustHideBtn, &QToolButton::clicked, this, [this] {
    CustomizedBarHidden() = true;
    CustomizedPnl->hide();
  });
}

void TPasswordsForm::CreateFindBox(QVBoxLayout& FormLayout)
{
  FindCB = new TMySearchEdit(this);
  FindCB->setObjectName("FindCB");
  FormLayout.addWidget(FindCB);
  // A typed text is searched once the keys that came with it are in: keys that arrive together
  // (typed fast, or while a search ran) give one search of the last text, and no key waits for
  // the search of a text a newer key made stale. A text set by the program is searched at once.
  FFindTimer = new QTimer(this);
  FFindTimer->setSingleShot(true);
  FFindTimer->setInterval(0);
  connect(FFindTimer, &QTimer::timeout, this, [this] {
    SearchTypedText();
  });
  connect(FindCB, &QLineEdit::textEdited, this, [this] {
    FFindTyped = true;
    FFindStoppable = true;
    // When the keys are heard and none came after this one, nothing is left to gather: the
    // text is searched at once, and the box's echo is painted with the list it finds instead
    // of in a paint of its own that the search would wait for.
    if (KeyTakenAlone && KeyTakenAlone())
    {
      FFindTimer->stop();
      SearchTypedText();
    }
    else
      FFindTimer->start();
  });
  // A search of a typed text also stops for a key that came after it and is not yet taken,
  // and is made again for the text those keys leave.
  NewerKeyWaiting = [this] { return FKeysWaiting && FKeysWaiting->After(FLastFindKey); };
  KeyTakenAlone = [this] { return FKeysWaiting && FKeysWaiting->Alone(FLastFindKey); };
  connect(FindCB, &QLineEdit::textChanged, this, [this](const QString& Text) {
    if (std::exchange(FFindTyped, false))
      return;
    FFindTimer->stop();
    SetFindText(Text);
  });
  FindCB->installEventFilter(this);
  FKeepTextsTimer = new QTimer(this);
  FKeepTextsTimer->setSingleShot(true);
  FKeepTextsTimer->setInterval(0);
  connect(FKeepTextsTimer, &QTimer::timeout, this, [this] { KeepFindTexts(); });
  FPlainTextsTimer = new QTimer(this);
  FPlainTextsTimer->setSingleShot(true);
  FPlainTextsTimer->setInterval(10);
  connect(FPlainTextsTimer, &QTimer::timeout, this, [this] { PlainTextsTick(); });
}

void TPasswordsForm::SearchTypedText()
{
  FSearchMayStop = std::exchange(FFindStoppable, false);
  SetFindText(FindCB->text());
  FSearchMayStop = false;
}

void TPasswordsForm::CreatePanes(QVBoxLayout& FormLayout)
{
  Splitter1 = new QSplitter(this);
  Splitter1->setObjectName("Splitter1");
  FormLayout.addWidget(Splitter1, 1);
  ListsPan = new QWidget(Splitter1);
  ListsPan->setObjectName("ListsPan");
  PreviewPnl = new QWidget(Splitter1);
  PreviewPnl->setObjectName("PreviewPnl");
  PreviewPnl->setAutoFillBackground(true);
  PreviewPnl->setBackgroundRole(QPalette::Window);
  Splitter1->addWidget(ListsPan);
  Splitter1->addWidget(PreviewPnl);
  auto* ListsLayout = new QHBoxLayout(ListsPan);
  ListsLayout->setContentsMargins(0, 0, 0, 0);
  Splitter2 = new QSplitter(ListsPan);
  Splitter2->setObjectName("Splitter2");
  ListsLayout->addWidget(Splitter2);

  GroupsVT = new TPassGroupsTree(Splitter2);
  GroupsVT->setObjectName("GroupsVT");
  GroupsVT->setHeaderHidden(true);
  GroupsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
  GroupsVT->setDragDropMode(QAbstractItemView::DragDrop);
  GroupsVT->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  FGroupsDelegate = new TGroupsDelegate(GroupsVT, this);
  GroupsVT->setItemDelegate(FGroupsDelegate);
  PassEntriesPan = new QWidget(Splitter2);
  PassEntriesPan->setObjectName("PassEntriesPan");
  Splitter2->addWidget(GroupsVT);
  Splitter2->addWidget(PassEntriesPan);
  Splitter2->setStretchFactor(1, 1);
}

void TPasswordsForm::CreateEntryList()
{
  auto* EntriesLayout = new QVBoxLayout(PassEntriesPan);
  EntriesLayout->setContentsMargins(0, 0, 0, 0);
  PassEntriesVT = new TNodeTree(PassEntriesPan);
  PassEntriesVT->setObjectName("PassEntriesVT");
  PassEntriesVT->setRootIsDecorated(false);
  // Entries never stand below one another: the list's layout after each find need not ask
  // every row whether it has any.
  PassEntriesVT->Model().SetFlat(true);
  PassEntriesVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
  PassEntriesVT->setDragDropMode(QAbstractItemView::DragDrop);
  PassEntriesVT->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  FEntriesDelegate = new TEntriesDelegate(PassEntriesVT, this);
  PassEntriesVT->setItemDelegate(FEntriesDelegate);
  Splitter3 = new QSplitter(PassEntriesPan);
  Splitter3->setObjectName("Splitter3");
  Splitter3->setChildrenCollapsible(false);
  Splitter3->addWidget(PassEntriesVT);
  LetterBar = new TLetterBar(Params::Passwords.LettersLangs, Params::Passwords.ShowLetters, Splitter3);
  Splitter3->addWidget(LetterBar);
  LetterBar->SetSplitter(Splitter3);
  Splitter3->setStretchFactor(0, 1);
  LetterBar->setVisible(Params::Passwords.ShowLetters);
  LetterBar->OnLetter = [this](QChar Letter) { OnLetterBtnClick(Letter); };
  EntriesLayout->addWidget(Splitter3);
  PassEntriesVT->installEventFilter(this);
  GroupsVT->FItemSource = PassEntriesVT;
}

void TPasswordsForm::CreateAddNewRow()
{
  PassEntriesAddNewVT = new TNodeTree(PassEntriesPan);
  PassEntriesAddNewVT->setObjectName("PassEntriesAddNewVT");
  PassEntriesAddNewVT->setHeaderHidden(true);
  PassEntriesAddNewVT->setRootIsDecorated(false);
  PassEntriesAddNewVT->setDragDropMode(QAbstractItemView::NoDragDrop);
  PassEntriesAddNewVT->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  PassEntriesAddNewVT->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  PassEntriesAddNewVT->setFrameShape(QFrame::NoFrame);
  PassEntriesAddNewVT->setUniformRowHeights(true);
  PassEntriesAddNewVT->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FAddNewDelegate = new TVTEditDelegate(PassEntriesAddNewVT);
  PassEntriesAddNewVT->setItemDelegate(FAddNewDelegate);
  PassEntriesAddNewVT->viewport()->installEventFilter(this);
}

void TPasswordsForm::CreateListSortButton()
{
  ListSortBtn = new QToolButton(PassEntriesVT);
  ListSortBtn->setObjectName("ListSortBtn");
  ListSortBtn->setText(QStringLiteral("\u21C5"));
  ListSortBtn->setAutoRaise(true);
}

void TPasswordsForm::ConnectGroupTreeModel()
{
  TTreeModel& Groups = GroupsVT->Model();
  Groups.OnGetText = [this](const TTreeNode& Node, int) -> QString {
    if (Node.Kind == AddGroupKind)
      return QStringLiteral(" +  ") + GetLangStr(AddGroupText);
    if (!Node.Item)
      return GetLangStr(AllEntriesText);
    return NodeGroup(&Node)->FSubject;
  };
  Groups.OnCompareNodes = [this](const TTreeNode& A, const TTreeNode& B) {
    if (A.Kind == AddGroupKind || B.Kind == AddGroupKind)
      return A.Kind == AddGroupKind ? (B.Kind == AddGroupKind ? 0 : 1) : -1;
    if (!A.Item || !B.Item)
      return !A.Item ? (!B.Item ? 0 : -1) : 1;
    return FGrView->CompareItem(NodeGroup(&A), NodeGroup(&B));
  };
  GroupsVT->OnEditing = [](TTreeNode& Node, int) {
    return Node.Kind == AddGroupKind || (Node.Item && !Node.Item->GetReadOnly());
  };
  Groups.OnCanEdit = [](const TTreeNode& Node, int) {
    return Node.Kind == AddGroupKind || (Node.Item && !Node.Item->GetReadOnly());
  };
  FGroupsDelegate->OnCreateEditor = [this](const QModelIndex& Index) -> std::shared_ptr<TVTCustomEditor> {
    TTreeNode* Node = GroupsVT->Model().NodeOf(Index);
    if (!Node)
      return nullptr;
    if (Node->Kind == AddGroupKind)
    {
      auto Editor = std::make_shared<TVTTextEdit>(
        QString(),
        [this](QAbstractItemView*, const QVariant& Data) {
          const QString Text = Data.toString();
          QTimer::singleShot(0, this, [this, Text] { GroupsVTAddNewData(Text); });
        },
        true, false, true);
      Editor->DontEndOnUpDown = true;
      return Editor;
    }
    TPassGroup* Group = NodeGroup(Node);
    if (!Group || Group->GetReadOnly())
      return nullptr;
    const int64_t ID = Group->FidItem;
    return std::make_shared<TVTTextEdit>(Group->FSubject, [this, ID](QAbstractItemView*, const QVariant& Data) {
      if (TPassGroup* Target = static_cast<TPassGroup*>(FGrView->GetGroups().FindItem(ID)))
        GroupsVTNewData(*Target, Data.toString());
    });
  };
}

void TPasswordsForm::ConnectGroupTreeEvents()
{
  connect(GroupsVT->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { GroupFocusChanged(); });
  connect(GroupsVT, &QAbstractItemView::clicked, this, [this](const QModelIndex& Index) {
    if (const TTreeNode* Node = GroupsVT->Model().NodeOf(Index); Node && Node->Kind == AddGroupKind)
      EditAddGroupRow();
  });
  connect(GroupsVT, &QTreeView::expanded, this, [this](const QModelIndex& Index) {
    if (TPassGroup* Group = NodeGroup(GroupsVT->Model().NodeOf(Index)); Group && !FGroupsLoading)
    {
      Group->SetExpanded(true);
      Group->Store(false);
    }
  });
  connect(GroupsVT, &QTreeView::collapsed, this, [this](const QModelIndex& Index) {
    if (TPassGroup* Group = NodeGroup(GroupsVT->Model().NodeOf(Index)); Group && !FGroupsLoading)
    {
      Group->SetExpanded(false);
      Group->Store(false);
    }
  });
  GroupsVT->OnDragOver = [this](QObject* Source, TTreeNode* Target, TDropMode Mode) {
    return GroupsDragAllowed(Source, Target, Mode);
  };
  GroupsVT->OnDragDrop = [this](TDropMode Mode, TTreeNode* Target) { GroupsDropGroups(Mode, Target); };
  GroupsVT->OnDropItems = [this](TTreeNode* Target, bool Copy) { GroupsDropEntries(Target, Copy); };
}

void TPasswordsForm::ConnectEntryListModels()
{
  for (TNodeTree* Tree : {PassEntriesVT, PassEntriesAddNewVT})
  {
    Tree->Model().OnGetText = [this](const TTreeNode& Node, int Column) { return CellText(Node, Column); };
    Tree->OnEditing = [this](TTreeNode& Node, int Column) { return CellEditable(Node, Column); };
    Tree->Model().OnCanEdit = [this](const TTreeNode& Node, int Column) { return CellEditable(Node, Column); };
  }
  PassEntriesVT->Model().OnCompareNodes = [this](const TTreeNode& A, const TTreeNode& B) {
    if (A.Kind != 0 || B.Kind != 0)
      return A.Kind != 0 ? (B.Kind != 0 ? 0 : -1) : 1;
    return FPassView->CompareItem(NodeEntry(&A), NodeEntry(&B));
  };
  for (auto [Tree, Delegate] : {std::pair{PassEntriesVT, FEntriesDelegate}, {PassEntriesAddNewVT, FAddNewDelegate}})
  {
    TNodeTree* Owner = Tree;
    TVTEditDelegate* Edits = Delegate;
    Delegate->OnCreateEditor = [this, Owner, Edits](const QModelIndex& Index) -> std::shared_ptr<TVTCustomEditor> {
      TTreeNode* Node = Owner->Model().NodeOf(Index);
      if (!Node || !CellEditable(*Node, Index.column()))
        return nullptr;
      TPassEntry* Entry = NodeEntry(Node);
      const int32_t idField = Layout() == lyList ? PassField::Title : FPassView->GetFieldID(Index.column());
      const bool AddNew = Owner == PassEntriesAddNewVT;
      const int64_t ID = Entry->FidItem;
      const int Column = Index.column();
      auto Editor = std::make_shared<TVTTextEdit>(
        Entry->GetFieldByID(idField),
        [this, Owner, Edits, ID, Column](QAbstractItemView*, const QVariant& Data) {
          const bool Enter = Edits->EditDoneWithEnterKey;
          const QString Text = Data.toString();
          // The list is rebuilt after a value: never while its editor is still closing.
          QTimer::singleShot(0, this, [this, Owner, ID, Column, Text, Enter] {
            TTreeNode* Target =
              Owner == PassEntriesAddNewVT ? Owner->Model().FindNode(AddNewEntry()) : Owner->Model().FindNode(ID);
            if (Target)
              PassEntriesVTNewData(*Owner, *Target, Column, Text, Enter);
          });
        },
        idField == PassField::Title, false, AddNew);
      if (AddNew)
      {
        Editor->WantTabs = true;
        Editor->DontEndOnUpDown = true;
        FAddNewEditColumn = Column;
      }
      return Editor;
    };
  }
}

void TPasswordsForm::ConnectEntryListEvents()
{
  PassEntriesVT->OnDragDrop = [this](TDropMode Mode, TTreeNode* Target) { PassEntriesDrop(Mode, Target); };
  // Escape in the quick-add row drops what was typed there.
  VTWhenEditCancelled(*FAddNewDelegate, *this, [this] {
    FAddNewEditColumn = -1;
    CommitAddNew(true);
    PassEntriesVT->setFocus();
  });
  connect(PassEntriesVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateStatusBar(); });
  connect(PassEntriesVT->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& Current) {
            const TTreeNode* Node = PassEntriesVT->Model().NodeOf(Current);
            if (Node && Node->Kind != 0 && !FLoading)
              QTimer::singleShot(0, this, [this] { EditAddNewRow(); });
          });
  connect(PassEntriesVT, &QAbstractItemView::clicked, this, [this] { CommitAddNew(false); });
  connect(PassEntriesVT, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& Index) { PassEntriesVTDblClick(Index); });
  connect(PassEntriesVT->header(), &QHeaderView::sectionResized, this, [this] { PlaceAddNewTree(); });
  connect(PassEntriesVT->header(), &QHeaderView::sectionMoved, this, [this] { PlaceAddNewTree(); });
  connect(PassEntriesVT->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceAddNewTree(); });
}

void TPasswordsForm::NewAddNewEntry()
{
  FAddNewList = std::make_unique<TPassEntryList>(FDB);
  TPassEntry* Entry = FAddNewList->AddNew();
  Entry->SetFieldByID(PassField::Password, ::GeneratePassword());
  Entry->FModified = false;
  Entry->FUserDataModified = false;
}

TPassEntry* TPasswordsForm::AddNewEntry() const
{
  return FAddNewList && FAddNewList->Count() > 0 ? FAddNewList->Items(0) : nullptr;
}

TPassEntryList& TPasswordsForm::PassEntries() const
{
  return FPassView->GetPassEntries();
}

TPassGroup* TPasswordsForm::NodeGroup(const TTreeNode* Node) const
{
  return Node && Node->Kind == 0 && Node->Item ? static_cast<TPassGroup*>(static_cast<TZELKItem*>(Node->Item))
                                               : nullptr;
}

TPassEntry* TPasswordsForm::NodeEntry(const TTreeNode* Node) const
{
  return Node && Node->Item ? static_cast<TPassEntry*>(static_cast<TZELKItem*>(Node->Item)) : nullptr;
}

void TPasswordsForm::LanguageChanged()
{
  TSyncForm::LanguageChanged();
  UpdateCustomizedPnl();
  GroupsVT->viewport()->update();
  PassEntriesVT->viewport()->update();
  PassEntriesAddNewVT->viewport()->update();
  emit LanguageSwitched();
}

TUndoStack* TPasswordsForm::GetUndoStack()
{
  return TPasswordsUndoStack::Get();
}

bool TPasswordsForm::ViewIsCustomized()
{
  return Params::Options.HidePrivate[Params::mPasswords];
}

void TPasswordsForm::UpdateCustomizedPnl()
{
  const bool HidePrivate = Params::Options.HidePrivate[Params::mPasswords];
  QString Text = GetLangStr(CustomizedText) + QStringLiteral(": ");
  if (HidePrivate)
    Text +=
      QStringLiteral(" <a href=\"private\">") + GetLangStr(PrivateHiddenText).toHtmlEscaped() + QStringLiteral("</a>");
  CustomizedLbl->setText(Text);
  CustomizedPnl->setVisible(HidePrivate && !CustomizedBarHidden());
}

void TPasswordsForm::UpdateColors()
{
  const bool Dark = Params::IsZELKDarkTheme();
  QPalette Colours = CustomizedPnl->palette();
  Colours.setColor(QPalette::Window, Dark ? QColor(0x4C, 0x44, 0x08) : QColor(0xFF, 0xFA, 0xD8));
  const QColor Text = Dark ? QColor(0xFE, 0xF8, 0xB5) : QColor(0x81, 0x75, 0x15);
  Colours.setColor(QPalette::WindowText, Text);
  Colours.setColor(QPalette::ButtonText, Text);
  Colours.setColor(QPalette::Link, Text);
  CustomizedPnl->setPalette(Colours);
  CustomizedLbl->setPalette(Colours);
}

void TPasswordsForm::ShowPrivateItems()
{
  Params::Options.HidePrivate[Params::mPasswords] = false;
  UpdateData();
}

void TPasswordsForm::AddTag(const QString& TagName)
{
  EntryTags->AddTag(TagName);
}

// ---------------------------------------------------------------------------------------------
// Loading and saving

void TPasswordsForm::UpdateShortCuts()
{
  static constexpr std::pair<const char*, int32_t> Commands[] = {
    {"Add", 904},          {"AddGroup", 900}, {"HideGroup", 901}, {"CopyUsername", 902},
    {"CopyPassword", 903}, {"AutoType", 905}, {"ReadOnly", 706},  {"AccessToggle", 707}};
  for (QAction* Action : actions())
    for (const auto& [Name, Command] : Commands)
      if (Action->objectName() == QLatin1String(Name))
        Action->setShortcut(ShortCutToKeySequence(Params::GetShortCut(Command, true)));
}

void TPasswordsForm::UpdateData()
{
  // Taken before the reload: the rows point at the entries it frees, so they go first (a long
  // reload keeps its status window painted meanwhile).
  const QString Selected = GetPassSelection(false);
  if (const TTreeNode* Focused = GroupsVT->FocusedNode(); Focused && FGrSelectedID.isEmpty())
    FGrSelectedID = {QString::number(Focused->NodeID())};
  FLoading = true;
  // A refresh compares with the lists this replaces.
  CancelRefreshes();
  for (TNodeTree* Tree : {PassEntriesVT, static_cast<TNodeTree*>(GroupsVT)})
    Tree->Model().Clear();
  FGrView->Load(0);
  FGrView->GetGroups().LoadAll();
  // The rows read ahead serve unless this process wrote entries since they began: then they may
  // lack the writes, and the rows are read now.
  uint64_t Since = FEntriesMark;
  if (const auto Noted = TChangedItems::Since(Since, FDB.DatabaseName(), itPassEntry);
      !FEntriesReadAhead || !Noted || !Noted->isEmpty())
  {
    PassEntries().DropRowsAhead();
    MarkEntriesLooked();
  }
  FEntriesReadAhead = false;
  // The groups' members are read on another connection while the entries are.
  std::vector<int64_t> Groups;
  for (int I = 0; I < FGrView->GetGroups().Count(); ++I)
    Groups.push_back(FGrView->GetGroups().Get(I)->FidItem);
  PassEntries().ReadGroupMembersAhead(std::move(Groups));
  PassEntries().LoadAll();
  // Parsing the notes is most of the first search's work: other cores do it once the list is
  // shown, not while the opening needs the processor.
  FPlainTextsToMake = true;
  PassEntries().LoadGroupNames();
  FLoading = false;
  if (FGrView->GetSelectedID() != 0)
    FGrSelectedID = {QString::number(FGrView->GetSelectedID())};
  UpdatePassSplit();
  UpdateGroups();
  // The entries just read give the groups' counts, which the vault was asked for one group at
  // a time before (some 30 ms at 10,000 entries).
  FItemCounts = PassEntries().GroupEntryCounts();
  FItemCounts.insert(0, PassEntries().Count());
  FFieldsChanged = true;
  UpdatePassEntries(Selected, false);
  FLoading = true;
  CountShownGroups();
  FLoading = false;
  UpdateShortCuts();
  // The search's texts are made from here on, whether or not the find box has the focus: the
  // first keys, typed soon after the open, then find them made instead of waiting for them.
  FPlainTextsTimer->start();
}

void TPasswordsForm::MarkEntriesLooked()
{
  FEntriesMark = TChangedItems::Mark();
  FEntriesLooked = Clock::Now();
  FEntrySetChanges = EntrySetChanges(FDB);
}

void TPasswordsForm::SaveData()
{
  if (TPassEntry* Entry = GetSelected())
    FPassView->SetSelectedID(Entry->FidItem);
  TPassGroup* Group = GetSelectedGroup();
  FGrView->SetSelectedID(Group ? Group->FidItem : 0);
  FGrView->Store();
  StoreColumns();
  StoreSplit();
}

void TPasswordsForm::StoreColumns()
{
  if (Layout() != lyList && PassEntriesVT->GetColumnLayout())
    VTHeaderStoreColumns(*PassEntriesVT->header(), *FPassView);
}

void TPasswordsForm::SelectRecord(const QString& Params, int64_t idItem)
{
  Q_UNUSED(Params);
  FindCB->clear();
  if (TPassGroup* Group = GetSelectedGroup(); Group && !Group->GetLoadedPassEntries().contains(QString::number(idItem)))
  {
    FGrSelectedID.clear();
    GroupsVT->selectionModel()->clearCurrentIndex();
    UpdateGroups();
  }
  UpdatePassEntries(QString::number(idItem), false);
  PassEntriesVT->setFocus();
  if (!GetSelected())
    FPassView->SetSelectedID(idItem);
}

QString TPasswordsForm::GetSelection(bool ForEdit)
{
  return GetPassSelection(ForEdit) + "," + GetGroupsSelection();
}

QString TPasswordsForm::GetDisplayed()
{
  QStringList IDs;
  PassEntriesVT->Model().ForEachNode([&](TTreeNode& Node) {
    if (Node.Kind == 0 && Node.Item)
      IDs << QString::number(Node.Item->GetidItem());
  });
  for (int I = 0; I < FGrView->GetGroups().Count(); ++I)
    IDs << QString::number(FGrView->GetGroups().Get(I)->FidItem);
  return IDs.join(u',');
}

TPassEntry* TPasswordsForm::GetSelected() const
{
  const TTreeNode* Node = PassEntriesVT->FocusedNode();
  return Node && Node->Kind == 0 ? NodeEntry(Node) : nullptr;
}

TPassGroup* TPasswordsForm::GetSelectedGroup() const
{
  return NodeGroup(GroupsVT->FocusedNode());
}

QString TPasswordsForm::GetPassSelection(bool ForEdit) const
{
  const QString IDs = VTGetSelectionID(*PassEntriesVT, false, true);
  if (IDs.isEmpty() && !ForEdit && FPassView->GetSelectedID() != 0)
    return QString::number(FPassView->GetSelectedID());
  return IDs;
}

QString TPasswordsForm::GetGroupsSelection() const
{
  const QString IDs = VTGetSelectionID(*GroupsVT, false, true);
  if (IDs.isEmpty() && !GroupsVT->FocusedNode() && FGrView->GetSelectedID() != 0)
    return QString::number(FGrView->GetSelectedID());
  return IDs;
}

int TPasswordsForm::GetPassCount() const
{
  if (FPassCountKnown >= 0)
    return FPassCountKnown;
  int Count = 0;
  for (const auto& Node : PassEntriesVT->Model().Root().Children)
    if (Node->Kind == 0)
      ++Count;
  return Count;
}

void TPasswordsForm::UpdateStatusBar()
{
  if (!OnStatusText)
    return;
  QString Text;
  if (Params::Statusbar.ItemsInViewShow)
    Text = GetLangStr(ItemsInViewText).arg(GetPassCount());
  int Selected = 0;
  for (const TTreeNode* Node : PassEntriesVT->SelectedNodes())
    if (Node->Kind == 0)
      ++Selected;
  if (Params::Statusbar.SelectedInViewShow && Selected > 1)
    Text += QStringLiteral("      ") + GetLangStr(SelectedText) + QStringLiteral(": ") + QString::number(Selected);
  OnStatusText(1, Text.trimmed());
}

// ---------------------------------------------------------------------------------------------
// Changes made elsewhere

void TPasswordsForm::DBEvent(const QString& Name)
{
  if (Name == QLatin1String("PASSENTRYFIELD"))
  {
    FFieldsChanged = true;
    QTimer::singleShot(0, this, [this] { RefreshEntries(); });
  }
  else if (Name == QLatin1String("PASSENTRY"))
    QTimer::singleShot(0, this, [this] { RefreshEntries(); });
  else if (Name == QLatin1String("PASSGROUP"))
    QTimer::singleShot(0, this, [this] { RefreshGroups(); });
}

namespace
{
// What changed since the list was read: the ids whose stored last change differs from the
// shown one or that are new, and the ids no longer stored. Only ids and times are read, so an
// unchanged vault of any size costs one light query.
// The most changed entries whose rows a refresh moves one by one.
constexpr int MaxRowsMerged = 50;

template <typename TList>
std::pair<QStringList, QStringList> FindChanges(TDB& DB, TItemType ItemType, TList& Shown)
{
  QStringList Changed, Gone;
  QHash<int64_t, TDateTime> Times;
  Times.reserve(Shown.Count());
  for (int I = 0; I < Shown.Count(); ++I)
    Times.insert(Shown.Get(I)->FidItem, Shown.Get(I)->FLastChanged);
  // Each stored id that the list shows is met once: when all are met, none is gone.
  int Met = 0;
  std::vector<int64_t> Stored;
  TSQL& SQL = DB.PrepareReadSQL(EditViewSQL(ItemType, "select %2,LastChanged from %1 where Status=0"));
  TStatementCloser Closer(SQL);
  SQL.ExecQuery();
  for (; !SQL.Eof(); SQL.Next())
  {
    const int64_t ID = SQL.Fields(0).AsInt64();
    Stored.push_back(ID);
    const auto Old = Times.constFind(ID);
    if (Old == Times.constEnd())
      Changed << QString::number(ID);
    else
    {
      ++Met;
      if (*Old != AsDateTime(SQL.Fields(1)))
        Changed << QString::number(ID);
    }
  }
  if (Met != Times.size())
  {
    std::sort(Stored.begin(), Stored.end());
    for (int I = 0; I < Shown.Count(); ++I)
      if (!std::binary_search(Stored.begin(), Stored.end(), Shown.Get(I)->FidItem))
        Gone << QString::number(Shown.Get(I)->FidItem);
  }
  return {Changed, Gone};
}

// The same through the index of the last change: the rows stored with a last change from Since
// on. Whatever else changes which rows the list shows (a row deleted or moved to the trash, one
// stored with an older time than Since) adds to the vault's record of such changes
// (EntrySetChanges): while its count stays at SetChanges, the rows found are all there is to
// read; when it moved, every row is read as above. A vault without the record has its rows
// counted instead: when the count holds the shown ones and the new ones found, none is gone.
template <typename TList>
std::pair<QStringList, QStringList> FindChangesSince(TDB& DB, TItemType ItemType, TList& Shown, TDateTime Since,
                                                     int& SetChanges)
{
  // Read before the rows: a change committed in between shows at the next look.
  const int SetChangesNow = EntrySetChanges(DB);
  if (SetChangesNow >= 0 && SetChangesNow != SetChanges)
  {
    SetChanges = SetChangesNow;
    return FindChanges(DB, ItemType, Shown);
  }
  QStringList Changed;
  int New = 0;
  {
    TSQL& SQL =
      DB.PrepareReadSQL(EditViewSQL(ItemType, "select %2,LastChanged from %1 where Status=0 and LastChanged>=:P0"));
    TStatementCloser Closer(SQL);
    SetAsDateTime(SQL.Params(0), Since);
    SQL.ExecQuery();
    for (; !SQL.Eof(); SQL.Next())
    {
      // Each row found is looked up by its id: the list is not walked, however long.
      const int64_t ID = SQL.Fields(0).AsInt64();
      const auto* Old = Shown.FindItem(ID);
      if (Old && Old->FLastChanged == AsDateTime(SQL.Fields(1)))
        continue;
      // Shown with another time, or not shown at all.
      if (!Old)
        ++New;
      Changed << QString::number(ID);
    }
  }
  if (SetChangesNow < 0 &&
      DB.ReadFieldAsInteger(EditViewSQL(ItemType, "select count(%2) from %1 where Status=0")) != Shown.Count() + New)
    return FindChanges(DB, ItemType, Shown);
  return {Changed, {}};
}

// The same for the items of IDs alone: one row read by its key for each of them.
template <typename TList>
std::pair<QStringList, QStringList> FindChangesOf(TDB& DB, TItemType ItemType, TList& Shown, const QList<int64_t>& IDs)
{
  QStringList Changed, Gone;
  TSQL& SQL = DB.PrepareReadSQL(EditViewSQL(ItemType, "select %2 from %1 where Status=0 and %2=:P0"));
  for (const int64_t ID : IDs)
  {
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(ID);
    SQL.ExecQuery();
    if (SQL.Eof())
    {
      // Found through the list's index of ids, not by walking a list of any length.
      if (Shown.FindItem(ID))
        Gone << QString::number(ID);
    }
    else
      // Written since the list looked: read again even when the last change is the one shown,
      // which two versions stored within one millisecond share.
      Changed << QString::number(ID);
  }
  return {Changed, Gone};
}

std::vector<TZELKItem*> ItemsOf(const TZELKItemList& List, int From = 0, int To = -1)
{
  std::vector<TZELKItem*> Items;
  for (int I = From; I < (To < 0 ? List.Count() : To); ++I)
    Items.push_back(List[I]);
  return Items;
}

// The merge of the changed items into the list the view shows: changed ones take the fresh
// state, new ones join, gone ones leave (their rows first, through OnGone); the undo stack hears
// nothing of it.
template <typename TList>
void MergeList(TList& Shown, const std::vector<TZELKItem*>& Fresh, const QStringList& Gone,
               const std::function<void(const QStringList&)>& OnGone)
{
  const auto Handler = Shown.OnBeforeChange;
  Shown.OnBeforeChange = nullptr;
  for (TZELKItem* Item : Fresh)
  {
    TZELKItem* Old = Shown.FindItem(Item->FidItem);
    if (!Old)
      Old = Shown.AddNew();
    Old->Assign(*Item, true);
  }
  if (!Gone.isEmpty())
    OnGone(Gone);
  for (const QString& ID : Gone)
    if (const int Index = Shown.IndexOfItem(ID.toLongLong()); Index >= 0)
      Shown.Delete(Index);
  Shown.OnBeforeChange = Handler;
}
}

void TPasswordsForm::RefreshEntries()
{
  if (!FDB.Connected())
    return;
  if (FLoading)
  {
    QTimer::singleShot(100, this, [this] { RefreshEntries(); });
    return;
  }
  const auto [Changed, Gone] = EntryChanges();
  MergeEntries(Changed, Gone, nullptr);
  if (!ServerVault())
    return;
  // The new refresh compares with the list as it stands: an earlier one's merge ends here.
  FMergedEntries.clear();
  CreateSyncThread(PassEntries(), this, {}, {},
                   [](TZELKItemList& Loaded) { static_cast<TPassEntryList&>(Loaded).LoadGroupNames(); });
}

bool TPasswordsForm::ServerVault() const
{
  return !ExtractServerName(FDB.DatabaseName()).isEmpty();
}

void TPasswordsForm::MergeEntries(const QStringList& Changed, const QStringList& Gone,
                                  const std::vector<TZELKItem*>* Loaded)
{
  const QString Selection = GetPassSelection(false);
  // Entries this window deleted or brought back left the list before their change arrived, so
  // the change names none that came or went; the list's size still tells that the counts moved.
  if (FItemCounts.contains(0) && FItemCounts.value(0) != PassEntries().Count())
  {
    FItemCounts.clear();
    GroupsVT->viewport()->update();
  }
  if (Changed.isEmpty() && Gone.isEmpty() && !FFieldsChanged)
    return;
  // A few changes (an edit, a new entry) move their own rows; more rebuild the list.
  const bool InPlace = !FFieldsChanged && FJustCommitedID == 0 && Changed.size() + Gone.size() <= MaxRowsMerged;
  TPassEntryList Read(FDB);
  if (!Loaded && !Changed.isEmpty())
  {
    Read.Load(Changed.join(u','));
    // A background refresh read the group names with its items.
    if (InPlace)
      Read.LoadGroupNames();
  }
  const std::vector<TZELKItem*> Fresh = Loaded ? *Loaded : ItemsOf(Read);
  // The counts after the groups' names change only when entries come or go.
  const bool Counted =
    Gone.isEmpty() && std::all_of(Changed.begin(), Changed.end(),
                                  [this](const QString& ID) { return PassEntries().FindItem(ID.toLongLong()); });
  MergeList(PassEntries(), Fresh, Gone, [this](const QStringList& IDs) { VTDeleteNodes(*PassEntriesVT, IDs); });
  if (!Counted)
    FItemCounts.clear();
  if (InPlace)
    MergeEntryRows(Changed, !Gone.isEmpty());
  else if (Loaded)
  {
    // The rows still show what they showed, from the merged entries; the rebuild of the list
    // waits for the next pass of the event loop, so that the window answers in between.
    QTimer::singleShot(0, this, [this, Selection] {
      if (!FLoading)
        UpdatePassEntries(Selection, false);
    });
  }
  else
  {
    PassEntries().LoadGroupNames();
    UpdatePassEntries(Selection, false);
  }
  // The groups' counts change only when entries came or went.
  if (!Counted)
    GroupsVT->viewport()->update();
}

std::pair<QStringList, QStringList> TPasswordsForm::EntryChanges()
{
  const QString Vault = FDB.DatabaseName();
  const std::optional<QList<int64_t>> Noted = TChangedItems::Since(FEntriesMark, Vault, itPassEntry);
  // A server's vault is written by other programs too, whose stamps come from other clocks or
  // from the items they copy: only a comparison of every stored row with the list finds their
  // changes, which the refresh on a connection of its own makes off this thread
  // (RefreshEntries). The writes of this process are merged now, by their keys.
  if (ServerVault())
    return Noted && !Noted->isEmpty() ? FindChangesOf(FDB, itPassEntry, PassEntries(), *Noted)
                                      : std::pair<QStringList, QStringList>{};
  // Only this process writes a local vault.
  if (Noted && !Noted->isEmpty())
    return FindChangesOf(FDB, itPassEntry, PassEntries(), *Noted);
  // Nothing noted (a change event of a write already merged, or of one the record never
  // heard of): the rows stored since the list looked, found by their last change. The hour
  // before covers a clock put back by daylight saving and writes committed after the look
  // with an earlier stamp.
  if (Noted)
  {
    const TDateTime Now = Clock::Now();
    auto Found = FindChangesSince(FDB, itPassEntry, PassEntries(), FEntriesLooked - 1.0 / 24, FEntrySetChanges);
    FEntriesLooked = Now;
    return Found;
  }
  FEntriesLooked = Clock::Now();
  FEntrySetChanges = EntrySetChanges(FDB);
  return FindChanges(FDB, itPassEntry, PassEntries());
}

void TPasswordsForm::RefreshGroups()
{
  if (!FDB.Connected())
    return;
  if (FLoading)
  {
    QTimer::singleShot(100, this, [this] { RefreshGroups(); });
    return;
  }
  TPassGroupList& Shown = FGrView->GetGroups();
  if (ServerVault())
  {
    CreateSyncThread(Shown, this);
    return;
  }
  const auto [Changed, Gone] = FindChanges(FDB, itPassGroup, Shown);
  MergeGroups(Changed, Gone, nullptr);
}

void TPasswordsForm::MergeGroups(const QStringList& Changed, const QStringList& Gone, const TPassGroupList* Loaded)
{
  TPassGroupList& Shown = FGrView->GetGroups();
  // Members are no part of a group's row: a change of them shows in the group's last change,
  // which storing the members stamps.
  if (Changed.isEmpty() && Gone.isEmpty())
    return;
  const int64_t Focused = GetSelectedGroup() ? GetSelectedGroup()->FidItem : 0;
  TPassGroupList Read(FDB);
  if (!Loaded)
    Read.Load(Changed.join(u','));
  MergeList(Shown, ItemsOf(Loaded ? *Loaded : Read), Gone,
            [this](const QStringList& IDs) { VTDeleteNodes(*GroupsVT, IDs); });
  for (const QString& ID : Changed)
    if (auto* Group = static_cast<TPassGroup*>(Shown.FindItem(ID.toLongLong())))
    {
      Group->FPassEntriesRead = false;  // read again on first use
      Group->FPassEntries.clear();
    }
  if (Gone.contains(QString::number(Focused)))
  {
    GroupsVT->selectionModel()->clearCurrentIndex();
    FGrSelectedID.clear();
  }
  UpdateGroups();
  PassEntries().LoadGroupNames();
  FFieldsChanged = FFieldsChanged || (GetSelectedGroup() ? GetSelectedGroup()->FidItem : 0) != Focused;
  UpdatePassEntries(GetPassSelection(false), false);
}

void TPasswordsForm::CancelRefreshes()
{
  FMergedEntries.clear();
  CancelSyncThread(&PassEntries());
  CancelSyncThread(&FGrView->GetGroups());
}

namespace
{
QStringList IDsOf(const TZELKItemList& Items)
{
  QStringList IDs;
  IDs.reserve(Items.Count());
  for (int I = 0; I < Items.Count(); ++I)
    IDs << QString::number(Items[I]->GetidItem());
  return IDs;
}
}

void TPasswordsForm::TakeRefreshes()
{
  TZELKItemList* Items = nullptr;
  QStringList* Deleted = nullptr;
  TPassGroupList& Groups = FGrView->GetGroups();
  if (GetSyncResult(&Groups, Items, Deleted))
  {
    if (auto* Loaded = dynamic_cast<TPassGroupList*>(Items))
      MergeGroups(IDsOf(*Loaded), Deleted ? *Deleted : QStringList(), Loaded);
    CancelSyncThread(&Groups);
  }
  MergeNextEntries();
}

void TPasswordsForm::MergeNextEntries()
{
  TZELKItemList* Items = nullptr;
  QStringList* Deleted = nullptr;
  if (!GetSyncResult(&PassEntries(), Items, Deleted))
    return;
  // What is left of the result: the gone entries the list holds, and the changed ones not merged
  // yet (an entry this window stored meanwhile keeps the window's state).
  const bool AllAtOnce = FFieldsChanged || FJustCommitedID != 0;
  const auto Room = [&](qsizetype Taken) { return AllAtOnce || Taken < MaxRowsMerged; };
  QStringList Gone;
  for (int I = 0; Deleted && I < Deleted->size() && Room(Gone.size()); ++I)
    if (PassEntries().IndexOfItem(Deleted->at(I).toLongLong()) >= 0)
      Gone << Deleted->at(I);
  std::vector<TZELKItem*> Fresh;
  QStringList Changed;
  for (int I = 0; I < Items->Count() && Room(Gone.size() + Changed.size()); ++I)
  {
    TZELKItem* Item = (*Items)[I];
    if (!FMergedEntries.contains(Item->GetidItem()))
    {
      FMergedEntries.insert(Item->GetidItem());
      Fresh.push_back(Item);
      Changed << QString::number(Item->GetidItem());
    }
  }
  if (Gone.isEmpty() && Changed.isEmpty())
  {
    FMergedEntries.clear();
    CancelSyncThread(&PassEntries());
    return;
  }
  MergeEntries(Changed, Gone, &Fresh);
  // The rest in the next pass of the event loop, so that the window answers in between.
  QTimer::singleShot(0, this, [this] { MergeNextEntries(); });
}

bool TPasswordsForm::event(QEvent* Event)
{
  if (Event->type() != SyncThreadEvent)
    return TSyncForm::event(Event);
  TakeRefreshes();
  return true;
}
