/*
 * Turns the contact list's current layout into a line-based text and back again, so that it can be
 * stored under a name and chosen later. Applying a view first parks the present columns under a
 * reserved parent id, then spreads the text over FContView, the hide-private option and FFilter,
 * and refreshes the list; going back loads the parked columns. FCurCustTemplateID ties the parts
 * together: above 0 it names the view in use. The rest runs the bar that offers these views, with
 * its pin, hide button and link menu.
 */
#include "app/contacts/ContactsForm.h"

#include "foundation/core/ConvertError.h"
#include "foundation/core/LangTexts.h"
#include "foundation/settings/Params.h"
#include "model/items/Template.h"
#include "model/views/ContactView.h"
#include "model/views/Field.h"
#include "foundation/ui/InputTextDialog.h"
#include "relations/dialogs/TemplatesDialog.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QSignalBlocker>
#include <algorithm>
#include <cstdlib>

// The saved views: named sets of columns, sort keys, the hide-private switch and column
// filters, offered by the box on the customised-view bar.

namespace
{
constexpr int NoSavedViewText = /*lang*/ 1308;
constexpr int ManageViewsText = /*lang*/ 1309;
constexpr int SaveViewText = /*lang*/ 17362;
constexpr int ViewNameText = /*lang*/ 17363;
// The box's last entry opens the saved views' editor.
constexpr int ManageEntry = -3;
// Where the columns in use before a saved view wait to be put back.
constexpr int64_t BeforeSavedViewParent = -1;
constexpr int PinText = /*lang*/ 12023;
constexpr int UnpinText = /*lang*/ 12024;
constexpr int ShowPrivateText = /*lang*/ 3239;
constexpr int ClearFilterText = /*lang*/ 7134;

// A drawing pin, upright and hollow when the bar is not pinned, tilted and filled when it is.
QIcon PinIcon(bool Pinned, const QColor& Colour, int Size)
{
  QPixmap Picture(Size, Size);
  Picture.fill(Qt::transparent);
  QPainter Painter(&Picture);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.translate(Size / 2.0, Size / 2.0);
  if (Pinned)
    Painter.rotate(45);
  // The pin is drawn on a 16 by 16 grid centred on the origin, so it scales with the icon: at Size
  // 32 a unit is 2 pixels and the head is 12 wide and 14 high.
  const qreal U = Size / 16.0;
  QPainterPath Head;
  Head.addRoundedRect(QRectF(-3 * U, -7 * U, 6 * U, 7 * U), U, U);
  Painter.setPen(QPen(Colour, std::max<qreal>(1, U)));
  Painter.setBrush(Pinned ? QBrush(Colour) : QBrush(Qt::NoBrush));
  Painter.drawPath(Head);
  Painter.drawLine(QPointF(-5 * U, 0), QPointF(5 * U, 0));
  Painter.drawLine(QPointF(0, 0), QPointF(0, 7 * U));
  return QIcon(Picture);
}
}

// Both flags are static: every contacts form shares them, so hiding or pinning the bar in one
// counts for the others too.
bool TContactsForm::CustomizedHidden = false;
bool TContactsForm::CustomizedPinned = false;

bool TContactsForm::ViewIsCustomized()
{
  // A filter list that is set but empty does not count as customised; that is the state
  // CustomizedClearFilterMIClick leaves behind.
  return (FFilter.Filters && !FFilter.Filters->isEmpty()) || Params::Options.HidePrivate[Params::mContacts] ||
         FCurCustTemplateID > 0;
}

void TContactsForm::FillViewTemplates()
{
  // Clearing and filling the box moves its current index; with signals blocked this is not taken
  // for a choice by the user.
  const QSignalBlocker Blocker(ViewTemplatesCB);
  FViewTemplates->Load(ttContactsView);
  ViewTemplatesCB->clear();
  // Each entry carries its meaning as data: 0 for no saved view, a template's id, or ManageEntry.
  // As the first one added, this entry stays current unless a template below matches
  // FCurCustTemplateID.
  ViewTemplatesCB->addItem(GetLangStr(NoSavedViewText), 0);
  for (int I = 0; I < FViewTemplates->Count(); ++I)
  {
    const TTemplate* Saved = (*FViewTemplates)[I];
    ViewTemplatesCB->addItem(Saved->FName, Saved->FidTemplate);
    if (Saved->FidTemplate == FCurCustTemplateID)
      ViewTemplatesCB->setCurrentIndex(ViewTemplatesCB->count() - 1);
  }
  if (FViewTemplates->Count() > 0)
    ViewTemplatesCB->addItem(GetLangStr(ManageViewsText), ManageEntry);
}

void TContactsForm::ViewTemplatesCBChange(int Index)
{
  // An index below 0 means the box has no current entry, and while the form is loading a change is
  // not acted on.
  if (Index < 0 || FLoading)
    return;
  const int32_t Chosen = ViewTemplatesCB->itemData(Index).toInt();
  if (Chosen == ManageEntry)
  {
    EditCustomizedViewTemplates(this, FDB, ttContactsView);
    FPreventCustomizedHide = true;
    UpdateCustomizedPnl();
    FPreventCustomizedHide = false;
    return;
  }
  // Without a saved view in use there is nothing to put back.
  if (Chosen == 0)
  {
    if (FCurCustTemplateID > 0)
    {
      FPreventCustomizedHide = true;
      RestoreViewBeforeTemplate();
      FPreventCustomizedHide = false;
    }
  }
  else if (const TTemplate* Saved = FViewTemplates->FindTemplate(Chosen))
    ApplyViewTemplate(*Saved);
}

void TContactsForm::ApplyViewTemplate(const TTemplate& Saved)
{
  StoreColumns();
  // The columns in use now come back with the box's first entry.
  const int64_t Key = FContView->GetidParent();
  // The view is stored under the reserved parent by lending it that id for one Store. Its own key
  // must be back before the Store further down, or the saved view's columns would overwrite the
  // parked ones.
  FContView->SetidParent(BeforeSavedViewParent);
  FContView->Store();
  FContView->SetidParent(Key);
  FCurCustTemplateID = Saved.FidTemplate;

  QStringList Filter;
  bool HidePrivateSet = false, SortSet = false, FieldsSet = false;
  for (const QString& Line : Saved.FText.Lines())
  {
    const QString Name = Line.section(u'=', 0, 0);
    // Everything after the first equals sign is kept, since values hold such signs themselves:
    // "Fields=3=120,5=-80" gives the name "Fields" and the value "3=120,5=-80". Only the first
    // line of each known name is a setting; a repeated one joins the filter lines, like any
    // unknown name.
    const QString Value = Line.section(u'=', 1);
    if (Name == QLatin1String("HidePrivate") && !HidePrivateSet)
    {
      HidePrivateSet = true;
      Params::Options.HidePrivate[Params::mContacts] = Value.trimmed().toInt() != 0;
    }
    else if (Name == QLatin1String("SortFields") && !SortSet)
    {
      SortSet = true;
      ApplySortKeys(Value.split(u',', Qt::SkipEmptyParts));
    }
    else if (Name == QLatin1String("Fields") && !FieldsSet)
    {
      FieldsSet = true;
      try
      {
        FContView->GetFields().LoadFromStr(Value);
      }
      catch (const EConvertError&)
      {
        // A pair that is no two numbers ends the columns there; those before it stand.
      }
    }
    else
      Filter << Line;
  }
  FContView->Store();
  FieldsChanged = true;
  FFilter.HidePrivate = Params::Options.HidePrivate[Params::mContacts];
  const QString FilterText = Filter.join(u'\n').trimmed();
  if (FilterText.isEmpty())
  {
    FFilter.Filters.reset();
    FSavedFilters->DeleteAllTemplates();
  }
  else
  {
    // The optional is set before the text is stored, so the filter action below shows as checked.
    // With no filter lines it is reset instead, and the action is unchecked.
    FFilter.Filters = QStringList();
    StoreGroupFilter(FilterText);
  }
  FilterAction->setChecked(FFilter.Filters.has_value());
  ContactsVT->header()->viewport()->update();
  UpdateContacts(GetContactsSelection(false), false);
  SaveData();
}

void TContactsForm::ApplySortKeys(const QStringList& Keys)
{
  // The view takes its keys one by one: the first alone, each further one ascending and then
  // turned once more when it sorts downwards.
  bool First = true;
  for (const QString& Key : Keys)
  {
    // Entries that are no number, or 0, are skipped without using up the first place. "5,-7" sets
    // field 5 alone, then adds 7 twice, the second time to turn it downwards. A negative first key
    // is passed on with its sign.
    bool Ok = false;
    const int32_t Field = Key.trimmed().toInt(&Ok);
    if (!Ok || Field == 0)
      continue;
    if (First)
      FContView->SetSortField(Field);
    else
    {
      FContView->AddSortFiled(std::abs(Field));
      if (Field < 0)
        FContView->AddSortFiled(std::abs(Field));
    }
    First = false;
  }
}

void TContactsForm::RestoreViewBeforeTemplate()
{
  const int64_t Key = FContView->GetidParent();
  // The widths held for the saved view are dropped before the parked columns are loaded, so they
  // do not mix with them.
  FContView->GetPersistentWidths().clear();
  FContView->Load(BeforeSavedViewParent);
  // The view gets its own key again before it is stored, which makes the parked columns its
  // regular ones; otherwise the Store would only write the parked copy anew.
  FContView->SetidParent(Key);
  FContView->Store();
  FieldsChanged = true;
  FFilter.Filters.reset();
  FilterAction->setChecked(false);
  Params::Options.HidePrivate[Params::mContacts] = false;
  FFilter.HidePrivate = false;
  FCurCustTemplateID = 0;
  UpdateContacts(GetContactsSelection(false), false);
}

// Writes the lines that ApplyViewTemplate reads: one each for hide-private, sort keys and columns,
// then the filters as they are. The names before the equals signs must match in both methods.
QString TContactsForm::CurrentViewText()
{
  StoreColumns();
  QStringList Lines;
  Lines << QStringLiteral("HidePrivate=%1").arg(Params::Options.HidePrivate[Params::mContacts] ? 1 : 0);
  Lines << QStringLiteral("SortFields=") + FContView->GetSortFields().join(u',');
  // The columns in their order on screen, a hidden one with a negative width.
  std::vector<int> Columns;
  for (int Column = 0; Column < FContView->GetColumnCount(); ++Column)
    Columns.push_back(Column);
  // Columns that report the same position keep their index order, as the sort is stable.
  std::stable_sort(Columns.begin(), Columns.end(), [this](int A, int B) {
    return FContView->GetColumnPosition(A) < FContView->GetColumnPosition(B);
  });
  QStringList Fields;
  for (const int Column : Columns)
  {
    // The width is at least 1 because the sign alone marks a hidden column: a hidden one of width
    // 0 becomes -1, while -0 would lose the mark. Field 5, hidden at width 80, is written as
    // "5=-80".
    const int32_t Width = std::max<int32_t>(1, FContView->GetColumnWidth(Column));
    Fields << QStringLiteral("%1=%2").arg(FContView->GetFieldID(Column)).arg(FContView->GetColumnVisible(Column) ? Width : -Width);
  }
  Lines << QStringLiteral("Fields=") + Fields.join(u',');
  if (FFilter.Filters)
    Lines << *FFilter.Filters;
  return Lines.join(u'\n');
}

void TContactsForm::StoreCurrentView(const QString& Name)
{
  TTemplate* Saved = FViewTemplates->FindTemplate(Name.trimmed(), true);
  if (!Saved)
    return;
  Saved->SetType(ttContactsView);
  Saved->FText.SetText(CurrentViewText());
  Saved->Store(false);
  // The view just stored is now the one in use, so the box can select it and ViewIsCustomized
  // holds while its id is above 0.
  FCurCustTemplateID = Saved->FidTemplate;
  UpdateCustomizedPnl();
}

void TContactsForm::CustSaveBtnClick()
{
  QString Name;
  // The ampersand that marks a shortcut key in a menu text is taken out for the dialog. Nothing is
  // stored when InputText returns false.
  if (InputText(this, GetLangStr(SaveViewText).remove(u'&'), GetLangStr(ViewNameText), true, Name))
    StoreCurrentView(Name);
}

void TContactsForm::UpdateCustomizedButtons()
{
  const int Size = CustomizedPinBtn->iconSize().height();
  CustomizedPinBtn->setIcon(PinIcon(CustomizedPinned, palette().color(QPalette::WindowText), Size));
  CustomizedPinBtn->setChecked(CustomizedPinned);
  CustomizedPinBtn->setToolTip(GetLangStr(CustomizedPinned ? UnpinText : PinText));
}

void TContactsForm::CustHideBtnClick()
{
  CustomizedHidden = true;
  // Hiding also unpins, so the bar is never left both hidden and pinned here; the button is
  // redrawn to match.
  CustomizedPinned = false;
  UpdateCustomizedButtons();
  CustomizedPnl->hide();
}

void TContactsForm::CustomizedPinBtnClick()
{
  CustomizedPinned = !CustomizedPinned;
  UpdateCustomizedPnl();
}

void TContactsForm::SetCustomBarVisible(bool Visible)
{
  // The main window's command: it decides whether the bar may show from now on.
  CustomizedHidden = !Visible;
  UpdateCustomizedPnl();
  // Comes after the panel's update so that the command's explicit choice has the last word on
  // whether the bar shows.
  CustomizedPnl->setVisible(Visible);
}

void TContactsForm::CustomizedLblURLClick(const QString& Link)
{
  // The menu is built on first use and kept, owned by the form; later clicks only switch which of
  // its entries shows.
  if (!CustomizedPM)
  {
    CustomizedPM = new QMenu(this);
    CustomizedPM->setObjectName("CustomizedPM");
    QAction* Show = CustomizedPM->addAction(GetLangStr(ShowPrivateText));
    Show->setObjectName("CustomizedShowMI");
    connect(Show, &QAction::triggered, this, [this] {
      Params::Options.HidePrivate[Params::mContacts] = false;
      // The setting lives in two places, the stored option and the filter's own copy; both must
      // change before the list is refreshed.
      FFilter.HidePrivate = false;
      UpdateContacts(GetContactsSelection(false), false);
    });
    QAction* Clear = CustomizedPM->addAction(GetLangStr(ClearFilterText));
    Clear->setObjectName("CustomizedClearFilterMI");
    connect(Clear, &QAction::triggered, this, [this] { CustomizedClearFilterMIClick(); });
  }
  const QList<QAction*> Items = CustomizedPM->actions();
  // Entries are addressed by the order they were added above, so a new one must go after these
  // two. A link other than "private" or "filtered" hides both, and no menu opens.
  Items[0]->setVisible(Link == QLatin1String("private"));
  Items[1]->setVisible(Link == QLatin1String("filtered"));
  if (Items[0]->isVisible() || Items[1]->isVisible())
    CustomizedPM->popup(QCursor::pos());
}

void TContactsForm::CustomizedClearFilterMIClick()
{
  FSavedFilters->DeleteAllTemplates();
  // A set filter becomes an empty list rather than being reset, so has_value stays true while no
  // condition is left; an unset one stays unset.
  if (FFilter.Filters)
    FFilter.Filters = QStringList();
  ContactsVT->header()->viewport()->update();
  UpdateContacts(GetContactsSelection(false), false);
}
