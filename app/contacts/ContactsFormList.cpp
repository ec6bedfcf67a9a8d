#include "app/contacts/ContactsForm.h"

#include "app/contacts/ContactsPaint.h"
#include "controls/SearchEdit.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/LangTexts.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/Params.h"
#include "foundation/text/SearchQuery.h"
#include "foundation/text/StringUtils.h"
#include "model/items/ItemUtils.h"
#include "foundation/ui/TagText.h"
#include "foundation/ui/TreeHeader.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/ItemAccess.h"
#include "model/items/ItemType.h"
#include "model/items/Template.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "model/views/ContactView.h"
#include "model/views/GroupView.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace
{
constexpr int ItemsText = /*lang*/ 244;
constexpr int EmptySearchText = /*lang*/ 8840;
constexpr int SelectedText = /*lang*/ 1725;
constexpr int NotFoundText = /*lang*/ 8841;
constexpr int FoundText = /*lang*/ 8842;
constexpr int ColumnHintText = /*lang*/ 2320;
constexpr int NewestFirstText = /*lang*/ 248;
constexpr int CustomizedText = /*lang*/ 2004;
constexpr int FilteredText = /*lang*/ 2010;
constexpr int AddNewText = /*lang*/ 1899;
constexpr int PrivateHiddenText = /*lang*/ 2006;
}

// ---------------------------------------------------------------------------------------------
// The fill

void TContactsForm::UpdateContacts(const QString& SelectedIDs, bool KeepSelected, bool ForFind)
{
  ShowContactsTimer->stop();
  FOnlyFindAsked = FOnlyFindAsked && ForFind;
  if (FJustCommitedID != 0)
    FContSelectedID = QStringList{QString::number(FJustCommitedID)};
  else if (!SelectedIDs.isEmpty())
    FContSelectedID = SplitIDs(SelectedIDs);
  FKeepSelected = KeepSelected;
  if (FLoading)
  {
    // The running fill starts over at its next pause, with what is asked now.
    FCancelSearch = true;
    return;
  }
  UpdateQFButtons();
  FLoading = true;
  SetItemCommandsEnabled(false);
  LoadGroupFilter();
  FScrollOffset = ContactsVT->Model().NodeCount() > 0 ? ContactsVT->verticalScrollBar()->value() : -1;
  try
  {
    StartFill();
  }
  catch (...)
  {
    FLoading = false;
    SetItemCommandsEnabled(true);
    throw;
  }
}

void TContactsForm::StartFill()
{
  FCancelSearch = false;
  // Only the find text changed since the last fill: what earlier finds found still holds.
  FFillForFind = FOnlyFindAsked && !ContactsChanged && !GroupsChanged && !FieldsChanged;
  FOnlyFindAsked = true;
  if (!FFillForFind)
    FFound.clear();
  if (FFieldDefsChanged)
  {
    // Definitions added or changed elsewhere: the values are laid out by them, so every list
    // reads its definitions and then its items again.
    FFieldDefsChanged = false;
    FGrView->GetGroups().GetFields().LoadAll();
    Contacts().GetFields().LoadAll();
    FCollAdrs->GetFields().LoadAll();
    ContactsChanged = GroupsChanged = true;
  }
  if (ContactsChanged)
  {
    ++FFullLoads;
    if (GroupsChanged)
      UpdateGroups();
    Contacts().LoadAll();
    Contacts().LoadGroupNames();
    FCollAdrs->LoadAll();
    FThumbnails.clear();
    FUserNames.clear();
    // A contact gone or back changes the numbers beside the groups.
    FItemCounts.clear();
    GroupsVT->viewport()->update();
    FFilter.Forget();
    // The order and the texts kept point at the contacts that went.
    FSorted.clear();
    FSortedFor.clear();
    FTextsKept = 0;
    ContactsChanged = false;
  }
  else if (GroupsChanged)
  {
    UpdateGroups();
    if (!IsCollAdrActive())
      Contacts().LoadGroupNames();
  }
  // The chosen group's columns and sort keys, before the contacts are put in its order.
  if (FieldsChanged)
  {
    UpdateContactFields();
    FContView->GetPersistentWidths().clear();
  }
  FFilter.HidePrivate = Params::Options.HidePrivate[Params::mContacts];
  FFilter.QFTags = Params::Contacts.QFTags;
  FFilter.QFAttachment = Params::Contacts.QFAttachment;
  FFilter.QFPhones = Params::Contacts.QFPhones;
  FFilter.QFEMails = Params::Contacts.QFEMails;
  FFilter.QFAddresses = Params::Contacts.QFAddresses;
  FFilter.FindField = Params::Contacts.FindField;
  // Finds in another field found other contacts.
  if (FFilter.FindField != FFoundField)
    FFound.clear();
  FFoundField = FFilter.FindField;
  TContactGroup* Group = GetSelectedGroup();
  // The manual order is read again unless only the find text changed.
  if (!FFillForFind)
    Contacts().LoadIndex(Group);
  FFilter.Prepare(IsCollAdrActive() ? nullptr : Group, SearchText(), IsCollAdrActive() ? 0 : GetSelectedidAccount());
  FFillSource = IsCollAdrActive() ? FCollAdrs.get() : &Contacts();
  const QString SortedBefore = FSortedFor;
  SortSource();
  // A list read again or sorted anew holds other contacts than the kept finds point at.
  if (FSortedFor != SortedBefore)
    FFound.clear();
  FFillText = SearchText();
  FFillFromKept = FFillForFind && !FKeepSelected && KeptFound(FFillText, FCandidates);
  if (!FFillFromKept)
    FCandidates.clear();
  FFillNext = 0;
  FListed.clear();
  FSincePause.start();
  {
    const QSignalBlocker Blocker(ContactsVT->selectionModel());
    ContactsVT->Model().Clear();
  }
  // A fill starts with a fresh new-contact row, unless one is being typed into: a refresh that
  // came meanwhile must not take what the user typed. A find keeps the untouched row it has,
  // since a fresh one reads the field definitions from the vault again.
  TContact* Pending = AddNewContact();
  if (!Pending || (!FFillForFind && !Pending->GetModified() && FAddNewEditColumn < 0))
    NewAddNewContact();
  FillChunkStep();
}

void TContactsForm::FillChunkStep()
{
  const std::vector<TContact*>& From = FFillFromKept ? FCandidates : FSorted;
  const int Count = static_cast<int>(From.size());
  const QSet<QString> Kept =
    FKeepSelected ? QSet<QString>(FContSelectedID.begin(), FContSelectedID.end()) : QSet<QString>();
  // A step that starts after a pause lists its first contact before it may pause again.
  const int StepStart = FFillNext;
  for (; FFillNext < Count; ++FFillNext)
  {
    if (FFillNext != StepStart && FFillNext % FillChunk == 0 && FSincePause.elapsed() >= FillPauseMs)
    {
      // What is listed so far shows, and the window takes its keys before the fill goes on; a
      // request meanwhile starts the fill over instead of running inside this one.
      ShowListed();
      FSincePause.start();
      QTimer::singleShot(0, this, [this] {
        if (FCancelSearch)
          StartFill();
        else
          FillChunkStep();
      });
      return;
    }
    // The contacts lie apart in memory and the test of each waits for its first read: the ones
    // a few places on are asked for ahead.
    if (size_t Ahead = size_t(FFillNext) + 8; Ahead < From.size())
      __builtin_prefetch(From[Ahead]);
    TContact* Contact = From[size_t(FFillNext)];
    if (FFilter.Visible(*Contact) || (FKeepSelected && Kept.contains(QString::number(Contact->GetidItem()))))
      FListed.push_back(Contact);
  }
  FinishFill();
}

void TContactsForm::LoadGroupFilter()
{
  if (!FFilter.Filters)
    return;
  FFilter.Filters->clear();
  if (TTemplate* Saved = FSavedFilters->FindTemplate(QString::number(GetSelectedGroupID()), false))
    *FFilter.Filters = Saved->FText.Lines();
}

QString TContactsForm::SortedForKey() const
{
  // What the order depends on: the list, its contacts (a reload makes new ones) and the sort.
  return QStringLiteral("%1:%2:%3")
    .arg(quintptr(FFillSource))
    .arg(FFillSource->Count())
    .arg(FContView->GetSortFields().join(u','));
}

bool TContactsForm::ShowCommitted(TContact* Stored)
{
  // Only a list that is not being filled and that the contact's list fills takes it in place;
  // anything else is filled again.
  if (FLoading || FFillSource != Stored->GetList() || FSorted.size() + 1 != size_t(FFillSource->Count()))
    return false;
  const auto Before = [this](TContact* A, TContact* B) { return FContView->CompareItem(A, B) < 0; };
  FSorted.insert(std::upper_bound(FSorted.begin(), FSorted.end(), Stored, Before), Stored);
  FSortedFor = SortedForKey();
  FFound.clear();
  // The group the contact joined counts it among its members now.
  TContactGroup* Group = IsCollAdrActive() ? nullptr : GetSelectedGroup();
  FFilter.Prepare(Group, SearchText(), IsCollAdrActive() ? 0 : GetSelectedidAccount());
  if (!FFilter.Visible(*Stored))
    return true;
  const auto At = std::upper_bound(FListed.begin(), FListed.end(), Stored, Before);
  const int Row = int(At - FListed.begin()) + (ContactsVT->Model().Root().Children.empty() ||
                                                       !NodeIsAddNew(ContactsVT->Model().Root().Children.front().get())
                                                     ? 0
                                                     : 1);
  FListed.insert(At, Stored);
  {
    // As after a fill: the focus moves without storing or showing on the way.
    const QSignalBlocker Blocker(ContactsVT->selectionModel());
    TTreeNode* Node = ContactsVT->Model().InsertNode(nullptr, Row, Stored, 0);
    ContactsVT->selectionModel()->setCurrentIndex(ContactsVT->Model().IndexOf(Node),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  PlaceAddNewTree();
  ScrollBelowAddNew(ContactsVT->currentIndex());
  FJustCommitedID = 0;
  UpdateStatusBar();
  UpdateContVertTable(false);
  return true;
}

void TContactsForm::SortSource()
{
  TContactList& Source = *FFillSource;
  const QString For = SortedForKey();
  if (!FSortedFor.isEmpty() && For == FSortedFor && FSorted.size() == size_t(Source.Count()))
    return;
  FSorted.clear();
  FSorted.reserve(size_t(Source.Count()));
  for (int I = 0; I < Source.Count(); ++I)
    FSorted.push_back(Source.Items(I));
  // The view's order is its sort keys, then the first name, the last name and the last change.
  // While every key is a field shown as text (the usual order by a name), each contact's texts
  // are read once: the view's comparison reads both contacts' fields for every pair compared.
  std::vector<int32_t> Keys;
  for (const QString& Key : FContView->GetSortFields())
    Keys.push_back(Key.toInt());
  Keys.push_back(ContactField::FirstName);
  Keys.push_back(ContactField::LastName);
  const TContactFieldList& Fields = Source.GetFields();
  const bool TextKeys = std::all_of(Keys.begin(), Keys.end(), [&Fields](int32_t Key) {
    const int Index = Fields.IndexOfField(Key < 0 ? -Key : Key, true);
    return Index >= 0 && Fields.Items(Index)->GetType() != ftDate;
  });
  if (!TextKeys)
  {
    std::stable_sort(FSorted.begin(), FSorted.end(),
                     [this](TContact* A, TContact* B) { return FContView->CompareItem(A, B) < 0; });
    FSortedFor = For;
    return;
  }
  std::vector<int> Indexes;
  for (const int32_t Key : Keys)
    Indexes.push_back(Fields.IndexOfField(Key < 0 ? -Key : Key, true));
  struct TRow
  {
    TContact* Contact;
    QStringList Texts;
  };
  std::vector<TRow> Rows;
  Rows.reserve(FSorted.size());
  for (TContact* Contact : FSorted)
  {
    TRow Row{Contact, {}};
    for (const int Index : Indexes)
      Row.Texts << Contact->GetField(Index);
    Rows.push_back(std::move(Row));
  }
  std::stable_sort(Rows.begin(), Rows.end(), [&Keys](const TRow& A, const TRow& B) {
    for (size_t I = 0; I < Keys.size(); ++I)
      if (const int Order = AnsiCompareText(A.Texts[qsizetype(I)], B.Texts[qsizetype(I)]))
        return (Keys[I] < 0 ? -Order : Order) < 0;
    return CompareDateTime(A.Contact->FLastChanged, B.Contact->FLastChanged) < 0;
  });
  for (size_t I = 0; I < Rows.size(); ++I)
    FSorted[I] = Rows[I].Contact;
  FSortedFor = For;
}

bool TContactsForm::KeptFound(const QString& Text, std::vector<TContact*>& Candidates) const
{
  // Every contact the text finds is among those a text it narrows found: the same text, a text
  // it was typed on from, or no text at all. The smallest such list is tested again.
  const TFoundKept* Best = nullptr;
  for (const TFoundKept& Kept : FFound)
    if ((Kept.Text == Text || Kept.Text.trimmed().isEmpty() || QueryNarrows(Kept.Text, Text)) &&
        (!Best || Kept.Listed.size() < Best->Listed.size()))
      Best = &Kept;
  if (!Best)
    return false;
  Candidates = Best->Listed;
  return true;
}

void TContactsForm::KeepFound(const QString& Text, const std::vector<TContact*>& Listed)
{
  FFound.erase(std::remove_if(FFound.begin(), FFound.end(), [&Text](const TFoundKept& Kept) { return Kept.Text == Text; }),
               FFound.end());
  if (FFound.size() >= KeptFinds)
    FFound.erase(FFound.begin());
  FFound.push_back({Text, Listed});
}

void TContactsForm::KeepFindTexts()
{
  // A slice at a time, so that a key typed meanwhile waits for one slice at the most.
  const int End = std::min(FTextsKept + FillChunk, static_cast<int>(FSorted.size()));
  if (FLoading || End <= FTextsKept)
  {
    FKeepTextsTimer->stop();
    return;
  }
  for (; FTextsKept < End; ++FTextsKept)
    FFilter.KeepText(*FSorted[size_t(FTextsKept)]);
}

void TContactsForm::ShowListed()
{
  const QSignalBlocker Blocker(ContactsVT->selectionModel());
  ContactsVT->Model().Clear();
  if (Params::Contacts.QuickAdd && AddNewContact())
    ContactsVT->Model().AddNode(nullptr, AddNewContact(), AddNewKind);
  ContactsVT->Model().AddNodes(nullptr, FListed);
  PlaceAddNewTree();
}

void TContactsForm::FinishFill()
{
  const auto Done = [this] {
    FLoading = false;
    SetItemCommandsEnabled(true);
    // A refresh's result that came during the fill is merged now.
    if (FMergePending)
      QTimer::singleShot(0, this, [this] {
        if (FMergePending && !FLoading)
          WMSyncFinished();
      });
  };
  try
  {
    ShowListed();
    FitColumns();
    {
      const QSignalBlocker Blocker(ContactsVT->selectionModel());
      if (!(VTSelectNodes(*ContactsVT, FContSelectedID) || ContactsVT->FocusedNode()))
      {
        TTreeNode* Node = ContactsVT->Model().FindNode(FContView->GetSelectedID());
        const auto& Rows = ContactsVT->Model().Root().Children;
        if (!Node && !Rows.empty())
          Node = Rows.size() > 1 && NodeIsAddNew(Rows.front().get()) ? Rows[1].get() : Rows.front().get();
        if (NodeIsAddNew(Node))
          Node = nullptr;
        if (Node)
          ContactsVT->selectionModel()->setCurrentIndex(
            ContactsVT->Model().IndexOf(Node), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      }
    }
    // A contact just added from the new-contact row is brought into view, below the row.
    if (FJustCommitedID != 0 && ContactsVT->FocusedNode())
    {
      PlaceAddNewTree();
      ScrollBelowAddNew(ContactsVT->currentIndex());
    }
    else if (FScrollOffset >= 0)
      ContactsVT->verticalScrollBar()->setValue(FScrollOffset);
    FJustCommitedID = 0;
    PlaceAddNewTree();
    Done();
    // A find changes no contact: the grid keeps its rows and only takes the find text. The
    // card marks the text in its values, so it is built again.
    const bool Card = SplitMode() == ModeCards;
    const bool Rebuild = FMergeFill ? FMergeRebuildsPane : !FFillForFind || Card;
    FMergeFill = false;
    UpdateContVertTable(Rebuild);
    if (FFillForFind && !Card)
      ShowFindInGrid();
  }
  catch (...)
  {
    Done();
    throw;
  }
  ++FFillsDone;
  if (!FKeepSelected)
    KeepFound(FFillText, FListed);
  FTextsKept = 0;
  FKeepTextsTimer->start();
  FContSelectedID.clear();
  FKeepSelected = false;
  UpdateStatusBar();
  UpdateCustomizedPnl();
  ContactsVT->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Columns and bars

void TContactsForm::UpdateContactFields()
{
  FContView->Load(ColumnsKey());
  FFilter.Forget();
  const TNodeTree::TColumnResizeSuspender Suspended(*ContactsVT);
  if (SplitMode() == ModeCards)
  {
    ContactsVT->SetColumnLayout(nullptr);
    ContactsVT->setHeaderHidden(true);
    ContactsAddNewVT->SetColumnLayout(nullptr);
    ContactsVT->setSelectionBehavior(QAbstractItemView::SelectRows);
    UpdateQSortBtn();
  }
  else
  {
    ContactsVT->SetColumnLayout(FContView.get());
    ContactsAddNewVT->SetColumnLayout(FContView.get());
    ContactsAddNewVT->setHeaderHidden(true);
    TTreeModel& Model = ContactsVT->Model();
    for (int Column = 0; Column < FContView->GetColumnCount(); ++Column)
    {
      const int32_t idField = FContView->GetFieldID(Column);
      const QString Name = FContView->GetFieldName(idField);
      // The status and attachments columns show an image instead of their names.
      if (idField == TContactView::StatusField)
        Model.SetColumnIcon(Column, style()->standardIcon(QStyle::SP_DialogYesButton));
      else if (idField == TContactView::AttachmentsField)
        Model.SetColumnIcon(Column, style()->standardIcon(QStyle::SP_FileIcon));
      Model.setHeaderData(
        Column, Qt::Horizontal,
        idField == TContactView::StatusField || idField == TContactView::AttachmentsField ? QString() : Name.toUpper());
      Model.setHeaderData(Column, Qt::Horizontal, GetLangStr(ColumnHintText).arg(Name), Qt::ToolTipRole);
    }
  }
  // Rows of one height let the list lay out a long list without measuring each row; only the
  // photo column makes the focused row taller.
  ContactsVT->setUniformRowHeights(!PhotoColumnVisible());
  FieldsChanged = false;
}

void TContactsForm::FitColumns()
{
  if (SplitMode() != ModeCards && ContactsVT->GetColumnLayout())
    VTHeaderShrink(*ContactsVT, FContView.get(), ContactsVT->width(), ContactsAddNewVT);
}

void TContactsForm::UpdateQFButtons()
{
  for (int I = 0; I < 6; ++I)
  {
    const QSignalBlocker Blocker(QFActions[I]);
    QFActions[I]->setChecked(QuickFilterSetting(I));
  }
}

void TContactsForm::UpdateQSortBtn()
{
  const int32_t Sort = FContView->GetSortField();
  if (Sort == -TContactView::CreatedField)
  {
    QSortBtn->setText(GetLangStr(NewestFirstText));
    QuickFilterTBResize();
    return;
  }
  const int32_t Field = Sort < 0 ? -Sort : Sort;
  if (FContView->FindFieldColumn(Field) < 0)
    return;
  QSortBtn->setText(FContView->GetFieldName(Field) +
                    (Sort < 0 ? QStringLiteral(" \u2193") : QStringLiteral(" \u2191")));
  QuickFilterTBResize();
}

void TContactsForm::UpdateCustomizedPnl()
{
  const bool Filtered = FFilter.Filters && !FFilter.Filters->isEmpty();
  const bool PrivateHidden = Params::Options.HidePrivate[Params::mContacts];
  QStringList Parts;
  if (Filtered)
    Parts << QStringLiteral("<a href=\"filtered\">%1</a>").arg(GetLangStr(FilteredText));
  if (PrivateHidden)
    Parts << QStringLiteral("<a href=\"private\">%1</a>").arg(GetLangStr(PrivateHiddenText));
  QString Text = GetLangStr(CustomizedText);
  if (!Parts.isEmpty())
    Text += QStringLiteral(": ") + Parts.join(QStringLiteral(", "));
  CustomizedLbl->SetCaption(Text);
  const bool Customized = ViewIsCustomized();
  if (!Customized)
    FCurCustTemplateID = 0;
  else if (FCurCustTemplateID == 0)
    FCurCustTemplateID = -1;
  UpdateCustomizedButtons();
  const bool Shown = (CustomizedPnl->isVisibleTo(this) && FPreventCustomizedHide) ||
                     (!CustomizedHidden && (CustomizedPinned || Customized));
  // The box is read from the vault only while the bar shows it, not at every fill of a find.
  if (Shown)
    FillViewTemplates();
  CustomizedPnl->setVisible(Shown);
}

void TContactsForm::UpdateFoundLabel()
{
  const int Count = GetContCount();
  const bool Shown = !SearchText().trimmed().isEmpty() && !(FLoading && Count == 0);
  FindLbl->setVisible(Shown);
  if (!Shown)
    return;
  FindLbl->setText(Count > 0 ? GetLangStr(FoundText).arg(Count) : GetLangStr(NotFoundText));
  // A palette, not a style sheet: a sheet set at every keystroke is parsed and polished again.
  QPalette Colours = FindLbl->palette();
  Colours.setColor(QPalette::WindowText, Count > 0 ? QColor(0x1a, 0x8f, 0x1a) : QColor(0xd0, 0x10, 0x10));
  FindLbl->setPalette(Colours);
}

void TContactsForm::UpdateStatusBar()
{
  UpdateFoundLabel();
  const int Count = GetContCount();
  QPalette Palette = FindCB->palette();
  Palette.setColor(QPalette::Text, Count == 0 && !SearchText().trimmed().isEmpty()
                                     ? QColor(Qt::red)
                                     : palette().color(QPalette::WindowText));
  FindCB->setPalette(Palette);
  QString Text;
  if (Params::Statusbar.ItemsInViewShow)
    Text = GetLangStr(ItemsText).arg(Count);
  const int Selected = static_cast<int>(ContactsVT->SelectedNodes().size());
  if (Params::Statusbar.SelectedInViewShow && Selected > 1)
    Text += QStringLiteral("      ") + GetLangStr(SelectedText) + QStringLiteral(": ") + QString::number(Selected);
  if (OnStatusText)
    OnStatusText(1, Text.trimmed());
  const QString Search = SearchText().trimmed();
  EmptyLbl->setVisible(!Search.isEmpty() && Count == 0 && !FLoading);
  EmptyLbl->setText(GetLangStr(EmptySearchText).arg(SearchText()));
  EmptyLbl->setGeometry(10, 20, std::max(0, ContactsVT->viewport()->width() - 20),
                        EmptyLbl->heightForWidth(std::max(1, ContactsVT->viewport()->width() - 20)));
}

void TContactsForm::FindCBChange()
{
  UpdateContacts(GetContactsSelection(false), false, true);
  GroupsVT->viewport()->update();
  if (!FLoading)
    ContactsVT->scrollTo(ContactsVT->currentIndex());
}

QString TContactsForm::SearchText() const
{
  return FindCB->text();
}

// ---------------------------------------------------------------------------------------------
// Cells

QString TContactsForm::CellText(const TTreeNode& Node, int Column) const
{
  if (NodeIsAddNew(&Node))
  {
    // The list's own row only keeps the place of the row laid over it.
    TContact* Pending = AddNewContact();
    if (!Pending || Node.Item != Pending || Node.Parent != &ContactsAddNewVT->Model().Root())
      return QString();
    if (Column == FirstTextColumn() && Node.Kind == AddNewKind && !Pending->GetModified())
      return GetLangStr(AddNewText);
    if (SplitMode() == ModeCards)
      return Pending->GetShortText();
    return FContView->GetFieldText(*Pending, FContView->GetFieldID(Column), false);
  }
  TContact* Contact = NodeContact(&Node);
  if (!Contact)
    return QString();
  if (SplitMode() == ModeCards)
    return Contact->GetShortText();
  const int32_t idField = FContView->GetFieldID(Column);
  if (idField == TContactView::TagsField)
    return Contact->GetTags();
  QString Text = FContView->GetFieldText(*Contact, idField, false);
  if (idField == TContactView::NotesField)
  {
    Text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    Text.replace(u'\n', u' ');
    Text.replace(u'\r', u' ');
  }
  return Text;
}

bool TContactsForm::PhotoColumnVisible() const
{
  const int Column = FContView->FindFieldColumn(TContactView::PictureField);
  return SplitMode() != ModeCards && Column >= 0 && FContView->GetColumnVisible(Column);
}

bool TContactsForm::HighlightsField(int32_t idField) const
{
  const int32_t Find = FFilter.FindFieldID();
  return Find == 0 || Find == idField;
}

QString TContactsForm::UserNames(const TContact& Contact, int32_t idField)
{
  if (!Access::MultiUser)
    return QString();
  const int64_t id = Contact.GetidItem();
  // A status changed in the list reads the readers again.
  const QPair<int64_t, int32_t> Key(id, idField == TContactView::StatusField ? -1 - Contact.GetStatus() : idField);
  auto Kept = FUserNames.find(Key);
  if (Kept != FUserNames.end())
    return *Kept;
  QString Names;
  switch (idField)
  {
  case TContactView::StatusField:
    Names = GetItemUsers(
      FDB, FDB.ReadFieldAsInt64(EditViewSQL(GetItemType(id), "select ReadAccess from %1 where %2=:P0"), id));
    break;
  case TContactView::CreatedField: Names = GetItemCreatorName(FDB, id); break;
  case TContactView::LastChangedField: Names = GetItemEditorName(FDB, id); break;
  default: break;
  }
  return *FUserNames.insert(Key, Names);
}

QImage TContactsForm::Thumbnail(TContact& Contact)
{
  auto Kept = FThumbnails.find(Contact.GetidItem());
  if (Kept == FThumbnails.end())
  {
    const QImage Photo = Contact.HasPicture() ? ContactsPaint::ThumbnailOf(Contact.GetPicture().Image()) : QImage();
    Kept = FThumbnails.insert(Contact.GetidItem(), Photo);
  }
  return *Kept;
}
