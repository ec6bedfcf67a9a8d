/*
 * Lets the user add a field to a field list or edit one already in it: its name, type and the
 * options that go with the type. FormShow fills the controls from the list and the field,
 * TypeCBChange shows the option page for the chosen type, and OKBtnClick writes the result back
 * into the list. FIndex is the field's position in the list and is what EditField hands back.
 * Address blocks are the exception to writing on OK, since adding a part first stores the block in
 * the list; FNewAddrField remembers a block created that way so that cancelling can remove it.
 */
#include "relations/dialogs/ContFieldDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "foundation/core/Prompt.h"
#include "foundation/db/AccessState.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/InputTextDialog.h"
#include "foundation/ui/LangControls.h"
#include "model/types/BaseFieldList.h"
#include "model/types/Category.h"
#include "model/types/ContactField.h"
#include "relations/dialogs/AddrFieldDialog.h"
#include "relations/dialogs/CategoryDialog.h"
#include "relations/dialogs/YesNoValuesDialog.h"

namespace
{
constexpr int StockPartText = /*lang*/ 256;  // 256 to 260: street, city, state, ZIP code, country
constexpr int SectionGeneralText = /*lang*/ 1404;
constexpr int SectionMainText = /*lang*/ 623;
constexpr int NewCaptionText = /*lang*/ 650;
constexpr int EditCaptionText = /*lang*/ 651;
constexpr int NameLabelText = /*lang*/ 652;
constexpr int TypeLabelText = /*lang*/ 654;
constexpr int TypeEntriesText = /*lang*/ 658;
constexpr int FormatEntriesText = /*lang*/ 661;
constexpr int ValueCaptionText = /*lang*/ 662;
constexpr int ValuePromptText = /*lang*/ 663;
constexpr int FormatBtnText = /*lang*/ 667;
constexpr int ShowAsTaskText = /*lang*/ 668;
constexpr int ShowAtBottomText = /*lang*/ 669;
constexpr int NoCategoryText = /*lang*/ 670;
constexpr int NewAddressText = /*lang*/ 671;
constexpr int PartEditPromptText = /*lang*/ 652;
constexpr int PartEditCaptionText = /*lang*/ 35;
constexpr int CategoriesText = /*lang*/ 2000;

// The option page of each entry.
enum TPage
{
  // The values are page positions in PageControl1, so they must follow the order in which the
  // constructor adds the pages: address, date, values, yes/no.
  pgAddress,
  pgDate,
  pgValues,
  pgYesNo,
};

// Each CR, LF or bar ends an entry, so "A|B" gives two entries but "A\r\nB" gives three with an
// empty one in the middle. FormShow relies on the positions, so an extra separator would shift the
// entries after it.
QStringList Lines(int text) { return GetLangStr(text).split(QRegularExpression("[\r\n|]")); }

// The button gets no caption here, only the negated text number as its tag (12 is stored as -12).
// FormShow later calls SetLangStr for the whole form.
QPushButton* Button(QWidget* parent, const char* name, int text)
{
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  SetTag(button, -text);
  return button;
}

// Types without an entry of their own, ftInternet among them, are shown as text. OKBtnClick holds
// the reverse table and puts ftInternet back, so a new type needs a change in both places.
int EntryOfType(TFieldType type)
{
  switch (type)
  {
  case ftPhone:
    return TContFieldDialog::tePhone;
  case ftAddress:
    return TContFieldDialog::teAddress;
  case ftDate:
    return TContFieldDialog::teDate;
  case ftComboBox:
    return TContFieldDialog::teList;
  case ftYesNo:
    return TContFieldDialog::teYesNo;
  case ftCheckBox:
    return TContFieldDialog::teCheckBox;
  case ftCheckList:
    return TContFieldDialog::teCheckList;
  default:
    return TContFieldDialog::teText;
  }
}

// Works on the field's own list by reference, so the old values are gone as soon as this runs.
void SetLines(TNotifyStringList& list, const QStringList& lines)
{
  list.Clear();
  for (const QString& line : lines)
    list.Add(line);
}
}  // namespace

// FContactFields is null when the list is not a contact field list, and the contact-only parts
// test it. A defaultType of -1 leaves the type open and -2 means text with no names offered. Other
// values are taken as a TFieldType that filters the offered names and narrows or locks the type of
// a new field.
TContFieldDialog::TContFieldDialog(QWidget* owner, TBaseFieldList& fields, int index, int defaultType)
    : TParentModalForm(owner), FFields(fields), FContactFields(dynamic_cast<TContactFieldList*>(&fields)),
      FIndex(index), FDontCheckName(index == -1), FDefaultType(defaultType)
{
  setObjectName("ContFieldDialog");
  NameEd = new QLineEdit(this);
  NameEd->setObjectName("NameEd");
  NameCB = new QComboBox(this);
  NameCB->setObjectName("NameCB");
  NameCB->setEditable(true);
  NameCB->setInsertPolicy(QComboBox::NoInsert);
  TypeCB = new QComboBox(this);
  TypeCB->setObjectName("TypeCB");
  SectionLB = new QLabel(this);
  SectionCB = new QComboBox(this);
  SectionCB->setObjectName("SectionCB");
  SectionLB->setBuddy(SectionCB);

  TypeGB = new QGroupBox(this);
  TypeGB->setObjectName("TypeGB");
  PageControl1 = new QStackedWidget(TypeGB);
  (new QVBoxLayout(TypeGB))->addWidget(PageControl1);

  // Builds a page with a list on the left and its buttons stacked on the right. The page goes to
  // the end of PageControl1, so the order of the calls decides its TPage number.
  auto listPage = [this](QListWidget*& list, const char* name, std::initializer_list<QPushButton*> buttons)
  {
    auto* page = new QWidget(PageControl1);
    list = new QListWidget(page);
    list->setObjectName(name);
    auto* side = new QVBoxLayout();
    for (QPushButton* button : buttons)
    {
      button->setParent(page);
      side->addWidget(button);
    }
    side->addStretch(1);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(list, 1);
    layout->addLayout(side);
    PageControl1->addWidget(page);
  };
  AddrAddBtn = Button(this, "AddrAddBtn", 12);
  AddrEdBtn = Button(this, "AddrEdBtn", 228);
  AddrDelBtn = Button(this, "AddrDelBtn", 13);
  AddrUpBtn = Button(this, "AddrUpBtn", 43);
  AddrDownBtn = Button(this, "AddrDownBtn", 44);
  listPage(AddrFieldsLB, "AddrFieldsLB", {AddrAddBtn, AddrEdBtn, AddrDelBtn, AddrUpBtn, AddrDownBtn});

  auto* datePage = new QWidget(PageControl1);
  ShowAsTaskCB = NewLangCheckBox(datePage, "ShowAsTaskCB", ShowAsTaskText);
  CategoryCB = new QComboBox(datePage);
  CategoryCB->setObjectName("CategoryCB");
  ShowAtBottomCB = NewLangCheckBox(datePage, "ShowAtBottomCB", ShowAtBottomText);
  CatEditBtn = Button(datePage, "CatEditBtn", CategoriesText);
  auto* dateLayout = new QVBoxLayout(datePage);
  dateLayout->addWidget(ShowAsTaskCB);
  auto* categoryRow = new QHBoxLayout();
  categoryRow->addWidget(CategoryCB, 1);
  categoryRow->addWidget(CatEditBtn);
  dateLayout->addLayout(categoryRow);
  dateLayout->addWidget(ShowAtBottomCB);
  dateLayout->addStretch(1);
  PageControl1->addWidget(datePage);

  AddBtn = Button(this, "AddBtn", 12);
  DeleteBtn = Button(this, "DeleteBtn", 13);
  UpBtn = Button(this, "UpBtn", 43);
  DownBtn = Button(this, "DownBtn", 44);
  listPage(ValuesLB, "ValuesLB", {AddBtn, DeleteBtn, UpBtn, DownBtn});

  auto* yesNoPage = new QWidget(PageControl1);
  FormatCB = new QComboBox(yesNoPage);
  FormatCB->setObjectName("FormatCB");
  FormatBtn = Button(yesNoPage, "FormatBtn", FormatBtnText);
  auto* yesNoLayout = new QHBoxLayout(yesNoPage);
  yesNoLayout->addWidget(FormatCB, 1);
  yesNoLayout->addWidget(FormatBtn);
  yesNoLayout->setAlignment(Qt::AlignTop);
  PageControl1->addWidget(yesNoPage);

  OKBtn = Button(this, "OKBtn", 10);
  OKBtn->setDefault(true);
  CancelBtn = Button(this, "CancelBtn", 11);

  auto* form = new QFormLayout();
  auto* names = new QVBoxLayout();
  names->addWidget(NameEd);
  names->addWidget(NameCB);
  form->addRow(NewLangLabel(this, NameLabelText, NameCB), names);
  form->addRow(NewLangLabel(this, TypeLabelText, TypeCB), TypeCB);
  form->addRow(SectionLB, SectionCB);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(TypeGB, 1);
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));

  connect(TypeCB, &QComboBox::currentIndexChanged, this, &TContFieldDialog::TypeCBChange);
  connect(NameEd, &QLineEdit::textChanged, this, &TContFieldDialog::UpdateButtons);
  // The typed or picked name can match an existing address block, so the part rows have to be
  // rebuilt for the block now meant.
  connect(NameCB, &QComboBox::currentTextChanged, this,
          [this]
          {
            if (TypeEntry() == teAddress)
              UpdateAddrFields();
            UpdateButtons();
          });
  connect(ValuesLB, &QListWidget::currentRowChanged, this, &TContFieldDialog::UpdateButtons);
  connect(AddrFieldsLB, &QListWidget::currentRowChanged, this, &TContFieldDialog::UpdateAddrButtons);
  connect(AddBtn, &QPushButton::clicked, this, &TContFieldDialog::ValueAddBtnClick);
  // takeItem passes ownership to the caller, hence the delete; with no current row it returns
  // null, which delete ignores. UpdateButtons runs after the removal because it looks at the
  // count: taking the last value of a list type must disable OK.
  connect(DeleteBtn, &QPushButton::clicked, this,
          [this]
          {
            delete ValuesLB->takeItem(ValuesLB->currentRow());
            UpdateButtons();
          });
  // Moves the current row by one step and keeps it selected; a move past either end does nothing.
  // With three rows, row 1 and step 1, taking the item leaves two rows and inserting at 2 puts it
  // last.
  auto swap = [](QListWidget* list, int step)
  {
    const int row = list->currentRow();
    if (row < 0 || row + step < 0 || row + step >= list->count())
      return;
    list->insertItem(row + step, list->takeItem(row));
    list->setCurrentRow(row + step);
  };
  connect(UpBtn, &QPushButton::clicked, this, [this, swap] { swap(ValuesLB, -1); });
  connect(DownBtn, &QPushButton::clicked, this, [this, swap] { swap(ValuesLB, 1); });
  connect(AddrUpBtn, &QPushButton::clicked, this, [this, swap] { swap(AddrFieldsLB, -1); });
  connect(AddrDownBtn, &QPushButton::clicked, this, [this, swap] { swap(AddrFieldsLB, 1); });
  connect(AddrDelBtn, &QPushButton::clicked, this,
          [this]
          {
            delete AddrFieldsLB->takeItem(AddrFieldsLB->currentRow());
            UpdateAddrButtons();
          });
  // Only the row's text changes here. The part itself is renamed when StoreAddrFields next runs.
  connect(AddrEdBtn, &QPushButton::clicked, this,
          [this]
          {
            QListWidgetItem* row = AddrFieldsLB->currentItem();
            QString text = row ? row->text() : QString();
            if (row && InputText(this, GetLangStr(PartEditCaptionText), GetLangStr(PartEditPromptText), true, text))
              row->setText(text.trimmed());
          });
  connect(AddrAddBtn, &QPushButton::clicked, this, &TContFieldDialog::AddrAddBtnClick);
  connect(FormatBtn, &QPushButton::clicked, this, &TContFieldDialog::FormatBtnClick);
  connect(CatEditBtn, &QPushButton::clicked, this, &TContFieldDialog::CatEditBtnClick);
  // The data is stored before the dialog closes, as EditField reads FIndex once the modal call
  // returns.
  connect(OKBtn, &QPushButton::clicked, this,
          [this]
          {
            OKBtnClick();
            done(IDOK);
          });
  connect(CancelBtn, &QPushButton::clicked, this, &TContFieldDialog::reject);
}

TContFieldDialog::~TContFieldDialog() = default;

// A dialog can receive more than one show event, and FormShow refills the controls from the field,
// so a second run would discard what the user has entered.
void TContFieldDialog::showEvent(QShowEvent* event)
{
  TParentModalForm::showEvent(event);
  if (!FShown)
  {
    FShown = true;
    FormShow();
  }
}

// The entry is kept as item data because rows are removed from the box for some fields, after
// which row numbers and entries no longer agree. Without the test for no selection, the missing
// data would convert to 0 and pass for a real entry.
int TContFieldDialog::TypeEntry() const { return TypeCB->currentIndex() < 0 ? -1 : TypeCB->currentData().toInt(); }

// An entry that was removed from the box falls back to the first row. TypeCBChange runs through
// the signal only when the row really changes.
void TContFieldDialog::SelectTypeEntry(int entry)
{
  const int row = TypeCB->findData(entry);
  TypeCB->setCurrentIndex(row < 0 ? 0 : row);
}

// A new field is named in the combo box, an existing one in the line edit. Trimming makes a name
// of blanks count as empty, which keeps OK disabled.
QString TContFieldDialog::TypedName() const
{
  return (NewField() ? NameCB->currentText() : NameEd->text()).trimmed();
}

// The order matters: the type box is filled in full first, then entries are removed or the box is
// locked to suit the field, then categories are loaded, and last the page is set up for the final
// type.
void TContFieldDialog::FormShow()
{
  SetLangStr(this);
  setWindowTitle(GetLangStr(NewField() ? NewCaptionText : EditCaptionText));
  SectionCB->clear();
  SectionCB->addItems({GetLangStr(SectionGeneralText), GetLangStr(SectionMainText)});
  SectionCB->setCurrentIndex(-1);
  FormatCB->clear();
  FormatCB->addItems(Lines(FormatEntriesText).mid(0, 3));
  FormatCB->setCurrentIndex(0);
  {
    // Filling the box would otherwise trigger TypeCBChange while the other controls are not ready.
    QSignalBlocker block(TypeCB);
    TypeCB->clear();
    const QStringList entries = Lines(TypeEntriesText);
    // The entry number is also the position of its caption in the language text. If that text has
    // too few entries the row stays, with an empty caption, so the type can still be found by its
    // data.
    for (int entry = teText; entry <= teCheckList; ++entry)
      TypeCB->addItem(entry < entries.size() ? entries[entry] : QString(), entry);
  }
  auto removeEntries = [this](std::initializer_list<int> entries)
  {
    QSignalBlocker block(TypeCB);
    for (int entry : entries)
      if (int row = TypeCB->findData(entry); row >= 0)
        TypeCB->removeItem(row);
  };
  NameCB->setVisible(NewField());
  NameEd->setVisible(!NewField());
  if (NewField())
  {
    NameCB->clear();
    // Offers the fields that are not enabled at present, leaving out the note field and, when a
    // type is given, fields of other types.
    if (FDefaultType != -2)
      for (int i = 0; i < FFields.Count(); ++i)
      {
        const TBaseField* field = FFields.Items(i);
        if (field->GetEnabled() || field->GetidField() == FFields.idNoteField())
          continue;
        if (FDefaultType != -1 && field->GetType() != TFieldType(FDefaultType))
          continue;
        QString name = field->GetName();
        if (FContactFields && field->GetType() == ftAddress)
        {
          // An address block is offered once, by its first part, whose parent id is its own id.
          // The row shows the block's name instead of the part's.
          const auto* part = static_cast<const TContactField*>(field);
          if (part->GetidParent() != part->GetidField())
            continue;
          name = part->GetAddressName();
        }
        NameCB->addItem(name, field->GetidField());
      }
    // Adding items to an empty combo box selects the first one, so the selection and text are
    // cleared to start with no name.
    NameCB->setCurrentIndex(-1);
    NameCB->setEditText(QString());
    SelectTypeEntry(teText);
    // With -2 or, in a contact list, a given type of 1 or more, the type is fixed. Otherwise phone
    // and address are taken out, except in a contact list with -1, where the full choice remains.
    if (FDefaultType == -2)
      TypeCB->setEnabled(false);
    else if (FContactFields && FDefaultType >= 1)
    {
      TypeCB->setEnabled(false);
      SelectTypeEntry(FDefaultType == ftPhone ? tePhone : FDefaultType == ftAddress ? teAddress : teText);
    }
    else if (FDefaultType != -1 || !FContactFields)
      removeEntries({tePhone, teAddress});
  }
  else
  {
    TBaseField* field = FFields.Items(FIndex);
    const auto* contactField = FContactFields ? static_cast<const TContactField*>(field) : nullptr;
    NameEd->setText(contactField && field->GetType() == ftAddress ? contactField->GetAddressName() : field->GetName());
    const int32_t id = field->GetidField();
    // These contact fields stay text: the first name, last name and company, a text field shown at
    // the bottom, and whichever field is opened with a default type of -2.
    const bool fixedText =
      contactField && (FDefaultType == -2 || id == ContactField::FirstName || id == ContactField::LastName ||
                       id == ContactField::Company ||
                       (EntryOfType(field->GetType()) == teText && contactField->GetShowAtBottom()));
    if (fixedText)
    {
      SelectTypeEntry(teText);
      TypeCB->setEnabled(false);
    }
    else
    {
      const int entry = EntryOfType(field->GetType());
      SelectTypeEntry(entry);
      if (entry == teDate && contactField)
      {
        // A task category of -1 means the date is not shown as a task; 0 is a task without a
        // category, so the box is ticked from 0 upwards.
        ShowAsTaskCB->setChecked(contactField->GetTaskCategory() >= 0);
        ShowAtBottomCB->setChecked(contactField->GetShowAtBottom());
      }
      else if (entry == teList || entry == teCheckList)
        for (int i = 0; i < field->GetValues().Count(); ++i)
          ValuesLB->addItem(field->GetValues()[i]);
      else if (entry == teYesNo && field->GetValues().Count() >= 2)
      {
        // The two values are joined in the form the format box uses, so "On" and "Off" look for
        // "On/Off". A pair that isn't listed is added so that the field's own format can be
        // selected.
        const QString pair = field->GetValues()[0] + '/' + field->GetValues()[1];
        if (FormatCB->findText(pair) < 0)
          FormatCB->insertItem(0, pair);
        FormatCB->setCurrentIndex(FormatCB->findText(pair));
      }
      // A text or phone field of a contact may be switched between those two types. Other existing
      // fields keep the type they have.
      if (contactField && (entry == teText || entry == tePhone))
        removeEntries({teAddress, teDate, teList, teYesNo, teCheckBox, teCheckList});
      else
        TypeCB->setEnabled(false);
    }
  }
  CatEditBtn->setVisible(!Access::NoEditCategory);
  if (FContactFields)
    LoadCategories(NewField() ? 0 : FContactFields->Items(FIndex)->GetTaskCategory());
  // Called directly because selecting the row that is already current sends no signal, and the
  // right page and buttons would then not be set.
  TypeCBChange();
  UpdateButtons();
}

// Row 0 stands for no category and carries the id 0. An id that isn't found, such as the -1 of a
// field that is no task, makes findData return -1, which is raised to row 0.
void TContFieldDialog::LoadCategories(int32_t selected)
{
  FCategories = std::make_unique<TCategoryList>(FFields.GetDB());
  FCategories->Load(CategoryTypeBit(ctCategory));
  CategoryCB->clear();
  CategoryCB->addItem(GetLangStr(NoCategoryText), 0);
  for (int i = 0; i < FCategories->Count(); ++i)
    CategoryCB->addItem(FCategories->Items(i)->GetName(), FCategories->Items(i)->FidCategory);
  CategoryCB->setCurrentIndex(std::max(0, CategoryCB->findData(selected)));
}

// EditCategory uses -1 for nothing ticked, so row 0 is passed as -1. It may answer -1 or 0 when
// none is ticked, and LoadCategories turns both into row 0. The list is reloaded because the
// categories themselves may have been edited.
void TContFieldDialog::CatEditBtnClick()
{
  int32_t category = CategoryCB->currentIndex() <= 0 ? -1 : CategoryCB->currentData().toInt();
  if (EditCategory(this, FFields.GetDB(), category))
    LoadCategories(category);
}

void TContFieldDialog::TypeCBChange()
{
  const int entry = TypeEntry();
  // The date options, task and place at the bottom, exist for contact fields only, so a date in
  // another list has no page to show.
  const bool options = entry == teAddress || entry == teList || entry == teYesNo || entry == teCheckList ||
                       (entry == teDate && FContactFields);
  TypeGB->setVisible(options);
  switch (entry)
  {
  case teAddress:
    PageControl1->setCurrentIndex(pgAddress);
    break;
  case teDate:
    PageControl1->setCurrentIndex(pgDate);
    break;
  case teYesNo:
    PageControl1->setCurrentIndex(pgYesNo);
    break;
  default:
    PageControl1->setCurrentIndex(pgValues);
  }
  // A category picked while the type was a date is dropped when the type changes.
  if (entry != teDate)
    CategoryCB->setCurrentIndex(0);
  if (entry == teAddress)
    UpdateAddrFields();
  // The section is shown only for a new text field of a contact list that is not a group, with a
  // default type of 0 or -2. The box is enabled only for -1, so where it shows, the section is
  // fixed: 0 selects the main section and -2 the general one.
  const bool section = entry == teText && FContactFields && !FContactFields->FGroup && NewField() &&
                       (FDefaultType == 0 || FDefaultType == -2);
  SectionLB->setVisible(section);
  SectionCB->setVisible(section);
  SectionCB->setEnabled(FDefaultType == -1);
  if (section && SectionCB->currentIndex() < 0)
    SectionCB->setCurrentIndex(FDefaultType == 0 ? 1 : 0);
  UpdateButtons();
}

// OK needs a name, a selected type and, for a list or check list, at least one value.
void TContFieldDialog::UpdateButtons()
{
  const int entry = TypeEntry();
  OKBtn->setEnabled(!TypedName().isEmpty() && entry >= 0 &&
                    ((entry != teList && entry != teCheckList) || ValuesLB->count() > 0));
  const int row = ValuesLB->currentRow();
  DeleteBtn->setEnabled(row >= 0);
  UpBtn->setEnabled(row > 0);
  DownBtn->setEnabled(row >= 0 && row < ValuesLB->count() - 1);
}

// Gives the id of the first part of the block being edited or named, or 0 when there is no such
// block and the stock parts apply. For a new field a name from the box wins over a search by the
// typed name.
int32_t TContFieldDialog::BlockFirstID() const
{
  if (!FContactFields)
    return 0;
  if (!NewField())
    return FContactFields->Items(FIndex)->GetidField();
  // The row is looked up by its text because in an editable box the current index can still point
  // to the row chosen before typing.
  const int chosen = NameCB->findText(NameCB->currentText());
  if (chosen >= 0)
    if (const TContactField* field = FContactFields->FindField(NameCB->itemData(chosen).toInt());
        field && field->GetType() == ftAddress)
      return field->GetidField();
  const int index = FContactFields->IndexOfField(TypedName(), ftAddress, false);
  // The match may be a part inside the block, so its parent id is returned to get to the first
  // part.
  return index < 0 ? 0 : FContactFields->Items(index)->GetidParent();
}

// Each row's data is either the id of an existing part or, for the five stock parts of a new
// block, an offset from 0 to 4. StoreAddrFields tells them apart by that range.
void TContFieldDialog::UpdateAddrFields()
{
  AddrFieldsLB->clear();
  const int32_t first = BlockFirstID();
  if (first != 0)
  {
    const QString block = FContactFields->FindField(first)->GetAddressName();
    for (int i = 0; i < FContactFields->Count(); ++i)
    {
      const TContactField* part = FContactFields->Items(i);
      if (part->GetidParent() != first || !part->GetEnabled())
        continue;
      QString name = part->GetName();
      // The block's name is cut from the front of the part's: in a block "Home", "Home Street" is
      // listed as "Street".
      if (name.startsWith(block))
        name = name.mid(block.size());
      auto* row = new QListWidgetItem(name.trimmed(), AddrFieldsLB);
      row->setData(Qt::UserRole, part->GetidField());
    }
  }
  else
    for (int offset = 0; offset < 5; ++offset)
    {
      auto* row = new QListWidgetItem(GetLangStr(StockPartText + offset), AddrFieldsLB);
      row->setData(Qt::UserRole, offset);
    }
  AddrFieldsLB->setCurrentRow(0);
  UpdateAddrButtons();
}

// The first part identifies the whole block, so it cannot be renamed or deleted here. It shows up
// as offset 0 in a stock block, or as the block's own id in an existing one.
void TContFieldDialog::UpdateAddrButtons()
{
  const int row = AddrFieldsLB->currentRow();
  const int32_t value = row >= 0 ? AddrFieldsLB->item(row)->data(Qt::UserRole).toInt() : 0;
  const bool editable = row >= 0 && value != 0 && (NewField() || value != BlockFirstID());
  AddrEdBtn->setEnabled(editable);
  AddrDelBtn->setEnabled(editable);
  AddrUpBtn->setEnabled(row > 0);
  AddrDownBtn->setEnabled(row >= 0 && row < AddrFieldsLB->count() - 1);
  AddrAddBtn->setEnabled(FContactFields);
}

// Makes the block in the list match the rows: removes parts no longer listed, then adds, orders
// and names the rest. FIndex must already point to the block's first part.
void TContFieldDialog::StoreAddrFields()
{
  if (!FContactFields || FIndex < 0)
    return;
  const int32_t first = FContactFields->Items(FIndex)->GetidField();
  QList<int32_t> carried;
  for (int i = 0; i < AddrFieldsLB->count(); ++i)
  {
    const int32_t value = AddrFieldsLB->item(i)->data(Qt::UserRole).toInt();
    // Stock offsets turn into ids counted from the first part: with a first id of 200, offset 3
    // becomes 203. Values above 4 are ids already.
    carried << (value > 4 ? value : first + value);
  }
  // Runs backwards so that a deletion doesn't shift the parts still to be checked.
  for (int i = FContactFields->Count() - 1; i >= 0; --i)
  {
    const TContactField* part = FContactFields->Items(i);
    if (part->GetidParent() == first && part->GetEnabled() && part->GetidField() != first &&
        !carried.contains(part->GetidField()))
      FContactFields->DeleteField(part->GetidField(), false, false);
  }
  // Finds the lowest position of the block's enabled parts, where the rows are laid out from. With
  // none enabled it stays at the end of the list.
  int start = FContactFields->Count();
  for (int i = 0; i < FContactFields->Count(); ++i)
    if (FContactFields->Items(i)->GetidParent() == first && FContactFields->Items(i)->GetEnabled())
      start = std::min(start, i);
  for (int i = 0; i < carried.size(); ++i)
  {
    const int32_t id = carried[i];
    int position = FContactFields->AddAddressField(QString(), first, id);
    if (position < 0)
      continue;
    // Row i goes to start + i, but not beyond the last enabled position: with start 6 and 8
    // enabled fields, row 2 goes to 7 instead of 8. The position is looked up again by id
    // afterwards because the move changes it.
    FContactFields->Move(position, std::min(start + i, FContactFields->EnabledCount() - 1));
    if (id != first)
      FContactFields->FindField(id)->SetName(AddrFieldsLB->item(i)->text());
  }
  // Deleting, adding and moving parts can shift the block, so FIndex is found again from the id.
  FIndex = FContactFields->IndexOfField(first);
}

// A part can only be added to a block that is in the list, so a new address is created there
// before OK. This happens once; FNewAddrField stops a second click from creating another.
void TContFieldDialog::AddrAddBtnClick()
{
  if (!FContactFields)
    return;
  if (NewField() || FNewAddrField)
  {
    if (!FNewAddrField)
    {
      const int32_t chosen = BlockFirstID();
      const QString name = TypedName().isEmpty() ? GetLangStr(NewAddressText) : TypedName();
      // A block that already exists is passed by its id with an empty name; otherwise the name is
      // passed with the id 0.
      FIndex = FContactFields->AddAddress(chosen != 0 ? QString() : name, chosen);
      if (FIndex < 0)
        return;
      FNewAddrField = true;
    }
  }
  // Names, order and deletions made in the rows must reach the list first, since UpdateAddrFields
  // rebuilds the rows from it after a part is added.
  StoreAddrFields();
  int index = -1;
  if (AddAddrField(this, *FContactFields, FContactFields->Items(FIndex)->GetidField(), index) && index >= 0)
  {
    // The block now exists in the list as an address, so the type may no longer change.
    TypeCB->setEnabled(false);
    UpdateAddrFields();
  }
}

void TContFieldDialog::ValueAddBtnClick()
{
  QString value;
  if (!InputText(this, GetLangStr(ValueCaptionText), GetLangStr(ValuePromptText), true, value))
    return;
  ValuesLB->addItem(value);
  ValuesLB->setCurrentRow(ValuesLB->count() - 1);
  UpdateButtons();
}

void TContFieldDialog::FormatBtnClick()
{
  QString value1;
  QString value2;
  if (FormatCB->count() > 3)
  {
    const QString custom = FormatCB->itemText(3);
    // Only the first slash separates: "On/Off" gives "On" and "Off", and text without a slash
    // becomes the first value with the second left empty.
    const int slash = custom.indexOf(u'/');
    value1 = slash < 0 ? custom : custom.left(slash);
    value2 = slash < 0 ? QString() : custom.mid(slash + 1);
  }
  if (!EditYesNoValues(this, value1, value2))
    return;
  const QString pair = value1 + '/' + value2;
  // A pair that is already listed is selected, so the box gets no duplicate.
  if (const int existing = FormatCB->findText(pair); existing >= 0)
  {
    FormatCB->setCurrentIndex(existing);
    return;
  }
  if (FormatCB->count() > 3)
    FormatCB->setItemText(3, pair);
  else
    FormatCB->addItem(pair);
  FormatCB->setCurrentIndex(3);
}

// Addresses take their own path and return early, because StoreAddrFields handles the whole block.
// Other types first get hold of the field, new or existing, and then set its type and options.
void TContFieldDialog::OKBtnClick()
{
  const int entry = TypeEntry();
  const QString name = TypedName();
  if (entry == teAddress && FContactFields)
  {
    if (NewField() && !FNewAddrField)
    {
      const int32_t chosen = BlockFirstID();
      FIndex = FContactFields->AddAddress(chosen != 0 ? QString() : name, chosen);
    }
    else
      FContactFields->Items(FIndex)->SetAddressName(name);
    FNewAddrField = false;
    StoreAddrFields();
    return;
  }
  if (NewField())
  {
    // A name picked from the box adds the known field by its id. A typed name goes to AddNewField
    // when the dialog was opened with index -1, and to AddField with id 0 otherwise.
    const int chosen = NameCB->findText(NameCB->currentText());
    if (chosen >= 0)
      FIndex = FFields.AddField(QString(), NameCB->itemData(chosen).toInt());
    else if (FDontCheckName)
      FIndex = FFields.AddNewField(name);
    else
      FIndex = FFields.AddField(name, 0);
    // Nothing was added, so no field may be touched; the negative FIndex makes EditField return
    // false although the dialog closes with OK.
    if (FIndex < 0)
      return;
    // The section counts only while its box is shown; the general section, row 0, is stored as
    // shown at the bottom.
    if (FContactFields && SectionCB->isVisibleTo(this) && SectionCB->currentIndex() == 0)
      FContactFields->Items(FIndex)->SetShowAtBottom(true);
  }
  else
    FFields.Items(FIndex)->SetName(name);
  TBaseField* field = FFields.Items(FIndex);
  auto* contactField = FContactFields ? FContactFields->Items(FIndex) : nullptr;
  // Cleared for every type, so a field that is no longer a date, or whose task box is unticked,
  // doesn't keep an old task category.
  if (contactField)
    contactField->SetTaskCategory(-1);
  // Indexed by the type entry, so the order must be that of the entries in the type box.
  static const TFieldType types[] = {ftText, ftPhone, ftAddress, ftDate, ftComboBox, ftYesNo, ftCheckBox, ftCheckList};
  TFieldType type = types[std::max(0, entry)];
  // The type box has no entry for ftInternet and shows it as text; without this, confirming such a
  // field would turn it into a plain text field.
  if (entry == teText && (FDefaultType == ftInternet || field->GetType() == ftInternet))
    type = ftInternet;
  field->SetType(type);
  if (entry == teDate && contactField)
  {
    if (ShowAsTaskCB->isChecked())
      contactField->SetTaskCategory(CategoryCB->currentIndex() <= 0 ? 0 : CategoryCB->currentData().toInt());
    contactField->SetShowAtBottom(ShowAtBottomCB->isChecked());
  }
  else if (entry == teList || entry == teCheckList)
  {
    QStringList values;
    for (int i = 0; i < ValuesLB->count(); ++i)
      values << ValuesLB->item(i)->text();
    SetLines(field->GetValues(), values);
  }
  else if (entry == teYesNo)
  {
    const QString format = FormatCB->currentText();
    // Two values are stored in each case, the second one empty when the format has no slash.
    const int slash = format.indexOf(u'/');
    SetLines(field->GetValues(), {slash < 0 ? format : format.left(slash), slash < 0 ? QString() : format.mid(slash + 1)});
  }
}

// Escape reaches a dialog as reject too, so the clean-up sits here and not just behind the Cancel
// button.
void TContFieldDialog::reject()
{
  CancelBtnClick();
  TParentModalForm::reject();
}

// Removes a block that AddrAddBtnClick created for a new address. Resetting the flag keeps a
// second call from deleting another field.
void TContFieldDialog::CancelBtnClick()
{
  if (FNewAddrField && FContactFields && FIndex >= 0)
    FContactFields->DeleteField(FContactFields->Items(FIndex)->GetidField(), true, false);
  FNewAddrField = false;
}

// index is changed only on success. It then holds the field's position after storing, which may
// differ from the one passed in.
bool EditField(QWidget* owner, TBaseFieldList& fields, int& index, int defaultType)
{
  TContFieldDialog dialog(owner, fields, index, defaultType);
  if (dialog.ShowParentModal() != IDOK || dialog.FIndex < 0)
    return false;
  index = dialog.FIndex;
  return true;
}
