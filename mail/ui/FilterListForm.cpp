/*
 * Lists the folders of the mail accounts and lets the user take one from a pop-up tree with a
 * filter field. RuleFolderAccounts flattens each account's folders into a list where a parent
 * comes before its children and each entry has a level; Fill turns that list back into tree rows
 * and depends on that order. New accounts and changed filter text both rebuild the tree through
 * Fill. Clicks and Enter end in TakeFocused, which hides the window before it reports the folder,
 * so OnClose runs ahead of OnTake.
 */
#include "mail/ui/FilterListForm.h"

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <QVBoxLayout>
#include <functional>

#include "foundation/core/StockIcon.h"
#include "foundation/core/LangTexts.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"

namespace
{
constexpr int FilterHintText = /*lang*/ 6625;
// Folder rows hold their id in this role and account rows leave it unset, so isValid() on it is
// the test for a row that can be taken.
constexpr int FolderIdRole = Qt::UserRole;

// Walks the folders depth first, scanning the whole list once per call. At level 0 idParent is
// ignored and the folders whose parent is not in Listed are picked; deeper down the parent must
// equal idParent. Folders 5 (parent 0), 7 (parent 5) and 9 (parent 99, not listed) come out as 5
// at level 0, 7 at level 1 and 9 at level 0.
void AddFolders(TMailAccount& Account, TComboMailAccount& Into, int64_t idParent, int Level,
                const QList<int64_t>& Listed)
{
  TMailFolderList& Folders = Account.GetFolders();
  for (int I = 0; I < Folders.Count(); ++I)
  {
    TMailFolder* Folder = Folders.Get(I);
    const bool UnderAccount = !Listed.contains(Folder->GetidParent());
    if (Level == 0 ? !UnderAccount : Folder->GetidParent() != idParent)
      continue;
    QString Name = Folder->GetName();
    if (Name.compare(QLatin1String("INBOX"), Qt::CaseInsensitive) == 0)
      Name = QStringLiteral("Inbox");
    Into.Folders.append({Folder->GetidItem(), Name, Level, Folder->GetSyncType(), Folder->IsGmailFolder()});
    AddFolders(Account, Into, Folder->GetidItem(), Level + 1, Listed);
  }
}
}  // namespace

QList<TComboMailAccount> RuleFolderAccounts(TMailAccountList& Accounts)
{
  QList<TComboMailAccount> Result;
  for (int A = 0; A < Accounts.Count(); ++A)
  {
    TMailAccount& Account = *Accounts.Get(A);
    if (Account.GetidAccount() == TMailAccount::AllInboxesID)
      continue;
    TComboMailAccount Entry{Account.GetidAccount(), Account.GetName(), Account.GetUseGlobalFolders()};
    // All ids are collected before the walk starts, because a parent may stand later in the folder
    // list than its child.
    QList<int64_t> Listed;
    for (int I = 0; I < Account.GetFolders().Count(); ++I)
      Listed << Account.GetFolders().Get(I)->GetidItem();
    AddFolders(Account, Entry, 0, 0, Listed);
    Result << Entry;
  }
  return Result;
}

TFilterListForm::TFilterListForm(QWidget* Parent) : QWidget(Parent, Qt::Popup | Qt::FramelessWindowHint)
{
  setObjectName("FilterListForm");
  FilterEd = new QLineEdit(this);
  FilterEd->setObjectName("FilterEd");
  FilterEd->setClearButtonEnabled(true);
  FilterEd->addAction(StockIcon(QStringLiteral("search1")), QLineEdit::LeadingPosition);
  FilterEd->setPlaceholderText(GetLangStr(FilterHintText));
  FoldersVT = new QTreeWidget(this);
  FoldersVT->setObjectName("FoldersVT");
  FoldersVT->setHeaderHidden(true);
  FoldersVT->setMouseTracking(true);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(1, 1, 1, 1);
  Layout->setSpacing(1);
  Layout->addWidget(FilterEd);
  Layout->addWidget(FoldersVT, 1);
  // Both controls are watched, so Up, Down, Enter and Esc work the tree while the cursor stays in
  // the filter field.
  FilterEd->installEventFilter(this);
  FoldersVT->installEventFilter(this);
  connect(FilterEd, &QLineEdit::textChanged, this, [this] { Fill(); });
  connect(FoldersVT, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* Item) {
    if (Item && Item->data(0, FolderIdRole).isValid())
    {
      FoldersVT->setCurrentItem(Item);
      TakeFocused();
    }
  });
  // The row under the mouse is the one Enter takes.
  connect(FoldersVT, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem* Item) {
    if (Item && Item->data(0, FolderIdRole).isValid())
      FoldersVT->setCurrentItem(Item);
  });
}

void TFilterListForm::UpdateFolders(const QList<TComboMailAccount>& Accounts, int32_t idCurrent)
{
  FAccounts = Accounts;
  FidCurrent = idCurrent;
  Fill();
}

// Refills through textChanged, which Qt sends only when the text really differs; setting the same
// text again does not rebuild the tree.
void TFilterListForm::SetFilter(const QString& Text)
{
  FilterEd->setText(Text);
}

void TFilterListForm::Fill()
{
  const QString Filter = FilterEd->text().trimmed().toLower();
  FoldersVT->clear();
  for (const TComboMailAccount& Account : FAccounts)
  {
    if (Account.UsesGlobalFolders)
      continue;
    auto* AccountItem = new QTreeWidgetItem(QStringList(Account.Name));
    AccountItem->setFlags(Qt::ItemIsEnabled);
    AccountItem->setForeground(0, palette().color(QPalette::Disabled, QPalette::Text));
    std::vector<QTreeWidgetItem*> Parents{AccountItem};
    for (const TComboFolder& Folder : Account.Folders)
    {
      if (Folder.SyncType < 0 || Folder.GmailLabel)
        continue;
      // Parents[L] is the row that a folder of level L hangs from, with the account at index 0.
      // For levels 0, 1, 0 the vector grows to account, first, second, and the third folder cuts
      // it back to the account alone. The minimum keeps the index inside the vector, so the resize
      // can only shorten it and never adds null pointers.
      const int Level = std::min<int>(Folder.Level, int(Parents.size()) - 1);
      Parents.resize(size_t(Level) + 1);
      auto* Item = new QTreeWidgetItem(Parents.back(), QStringList(Folder.Name));
      Item->setData(0, FolderIdRole, QVariant::fromValue<qint64>(Folder.Id));
      Parents.push_back(Item);
    }
    if (!Filter.isEmpty())
    {
      // Leaves that do not match go, from the bottom up: a parent left without children is a
      // leaf in its turn.
      std::function<bool(QTreeWidgetItem*)> Keep = [&](QTreeWidgetItem* Item) {
        // Runs backwards because takeChild shifts the rows after the removed one. takeChild only
        // detaches the row, so it has to be deleted here.
        for (int C = Item->childCount() - 1; C >= 0; --C)
          if (!Keep(Item->child(C)))
            delete Item->takeChild(C);
        return Item->childCount() > 0 || Item->text(0).toLower().contains(Filter);
      };
      // Keep is called on the account's children and not on the account itself, so a match in the
      // account's name does not hold its row.
      for (int C = AccountItem->childCount() - 1; C >= 0; --C)
        if (!Keep(AccountItem->child(C)))
          delete AccountItem->takeChild(C);
    }
    // The row is not in the tree yet and still belongs to this function, so an account with
    // nothing to show must be deleted here; addTopLevelItem hands the others to the tree.
    if (AccountItem->childCount() == 0)
    {
      delete AccountItem;
      continue;
    }
    FoldersVT->addTopLevelItem(AccountItem);
  }
  FoldersVT->expandAll();
  // The current folder may have been filtered away with its item.
  QTreeWidgetItem* Focus = nullptr;
  // An account row has no id and reads as 0, so without the test for 0 an unset current folder
  // would match account rows.
  for (QTreeWidgetItemIterator It(FoldersVT); *It; ++It)
    if ((*It)->data(0, FolderIdRole).toLongLong() == FidCurrent && FidCurrent != 0)
      Focus = *It;
  // Falls back to the first folder row, which makes Enter take the first match when the current
  // folder is not shown.
  if (!Focus)
    for (QTreeWidgetItemIterator It(FoldersVT); *It && !Focus; ++It)
      if ((*It)->data(0, FolderIdRole).isValid())
        Focus = *It;
  if (Focus)
    FoldersVT->setCurrentItem(Focus);
}

QStringList TFilterListForm::ShownFolders() const
{
  QStringList Names;
  for (QTreeWidgetItemIterator It(FoldersVT); *It; ++It)
    if ((*It)->data(0, FolderIdRole).isValid())
      Names << (*It)->text(0);
  return Names;
}

// Steps over rows without an id. Past either end the item becomes null and the focus stays where
// it was, as with Up on the first folder, which has only its account above it.
void TFilterListForm::MoveFocus(bool Down)
{
  QTreeWidgetItem* Item = FoldersVT->currentItem();
  if (!Item)
    return;
  do
    Item = Down ? FoldersVT->itemBelow(Item) : FoldersVT->itemAbove(Item);
  while (Item && !Item->data(0, FolderIdRole).isValid());
  if (Item)
    FoldersVT->setCurrentItem(Item);
}

void TFilterListForm::TakeFocused()
{
  QTreeWidgetItem* Item = FoldersVT->currentItem();
  if (!Item || !Item->data(0, FolderIdRole).isValid())
    return;
  const auto idFolder = int32_t(Item->data(0, FolderIdRole).toLongLong());
  const QString Name = Item->text(0);
  FidCurrent = idFolder;
  // The id and name are copied before this, because hiding runs OnClose, and that callback could
  // refill the tree and delete the row.
  hide();
  if (OnTake)
    OnTake(idFolder, Name);
}

// Returning true keeps the handled keys from the filter field and the tree; other keys go on to
// the control that has the focus.
bool TFilterListForm::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Event->type() == QEvent::KeyPress)
  {
    auto* Key = static_cast<QKeyEvent*>(Event);
    switch (Key->key())
    {
    case Qt::Key_Escape: hide(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: TakeFocused(); return true;
    case Qt::Key_Down:
    case Qt::Key_Up: MoveFocus(Key->key() == Qt::Key_Down); return true;
    default: break;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

void TFilterListForm::ShowUnder(QWidget* Button)
{
  const QPoint BottomLeft = Button->mapToGlobal(QPoint(0, Button->height() - 2));
  const int Width = std::max(Button->width() - 2, 120);
  const int Height = std::max(sizeHint().height(), 260);
  // Without a screen a square of 16384 pixels stands in for the available area.
  QRect Area = Button->screen() ? Button->screen()->availableGeometry() : QRect(0, 0, 1 << 14, 1 << 14);
  QPoint At = BottomLeft;
  if (At.x() < Area.left() && Area.left() - At.x() < Width)
    At.setX(Area.left());
  // Opens upwards when the lower edge would leave the screen, with one pixel row shared with the
  // button. For a button at y 900, 24 high, on an area ending at 1079: the start is 922, 922 + 260
  // passes 1079, and y becomes 922 - 260 - 24 + 3 = 641, so the window covers 641 to 900.
  if (At.y() + Height > Area.bottom())
    At.setY(BottomLeft.y() - Height - Button->height() + 3);
  setGeometry(QRect(At, QSize(Width, Height)));
  show();
  FilterEd->setFocus();
}

void TFilterListForm::hideEvent(QHideEvent* Event)
{
  QWidget::hideEvent(Event);
  if (OnClose)
    OnClose();
}
