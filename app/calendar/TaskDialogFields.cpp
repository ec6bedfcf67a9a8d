/*
 * Builds, fills and serves part of the event editor's controls as methods of TTaskDialog.
 * CreateFieldControls and CreateMoreOptions must both have run before LoadFields, which copies
 * FTask's values into the controls of both and ends in UpdateMoreBtn. Handlers report a user's
 * edit through FModified, while FSettingFields marks slider changes that come from loading. The
 * chosen category lives in FidCategory rather than in its combo box, since that list can end in a
 * command entry. AddTag passes a tag straight to the event or to the second form.
 */
#include "app/calendar/TaskDialog.h"

#include "app/calendar/ItemTagChips.h"
#include "app/calendar/LocationBox.h"
#include "app/calendar/QuickKeys.h"
#include "app/calendar/ToDoDialog.h"

#include "controls/GPComboBox.h"
#include "foundation/core/Clipboard.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Shell.h"
#include "foundation/core/StockIcon.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/Database.h"
#include "foundation/net/NetServices.h"
#include "foundation/ui/ComboLoaders.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/TagChips.h"
#include "foundation/ui/Scaling.h"
#include "model/items/ParamStore.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/Task.h"
#include "model/types/TaskOperations.h"
#include "relations/dialogs/CategoryDialog.h"
#include "relations/dialogs/TemplatePanelFrame.h"
#include "relations/tags/SelectTagsDialog.h"
#include "relations/tags/TagExplorerForm.h"
#include "services/places/GooglePlacesAutocompleteThread.h"

#include <QCheckBox>
#include <QCursor>
#include <QDesktopServices>
#include <QGridLayout>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>

// The event's other fields: calendar, category, location with its history, completion, and in
// the more-options area priority, busy, sharing and the read-only box.
namespace
{
constexpr int CalendarText = /*lang*/ 121;
constexpr int CategoryText = /*lang*/ 1916;
constexpr int PriorityText = /*lang*/ 1915;
constexpr int PrioritiesText = /*lang*/ 865;
constexpr int NoPriorityText = /*lang*/ 861;
constexpr int CompletionText = /*lang*/ 1927;
constexpr int NotTrackedText = /*lang*/ 899;
constexpr int MoreOptionsText = /*lang*/ 1967;
constexpr int EditCategoriesText = /*lang*/ 2003;
constexpr int BusyText = /*lang*/ 888;
constexpr int StatusLinesText = /*lang*/ 239;
constexpr int ReadOnlyText = /*lang*/ 3456;
constexpr int MeetingText = /*lang*/ 975;
constexpr int NoMeetingText = /*lang*/ 976;
constexpr int MeetingFailedText = /*lang*/ 977;
constexpr int CopyLinkText = /*lang*/ 967;
constexpr int JoinText = /*lang*/ 968;
// This text and the next are used just for the Alt letter they contain, which QuickKey maps to the
// category and location boxes.
constexpr int CategoryKeyText = /*lang*/ 877;
constexpr int LocationKeyText = /*lang*/ 1974;
// The entry of the priority list that stands for no priority.
constexpr int NoPriorityIndex = 3;

// The lines of a language text that lists the entries of a combo box.
QStringList LangLines(int text)
{
  // Entries may be parted by a bar or a line break. A run of these counts as one separator, so a
  // CR LF pair or a trailing break adds no empty entry.
  return GetLangStr(text).split(QRegularExpression(QStringLiteral("[|\r\n]+")), Qt::SkipEmptyParts);
}
}

void TTaskDialog::CreateFieldControls(QVBoxLayout* pane)
{
  // The pane must already be set on a widget, which becomes the parent of the controls made here.
  QWidget* parent = pane->parentWidget();
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(SPix(this, 6));
  CalendarsCB = new TGPComboBox(parent);
  CalendarsCB->setObjectName("CalendarsCB");
  CategoryCB = new TGPComboBox(parent);
  CategoryCB->setObjectName("CategoryCB");
  grid->addWidget(NewLangLabel(parent, CalendarText, CalendarsCB), 0, 0);
  grid->addWidget(CalendarsCB, 0, 1);
  grid->addWidget(NewLangLabel(parent, CategoryText, CategoryCB), 1, 0);
  grid->addWidget(CategoryCB, 1, 1);

  // The database is handed over as a function, so the box gets whatever FDB refers to at the
  // moment it calls.
  LocationBox = new TLocationBox([this]() -> TDB& { return FDB; }, parent);
  LocationBox->OnModified = [this] { FModified = true; };
  // These members are shortcuts to controls inside the box, not separate ones; QuickKey reaches
  // the location field this way.
  LocationCB = LocationBox->LocationCB;
  LocationBtn = LocationBox->LocationBtn;
  LocationTimer = LocationBox->LocationTimer;
  grid->addWidget(LocationBox, 2, 0, 1, 2);

  CompletionTB = new QSlider(Qt::Horizontal, parent);
  CompletionTB->setObjectName("CompletionTB");
  // Six stops: 0 stands for not tracked, and 1 to 5 stand for 0% to 100% in steps of 25.
  CompletionTB->setRange(0, 5);
  CompletionTB->setPageStep(1);
  CompletionTB->setTickPosition(QSlider::TicksBelow);
  grid->addWidget(NewLangLabel(parent, CompletionText, CompletionTB), 3, 0);
  grid->addWidget(CompletionTB, 3, 1);
  grid->setColumnStretch(1, 1);
  for (QComboBox* combo : {CalendarsCB, CategoryCB})
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  pane->addLayout(grid);

  connect(CategoryCB, &QComboBox::activated, this, [this] { CategoryCBClick(); });
  connect(CalendarsCB, &QComboBox::activated, this, [this] { FModified = true; });
  // The combo boxes use activated, which fires just on a user's choice. valueChanged also fires on
  // setValue, so without the FSettingFields test loading an event would mark it modified.
  connect(CompletionTB, &QSlider::valueChanged, this, [this] {
    if (!FSettingFields)
      FModified = true;
  });
}

void TTaskDialog::CreateMoreOptions(QVBoxLayout* pane)
{
  QWidget* parent = pane->parentWidget();
  MoreOptBtn = new QPushButton(parent);
  MoreOptBtn->setObjectName("MoreOptBtn");
  MoreOptBtn->setFlat(true);
  MoreOptBtn->setAutoDefault(true);
  pane->addWidget(MoreOptBtn, 0, Qt::AlignLeft);
  // Choosing a template leaves the event as it is; the bar saves and lists them.
  TemplatePanelFrame1 = new TTemplatePanelFrame(parent);
  TemplatePanelFrame1->setObjectName("TemplatePanelFrame1");
  pane->addWidget(TemplatePanelFrame1);
  TemplatePanelFrame1->setVisible(MoreOptionsOpen);
  connect(TemplatePanelFrame1, &TTemplatePanelFrame::SaveClicked, this, [this] { TemplatePanelFrame1->SaveAs(); });
  // Its last entry opens the templates dialog.
  connect(TemplatePanelFrame1, &TTemplatePanelFrame::TemplateChanged, this,
          [this] { TemplatePanelFrame1->GetIgnoreChanges(); });
  // One widget holds these fields so that a single setVisible shows or hides them. The template
  // bar lies outside it and has to be switched along with it.
  MoreFieldsPan = new QWidget(parent);
  MoreFieldsPan->setObjectName("MoreFieldsPan");
  auto* grid = new QGridLayout(MoreFieldsPan);
  grid->setContentsMargins(0, 0, 0, 0);
  PriorityCB = new TGPComboBox(MoreFieldsPan);
  PriorityCB->setObjectName("PriorityCB");
  grid->addWidget(NewLangLabel(MoreFieldsPan, PriorityText, PriorityCB), 0, 0);
  grid->addWidget(PriorityCB, 0, 1);
  ExclusiveCB = NewLangCheckBox(MoreFieldsPan, "ExclusiveCB", BusyText);
  grid->addWidget(ExclusiveCB, 1, 1);
  StatusCB = new TGPComboBox(MoreFieldsPan);
  StatusCB->setObjectName("StatusCB");
  grid->addWidget(StatusCB, 2, 1);
  ReadOnlyCB = NewLangCheckBox(MoreFieldsPan, "ReadOnlyCB", ReadOnlyText);
  grid->addWidget(ReadOnlyCB, 3, 1);
  // The online-meeting link the event came with; the editor makes none.
  GoogleMeetCB = NewLangCheckBox(MoreFieldsPan, "GoogleMeetCB", MeetingText);
  grid->addWidget(GoogleMeetCB, 4, 1);
  auto* meeting = new QHBoxLayout;
  GoogleMeetEd = new QLineEdit(MoreFieldsPan);
  GoogleMeetEd->setObjectName("GoogleMeetEd");
  GoogleMeetEd->setReadOnly(true);
  GoogleMeetCopyBtn = new QToolButton(MoreFieldsPan);
  GoogleMeetCopyBtn->setObjectName("GoogleMeetCopyBtn");
  GoogleMeetJoinBtn = new QToolButton(MoreFieldsPan);
  GoogleMeetJoinBtn->setObjectName("GoogleMeetJoinBtn");
  meeting->addWidget(GoogleMeetEd, 1);
  meeting->addWidget(GoogleMeetCopyBtn);
  meeting->addWidget(GoogleMeetJoinBtn);
  grid->addLayout(meeting, 5, 1);
  grid->setColumnStretch(1, 1);
  // Long entries never widen the left pane.
  for (QComboBox* combo : {PriorityCB, StatusCB})
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  pane->addWidget(MoreFieldsPan);
  MoreFieldsPan->setVisible(MoreOptionsOpen);

  connect(MoreOptBtn, &QPushButton::clicked, this, [this] { MoreOptBtnClick(); });
  for (QComboBox* combo : {PriorityCB, StatusCB})
    connect(combo, &QComboBox::activated, this, [this] { FModified = true; });
  // clicked, unlike toggled, stays silent on setChecked, so LoadFields can set the boxes without
  // marking the event modified.
  connect(ExclusiveCB, &QCheckBox::clicked, this, [this] { FModified = true; });
  // A link can only be shown: ticking the box does not make one.
  connect(GoogleMeetCB, &QCheckBox::clicked, this, [this](bool checked) {
    // The box has already changed when clicked arrives, so a tick is taken back here. setChecked
    // does not emit clicked, so the handler is not entered again.
    if (checked && !FSettingFields)
      GoogleMeetCB->setChecked(false);
  });
  connect(GoogleMeetCopyBtn, &QToolButton::clicked, this, [this] { CopyToClipboard(GoogleMeetEd->text()); });
  connect(GoogleMeetJoinBtn, &QToolButton::clicked, this, [this] { ShellOpen(GoogleMeetEd->text()); });
  connect(ReadOnlyCB, &QCheckBox::clicked, this, [this] {
    FModified = true;
    ReadOnlyCBClick();
  });
}

void TTaskDialog::LoadFields()
{
  // Clearing and refilling a combo box emits index signals; the blockers hold them back until the
  // method returns.
  const QSignalBlocker calendars(CalendarsCB), priorities(PriorityCB), statuses(StatusCB);
  FSettingFields = true;
  CalendarsCB->clear();
  const int32_t idCalendar = FTask->GetidCalendar();
  for (int i = 0; i < FCalendars->Count(); ++i)
  {
    TCalendar* calendar = FCalendars->Items(i);
    // Only calendars that take events: read-only ones only for the event already in them.
    if ((calendar->GetReadOnly() || calendar->GetCalendarType() == ctToDos) && calendar->GetidItem() != idCalendar)
      continue;
    CalendarsCB->addItem(calendar->GetName(), qlonglong(calendar->GetidItem()));
  }
  // findData gives -1 when the event's calendar is not in the list, and the first entry is then
  // selected. The id is cast to qlonglong as in addItem, so both sides have the same type.
  CalendarsCB->setCurrentIndex(std::max(0, CalendarsCB->findData(qlonglong(idCalendar))));

  // FidCategory has to be set first, because LoadCategoryCB reads it to fill the list and select
  // the entry.
  FidCategory = FTask->GetCategory().FidCategory;
  LoadCategoryCB();

  LocationBox->Load(FTask->FLocation);

  // Integer division turns a percentage into a slider stop: -1 gives 24 / 25 = 0 for not tracked,
  // 0 gives 1, 50 gives 75 / 25 = 3 and 100 gives 5. A value between stops falls to the lower one:
  // 60 gives 85 / 25 = 3, shown as 50%.
  CompletionTB->setValue(std::clamp((FTask->FCompletion + 25) / 25, 0, 5));

  PriorityCB->clear();
  PriorityCB->addItems(LangLines(PrioritiesText));
  // The language text may hold too few lines; padding makes sure the entry at NoPriorityIndex
  // exists before its text is set.
  while (PriorityCB->count() <= NoPriorityIndex)
    PriorityCB->addItem(QString());
  // The same text supplies QuickKey's Alt letter for this box, hence the ampersand, which a list
  // entry would show as a plain character.
  PriorityCB->setItemText(NoPriorityIndex, GetLangStr(NoPriorityText).remove(u'&'));
  // Higher priorities stand further up: 3 gives index 0, 1 gives index 2, and 0 gives index 3, the
  // entry for no priority. The clamp keeps values outside the list on its first or last entry.
  PriorityCB->setCurrentIndex(std::clamp(3 - FTask->FPriority, 0, PriorityCB->count() - 1));
  ExclusiveCB->setChecked(FTask->FExclusive);

  StatusCB->clear();
  StatusCB->addItems(LangLines(StatusLinesText));
  // Custom access only where the run has a mask to give, or the event has it already.
  const int64_t mask = Access::DefReadAccess;
  // A mask of 0 or -1 takes away the entries from index 2 on, unless the event's own status is 2.
  if (StatusCB->count() > 2 && FTask->GetStatus() != 2 && (mask == 0 || mask == -1))
    while (StatusCB->count() > 2)
      StatusCB->removeItem(2);
  // A status beyond the remaining entries falls to the last one: with two entries left, status 3
  // selects index 1.
  StatusCB->setCurrentIndex(std::min<int>(FTask->GetStatus(), StatusCB->count() - 1));
  // A lock reported by GetNetworkReadOnly is not shown as a tick of the user's own; further down
  // it disables the box instead.
  ReadOnlyCB->setChecked(FTask->GetStatusReadOnly() && !FTask->GetNetworkReadOnly());
  const QString link = FTask->FGoogleMeeting;
  // The link field can hold the word error in place of a link. That leaves the box unticked and
  // gets its own message in the edit.
  GoogleMeetCB->setChecked(!link.isEmpty() && link != QLatin1String("error"));
  GoogleMeetEd->setText(link.isEmpty()                   ? GetLangStr(NoMeetingText)
                        : link == QLatin1String("error") ? GetLangStr(MeetingFailedText)
                                                         : link);
  // The edit may hold a message instead of a link, so its beginning decides: copying and joining
  // are offered just for text that starts with http.
  GoogleMeetCopyBtn->setEnabled(GoogleMeetEd->text().startsWith(QLatin1String("http")));
  GoogleMeetJoinBtn->setVisible(GoogleMeetCopyBtn->isEnabled());
  ReadOnlyCB->setEnabled(!FTask->GetNetworkReadOnly());
  // This comes after the values are in, since the slider's tooltip is taken from its current stop.
  UpdateMoreBtn();
  FSettingFields = false;
}

void TTaskDialog::LoadCategoryCB()
{
  const QSignalBlocker blocker(CategoryCB);
  FCategories->LoadForPick(FidCategory);
  QList<TComboCategory> categories;
  for (int i = 0; i < FCategories->Count(); ++i)
    categories.append({FCategories->Items(i)->FidCategory, FCategories->Items(i)->GetName()});
  LoadCategories(categories, CategoryCB, FidCategory);
  // The data -1 marks the command entry that CategoryCBClick recognises. It is appended after the
  // categories, and left out when Access::NoEditCategory is set.
  if (!Access::NoEditCategory)
    CategoryCB->addItem(GetLangStr(EditCategoriesText), -1);
}

void TTaskDialog::CategoryCBClick()
{
  const int index = CategoryCB->currentIndex();
  if (CategoryCB->itemData(index).toInt() != -1)
  {
    FidCategory = CategoryCB->itemData(index).toInt();
    FModified = true;
    return;
  }
  // The category dialog works on a copy, so FidCategory stays as it was when the dialog is
  // cancelled.
  int32_t idCategory = FidCategory;
  if (EditCategory(this, FDB, idCategory))
  {
    // -1: no tick changed, the category chosen before stays.
    if (idCategory >= 0)
      FidCategory = idCategory;
    FModified = true;
  }
  // This runs after a cancel too: the box still stands on the edit entry and has to return to the
  // category in FidCategory.
  LoadCategoryCB();
}

void TTaskDialog::MoreOptBtnClick()
{
  MoreOptionsOpen = !MoreOptionsOpen;
  TemplatePanelFrame1->setVisible(MoreOptionsOpen);
  MoreFieldsPan->setVisible(MoreOptionsOpen);
  UpdateMoreBtn();
}

// Refreshes the texts that depend on the language or on the open state, so both LoadFields and the
// button's click use it. Part 1 of the caption text is for the open state, part 0 for the closed
// one.
void TTaskDialog::UpdateMoreBtn()
{
  const QString caption = GetLangSubStr(MoreOptionsText, MoreOptionsOpen ? 1 : 0) +
                          (MoreOptionsOpen ? QStringLiteral(" -") : QStringLiteral(" +"));
  MoreOptBtn->setText(caption);
  MoreOptBtn->setToolTip(QString(caption).remove(u'&'));
  LocationBox->LanguageChanged();
  GoogleMeetCopyBtn->setText(GetLangStr(CopyLinkText));
  GoogleMeetJoinBtn->setText(GetLangStr(JoinText));
  // The slider's stop is the index here, so the order must match the range set in
  // CreateFieldControls; an index outside the list gives an empty tooltip.
  const QStringList ticks{GetLangStr(NotTrackedText), "0%", "25%", "50%", "75%", "100%"};
  CompletionTB->setToolTip(ticks.value(CompletionTB->value()));
}

// Returns true when the key was handled. The letters come from the language texts and change with
// them; completion is tried first and so wins if another field shares its letter.
bool TTaskDialog::QuickKey(const QKeyEvent& key)
{
  const int letter = AltLetter(key);
  if (letter == 0)
    return false;
  // The key works as a toggle: any stop below 5 jumps to 5, and 5 goes back to 0, so 50% becomes
  // 100% and the next press means not tracked. setValue fires valueChanged, which sets FModified.
  // A disabled slider leaves the key unhandled.
  if (letter == AcceleratorKey(CompletionText))
  {
    if (!CompletionTB->isEnabled())
      return false;
    // Done, or not tracked when it was done.
    CompletionTB->setValue(CompletionTB->value() == CompletionTB->maximum() ? 0 : CompletionTB->maximum());
    return true;
  }
  return FocusByAccelerator(
    letter, {{CategoryKeyText, CategoryCB}, {NoPriorityText, PriorityCB}, {LocationKeyText, LocationCB}});
}

// Fills the chips from FTask, so it has to follow a change to the event's tags, as in
// SelectTagsACExecute.
void TTaskDialog::UpdateTags()
{
  FillTagChips(*TagsPnl, *FTagsLayout, FDB, *FTask, FReadOnly);
}

void TTaskDialog::SelectTagsACExecute()
{
  if (FReadOnly || !FTask)
    return;
  if (SelectTags(this, FDB, QCursor::pos(), *FTask, false))
  {
    FModified = true;
    UpdateTags();
  }
}

// A tag goes to one place: the second form while its pane is showing, otherwise the event itself.
// When either read-only state is set, the tag is dropped without a message.
void TTaskDialog::AddTag(const QString& tag)
{
  if (ReadOnlyCB->isChecked() || FReadOnly)
    return;
  if (FSecondForm && SecondPan->isVisible())
    FSecondForm->AddTag(tag);
  else if (FTask)
    FTask->AddTag(tag);
}
