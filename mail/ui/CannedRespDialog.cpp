/*
 * Lets the user name, order, add, delete and edit canned mail responses in a table with an HTML
 * editor below it. Prepare loads the templates and fills the table, so it runs before the dialog
 * is shown. FRows holds the templates in the order of the table, while FRespList also keeps the
 * ones deleted from it until OK. FShownRow is the row whose text is in the editor, and edits reach
 * a template through TakeEditedText alone, which has to run before that row changes. OK compares
 * FRows with FRespList and writes the outcome in one transaction.
 */
#include "mail/ui/CannedRespDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/HTMLText.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "mail/ui/HTMLEditFrame.h"
#include "mail/ui/ReportedStep.h"
#include "model/items/Attachment.h"
#include "model/items/Template.h"
#include "model/items/WriteTransaction.h"

namespace
{
constexpr int UnnamedResponseText = /*lang*/ 410;
constexpr int DeleteResponseText = /*lang*/ 6228;
constexpr int CannedQuestionCaptionText = /*lang*/ 82;
constexpr int CannedDialogCaptionText = /*lang*/ 6226;
constexpr int CannedAddText = /*lang*/ 12;
constexpr int CannedDeleteText = /*lang*/ 13;
constexpr int CannedMoveUpText = /*lang*/ 43;
constexpr int CannedMoveDownText = /*lang*/ 44;
// The longest name made from a response's text, before "...".
constexpr int ResponseNameLength = 27;
}  // namespace

// Makes a name from the first line of the text. Trimming before the split skips leading blank
// lines; the result is empty when that line shows nothing, and ShownName then falls back to a
// fixed caption.
QString GetNameFromHTML(const QString& Html)
{
  QString Name = HTMLToText(Html, true).trimmed();
  // The editor keeps typed blanks as no-break spaces; in a name they are blanks.
  Name = Name.section(u'\n', 0, 0).remove(u'\r').remove(QChar(0x200B)).replace(QChar(0xA0), u' ').trimmed();
  // A line of 40 characters becomes 27 and the dots, 30 in all; one of exactly 27 stays whole.
  if (Name.size() > ResponseNameLength)
    Name = Name.left(ResponseNameLength) + QStringLiteral("...");
  return Name;
}

TCannedRespDialog::TCannedRespDialog(QWidget* Owner, TDB& DB)
  : TParentModalForm(Owner), FDB(DB), FRespList(std::make_unique<TTemplateList>(DB))
{
  setObjectName(QStringLiteral("CannedRespDialog"));
  SetTag(this, -CannedDialogCaptionText);
  setMinimumSize(SPix(this, 320), SPix(this, 360));
  TopPan = new QWidget(this);
  TopPan->setObjectName(QStringLiteral("TopPan"));
  TopPan->setMinimumHeight(SPix(this, 155));
  ListSG = new QTableWidget(0, 1, TopPan);
  ListSG->setObjectName(QStringLiteral("ListSG"));
  ListSG->horizontalHeader()->hide();
  ListSG->verticalHeader()->hide();
  ListSG->horizontalHeader()->setStretchLastSection(true);
  ListSG->setSelectionMode(QAbstractItemView::SingleSelection);
  ListSG->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListSG->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::SelectedClicked);
  ListSG->setShowGrid(false);
  ListSG->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ListSG->verticalHeader()->setDefaultSectionSize(ListSG->fontMetrics().height() + 3);
  AddBtn = new QPushButton(TopPan);
  AddBtn->setObjectName(QStringLiteral("AddBtn"));
  SetTag(AddBtn, -CannedAddText);
  DeleteBtn = new QPushButton(TopPan);
  DeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));
  SetTag(DeleteBtn, -CannedDeleteText);
  MoveUpBtn = new QPushButton(TopPan);
  MoveUpBtn->setObjectName(QStringLiteral("MoveUpBtn"));
  SetTag(MoveUpBtn, -CannedMoveUpText);
  MoveDownBtn = new QPushButton(TopPan);
  MoveDownBtn->setObjectName(QStringLiteral("MoveDownBtn"));
  SetTag(MoveDownBtn, -CannedMoveDownText);
  auto* Buttons = new QVBoxLayout;
  for (QPushButton* Button : {AddBtn, DeleteBtn, MoveUpBtn, MoveDownBtn})
  {
    // Push buttons in a dialog are auto-default, so Enter could press one of these instead of OK.
    Button->setAutoDefault(false);
    Buttons->addWidget(Button);
  }
  Buttons->addStretch();
  auto* TopLayout = new QHBoxLayout(TopPan);
  TopLayout->setContentsMargins(0, 0, 0, 0);
  TopLayout->addWidget(ListSG, 1);
  TopLayout->addLayout(Buttons);
  BottomPan = new QWidget(this);
  BottomPan->setObjectName(QStringLiteral("BottomPan"));
  // The editor keeps room for a few lines however the dialog is sized.
  BottomPan->setMinimumHeight(SPix(this, 150));
  HTMLEditFrame1 = new THTMLEditFrame(BottomPan, DB);
  HTMLEditFrame1->setObjectName(QStringLiteral("HTMLEditFrame1"));
  auto* BottomLayout = new QVBoxLayout(BottomPan);
  BottomLayout->setContentsMargins(0, 0, 0, 0);
  BottomLayout->addWidget(HTMLEditFrame1);
  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setChildrenCollapsible(false);
  Splitter1->addWidget(TopPan);
  Splitter1->addWidget(BottomPan);
  // Index 1 is the editor's pane: it takes the extra height when the dialog grows.
  Splitter1->setStretchFactor(1, 1);
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  // OK writes first and closes only when that worked.
  disconnect(OKBtn, nullptr, this, nullptr);
  connect(OKBtn, &QPushButton::clicked, this, [this] { Reported([this] { OKBtnClick(); }); });
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(Splitter1, 1);
  Layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));

  connect(AddBtn, &QPushButton::clicked, this, [this] { Reported([this] { AddBtnClick(); }); });
  connect(DeleteBtn, &QPushButton::clicked, this, [this] { Reported([this] { DeleteBtnClick(); }); });
  connect(MoveUpBtn, &QPushButton::clicked, this, [this] { Reported([this] { MoveBtnClick(true); }); });
  connect(MoveDownBtn, &QPushButton::clicked, this, [this] { Reported([this] { MoveBtnClick(false); }); });
  connect(ListSG, &QTableWidget::currentCellChanged, this, [this](int Row) {
    Reported([this, Row] {
      // The row already in the editor is not loaded again.
      if (Row != FShownRow)
        ListSGSelectCell(Row);
      UpdateBtn();
    });
  });
  // A name typed in the list is the response's own.
  connect(ListSG, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* Item) {
    // Cells filled by the code raise this signal too; FFilling keeps their texts from being taken
    // as typed names.
    if (FFilling)
      return;
    if (TTemplate* Template = RowTemplate(Item->row()))
    {
      Template->SetName(Item->text().trimmed());
      // A name typed empty gives way to the one made from the text. The guard keeps that one out
      // of FName, so it can still follow the text until OK.
      if (Template->FName.isEmpty())
      {
        FFilling = true;
        Item->setText(ShownName(*Template));
        FFilling = false;
      }
    }
  });
  SetLangStr(this);
  resize(SPix(this, 520), SPix(this, 480));
}

TCannedRespDialog::~TCannedRespDialog()
{
  // Dragging the splitter changes the height of TopPan without resizing the dialog, so resizeEvent
  // does not see it; the last height is taken here.
  if (isVisible() || FLastRect.isValid())
    FLastTopHeight = TopPan->height();
  // The frame is a child widget and is destroyed after the members, among them the attachment
  // lists it was given; it lets go while they still exist.
  HTMLEditFrame1->Done();
}

// Null for a row outside FRows, which covers the -1 of a table without a current cell and the
// placeholder row of an empty list. The callers rely on this as their range check.
TTemplate* TCannedRespDialog::RowTemplate(int Row) const
{
  return Row >= 0 && Row < static_cast<int>(FRows.size()) ? FRows[Row] : nullptr;
}

void TCannedRespDialog::Prepare(const QString& NewHTML, TAttachmentList* NewAtt)
{
  if (FLastRect.isValid())
    setGeometry(FLastRect);
  // With 200 remembered in a dialog 480 high the editor gets 280; with 400 only 80 would be left,
  // so its minimum height is used instead.
  if (FLastTopHeight > 0)
    Splitter1->setSizes({FLastTopHeight, std::max(BottomPan->minimumHeight(), height() - FLastTopHeight)});
  HTMLEditFrame1->FDefTextColor = clBlack;
  FRespList->Load(ttCannedResponse);
  TTemplate* New = nullptr;
  if (!NewHTML.isEmpty())
  {
    New = FRespList->AddNew();
    New->SetType(ttCannedResponse);
    New->SetName(GetNameFromHTML(NewHTML));
    New->FText.SetText(NewHTML);
    // Only the inline pictures of what the text came with belong to the response.
    if (NewAtt)
    {
      // The list is found by the template's id, so the editor gets this same one when the row is
      // selected.
      TAttachmentList* Own = GetAttachments(New->FidTemplate);
      for (int I = 0; I < NewAtt->Count(); ++I)
      {
        TAttachment* Given = (*NewAtt)[I];
        if (Given->FCID.isEmpty())
          continue;
        // Bytes not read yet come from the vault before the copy takes them.
        if (!Given->IsDataLoaded() && !Given->IsDataInFile() && Given->IsStored())
          Given->GetDataStream();
        Own->AddNew()->Assign(*Given, false);
      }
    }
  }
  FRows.clear();
  for (int I = 0; I < FRespList->Count(); ++I)
    FRows.push_back((*FRespList)[I]);
  FFilling = true;
  // An empty list still shows one row, a placeholder with no template behind it.
  ListSG->setRowCount(std::max<int>(1, static_cast<int>(FRows.size())));
  for (int Row = 0; Row < static_cast<int>(FRows.size()); ++Row)
    SetCell(Row, FRows[Row], ShownName(*FRows[Row]));
  FFilling = false;
  SetListEnabled(!FRows.empty());
  if (New)
  {
    // The user names the new response at once.
    const int Last = static_cast<int>(FRows.size()) - 1;
    ListSG->setCurrentCell(Last, 0);
    ListSG->setFocus();
    ListSG->editItem(ListSG->item(Last, 0));
  }
  else if (!FRows.empty())
  {
    ListSG->setCurrentCell(0, 0);
    ListSG->setFocus();
  }
  else
  {
    SetCell(0, nullptr, QString());
    ListSG->clearSelection();
    HTMLEditFrame1->Init(nullptr);
    HTMLEditFrame1->SetText(QString());
  }
  // Setting the current cell normally loads the editor through the signal; this covers a current
  // cell for which that has not happened.
  if (FShownRow < 0 && ListSG->currentRow() >= 0)
    ListSGSelectCell(ListSG->currentRow());
  UpdateBtn();
}

// The result is for showing only: FName stays empty, so a response without a name of its own keeps
// following its text.
QString TCannedRespDialog::ShownName(const TTemplate& Template) const
{
  if (!Template.FName.isEmpty())
    return Template.FName;
  const QString Made = GetNameFromHTML(Template.FText.Text());
  return Made.isEmpty() ? GetLangStr(UnnamedResponseText) : Made;
}

// The template is recorded only if FRows already has the row; the placeholder of an empty list
// gets just its cell. FFilling is put back to its former value, not to false, so that a call
// inside a longer fill does not end the guard early.
void TCannedRespDialog::SetCell(int Row, TTemplate* Template, const QString& Text)
{
  const bool Was = FFilling;
  FFilling = true;
  auto* Item = new QTableWidgetItem(Text);
  // The placeholder has no response that could take a typed name.
  if (!Template)
    Item->setFlags(Item->flags() & ~Qt::ItemIsEditable);
  ListSG->setItem(Row, 0, Item);
  if (Row < static_cast<int>(FRows.size()))
    FRows[Row] = Template;
  FFilling = Was;
}

// The Add button is left alone, since it is the way out of an empty list.
void TCannedRespDialog::SetListEnabled(bool Enabled)
{
  ListSG->setEnabled(Enabled);
  HTMLEditFrame1->setEnabled(Enabled);
}

// One list per template, made on first request and kept for the dialog's life. The lists are held
// by pointer, so the one the editor uses stays in place when the vector grows.
TAttachmentList* TCannedRespDialog::GetAttachments(int32_t idTemplate)
{
  for (const auto& List : FAttachmentLists)
    if (List->FidParent == idTemplate)
      return List.get();
  FAttachmentLists.push_back(std::make_unique<TAttachmentList>(FDB, idTemplate));
  return FAttachmentLists.back().get();
}

void TCannedRespDialog::TakeEditedText()
{
  TTemplate* Template = RowTemplate(FShownRow);
  if (!Template || !HTMLEditFrame1->Modified())
    return;
  Template->FText.SetText(HTMLEditFrame1->GetText());
  // Without this the next call would take the same text again.
  HTMLEditFrame1->HTMLEd->ClearModified();
  // The cell shows a name made from the old text, so it is renewed.
  if (Template->FName.isEmpty())
    SetCell(FShownRow, Template, ShownName(*Template));
}

// The order matters: the edited text is taken while FShownRow still names the old row and before
// SetText replaces it. For a row without a template FShownRow becomes -1, and TakeEditedText then
// does nothing.
void TCannedRespDialog::ListSGSelectCell(int Row)
{
  TakeEditedText();
  TTemplate* Template = RowTemplate(Row);
  FShownRow = Template ? Row : -1;
  HTMLEditFrame1->Done();
  if (!Template)
  {
    HTMLEditFrame1->Init(nullptr);
    HTMLEditFrame1->SetText(QString());
    return;
  }
  HTMLEditFrame1->Init(GetAttachments(Template->FidTemplate));
  HTMLEditFrame1->SetText(Template->FText.Text());
}

void TCannedRespDialog::AddBtnClick()
{
  TTemplate* Template = FRespList->AddNew();
  Template->SetType(ttCannedResponse);
  SetListEnabled(true);
  int Row = 0;
  // The placeholder of an empty list is reused as row 0. Otherwise the row goes to the end: with
  // three responses in rows 0 to 2 the new one gets row 3.
  if (RowTemplate(0))
  {
    Row = ListSG->rowCount();
    ListSG->setRowCount(Row + 1);
  }
  // FRows has to grow first, as SetCell does not add a row to it.
  if (Row >= static_cast<int>(FRows.size()))
    FRows.resize(Row + 1, nullptr);
  SetCell(Row, Template, GetLangStr(UnnamedResponseText));
  ListSG->setCurrentCell(Row, 0);
  // If the placeholder was already the current cell, no signal has come and the editor is loaded
  // here.
  if (FShownRow != Row)
    ListSGSelectCell(Row);
  HTMLEditFrame1->FocusText();
  UpdateBtn();
}

void TCannedRespDialog::DeleteBtnClick()
{
  const int Row = ListSG->currentRow();
  if (!RowTemplate(Row))
    return;
  if (PromptMessageBox(GetLangStr(DeleteResponseText), GetLangStr(CannedQuestionCaptionText),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // The response stays in the list until OK, which deletes what no row holds.
  FShownRow = -1;
  // With FShownRow at -1 the text left in the editor is dropped. Otherwise the ListSGSelectCell
  // below would write it into the response that moves up into this row.
  FRows.erase(FRows.begin() + Row);
  if (FRows.empty())
  {
    FFilling = true;
    ListSG->setRowCount(1);
    SetCell(0, nullptr, QString());
    ListSG->clearSelection();
    FFilling = false;
    HTMLEditFrame1->Done();
    HTMLEditFrame1->Init(nullptr);
    HTMLEditFrame1->SetText(QString());
    SetListEnabled(false);
  }
  else
  {
    // Removing the row can move the current cell by itself; the handler must not load the editor
    // for that passing state.
    ListSG->blockSignals(true);
    ListSG->removeRow(Row);
    ListSG->blockSignals(false);
    // Deleting row 2 of three selects row 1, the new last one; deleting row 0 selects row 0, which
    // is the former row 1.
    const int Next = std::min(Row, static_cast<int>(FRows.size()) - 1);
    ListSG->setCurrentCell(Next, 0);
    // Called directly because the current cell may already be Next, and then no signal comes.
    ListSGSelectCell(Next);
    ListSG->setFocus();
  }
  UpdateBtn();
}

void TCannedRespDialog::MoveBtnClick(bool Up)
{
  const int Row = ListSG->currentRow();
  const int Other = Up ? Row - 1 : Row + 1;
  // This also stops a move past either end: up from row 0 asks for row -1, which has no template.
  if (!RowTemplate(Row) || !RowTemplate(Other))
    return;
  // Taken before the swap, while FShownRow still matches its template. It may also renew the cell
  // text that is exchanged below.
  TakeEditedText();
  std::swap(FRows[Row], FRows[Other]);
  const QString Text = ListSG->item(Row, 0)->text();
  SetCell(Row, FRows[Row], ListSG->item(Other, 0)->text());
  SetCell(Other, FRows[Other], Text);
  // The editor shows the same response, now in the other row.
  FShownRow = Other;
  ListSG->blockSignals(true);
  ListSG->setCurrentCell(Other, 0);
  ListSG->blockSignals(false);
  ListSG->setFocus();
  UpdateBtn();
}

void TCannedRespDialog::UpdateBtn()
{
  const int Row = ListSG->currentRow();
  const bool Has = RowTemplate(Row) != nullptr;
  DeleteBtn->setEnabled(Has);
  MoveUpBtn->setEnabled(Has && Row > 0);
  // Of three rows, row 0 cannot go up and row 2 cannot go down.
  MoveDownBtn->setEnabled(Has && Row < static_cast<int>(FRows.size()) - 1);
}

void TCannedRespDialog::OKBtnClick()
{
  TakeEditedText();
  // Deletions, names, order and pictures share this transaction, and the dialog closes only after
  // the commit.
  TWriteTransaction Transaction(FDB, false);
  // A response no row holds any more goes, with its pictures.
  std::vector<int32_t> Gone;
  for (int I = 0; I < FRespList->Count(); ++I)
    if (std::find(FRows.begin(), FRows.end(), (*FRespList)[I]) == FRows.end())
      Gone.push_back((*FRespList)[I]->FidTemplate);
  // The ids were gathered first, so that deleting does not disturb the loop over FRespList.
  for (const int32_t id : Gone)
  {
    TAttachmentList* Files = GetAttachments(id);
    // A response that was never shown has a list made just now, so its pictures are loaded before
    // they can be deleted.
    Files->Load(false);
    // Counting down keeps the remaining indexes right while entries go.
    for (int I = Files->Count() - 1; I >= 0; --I)
      Files->Delete(I, true);
    FRespList->DeleteTemplate(id, true);
  }
  for (int Row = 0; Row < static_cast<int>(FRows.size()); ++Row)
  {
    // The text of the cell is what gets stored, so a name made from the text becomes the
    // response's own here. FRows has no null entries, since the placeholder row is not in it.
    FRows[Row]->SetName(ListSG->item(Row, 0)->text());
    FRows[Row]->SetIndex(Row);
  }
  // Lists of responses deleted above are passed over, so their pictures are not stored again.
  for (const auto& Files : FAttachmentLists)
    if (FRespList->FindTemplate(static_cast<int32_t>(Files->FidParent)))
      Files->Store(true, false);
  FRespList->Store(true);
  Transaction.Commit();
  accept();
}

void TCannedRespDialog::resizeEvent(QResizeEvent* Event)
{
  TParentModalForm::resizeEvent(Event);
  // Sizes set while the dialog is still hidden, as in the constructor, are not remembered.
  if (isVisible())
  {
    FLastRect = geometry();
    FLastTopHeight = TopPan->height();
  }
}

// With an empty Html the dialog opens on the existing responses and adds none. The result is true
// only when it was closed with OK, after the changes were written.
bool ManageResponses(QWidget* Owner, TDB& DB, const QString& Html, TAttachmentList* Attachments)
{
  TCannedRespDialog Dialog(Owner, DB);
  Dialog.Prepare(Html, Attachments);
  return Dialog.ShowParentModal() == IDOK;
}
