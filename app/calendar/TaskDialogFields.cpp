#include "app/calendar/TaskDialog.h"

#include "app/calendar/ItemTagChips.h"
#include "app/calendar/QuickKeys.h"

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
#include "relations/tags/TagExplorerForm.h"
#include "services/places/GooglePlacesAutocompleteThread.h"

#include <QCheckBox>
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
constexpr int LocationHintText = /*lang*/ 1938;
constexpr int ShowOnMapText = /*lang*/ 1975;
constexpr int CompletionText = /*lang*/ 1927;
constexpr int NotTrackedText = /*lang*/ 899;
constexpr int MoreOptionsText = /*lang*/ 1967;
constexpr int EditCategoriesText = /*lang*/ 2003;
constexpr int EditLocationsText = /*lang*/ 2012;
constexpr int BusyText = /*lang*/ 888;
constexpr int StatusLinesText = /*lang*/ 239;
constexpr int ReadOnlyText = /*lang*/ 3456;
constexpr int AttributionText = /*lang*/ 16852;
constexpr int MeetingText = /*lang*/ 975;
constexpr int NoMeetingText = /*lang*/ 976;
constexpr int MeetingFailedText = /*lang*/ 977;
constexpr int CopyLinkText = /*lang*/ 967;
constexpr int JoinText = /*lang*/ 968;
constexpr int CategoryKeyText = /*lang*/ 877;
constexpr int LocationKeyText = /*lang*/ 1974;
// The pause after the last key before a place lookup starts.
constexpr int LookupDelayMs = 200;
// The entry of the priority list that stands for no priority.
constexpr int NoPriorityIndex = 3;

// The lines of a language text that lists the entries of a combo box.
QStringList LangLines(int text)
{
  return GetLangStr(text).split(QRegularExpression(QStringLiteral("[|\r\n]+")), Qt::SkipEmptyParts);
}
}

void TTaskDialog::CreateFieldControls(QVBoxLayout* pane)
{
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

  auto* location = new TGPComboBox(parent);
  LocationCB = location;
  LocationCB->setObjectName("LocationCB");
  location->SetVariableRows();
  LocationTimer = new QTimer(this);
  LocationTimer->setSingleShot(true);
  LocationTimer->setInterval(LookupDelayMs);
  LocBugTimer = new QTimer(this);
  LocBugTimer->setSingleShot(true);
  LocBugTimer->setInterval(10);
  FGoogleSessionID = QUuid::createUuid().toString(QUuid::WithoutBraces);
  LocationCB->setEditable(true);
  LocationCB->setInsertPolicy(QComboBox::NoInsert);
  // The history's own case is kept: a typed text is never completed to an entry.
  LocationCB->setCompleter(nullptr);
  LocationBtn = new QToolButton(parent);
  LocationBtn->setObjectName("LocationBtn");
  LocationBtn->setAutoRaise(true);
  LocationBtn->setIcon(StockIcon("search1"));
  auto* locationRow = new QHBoxLayout;
  locationRow->addWidget(LocationCB, 1);
  locationRow->addWidget(LocationBtn);
  grid->addLayout(locationRow, 2, 0, 1, 2);

  CompletionTB = new QSlider(Qt::Horizontal, parent);
  CompletionTB->setObjectName("CompletionTB");
  CompletionTB->setRange(0, 5);
  CompletionTB->setPageStep(1);
  CompletionTB->setTickPosition(QSlider::TicksBelow);
  grid->addWidget(NewLangLabel(parent, CompletionText, CompletionTB), 3, 0);
  grid->addWidget(CompletionTB, 3, 1);
  grid->setColumnStretch(1, 1);
  for (QComboBox* combo : {CalendarsCB, CategoryCB, LocationCB})
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  pane->addLayout(grid);

  connect(CategoryCB, &QComboBox::activated, this, [this] { CategoryCBClick(); });
  connect(CalendarsCB, &QComboBox::activated, this, [this] { FModified = true; });
  connect(LocationCB, &QComboBox::editTextChanged, this, [this](const QString& text) { LocationCBChange(text); });
  connect(LocationTimer, &QTimer::timeout, this, [this] { LocationTimerTimer(); });
  connect(LocBugTimer, &QTimer::timeout, this, [this] {
    if (!FLocText.isEmpty())
    {
      FSettingFields = true;
      LocationCB->setEditText(FLocText);
      LocationCB->lineEdit()->selectAll();
      FSettingFields = false;
    }
    FLocText.clear();
  });
  location->OnDropDown = [this] { LocationCBDropDown(); };
  location->OnCloseUp = [this] { LocationCBCloseUp(); };
  connect(LocationBtn, &QToolButton::clicked, this,
          [this] { QDesktopServices::openUrl(QUrl(ShowOnMapURL(LocationCB->currentText().trimmed()))); });
  connect(CompletionTB, &QSlider::valueChanged, this, [this] {
    if (!FSettingFields)
      FModified = true;
  });
}

void TTaskDialog::LocationCBChange(const QString& text)
{
  LocationBtn->setEnabled(!text.trimmed().isEmpty());
  if (FSettingFields)
    return;
  FModified = true;
  FLocationChanged = true;
  if (text.trimmed().isEmpty())
  {
    LocationTimer->stop();
    if (LocationLookupMode())
    {
      LocationCB->hidePopup();
      FLocText.clear();
      ShowLocationHistory();
    }
    return;
  }
  if (LocationCB->findText(text, Qt::MatchFixedString) >= 0)
    return;
  // One lookup after the last key of a pause; the list opens once it answered, so that the
  // keys typed meanwhile stay in the field.
  LocationTimer->start();
}

void TTaskDialog::LocationTimerTimer()
{
  LocationTimer->stop();
  const QString text = LocationCB->currentText();
  if (text.trimmed().isEmpty())
    return;
  TGooglePlacesAutocompleteThread::Start(this, FGoogleSessionID, false, LocationCB->lineEdit()->cursorPosition(), text,
                                         [this](const TPlacesSuggestions& lookup) { GoogleResult(lookup); });
}

void TTaskDialog::EnterLookupMode()
{
  if (!LocationLookupMode())
    FSavedLocations = FLocations.isEmpty() ? QStringList{QStringLiteral(" ")} : FLocations;
}

void TTaskDialog::ShowLocationHistory()
{
  FSettingFields = true;
  const QString text = LocationCB->currentText();
  const QSignalBlocker blocker(LocationCB);
  LocationCB->clear();
  LocationCB->addItems(FLocations);
  LocationCB->setEditText(text);
  FSavedLocations.clear();
  FSettingFields = false;
}

void TTaskDialog::GoogleResult(const TPlacesSuggestions& lookup)
{
  const QString text = LocationCB->currentText();
  // An answer for a text the field no longer holds came late.
  if (lookup.Query != text || text.isEmpty())
    return;
  const int caret = LocationCB->lineEdit()->cursorPosition();
  EnterLookupMode();
  QStringList entries{text.trimmed()};
  for (const QString& line : FLocations)
    if (line.startsWith(text.trimmed(), Qt::CaseInsensitive) && line.compare(text.trimmed(), Qt::CaseInsensitive) != 0)
      entries << line;
  const qsizetype history = entries.size();
  entries << lookup.Descriptions;
  FSettingFields = true;
  {
    const QSignalBlocker blocker(LocationCB);
    LocationCB->clear();
    LocationCB->addItems(entries);
    if (entries.size() > history)
      LocationCB->setItemData(LocationCB->count() - 1, 1, TGPComboBox::AttributionRole);
    static_cast<TGPComboBox*>(LocationCB)->AttributionText = GetLangStr(AttributionText);
    static_cast<TGPComboBox*>(LocationCB)->Remeasure();
    LocationCB->setCurrentIndex(0);
    LocationCB->setEditText(text);
    LocationCB->lineEdit()->setCursorPosition(caret);
  }
  FSettingFields = false;
  if (isVisible() && LocationCB->hasFocus() && entries.size() > 1)
    LocationCB->showPopup();
}

void TTaskDialog::LocationCBCloseUp()
{
  if (LocationLookupMode())
  {
    const int index = LocationCB->currentIndex();
    FLocText = index >= 0 ? LocationCB->itemText(index) : LocationCB->currentText();
    ShowLocationHistory();
    LocBugTimer->start();
    LocationBtn->setEnabled(!FLocText.trimmed().isEmpty());
    return;
  }
  {
    // The edit entry is there only while the list is open.
    const int last = LocationCB->count() - 1;
    if (last < 0 || LocationCB->itemData(last).toInt() != EditLocationsText)
      return;
    const bool chosen = LocationCB->currentIndex() == last;
    LocationCB->removeItem(last);
    if (!chosen)
      return;
    const QSignalBlocker blocker(LocationCB);
    LocationCB->setEditText(QString());
    LocationBtn->setEnabled(false);
    QStringList locations = FLocations;
    int index = -1;
    if (EditLocation(this, locations, index))
    {
      FLocations = locations;
      StoreLocations(FDB, FLocations);
      LocationCB->clear();
      LocationCB->addItems(FLocations);
      LocationCB->setEditText(index >= 0 && index < FLocations.size() ? FLocations[index] : QString());
      LocationBtn->setEnabled(!LocationCB->currentText().trimmed().isEmpty());
      FLocationChanged = true;
      FModified = true;
    }
  }
}

void TTaskDialog::CreateMoreOptions(QVBoxLayout* pane)
{
  QWidget* parent = pane->parentWidget();
  MoreOptBtn = new QPushButton(parent);
  MoreOptBtn->setObjectName("MoreOptBtn");
  MoreOptBtn->setFlat(true);
  MoreOptBtn->setAutoDefault(true);
  pane->addWidget(MoreOptBtn, 0, Qt::AlignLeft);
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
  connect(ExclusiveCB, &QCheckBox::clicked, this, [this] { FModified = true; });
  // A link can only be shown: ticking the box does not make one.
  connect(GoogleMeetCB, &QCheckBox::clicked, this, [this](bool checked) {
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
  CalendarsCB->setCurrentIndex(std::max(0, CalendarsCB->findData(qlonglong(idCalendar))));

  FidCategory = FTask->GetCategory().FidCategory;
  LoadCategoryCB();

  FLocations =
    LoadParam(FDB, QStringLiteral("Locations")).trimmed().split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts);
  for (QString& line : FLocations)
    line = line.trimmed();
  FLocations.removeAll(QString());
  if (FLocations.isEmpty())
    GetLocations(FDB, FLocations);
  {
    const QSignalBlocker locations(LocationCB);
    LocationCB->clear();
    LocationCB->addItems(FLocations);
    LocationCB->setEditText(FTask->FLocation);
  }
  LocationBtn->setEnabled(!FTask->FLocation.trimmed().isEmpty());

  CompletionTB->setValue(std::clamp((FTask->FCompletion + 25) / 25, 0, 5));

  PriorityCB->clear();
  PriorityCB->addItems(LangLines(PrioritiesText));
  while (PriorityCB->count() <= NoPriorityIndex)
    PriorityCB->addItem(QString());
  PriorityCB->setItemText(NoPriorityIndex, GetLangStr(NoPriorityText).remove(u'&'));
  PriorityCB->setCurrentIndex(std::clamp(3 - FTask->FPriority, 0, PriorityCB->count() - 1));
  ExclusiveCB->setChecked(FTask->FExclusive);

  StatusCB->clear();
  StatusCB->addItems(LangLines(StatusLinesText));
  // Custom access only where the run has a mask to give, or the event has it already.
  const int64_t mask = Access::DefReadAccess;
  if (StatusCB->count() > 2 && FTask->GetStatus() != 2 && (mask == 0 || mask == -1))
    while (StatusCB->count() > 2)
      StatusCB->removeItem(2);
  StatusCB->setCurrentIndex(std::min<int>(FTask->GetStatus(), StatusCB->count() - 1));
  ReadOnlyCB->setChecked(FTask->GetStatusReadOnly() && !FTask->GetNetworkReadOnly());
  const QString link = FTask->FGoogleMeeting;
  GoogleMeetCB->setChecked(!link.isEmpty() && link != QLatin1String("error"));
  GoogleMeetEd->setText(link.isEmpty()                   ? GetLangStr(NoMeetingText)
                        : link == QLatin1String("error") ? GetLangStr(MeetingFailedText)
                                                         : link);
  GoogleMeetCopyBtn->setEnabled(GoogleMeetEd->text().startsWith(QLatin1String("http")));
  GoogleMeetJoinBtn->setVisible(GoogleMeetCopyBtn->isEnabled());
  ReadOnlyCB->setEnabled(!FTask->GetNetworkReadOnly());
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
  int32_t idCategory = FidCategory;
  if (EditCategory(this, FDB, idCategory))
  {
    // -1: no tick changed, the category chosen before stays.
    if (idCategory >= 0)
      FidCategory = idCategory;
    FModified = true;
  }
  LoadCategoryCB();
}

void TTaskDialog::LocationCBDropDown()
{
  // Suggestions are long: their list is twice as wide as the box.
  if (LocationLookupMode())
  {
    LocationCB->view()->setMinimumWidth(2 * LocationCB->width());
    return;
  }
  LocationCB->view()->setMinimumWidth(LocationCB->width());
  const QSignalBlocker blocker(LocationCB);
  const QString text = LocationCB->currentText();
  // A text typed in stands first; the last entry opens the list's editor.
  if (!text.trimmed().isEmpty() && LocationCB->findText(text.trimmed(), Qt::MatchFixedString) < 0)
    LocationCB->insertItem(0, text.trimmed());
  LocationCB->addItem(GetLangStr(EditLocationsText), EditLocationsText);
  LocationCB->setCurrentIndex(LocationCB->findText(text.trimmed(), Qt::MatchFixedString));
  LocationCB->setEditText(text);
}

void TTaskDialog::RememberLocation()
{
  // A new location goes first in the history; the history keeps its order otherwise.
  const QString location = LocationCB->currentText().trimmed();
  if (!FLocationChanged || location.isEmpty() || FLocations.contains(location))
    return;
  FLocations.prepend(location);
  StoreLocations(FDB, FLocations);
}

void TTaskDialog::MoreOptBtnClick()
{
  MoreOptionsOpen = !MoreOptionsOpen;
  MoreFieldsPan->setVisible(MoreOptionsOpen);
  UpdateMoreBtn();
}

void TTaskDialog::UpdateMoreBtn()
{
  const QString caption = GetLangSubStr(MoreOptionsText, MoreOptionsOpen ? 1 : 0) +
                          (MoreOptionsOpen ? QStringLiteral(" -") : QStringLiteral(" +"));
  MoreOptBtn->setText(caption);
  MoreOptBtn->setToolTip(QString(caption).remove(u'&'));
  LocationCB->lineEdit()->setPlaceholderText(GetLangStr(LocationHintText));
  LocationBtn->setToolTip(GetLangStr(ShowOnMapText));
  GoogleMeetCopyBtn->setText(GetLangStr(CopyLinkText));
  GoogleMeetJoinBtn->setText(GetLangStr(JoinText));
  const QStringList ticks{GetLangStr(NotTrackedText), "0%", "25%", "50%", "75%", "100%"};
  CompletionTB->setToolTip(ticks.value(CompletionTB->value()));
}

bool TTaskDialog::QuickKey(const QKeyEvent& key)
{
  const int letter = AltLetter(key);
  if (letter == 0)
    return false;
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

void TTaskDialog::UpdateTags()
{
  FillTagChips(*TagsPnl, *FTagsLayout, FDB, *FTask, FReadOnly);
}
