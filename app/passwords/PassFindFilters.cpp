/*
 * Connects the find box, the filter menus and the sort menu of the list layout with the view's
 * filter and sort order. Clicks change the filter, the stored find field or the sort, then usually
 * refill the list through UpdateList. Menus take their check marks and variable captions from that
 * state when they open, so the state lives in the filter, the view and Params, not in the menu
 * items. ListUpdated goes the other way: it shows the outcome of a refill in the find box, the
 * labels and the filter button.
 */
#include "app/passwords/PassFindFilters.h"

#include "app/passwords/DateRangeDialog.h"

#include "app/passwords/PassEntryFilter.h"
#include "app/passwords/PasswordsForm.h"
#include "controls/PassFindHistory.h"
#include "controls/SearchEdit.h"
#include "controls/SelCatDialog.h"
#include "foundation/core/Clock.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/PickMenus.h"
#include "model/types/PassEntryField.h"
#include "model/views/PassEntryView.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QMenu>
#include <QToolButton>

namespace
{
constexpr int AllFieldsText = /*lang*/ 208;
constexpr int FindInText = /*lang*/ 209;
constexpr int CreatedText = /*lang*/ 248;
constexpr int NoneText = /*lang*/ 899;
constexpr int TodayText = /*lang*/ 803;
constexpr int Last7Text = /*lang*/ 750;
constexpr int Last30Text = /*lang*/ 751;
constexpr int ThisYearText = /*lang*/ 752;
constexpr int LastYearText = /*lang*/ 753;
constexpr int CustomRangeText = /*lang*/ 754;
constexpr int TagsText = /*lang*/ 225;
constexpr int ShowTagSelText = /*lang*/ 7130;
constexpr int UnselectTagsText = /*lang*/ 7131;
constexpr int ModifiedText = /*lang*/ 7132;
constexpr int AttachmentsText = /*lang*/ 7133;
constexpr int ClearFilterText = /*lang*/ 7134;
constexpr int FilterText = /*lang*/ 7135;
constexpr int ToolbarFilterText = /*lang*/ 1924;
constexpr int AdvSearchText = /*lang*/ 7136;
constexpr int RecentText = /*lang*/ 7137;
constexpr int FindCommand = 701;
constexpr int FilterOnText = /*lang*/ 1925;
constexpr int NoEntryFoundText = /*lang*/ 8840;
constexpr int NotFoundText = /*lang*/ 8841;
constexpr int FoundText = /*lang*/ 8842;

// The filter button's icon with a dot in its corner: a filter is on.
QIcon FilterOnIcon(const QIcon& Plain, int Size)
{
  QPixmap Pixmap = Plain.pixmap(Size, Size);
  QPainter Painter(&Pixmap);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(QColor(0xE0, 0x6C, 0x00));
  // The pixmap's width counts device pixels while the painter uses logical ones, hence the
  // division. A pixmap 32 wide at ratio 2 is 16 logical pixels, so the dot is 7.2 wide and starts
  // at 8.8, in the top right corner.
  const qreal Dot = Pixmap.width() / Pixmap.devicePixelRatio() * 0.45;
  Painter.drawEllipse(QRectF(Pixmap.width() / Pixmap.devicePixelRatio() - Dot, 0, Dot, Dot));
  return QIcon(Pixmap);
}
constexpr int FixedFindItems = 5;  // recent, separator, all fields, separator, advanced search

const char* const HelpContext = "HelpContext";

// An item without the property gives 0. The custom range item carries 0 on purpose, and 0 as the
// find field means all fields.
int ItemHelpContext(const QAction* Item)
{
  return Item->property(HelpContext).toInt();
}

// The sign of a sort field holds the direction: negative gives the down arrow, positive the up
// arrow.
QString SortArrow(int32_t Sort)
{
  return Sort < 0 ? QStringLiteral(" \u2193") : QStringLiteral(" \u2191");
}
}

TPassFindFilters::TPassFindFilters(TPasswordsForm& Form, TDB& DB) : QObject(&Form), FForm(Form), FDB(DB)
{
  // The dialog sits behind a replaceable function member. The leading :: is needed because the
  // member hides the free function of the same name.
  SelectDateRange = [](TDateTime& After, TDateTime& Before) { return ::SelectDateRange(After, Before); };
  FindFieldsPM = new QMenu(&Form);
  FindFieldsPM->setObjectName("FindFieldsPM");
  RecentSMI = FindFieldsPM->addMenu(QString());
  SetLangTag(RecentSMI->menuAction(), RecentText);
  FindFieldsPM->addSeparator();
  MenuItem1 = FindFieldsPM->addAction(QString());
  SetLangTag(MenuItem1, AllFieldsText);
  SetActionTag(MenuItem1, -AllFieldsText);
  MenuItem1->setCheckable(true);
  FindFieldsPM->addSeparator();
  AdvSearchMI = FindFieldsPM->addAction(QString());
  SetLangTag(AdvSearchMI, AdvSearchText);
  connect(AdvSearchMI, &QAction::triggered, this, [this] {
    if (OnAdvancedSearch)
      OnAdvancedSearch();
  });
  connect(MenuItem1, &QAction::triggered, this, [this] { FindPopupClick(MenuItem1); });
  connect(FindFieldsPM, &QMenu::aboutToShow, this, [this] { FindFieldsPMPopup(); });
  connect(RecentSMI, &QMenu::aboutToShow, this, [this] { RecentSMIPopup(); });
  Form.FindCB->SetPopup(FindFieldsPM);
  AttachPassFind(Form.FindCB);

  FilterTBSMI = new QMenu(&Form);
  FilterTBSMI->setObjectName("FilterTBSMI");
  // FilterTBSMI must be set before this call: FillFilterMenu compares its argument with it to
  // decide whether to keep the items in the members.
  FillFilterMenu(FilterTBSMI);
  FindLbl = new QLabel(&Form);
  FindLbl->setObjectName("FindLbl");
  FindLbl->setContentsMargins(6, 0, 6, 0);
  FindLbl->hide();
  // A child of the viewport lies over the rows and belongs to no layout, so ListUpdated has to
  // place it by hand.
  NotFoundLbl = new QLabel(Form.PassEntriesVT->viewport());
  NotFoundLbl->setObjectName("NotFoundLbl");
  NotFoundLbl->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  NotFoundLbl->setWordWrap(true);
  // The label repeats what the user typed; as plain text, a search for "<b>" is shown as typed and
  // not read as markup.
  NotFoundLbl->setTextFormat(Qt::PlainText);
  NotFoundLbl->setForegroundRole(QPalette::WindowText);
  NotFoundLbl->hide();
  FilterBtn = new QToolButton(&Form);
  FilterBtn->setObjectName("FilterBtn");
  FilterBtn->setIcon(Form.style()->standardIcon(QStyle::SP_FileDialogContentsView));
  FilterBtn->setAutoRaise(true);
  FilterBtn->setPopupMode(QToolButton::InstantPopup);
  FilterBtn->setMenu(FilterTBSMI);
  // The button stands right of the find box.
  if (auto* Box = qobject_cast<QBoxLayout*>(Form.layout()); Box && Box->indexOf(Form.FindCB) >= 0)
  {
    // The index is taken before the box is removed, so the new row lands in the place the find box
    // had. The box gets the stretch; label and button keep their own width.
    const int At = Box->indexOf(Form.FindCB);
    Box->removeWidget(Form.FindCB);
    auto* Row = new QHBoxLayout;
    Row->setSpacing(0);
    Row->addWidget(Form.FindCB, 1);
    Row->addWidget(FindLbl);
    Row->addWidget(FilterBtn);
    Box->insertLayout(At, Row);
  }

  ListSortPM = new QMenu(&Form);
  ListSortPM->setObjectName("ListSortPM");
  // The group makes the sort items exclusive. Clicking the checked one still sends triggered,
  // which is what lets a second click reverse the order.
  auto* SortGroup = new QActionGroup(ListSortPM);
  for (int32_t Field : {PassField::Title, TPassEntryView::LastUsedField, TPassEntryView::LastChangedField,
                        TPassEntryView::CreatedField})
  {
    QAction* Item = ListSortPM->addAction(QString());
    Item->setCheckable(true);
    Item->setActionGroup(SortGroup);
    Item->setProperty(HelpContext, Field);
    connect(Item, &QAction::triggered, this, [this, Field] { ListSortMIClick(Field); });
  }
  connect(ListSortPM, &QMenu::aboutToShow, this, [this] { ListSortPMPopup(); });
  Form.ListSortBtn->setMenu(ListSortPM);
  Form.ListSortBtn->setPopupMode(QToolButton::InstantPopup);
  // Runs at the end because it needs the filter button, the find box and the sort menu in place.
  // It also makes the first indicator update happen here, while the button still has its plain
  // icon.
  LanguageChanged();
  connect(&Form, &TPasswordsForm::LanguageSwitched, this, [this] { LanguageChanged(); });
}

// These texts are put together in code and carry no language tag, so they have to be composed
// again after a switch.
void TPassFindFilters::LanguageChanged()
{
  UpdateFilterIndicator();
  UpdateFindPrompt();
  ListSortPMPopup();
}

// Can fill more than one menu: the handlers capture the menu they belong to and find its items by
// tag, not through the members. Only the filter button's own menu is recorded in the members at
// the end.
void TPassFindFilters::FillFilterMenu(QMenu* Menu)
{
  QMenu* Tags = Menu->addMenu(QString());
  SetLangTag(Tags->menuAction(), TagsText);
  QAction* ShowTagSel = Tags->addAction(QString());
  SetLangTag(ShowTagSel, ShowTagSelText);
  QAction* UnselectTags = Tags->addAction(QString());
  SetLangTag(UnselectTags, UnselectTagsText);
  connect(ShowTagSel, &QAction::triggered, this, [this] { ShowTagSelTBMIClick(); });
  connect(UnselectTags, &QAction::triggered, this, [this] { UnselectTagsTBMIClick(); });
  connect(Tags, &QMenu::aboutToShow, this, [this, Tags] { TagsTBSMIPopup(Tags); });

  QMenu* Modi = Menu->addMenu(QString());
  SetLangTag(Modi->menuAction(), ModifiedText);
  const std::pair<int, int> Items[] = {
    {TodayText, TPassEntryFilter::mpToday},       {Last7Text, TPassEntryFilter::mpLast7Days},
    {Last30Text, TPassEntryFilter::mpLast30Days}, {ThisYearText, TPassEntryFilter::mpThisYear},
    {LastYearText, TPassEntryFilter::mpLastYear}, {CustomRangeText, 0}};
  for (const auto& [Text, Context] : Items)
  {
    // The two year items are formatted with the year each time the menu opens.
    QAction* Item = Modi->addAction(QString());
    SetLangTag(Item, Text);
    Item->setCheckable(true);
    Item->setProperty(HelpContext, Context);
    SetActionTag(Item, Text);
    connect(Item, &QAction::triggered, this, [this, Context = Context] { ModiFilterTodayTBMIClick(Context); });
  }
  connect(Modi, &QMenu::aboutToShow, this, [this, Modi] { ModiFilterSMIPopup(Modi); });

  QAction* HasAttachments = Menu->addAction(QString());
  SetLangTag(HasAttachments, AttachmentsText);
  HasAttachments->setCheckable(true);
  SetActionTag(HasAttachments, AttachmentsText);
  connect(HasAttachments, &QAction::triggered, this, [this] { HasAttachmentsTBMIClick(); });
  Menu->addSeparator();
  QAction* ClearFilter = Menu->addAction(QString());
  SetLangTag(ClearFilter, ClearFilterText);
  SetActionTag(ClearFilter, ClearFilterText);
  connect(ClearFilter, &QAction::triggered, this, [this] { ClearFilterTBMIClick(); });
  connect(Menu, &QMenu::aboutToShow, this, [this, Menu] { FilterSMIPopup(Menu); });
  if (Menu != FilterTBSMI)
    return;
  TagsTBSMI = Tags;
  ShowTagSelTBMI = ShowTagSel;
  UnselectTagsTBMI = UnselectTags;
  ModiFilterTBSMI = Modi;
  HasAttachmentsTBMI = HasAttachments;
  ClearFilterTBMI = ClearFilter;
}

void TPassFindFilters::UpdateList()
{
  // The current selection is handed to the refill.
  FForm.UpdatePassEntries(FForm.GetPassSelection(false), false);
}

// ---------------------------------------------------------------------------------------------
// Find box

void TPassFindFilters::FindFieldsPMPopup()
{
  // Removes the field items of the last opening, which lie between the first three and the last
  // two actions. With four fields there are nine actions: 3 to 6 go, 7 and 8 stay. The list is a
  // copy, so the indexes hold while items are deleted.
  const QList<QAction*> Items = FindFieldsPM->actions();
  for (int I = 3; I < Items.size() - 2; ++I)
    delete Items[I];
  // The actions are read again after the deletion; five are left, and index 3 is the separator
  // before the advanced search.
  QAction* Before = FindFieldsPM->actions()[FixedFindItems - 2];  // the separator before the last item
  // Created at the first opening and reused later; deleted items leave the group by themselves.
  QActionGroup* Group = MenuItem1->actionGroup();
  if (!Group)
  {
    Group = new QActionGroup(FindFieldsPM);
    MenuItem1->setActionGroup(Group);
  }
  TPassEntryView& View = FForm.PassView();
  const QList<int32_t> Fields = TPassEntryFilter::SearchableFields(View);
  for (int32_t idField : Fields)
  {
    auto* Item = new QAction(View.GetFieldName(idField), FindFieldsPM);
    Item->setCheckable(true);
    Item->setActionGroup(Group);
    Item->setProperty(HelpContext, idField);
    SetActionTag(Item, View.FindFieldColumn(idField));
    FindFieldsPM->insertAction(Before, Item);
    connect(Item, &QAction::triggered, this, [this, Item] { FindPopupClick(Item); });
  }
  // The stored field is resolved against this view before it is compared, and 0 checks the item
  // for all fields.
  const int32_t Field = TPassEntryFilter::ResolveFindField(View, Params::Passwords.FindField);
  for (QAction* Item : Group->actions())
    Item->setChecked(Item == MenuItem1 ? Field == 0 : ItemHelpContext(Item) == Field);
  // Without a handler the advanced search would do nothing, so its item is hidden.
  AdvSearchMI->setVisible(static_cast<bool>(OnAdvancedSearch));
}

void TPassFindFilters::FindPopupClick(QAction* Item)
{
  Params::Passwords.FindField = Item == MenuItem1 ? 0 : ItemHelpContext(Item);
  Item->setChecked(true);
  UpdateFindPrompt();
  // With an empty find box the choice of field cannot change the result, so the refill is saved.
  if (!FForm.FindCB->text().isEmpty())
    UpdateList();
}

void TPassFindFilters::UpdateFindPrompt()
{
  TPassEntryView& View = FForm.PassView();
  const int32_t Field = TPassEntryFilter::ResolveFindField(View, Params::Passwords.FindField);
  // The prompt names the field searched, then two spaces and the shortcut in angle brackets;
  // without a shortcut that part is left out.
  QString Prompt = GetLangStr(FindInText) + " " + (Field == 0 ? GetLangStr(AllFieldsText) : View.GetFieldName(Field));
  if (const uint16_t Key = Params::GetShortCut(FindCommand, true))
    Prompt += "  <" + ShortCutToKeySequence(Key).toString(QKeySequence::NativeText) + ">";
  FForm.FindCB->SetGrayText(Prompt);
}

void TPassFindFilters::RecentSMIPopup()
{
  FillRecentMenu(RecentSMI, Params::PassFind, 15, GetLangStr(NoneText),
                 [this](const QString& Text) { RecentMIClick(Text); });
}

void TPassFindFilters::RecentMIClick(const QString& Text)
{
  FForm.FindCB->setText(Text);  // the box's change runs the find
  // Follows setText because it is given the box, not the text.
  AddPassFind(FForm.FindCB);
}

// Compares the find text with the number of entries listed, so it has to run after the list has
// been refilled.
void TPassFindFilters::ListUpdated()
{
  QPalette Palette = FForm.FindCB->palette();
  const QString FindText = FForm.Filter().FindText();
  const int Count = FForm.GetPassCount();
  // Blanks alone do not count as a search that found nothing.
  const bool NothingFound = !FindText.trimmed().isEmpty() && Count == 0;
  // The normal colour comes from the form, since the box's own palette may still hold the red of
  // the last search.
  Palette.setColor(QPalette::Text, NothingFound ? QColor(Qt::red) : FForm.palette().color(QPalette::Text));
  FForm.FindCB->setPalette(Palette);

  if (!FindText.isEmpty())
  {
    FindLbl->setText(Count > 0 ? GetLangStr(FoundText).arg(Count) : GetLangStr(NotFoundText));
    QPalette Colours = FindLbl->palette();
    Colours.setColor(QPalette::WindowText, Count > 0 ? QColor(0x1E, 0x90, 0x3C) : QColor(Qt::red));
    FindLbl->setPalette(Colours);
  }
  FindLbl->setVisible(!FindText.isEmpty());
  NotFoundLbl->setVisible(NothingFound);
  if (NothingFound)
  {
    NotFoundLbl->setText(GetLangStr(NoEntryFoundText).arg(FindText.trimmed()));
    QPalette Colours = NotFoundLbl->palette();
    Colours.setColor(QPalette::WindowText, QColor(0x99, 0x99, 0x99));
    NotFoundLbl->setPalette(Colours);
    // Below the quick-add row, 10 pixels in from both sides.
    const QWidget* Viewport = FForm.PassEntriesVT->viewport();
    // With a quick-add row 24 high the text starts at 44, without one at 20.
    const int Top = FForm.PassEntriesAddNewVT->isVisible() ? FForm.PassEntriesAddNewVT->height() + 20 : 20;
    // A viewport 300 wide gives a label 280 wide from x 10. The lower bounds keep a very narrow
    // viewport from giving a negative width. The height depends on the wrapped text, so the text
    // has to be set before this.
    NotFoundLbl->setGeometry(10, Top, std::max(Viewport->width() - 20, 0),
                             NotFoundLbl->heightForWidth(std::max(Viewport->width() - 20, 1)));
    NotFoundLbl->raise();
  }
  UpdateFilterIndicator();
}

void TPassFindFilters::UpdateFilterIndicator()
{
  const bool On = FForm.Filter().Active();
  // The plain icon is kept from the first call; drawing on the button's current icon would start
  // from one that may already have the dot.
  if (FPlainFilterIcon.isNull())
    FPlainFilterIcon = FilterBtn->icon();
  const int Size = FilterBtn->iconSize().width();
  const QIcon Icon = On ? FilterOnIcon(FPlainFilterIcon, Size) : FPlainFilterIcon;
  const QString Caption = GetLangStr(On ? FilterOnText : FilterText);
  FilterBtn->setIcon(Icon);
  FilterBtn->setText(Caption);
  FilterBtn->setToolTip(Caption);
  // The tool bar's copy of the filter menu says the same.
  if (auto* ToolbarMenu = FForm.findChild<QMenu*>(QStringLiteral("FilterMenu")))
  {
    if (FPlainToolbarIcon.isNull())
      FPlainToolbarIcon = ToolbarMenu->menuAction()->icon();
    ToolbarMenu->menuAction()->setText(On ? Caption : GetLangStr(ToolbarFilterText));
    ToolbarMenu->menuAction()->setIcon(
      On ? FilterOnIcon(FPlainToolbarIcon.isNull() ? FPlainFilterIcon : FPlainToolbarIcon, Size) : FPlainToolbarIcon);
  }
}

// ---------------------------------------------------------------------------------------------
// Filters

void TPassFindFilters::FilterSMIPopup(QMenu* Menu)
{
  // Items are recognised by their tags, so this serves any menu filled by FillFilterMenu.
  for (QAction* Item : Menu->actions())
    if (ActionTag(Item) == ClearFilterText)
      Item->setEnabled(FForm.Filter().Active());
    else if (ActionTag(Item) == AttachmentsText)
      Item->setChecked(FForm.Filter().HasAttachments());
}

void TPassFindFilters::ClearFilterTBMIClick()
{
  FForm.Filter().Clear();
  UpdateList();
}

void TPassFindFilters::HasAttachmentsTBMIClick()
{
  // Flips the filter's own state and not the item's check mark, which is set from the filter when
  // the menu opens.
  FForm.Filter().SetHasAttachments(!FForm.Filter().HasAttachments());
  UpdateList();
}

void TPassFindFilters::TagsTBSMIPopup(QMenu* Menu)
{
  UpdateTagsFilterMenu(Menu, FForm.Filter().TagsFiltered(), [this](QAction* Item) { TagsTBMIClick(Item); });
}

void TPassFindFilters::TagsTBMIClick(QAction* Item)
{
  // The caption of the untagged item is no tag name, so it is recognised by its action tag and
  // given the filter's fixed key.
  const auto KeyOf = [](const QAction* Each) {
    return ActionTag(Each) == UntaggedTag ? TPassEntryFilter::UntaggedKey : Each->text();
  };
  // Collects the other checked tags. If "work" is checked and "home" is clicked, Others holds
  // "work", and the state of "home" before the click is unchecked.
  QStringList Others;
  bool Past = false;  // the first two items and the separator are no tags
  // The menu is found through the item's parent; with another kind of parent the list of others
  // stays empty.
  const auto* Menu = qobject_cast<QMenu*>(Item->parent());
  for (const QAction* Each : Menu ? Menu->actions() : QList<QAction*>{})
  {
    if (Each->isSeparator())
      Past = true;
    else if (Past && Each != Item && Each->isChecked())
      Others << KeyOf(Each);
  }
  // The menu has already toggled the item: its state before the click is the other one.
  FForm.Filter().TagsMenuClick(KeyOf(Item), !Item->isChecked(), Others, Params::Tags.TagNames.size());
  UpdateList();
}

void TPassFindFilters::UnselectTagsTBMIClick()
{
  // The filter then holds the untagged key alone, which is not the same as an empty list.
  FForm.Filter().SetTagsFiltered({TPassEntryFilter::UntaggedKey});
  UpdateList();
}

void TPassFindFilters::ShowTagSelTBMIClick()
{
  // The dialog works on a copy, so cancelling leaves the filter untouched.
  QStringList Keys = FForm.Filter().TagsFiltered();
  if (!SelectCatTags(FDB, Keys, &FForm))
    return;
  FForm.Filter().SetTagsFiltered(Keys);
  UpdateList();
}

void TPassFindFilters::ModiFilterSMIPopup(QMenu* Menu)
{
  // The date is read once, so the check mark and both year captions rest on the same day. On a day
  // in 2024 the captions get 2024 and 2023.
  const QDate Today = Clock::Today();
  const int Checked = FForm.Filter().CheckedPreset(Today);
  for (QAction* Item : Menu->actions())
  {
    const int Context = ItemHelpContext(Item);
    if (ActionTag(Item) == ThisYearText)
      Item->setText(FormatText(GetLangStr(ThisYearText), {QString::number(Today.year())}));
    if (ActionTag(Item) == LastYearText)
      Item->setText(FormatText(GetLangStr(LastYearText), {QString::number(Today.year() - 1)}));
    // The custom item carries 0 and is therefore compared with mpCustom instead of its own number.
    Item->setChecked(Context == 0 ? Checked == TPassEntryFilter::mpCustom : Context == Checked);
  }
}

void TPassFindFilters::ModiFilterTodayTBMIClick(int HelpContext)
{
  TPassEntryFilter& Filter = FForm.Filter();
  // Presets are applied relative to today's date; 0 asks for the range in a dialog.
  if (HelpContext != 0)
    Filter.ModiPresetClick(static_cast<TPassEntryFilter::TModiPreset>(HelpContext), Clock::Today());
  else
  {
    TDateTime After = Filter.ModiFilterAfter(), Before = Filter.ModiFilterBefore();
    // If either bound is missing, the dialog starts with a range of one day, from today to
    // tomorrow.
    if (After.IsNone() || Before.IsNone())
    {
      After = TDateTime::FromQDate(Clock::Today());
      Before = After + 1;
    }
    // Without a dialog function, or when it is cancelled, the filter and the list stay as they
    // are.
    if (!SelectDateRange || !SelectDateRange(After, Before))
      return;
    Filter.SetModiFilter(After, Before);
  }
  UpdateList();
}

// ---------------------------------------------------------------------------------------------
// Sort of the list layout

void TPassFindFilters::ListSortPMPopup()
{
  TPassEntryView& View = FForm.PassView();
  // A view without sort fields counts as sorted by title, here and in ListSortMIClick, so the
  // check mark and the effect of a click agree.
  const int32_t Sort = View.GetSortFields().isEmpty() ? PassField::Title : View.GetSortField();
  for (QAction* Item : ListSortPM->actions())
  {
    const int32_t Field = ItemHelpContext(Item);
    QString Caption = Field == TPassEntryView::CreatedField ? GetLangStr(CreatedText) : View.GetFieldName(Field);
    // The sign is only the direction, so it is dropped for the comparison. The created item can be
    // checked but gets no arrow, as its direction cannot be switched here.
    Item->setChecked(std::abs(Sort) == Field);
    if (Item->isChecked() && Field != TPassEntryView::CreatedField)
      Caption += SortArrow(Sort);
    Item->setText(Caption);
  }
}

void TPassFindFilters::ListSortMIClick(int32_t Field)
{
  TPassEntryView& View = FForm.PassView();
  const int32_t Sort = View.GetSortFields().isEmpty() ? PassField::Title : View.GetSortField();
  // A newly chosen field starts positive for the title and negative for the others. Clicking the
  // current field turns the sign: LastUsedField goes from negative to positive. CreatedField is
  // set to negative each time. With no sort fields the title counts as current, so a click on it
  // gives the negative title.
  if (std::abs(Sort) != Field || Field == TPassEntryView::CreatedField)
    View.SetSortField(Field == PassField::Title ? Field : -Field);
  else
    View.SetSortField(-Sort);
  // The new order is stored in the view first, then the list is refilled with it.
  View.Store();
  UpdateList();
}
