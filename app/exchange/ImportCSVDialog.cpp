/*
 * Lets the user map the columns of a delimited text file to fields, with the captions of FTable as
 * the one record of that mapping. The constructor reads the lines, collects the field names and
 * starts the first parse by setting the delimiter. Each parse refills the grid and focuses a
 * column, which copies that column's caption into the name box. Edits in the box go back to FTable
 * and to the grid header, and decide whether OK is enabled. FUpdating keeps the grid's own signals
 * from starting this round again while code changes the grid.
 */
#include "app/exchange/ImportCSVDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "model/exchange/CSVExport.h"
#include "model/exchange/ImportFile.h"
#include "model/exchange/ContactImport.h"
#include "model/types/ContactList.h"
#include "model/types/PassEntryField.h"

namespace
{
constexpr int CaptionText = /*lang*/ 1607;
constexpr int NoImportText = /*lang*/ 1601;
constexpr int ImportToText = /*lang*/ 1602;
constexpr int DelimiterText = /*lang*/ 1603;
constexpr int UnmappedText = /*lang*/ 1604;
constexpr int CaptionsText = /*lang*/ 1605;
constexpr int GroupsText = /*lang*/ 220;
constexpr int DateFormatText = /*lang*/ 1606;
constexpr int TagsText = /*lang*/ 225;
constexpr int NotesText = /*lang*/ 226;
constexpr int QuestionCaption = /*lang*/ 82;
constexpr int NewColumnWidth = 80;
constexpr int NotCSVText = /*lang*/ 1613;
}

TImportCSVDialog::TImportCSVDialog(QWidget* owner, TDB& DB, const QString& FileName, bool Contacts)
  : TParentModalForm(owner), FContacts(Contacts)
{
  setObjectName("ImportCSVDialog");
  SetTag(this, -CaptionText);
  // Raised before the dialog is shown, so a file that cannot be read opens nothing.
  const QString Text = ReadImportFile(FileName, TNoMarkEncoding::Utf8ThenAnsi);
  if (!IsImportText(Text))
    throw EImportFormat(GetLangStr(NotCSVText));
  FLines = TextToLines(Text);

  FieldsVT = new QTableWidget(this);
  FieldsVT->setObjectName("FieldsVT");
  FieldsVT->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FieldsVT->setSelectionBehavior(QAbstractItemView::SelectColumns);
  FieldsVT->setSelectionMode(QAbstractItemView::SingleSelection);
  FieldsVT->setWordWrap(false);
  // The arrows choose the column; Tab goes on to the delimiter and the field box, as a user who
  // maps the columns by the keys needs.
  FieldsVT->setTabKeyNavigation(false);
  FieldsVT->setStyleSheet(QStringLiteral("QTableView { gridline-color: #C0C0C0; color: #333333; }"));
  DelimiterLab = new QLabel(this);
  SetTag(DelimiterLab, -DelimiterText);
  DelimiterEd = new QLineEdit(this);
  DelimiterEd->setObjectName("DelimiterEd");
  DelimiterEd->setMaxLength(1);
  DelimiterEd->setMaximumWidth(40);
  DelimiterLab->setBuddy(DelimiterEd);
  CaptionsCB = new QCheckBox(this);
  CaptionsCB->setObjectName("CaptionsCB");
  SetTag(CaptionsCB, -CaptionsText);
  NoImportRB = new QRadioButton(this);
  NoImportRB->setObjectName("NoImportRB");
  SetTag(NoImportRB, -NoImportText);
  ImportToRB = new QRadioButton(this);
  ImportToRB->setObjectName("ImportToRB");
  SetTag(ImportToRB, -ImportToText);
  FieldNameCB = new QComboBox(this);
  FieldNameCB->setObjectName("FieldNameCB");
  FieldNameCB->setEditable(true);
  FieldNameCB->setMaxVisibleItems(12);
  FieldNameCB->setInsertPolicy(QComboBox::NoInsert);
  DateFormatLab = new QLabel(this);
  DateFormatLab->setObjectName("DateFormatLab");
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  // OK asks first and may keep the dialog open.
  disconnect(OKBtn, nullptr, this, nullptr);
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    if (OKBtnClick())
      done(IDOK);
  });

  auto* Options = new QGridLayout;
  Options->addWidget(DelimiterLab, 0, 0);
  Options->addWidget(DelimiterEd, 0, 1);
  Options->addWidget(CaptionsCB, 0, 2, 1, 2);
  Options->addWidget(NoImportRB, 1, 0, 1, 2);
  Options->addWidget(ImportToRB, 2, 0, 1, 2);
  Options->addWidget(FieldNameCB, 2, 2, 1, 2);
  Options->setColumnStretch(3, 1);
  auto* Buttons = DialogLayout::ButtonRow({OKBtn, CancelBtn}, DateFormatLab);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(FieldsVT, 1);
  Layout->addLayout(Options);
  Layout->addLayout(Buttons);
  resize(720, 480);

  QFont Small = font();
  // A font sized in pixels reports a point size of -1 and gets 9 here; 14 is cut to 12, and 10
  // stays 10.
  Small.setPointSize(std::min(Small.pointSize() > 0 ? Small.pointSize() : 9, 12));
  setFont(Small);
  SetLangStr(this);
  DateFormatLab->setText(FormatText(GetLangStr(DateFormatText), {DefaultFormatSettings().ShortDateFormat}));

  if (FContacts)
  {
    // The contact fields in use; the notes, tags and groups after them.
    TContactList Contacts(DB);
    const TContactFieldList& Definitions = Contacts.GetFields();
    for (int I = 0; I < Definitions.Count(); ++I)
      if (Definitions.Items(I)->GetEnabled())
      {
        FFieldNames << Definitions.Items(I)->GetName();
        // Only enabled fields are entered, so looking up the id of a disabled one yields an empty
        // name.
        FStockNames.insert(Definitions.Items(I)->GetidField(), Definitions.Items(I)->GetName());
      }
    // A contact field may already bear one of these names; the check keeps the box from listing it
    // twice.
    for (const int Text : {NotesText, TagsText, GroupsText})
      if (!FFieldNames.contains(GetLangStr(Text)))
        FFieldNames << GetLangStr(Text);
    FieldNameCB->addItems(FFieldNames);
  }
  else
  {
    TPassEntryFieldList Definitions(DB);
    for (int I = 0; I < Definitions.Count(); ++I)
    {
      FieldNameCB->addItem(Definitions.Items(I)->GetName());
      FFieldNames << Definitions.Items(I)->GetName();
      FStockNames.insert(Definitions.Items(I)->GetidField(), Definitions.Items(I)->GetName());
    }
    FieldNameCB->addItem(GetLangStr(TagsText));
    FieldNameCB->addItem(GetLangStr(GroupsText));
  }
  // Filling an empty box selects its first item, which would look like a chosen field. This runs
  // before the signals are connected, so no handler sees the change.
  FieldNameCB->setCurrentIndex(-1);

  connect(DelimiterEd, &QLineEdit::textChanged, this, [this] { DelimiterEdChange(); });
  connect(CaptionsCB, &QCheckBox::clicked, this, [this] { DelimiterEdChange(); });
  // clicked comes from the user alone, not from setChecked, so the handlers below can switch the
  // radio buttons without calling ImportRBClick again.
  connect(NoImportRB, &QRadioButton::clicked, this, [this] { ImportRBClick(); });
  connect(ImportToRB, &QRadioButton::clicked, this, [this] { ImportRBClick(); });
  connect(FieldNameCB, &QComboBox::currentTextChanged, this, [this] { FieldNameCBChange(); });
  connect(FieldsVT->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int Column) { FocusColumn(Column); });
  // Moving up or down within the focused column changes the current cell but not the mapping
  // shown, so only a change of column is passed on.
  connect(FieldsVT, &QTableWidget::currentCellChanged, this, [this](int, int Column) {
    if (!FUpdating && Column != FFocusedColumn)
      FocusColumn(Column);
  });

  // This has to stay last: the text change runs DelimiterEdChange, which needs the connections and
  // the field names made above. Set earlier, it would leave the grid empty.
  DelimiterEd->setText(QString(TryToDetectDelimiter(FLines, RegionalListSeparator())));
}

TImportCSVDialog::~TImportCSVDialog() = default;

void TImportCSVDialog::DelimiterEdChange()
{
  // An empty delimiter keeps the grid of the last one.
  if (DelimiterEd->text().isEmpty())
    return;
  // The parse starts from the lines kept since the constructor, so the file is not read again when
  // the delimiter or the captions switch changes.
  FTable.Load(FLines, DelimiterEd->text().at(0), CaptionsCB->isChecked());
  // Another program's captions find the vault's fields by their usual names.
  if (CaptionsCB->isChecked() && FContacts)
    MatchContactCaptions(FTable, [this](int32_t idField) { return FStockNames.value(idField); });
  else if (CaptionsCB->isChecked())
    FTable.MatchCaptions(FFieldNames, [this](int32_t idField) { return FStockNames.value(idField); });
  ShowTable();
}

void TImportCSVDialog::ShowTable()
{
  // Clearing and filling the grid can move its current cell; without the flag, FocusColumn would
  // run on a half-built grid.
  FUpdating = true;
  FieldsVT->clear();
  FieldsVT->setColumnCount(FTable.ColumnCount());
  // Every record gets its row and one item per column, and all are rebuilt at each parse: 1000
  // records of 8 columns make 8000 items.
  FieldsVT->setRowCount(FTable.RecordCount());
  // Labels are applied only to existing columns, so the column count must be set first.
  FieldsVT->setHorizontalHeaderLabels(FTable.Captions());
  for (int Column = 0; Column < FTable.ColumnCount(); ++Column)
  {
    FieldsVT->setColumnWidth(Column, NewColumnWidth);
    for (int Record = 0; Record < FTable.RecordCount(); ++Record)
      // One line per cell: line breaks of a value are not shown.
      FieldsVT->setItem(Record, Column, new QTableWidgetItem(FirstLine(FTable.Value(Record, Column), 1)));
  }
  FUpdating = false;
  // The flag must be down by now, because FocusColumn raises and lowers the same plain bool. A
  // table without columns focuses -1, meaning none.
  FocusColumn(FTable.ColumnCount() > 0 ? 0 : -1);
}

void TImportCSVDialog::FocusColumn(int Column)
{
  // Stored before the selection below, so that everything reading FFocusedColumn already sees the
  // new column.
  FFocusedColumn = Column;
  if (Column >= 0)
  {
    FUpdating = true;
    FieldsVT->selectColumn(Column);
    FUpdating = false;
  }
  FieldsVTFocusChanged();
}

void TImportCSVDialog::FieldsVTFocusChanged()
{
  // FFocusedColumn is -1 for a table without columns, so Caption has to accept that value.
  const QString Caption = FTable.Caption(FFocusedColumn);
  {
    // Without the blocker, setting the text would run FieldNameCBChange before the radio buttons
    // are set; it is called once, explicitly, at the end.
    const QSignalBlocker Blocker(FieldNameCB);
    FieldNameCB->setCurrentText(Caption);
  }
  (Caption.isEmpty() ? NoImportRB : ImportToRB)->setChecked(true);
  ImportRBClick();
  FieldNameCBChange();
}

void TImportCSVDialog::ImportRBClick()
{
  // Choosing "no import" only empties the box; the resulting text change runs FieldNameCBChange,
  // which clears the column's caption. Choosing the other button leaves an empty box empty until a
  // name is picked or typed.
  if (NoImportRB->isChecked() && !FieldNameCB->currentText().isEmpty())
    FieldNameCB->setCurrentText(QString());
}

// Runs at each keystroke in the editable box, so the caption follows the text as typed, without
// comparing it with the list of fields. The radio buttons follow the text as well: any name means
// import, an empty one means the column is left out.
void TImportCSVDialog::FieldNameCBChange()
{
  const QString Name = FieldNameCB->currentText();
  (Name.isEmpty() ? NoImportRB : ImportToRB)->setChecked(true);
  if (FFocusedColumn >= 0)
  {
    FTable.SetCaption(FFocusedColumn, Name);
    // The table owns the header item and deletes the one it replaces.
    FieldsVT->setHorizontalHeaderItem(FFocusedColumn, new QTableWidgetItem(Name));
  }
  UpdateOK();
}

void TImportCSVDialog::UpdateOK()
{
  // A single named column is enough to import; the rest is left to the question in OKBtnClick.
  OKBtn->setEnabled(FTable.HasCaption());
}

bool TImportCSVDialog::OKBtnClick()
{
  // With 7 columns of which 5 have a name, the user is asked about 2; with all 7 named, the dialog
  // closes without a question.
  const int Unmapped = FTable.UncaptionedCount();
  if (Unmapped == 0)
    return true;
  const QString Text = FormatText(GetLangStr(UnmappedText), {QString::number(Unmapped)});
  return PromptMessageBox(Text, GetLangStr(QuestionCaption), MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}
