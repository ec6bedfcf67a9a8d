/*
 * Shows the kinds of accounts as a grid of pictures and starts the wizard or sign-in of the one
 * picked. Two tables of equal length drive it, and the index into them is the entry's identity: it
 * decides the target, the picture and the caption, and each list item carries it in a role of its
 * own. The constructor filters the tables by kind of item into the model and selects the first
 * entry. Selection changes then switch Continue on or off, and Continue passes the chosen entry to
 * a static handler before it closes the dialog.
 */
#include "app/accounts/AddAccountsDialog.h"

#include <QAction>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <array>

#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/ThemeIcon.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "app/shell/ModuleHost.h"
#include "foundation/db/Database.h"
#include "sync/ui/CloudLoginDialog.h"
#include "sync/ui/SyncWizardDialog.h"

namespace
{
constexpr int ContinueText = /*lang*/ 24;
constexpr int CancelText = /*lang*/ 11;
constexpr int MailAccountText = /*lang*/ 1252;
constexpr int DialogCaptionText = /*lang*/ 1254;
constexpr int AddAccountsCommandText = /*lang*/ 1255;

// The order is fixed: Pictures and the cases of AddAccountCaption go by the same positions, and
// entries of a group must stay together, because FillList starts a new group wherever the number
// changes. The mail entry at index 4 has its three kind flags off, so it is listed for -1 alone.
constexpr std::array<TAddAccountEntry, AddAccountEntryCount> Entries = {{
  {TAddAccountEntry::tgSyncWizard, stGoogle, 0, true, true, true},
  {TAddAccountEntry::tgSyncWizard, stOutlookCom, 0, true, true, true},
  {TAddAccountEntry::tgSyncWizard, stExchange, 0, true, true, true},
  {TAddAccountEntry::tgSyncWizard, stiCloud, 0, true, false, true},
  {TAddAccountEntry::tgMailWizard, stUnknown, 0, false, false, false},
  {TAddAccountEntry::tgCloudLogin, stZELKCloud, 1, true, true, true},
  {TAddAccountEntry::tgSyncWizard, stZELKServer, 1, true, true, true},
  {TAddAccountEntry::tgSyncWizard, stOwnCloud, 2, true, true, true},
  {TAddAccountEntry::tgSyncWizard, stOwnCloud, 2, true, true, true},
  {TAddAccountEntry::tgSyncWizard, stAndroid, 3, true, true, true},
  {TAddAccountEntry::tgSyncWizard, stiPhone, 3, true, true, true},
  {TAddAccountEntry::tgSyncWizard, stCalDav, 4, true, true, false},
  {TAddAccountEntry::tgSyncWizard, stCardDav, 4, false, false, true},
  {TAddAccountEntry::tgSyncWizard, stToodledo, 4, false, true, false},
  {TAddAccountEntry::tgSyncWizard, stOutlook, 4, true, true, true},
}};

// The pictures of the entries, from the Tango theme the program's other pictures come from.
struct TEntryPicture
{
  const char* Context;
  const char* Name;
};
// Parallel to Entries, so an entry added there needs its picture at the same position here. Too
// many rows fail to compile, but too few leave null names at the end.
constexpr std::array<TEntryPicture, AddAccountEntryCount> Pictures = {{
  {"apps", "internet-web-browser"},
  {"apps", "internet-mail"},
  {"places", "network-server"},
  {"devices", "computer"},
  {"apps", "internet-mail"},
  {"status", "weather-overcast"},
  {"places", "network-server"},
  {"places", "folder-remote"},
  {"places", "folder-remote"},
  {"devices", "multimedia-player"},
  {"devices", "multimedia-player"},
  {"apps", "office-calendar"},
  {"apps", "system-users"},
  {"apps", "office-calendar"},
  {"apps", "internet-mail"},
}};

// The row of a group break: not an entry, as wide as the list, so that the next group starts a
// row of its own.
constexpr int BreakRole = Qt::UserRole + 1;
// Break items carry no entry index, and reading this role from one gives 0, which is a real entry.
// They must stay unselectable for SelectedEntry to be right.
constexpr int EntryRole = Qt::UserRole + 2;

constexpr int CellHeight = 48;
constexpr int GapHeight = 4;
constexpr int PictureSize = 32;

class TEntryDelegate : public QStyledItemDelegate
{
public:
  TEntryDelegate(QListView* view, int itemWidth) : QStyledItemDelegate(view), FView(view), FItemWidth(itemWidth) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
  {
    // A break takes nearly the whole viewport, so nothing fits beside it: with 700 px and a
    // spacing of 2 it is 695 px wide. The lower limit of 1 keeps the width positive while the
    // viewport has hardly any width yet.
    if (index.data(BreakRole).toBool())
      return {qMax(1, FView->viewport()->width() - 2 * FView->spacing() - 1), SPix(FView, GapHeight)};
    return {FItemWidth, SPix(FView, CellHeight)};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    if (index.data(BreakRole).toBool())
      return;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
    if (selected && FView->hasFocus())
    {
      QStyleOptionFocusRect focus;
      focus.initFrom(FView);
      focus.rect = option.rect;
      focus.backgroundColor = palette.highlight().color();
      FView->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, FView);
    }
    // The picture centred in a square as high as the cell, the caption beside it.
    const int side = option.rect.height();
    const int picture = SPix(FView, PictureSize);
    const QRect square(option.rect.topLeft(), QSize(side, side));
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    icon.paint(painter, QRect(square.center() - QPoint(picture / 2, picture / 2), QSize(picture, picture)));
    // The caption gets what the square leaves, less 4 px at the right: 230 - 48 - 4 = 178 px
    // unscaled. A longer one ends in an ellipsis, since the cell's width is fixed.
    QRect text = option.rect.adjusted(side, 0, -SPix(FView, 4), 0);
    painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
    painter->setFont(option.font);
    const QString caption =
      option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
  }

private:
  QListView* FView;
  int FItemWidth;
};
}  // namespace

std::function<void(TDB& db)> TAddAccountsDialog::OnCloudLogin = [](TDB& db) { CloudLogin(db); };
std::function<void(TDB& db, TSyncType type, int onlyType)> TAddAccountsDialog::OnSyncWizard =
  [](TDB& db, TSyncType type, int onlyType) { SynchrWizard(db, type, onlyType); };

const TAddAccountEntry& AddAccountEntry(int index)
{
  // An index outside 0 to 14 throws std::out_of_range, and so does -1, which turns into a huge
  // size_t. ContinueBtnClick therefore tests for an empty selection first.
  return Entries.at(size_t(index));
}

QString AddAccountCaption(int index)
{
  // Entries 7 and 8 share the sync type stOwnCloud, so the switch goes by index; by type the two
  // would read the same.
  switch (index)
  {
    case 1:
      return QStringLiteral("Outlook.com");
    case 2:
      return QStringLiteral("Office 365, Exchange");
    case 4:
      return GetLangStr(MailAccountText);
    case 7:
      return QStringLiteral("ownCloud");
    case 8:
      return QStringLiteral("NextCloud");
    default:
      return GetSyncName(AddAccountEntry(index).SyncType);
  }
}

QList<int> AddAccountsEntries(int onlyType)
{
  QList<int> result;
  for (int index = 0; index < AddAccountEntryCount; ++index)
  {
    const TAddAccountEntry& entry = Entries[size_t(index)];
    // A kind other than -1, 0, 3 and 4 matches nothing and gives an empty list. For 0, entry 12
    // passes by its Contacts flag and entry 13 drops out; for 4 it is the other way round. The
    // wizard check below concerns tgSyncWizard entries.
    const bool offered = onlyType == -1 || (onlyType == 3 && entry.Events) || (onlyType == 4 && entry.ToDos) ||
                         (onlyType == 0 && entry.Contacts);
    if (offered && (entry.Target != TAddAccountEntry::tgSyncWizard || SyncWizardOffers(entry.SyncType)))
      result << index;
  }
  return result;
}

TAddAccountsDialog::TAddAccountsDialog(TDB& db, int onlyType, QWidget* owner)
  : TParentModalForm(owner), FDB(db), FModel(new QStandardItemModel(this)), FOnlyType(onlyType)
{
  setObjectName("AddAccountsDialog");
  SetLangTag(this, DialogCaptionText);
  QFont font = this->font();
  font.setPointSize(Params::MainForm.FontSize);
  setFont(font);
  FItemWidth = SPix(this, 230);

  ItemsLV = new QListView(this);
  ItemsLV->setObjectName("ItemsLV");
  ItemsLV->setViewMode(QListView::IconMode);
  ItemsLV->setMovement(QListView::Static);
  ItemsLV->setFlow(QListView::LeftToRight);
  ItemsLV->setWrapping(true);
  ItemsLV->setResizeMode(QListView::Adjust);
  ItemsLV->setSpacing(SPix(this, 2));
  ItemsLV->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ItemsLV->setSelectionMode(QAbstractItemView::SingleSelection);
  ItemsLV->setItemDelegate(new TEntryDelegate(ItemsLV, FItemWidth));
  ItemsLV->setModel(FModel);
  // Mouse presses in an item view arrive at its viewport, so the filter has to sit there and not
  // on the view.
  ItemsLV->viewport()->installEventFilter(this);
  // At least a cell and two rows; the grid scrolls below that.
  const int cellWidth = FItemWidth + 2 * ItemsLV->spacing();
  // Unscaled, a cell takes 230 + 4 = 234 px and a row 48 + 4 = 52 px. The list's minimum is thus
  // 258 by 104, and the dialog opens 3 * 234 + 48 = 750 px wide.
  const int rowHeight = SPix(this, CellHeight) + 2 * ItemsLV->spacing();
  ItemsLV->setMinimumSize(cellWidth + SPix(this, 24), 2 * rowHeight);

  ContinueBtn = new QPushButton(this);
  ContinueBtn->setObjectName("ContinueBtn");
  SetLangTag(ContinueBtn, ContinueText);
  ContinueBtn->setDefault(true);
  connect(ContinueBtn, &QPushButton::clicked, this, &TAddAccountsDialog::ContinueBtnClick);
  CancelBtn = DialogLayout::AddButton(this, "CancelBtn", -CancelText, IDCANCEL);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ItemsLV, 1);
  layout->addLayout(DialogLayout::ButtonRow({ContinueBtn, CancelBtn}));
  SetLangStr(this);
  // Three cells side by side, and a row for each of the four groups with the gaps between them.
  resize(3 * cellWidth + SPix(this, 48), 4 * rowHeight + 3 * (SPix(this, GapHeight) + 2 * ItemsLV->spacing()) +
                                           ContinueBtn->sizeHint().height() + SPix(this, 48));

  FillList();
  // Connected after setModel, which gives the view its selection model; a later setModel would
  // bring another one and lose this connection.
  connect(ItemsLV->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    ItemsLV->viewport()->update();
    UpdateBtn();
  });
  // The first entry is selected, so Continue answers at once.
  for (int row = 0; row < FModel->rowCount(); ++row)
    if (!FModel->item(row)->data(BreakRole).toBool())
    {
      ItemsLV->setCurrentIndex(FModel->index(row, 0));
      break;
    }
  // With no entry to select no selection change arrives, and this call is what turns Continue off.
  UpdateBtn();
}

// Appends to the model without clearing it, so a second call would double the entries. Rows and
// entry indexes drift apart at the breaks: with everything listed, entry 5 stands in row 6, after
// the break in row 5.
void TAddAccountsDialog::FillList()
{
  const QStringList paths = IconThemeFolders();
  int group = -1;
  for (int index : AddAccountsEntries(FOnlyType))
  {
    const TAddAccountEntry& entry = AddAccountEntry(index);
    // A break goes in between two entries that are really listed, so a group filtered out whole
    // leaves no double break, and none stands first or last.
    if (group != -1 && entry.Group != group)
    {
      auto* gap = new QStandardItem;
      gap->setData(true, BreakRole);
      gap->setFlags(Qt::NoItemFlags);
      FModel->appendRow(gap);
    }
    group = entry.Group;
    const TEntryPicture& picture = Pictures[size_t(index)];
    auto* item = new QStandardItem(ThemeIcon(paths, QStringLiteral("Tango"), QString::fromLatin1(picture.Context),
                                             QString::fromLatin1(picture.Name), {16, 22, 24, 32}),
                                   AddAccountCaption(index));
    item->setData(index, EntryRole);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    FModel->appendRow(item);
  }
}

int TAddAccountsDialog::SelectedEntry() const
{
  const QModelIndexList selected = ItemsLV->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().data(EntryRole).toInt();
}

void TAddAccountsDialog::UpdateBtn()
{
  ContinueBtn->setEnabled(SelectedEntry() >= 0);
}

bool TAddAccountsDialog::eventFilter(QObject* watched, QEvent* event)
{
  // A press between two pictures selects the entry of the cell it fell in: the cells touch,
  // the drawn entries do not quite.
  if (watched == ItemsLV->viewport() && event->type() == QEvent::MouseButtonPress)
  {
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (!ItemsLV->indexAt(at).isValid())
    {
      // With a spacing of 2 each cell is widened by 3 px on all sides. Where two widened cells
      // overlap, the lower row number wins, as the loop stops at the first hit.
      const int reach = ItemsLV->spacing() + 1;
      for (int row = 0; row < FModel->rowCount(); ++row)
      {
        const QModelIndex index = FModel->index(row, 0);
        if (index.data(BreakRole).toBool())
          continue;
        if (ItemsLV->visualRect(index).adjusted(-reach, -reach, reach, reach).contains(at))
        {
          ItemsLV->setCurrentIndex(index);
          return true;
        }
      }
    }
  }
  return TParentModalForm::eventFilter(watched, event);
}

// The handlers run while the dialog object still exists, and the mail wizard gets it as owner.
// Their outcome is not looked at: done(IDOK) follows in each case, so AddAccounts returns true for
// a pressed Continue and not for an account made.
void TAddAccountsDialog::ContinueBtnClick()
{
  const int index = SelectedEntry();
  if (index < 0)
    return;
  const TAddAccountEntry& entry = AddAccountEntry(index);
  switch (entry.Target)
  {
    case TAddAccountEntry::tgMailWizard:
      if (OnMailWizard)
        OnMailWizard(FDB, this);
      break;
    case TAddAccountEntry::tgCloudLogin:
      // The sign-in is a dialog of the main window's; this one is done.
      hide();
      if (OnCloudLogin)
        OnCloudLogin(FDB);
      break;
    case TAddAccountEntry::tgSyncWizard:
      if (OnSyncWizard)
        OnSyncWizard(FDB, entry.SyncType, FOnlyType);
      break;
  }
  done(IDOK);
}

bool AddAccounts(TDB& db, int onlyType, QWidget* owner)
{
  TAddAccountsDialog dialog(db, onlyType, owner);
  return dialog.ShowParentModal() == IDOK;
}

void CreateAddAccountsCommand(IModuleHost& host)
{
  QWidget* window = host.Window();
  auto* action = new QAction(window);
  action->setObjectName("AddAccountsMI");
  SetLangTag(action, AddAccountsCommandText);
  // The window owns the action and is the connection's context, but host is captured by reference
  // and must outlive both. Whether a database is open is asked at each trigger, before DB() is
  // used.
  QObject::connect(action, &QAction::triggered, window, [&host, window] {
    if (host.Connected())
      AddAccounts(host.DB(), -1, window);
  });
  host.AddToolsCommand(action);
}
