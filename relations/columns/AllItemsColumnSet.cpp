/*
 * Lets the user choose, order and hide the columns of the all-items view, either in the customize
 * dialog or through a menu of check items. For the dialog, Prepare adds a module choice and
 * replaces some button handlers, and the handlers then work on the two list boxes alone. Apply
 * carries the list of shown ids into the view's fields and stores them; it runs only after OK,
 * while any other answer reloads the view. The menu path changes one field and stores it at once.
 * Both paths work on the same field list owned by the view.
 */
#include "relations/columns/AllItemsColumnSet.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/views/ContactView.h"
#include "model/views/Field.h"
#include "model/views/PassEntryView.h"
#include "model/views/SearchView.h"
#include "model/views/TaskView.h"
#include "model/views/ToDoView.h"
#include "relations/columns/AllItemsColumns.h"
#include "relations/columns/CustomizeDialog.h"

namespace
{
constexpr int ModuleLabelText = /*lang*/ 8524;
constexpr int CustomizeText = /*lang*/ 223;
constexpr int NoteTextCaptionText = /*lang*/ 8552;
constexpr int TagsCaptionText = /*lang*/ 225;
// The module choice: all, calendar, to-dos, notes, contacts, mail, passwords.
constexpr int ModuleTexts[] = {8528, 8529, 8530, 8531, 8534, 8535, 8536};

// Ids 1001 to 1010 are the columns that get hidden when the user removes them; a column with any
// other id is deleted from the view.
bool Common(int32_t id) { return id >= 1001 && id <= 1010; }

void AddRow(QListWidget* list, int32_t id, const QString& caption)
{
  auto* row = new QListWidgetItem(caption, list);
  row->setData(Qt::UserRole, id);
}
}  // namespace

TAllItemsColumnSet::TAllItemsColumnSet(TAllItemsColumns& columns) : FColumns(columns) {}

// The first matching test wins and unlisted ids get 100. For example 2114 falls in a range and
// gets 120, while 2115 lies just past it and gets 80 from the switch.
int32_t TAllItemsColumnSet::DefaultWidth(int32_t id)
{
  static const QList<int32_t> W28{1001, 1006, 2191, 2192, 2302, 2310, 2316, 2317, 2402,
                                  2410, 2416, 2417, 2418, 2801, 2803, 2812, 2991};
  static const QList<int32_t> W110{2193, 2194, 2304, 2305, 2312, 2315, 2404, 2405, 2412, 2415, 2807, 2808, 2811};
  if (W28.contains(id))
    return 28;
  if (id == 1002 || id == 2804 || id == 2805)
    return 200;
  if (id == 1004 || (id >= 2101 && id <= 2114) || (id >= 2121 && id <= 2132) || id == 2190 || id == 2902 ||
      id == 2903 || id == 2905 || id == 2990)
    return 120;
  if (W110.contains(id))
    return 110;
  switch (id)
  {
  case 1005:
    return 90;
  case 2115:
    return 80;
  case 2307:
  case 2407:
    return 70;
  case 2419:
    return 60;
  case 2809:
    return 48;
  default:
    return 100;
  }
}

// Must run before the dialog is shown. The handlers connected here capture this object and the
// dialog by reference, so both have to live until the dialog closes.
void TAllItemsColumnSet::Prepare(TCustomizeDialog& dialog)
{
  TSearchView& view = FColumns.GetAllItemsView();
  view.Load(view.GetidParent());
  auto* row = new QHBoxLayout();
  row->addWidget(NewLangLabel(&dialog, ModuleLabelText));
  ModuleCB = new QComboBox(&dialog);
  ModuleCB->setObjectName("ModuleCB");
  ModuleCB->setFixedWidth(SPix(&dialog, 200));
  for (int module = 0; module < int(std::size(ModuleTexts)); ++module)
    ModuleCB->addItem(GetLangStr(ModuleTexts[module]), module);
  row->addWidget(ModuleCB);
  row->addStretch(1);
  // The cast is unchecked: the dialog's top layout has to be a QVBoxLayout.
  static_cast<QVBoxLayout*>(dialog.layout())->insertLayout(0, row);
  // Connected after the items are added, because the first addItem already changes the current
  // index and would fill the offers before the shown list is ready.
  QObject::connect(ModuleCB, &QComboBox::currentIndexChanged, &dialog, [this, &dialog] { CustCBSelect(dialog); });
  dialog.FOnReset = [this](TCustomizeDialog& sender) { ResetBtnClick(sender); };
  // The dialog's own handler is dropped, as ExclBtnClick calls the same step itself and then
  // refills the offers; with both connected a click would exclude twice.
  QObject::disconnect(dialog.ExcludeBtn, &QPushButton::clicked, &dialog, nullptr);
  QObject::connect(dialog.ExcludeBtn, &QPushButton::clicked, &dialog, [this, &dialog] { ExclBtnClick(dialog); });
  // OK answers only: the set is applied by Apply.
  QObject::disconnect(dialog.OKBtn, &QPushButton::clicked, &dialog, nullptr);
  QObject::connect(dialog.OKBtn, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(IDOK); });

  dialog.EnabledFieldsLB->clear();
  TFieldList& fields = view.GetFields();
  // Hidden common columns are left out and so turn up among the offers. Columns of the modules are
  // listed even when hidden, since Apply deletes those missing from this list.
  for (int i = 0; i < fields.Count(); ++i)
    if (!Common(fields.Get(i)->FidField) || fields.Get(i)->GetVisible())
      AddRow(dialog.EnabledFieldsLB, fields.Get(i)->FidField, FColumns.GetAllItemsFieldName(fields.Get(i)->FidField));
  FReset = false;
  CustCBSelect(dialog);
}

// Rebuilds the offers for the chosen module from scratch, leaving out ids already in the shown
// list, so no column can be added twice. Without a combo box it acts as for module 0.
void TAllItemsColumnSet::CustCBSelect(TCustomizeDialog& dialog)
{
  const QList<int32_t> shown = TCustomizeDialog::RowIDs(dialog.EnabledFieldsLB);
  dialog.DisabledFieldsLB->clear();
  auto offer = [&](int32_t id, const QString& caption)
  {
    if (!shown.contains(id))
      AddRow(dialog.DisabledFieldsLB, id, caption);
  };
  auto offerView = [&](TView& view, std::initializer_list<int32_t> except)
  {
    TFieldList& fields = view.GetFields();
    for (int i = 0; i < fields.Count(); ++i)
    {
      const int32_t id = fields.Get(i)->FidField;
      // The exceptions are compared with the module's own ids; the shift is added afterwards,
      // giving the id the column has in the all-items view.
      if (std::find(except.begin(), except.end(), id) == except.end())
        offer(id + TAllItemsColumns::ModuleShift, fields.Get(i)->GetName());
    }
  };
  switch (ModuleCB ? ModuleCB->currentData().toInt() : 0)
  {
  case 0:
    for (int32_t id : TAllItemsColumns::StandardFields)
      offer(id, FColumns.GetAllItemsView().GetName(id));
    break;
  case 1:
    offerView(FColumns.GetTasksView(), {201, 203, 206, 209, 213, 214});
    break;
  case 2:
    offerView(FColumns.GetToDosView(), {301, 303, 306, 309, 313, 314});
    break;
  case 3:
    offer(2699, GetLangStr(NoteTextCaptionText));
    offer(2610, GetLangStr(TagsCaptionText));
    break;
  case 4:
    offerView(FColumns.GetContactView(), {92, 93, 94});
    break;
  case 6:
    offerView(FColumns.GetPassView(), {801, 804, 892, 893, 894, 899});
    break;
  default:
    // The mail columns come with the mail model.
    break;
  }
  dialog.UpdateButtons();
}

// Changes only the list boxes and sets a flag; the stored fields stay untouched until Apply. Rows
// the user adds or removes after the reset still count.
void TAllItemsColumnSet::ResetBtnClick(TCustomizeDialog& dialog)
{
  dialog.EnabledFieldsLB->clear();
  for (int32_t id : {1001, 1002, 1003, 1004, 1005})
    AddRow(dialog.EnabledFieldsLB, id, FColumns.GetAllItemsView().GetName(id));
  CustCBSelect(dialog);
  FReset = true;
}

void TAllItemsColumnSet::ExclBtnClick(TCustomizeDialog& dialog)
{
  dialog.ExcludeBtnClick();
  CustCBSelect(dialog);
}

// Turns the shown list into the view's field list in three steps: drop or hide what is missing,
// place what is shown, then number and store.
void TAllItemsColumnSet::Apply(TCustomizeDialog& dialog)
{
  TSearchView& view = FColumns.GetAllItemsView();
  // Only the user's own rows of this owner go; the defaults apply again.
  if (FReset)
    view.GetFields().Reset();
  const QList<int32_t> shown = TCustomizeDialog::RowIDs(dialog.EnabledFieldsLB);
  TFieldList& fields = view.GetFields();
  // Runs backwards so that deleting field i does not shift the ones still to be visited.
  for (int i = fields.Count() - 1; i >= 0; --i)
    if (!shown.contains(fields.Get(i)->FidField))
    {
      if (Common(fields.Get(i)->FidField))
        fields.Get(i)->SetVisible(false);
      else
        fields.DeleteField(i);
    }
  // The shown entries take the first places in their order, the hidden columns follow.
  for (int k = 0; k < shown.size(); ++k)
  {
    // Places 0 to k-1 already hold the earlier entries, so a match lies at k or later. With fields
    // 1001, 1002, 1004 and shown 1004, 1001, the first pass moves 1004 from place 2 to 0, the
    // second finds 1001 already at 1, and the hidden 1002 ends last.
    const int index = fields.IndexOfField(shown[k]);
    if (index < 0)
    {
      TField* added = fields.InsertNew(k);
      added->FidField = shown[k];
      added->SetVisible(true);
      added->SetWidth(DefaultWidth(shown[k]));
      continue;
    }
    fields.Get(index)->SetVisible(true);
    if (index != k)
      fields.Insert(k, fields.Extract(index));
  }
  // Moves change only the places in the list, so each field's index is rewritten from its place
  // before storing.
  for (int i = 0; i < fields.Count(); ++i)
    fields.Get(i)->SetIndex(i);
  view.Store();
}

bool TAllItemsColumnSet::CustomizeClick(QWidget* owner)
{
  TSearchView& view = FColumns.GetAllItemsView();
  TCustomizeDialog dialog(owner, view.GetFields(), nullptr, false);
  Prepare(dialog);
  const bool ok = dialog.ShowParentModal() == IDOK;
  // The dialog works on the view's live field list, so any answer but OK reads the view again.
  if (ok)
    Apply(dialog);
  else
    view.Load(view.GetidParent());
  // The combo box is a child of the dialog and dies with it on return; the reset flag must not
  // leak into the next use.
  ModuleCB = nullptr;
  FReset = false;
  return ok;
}

void TAllItemsColumnSet::ResFieldsPMPopup(QMenu& menu, QWidget* owner)
{
  menu.clear();
  TFieldList& fields = FColumns.GetAllItemsView().GetFields();
  int visible = 0;
  for (int i = 0; i < fields.Count(); ++i)
    visible += fields.Get(i)->GetVisible();
  for (int i = 0; i < fields.Count(); ++i)
  {
    const TField* field = fields.Get(i);
    QAction* item = menu.addAction(FColumns.GetAllItemsFieldName(field->FidField));
    item->setCheckable(true);
    item->setChecked(field->GetVisible());
    // Entries refer to fields by place, not id, so the menu has to be refilled after the columns
    // are reordered.
    item->setData(i);
    // The last visible column stays.
    item->setEnabled(!(visible == 1 && field->GetVisible()));
    QObject::connect(item, &QAction::triggered, item, [this, i] { ResFieldsPMClick(i); });
  }
  menu.addSeparator();
  QObject::connect(menu.addAction(GetLangStr(CustomizeText)), &QAction::triggered, &menu,
                   [this, owner] { CustomizeClick(owner); });
}

void TAllItemsColumnSet::ResFieldsPMClick(int index)
{
  TSearchView& view = FColumns.GetAllItemsView();
  TFieldList& fields = view.GetFields();
  // Guards against a menu entry whose place no longer exists because the list became shorter.
  if (index < 0 || index >= fields.Count())
    return;
  fields.Get(index)->SetVisible(!fields.Get(index)->GetVisible());
  view.Store();
}
