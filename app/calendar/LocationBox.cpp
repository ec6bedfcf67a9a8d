/*
 * Edits a location in a combo whose list switches between the stored history and place
 * suggestions. Typing restarts LocationTimer, its timeout starts a lookup, and GoogleResult fills
 * the list with the answer; closing that list brings the history back and, shortly after, puts the
 * chosen text in the field. A non-empty FSavedLocations marks the suggestion state, FSetting marks
 * edits made by code, and FLocationChanged records a change by the user. Load comes first, since
 * the history and the change flag start from it; RememberLocation belongs to the save.
 */
#include "app/calendar/LocationBox.h"

#include "controls/GPComboBox.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/StockIcon.h"
#include "foundation/net/NetServices.h"
#include "foundation/ui/Scaling.h"
#include "model/items/ParamStore.h"
#include "model/types/TaskOperations.h"
#include "relations/dialogs/CategoryDialog.h"
#include "services/places/GooglePlacesAutocompleteThread.h"

#include <QAbstractItemView>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QUuid>

#include <utility>

namespace
{
constexpr int LocationHintText = /*lang*/ 1938;
constexpr int ShowOnMapText = /*lang*/ 1975;
constexpr int EditLocationsText = /*lang*/ 2012;
constexpr int AttributionText = /*lang*/ 16852;
// The pause after the last key before a place lookup starts.
constexpr int LookupDelayMs = 200;
}

TLocationBox::TLocationBox(std::function<TDB&()> db, QWidget* parent) : QWidget(parent), FDB(std::move(db))
{
  setObjectName("LocationBox");
  auto* location = new TGPComboBox(this);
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
  LocationCB->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  LocationBtn = new QToolButton(this);
  LocationBtn->setObjectName("LocationBtn");
  LocationBtn->setAutoRaise(true);
  LocationBtn->setIcon(StockIcon("search1"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(LocationCB, 1);
  row->addWidget(LocationBtn);

  connect(LocationCB, &QComboBox::editTextChanged, this, [this](const QString& text) { LocationCBChange(text); });
  connect(LocationTimer, &QTimer::timeout, this, [this] { LocationTimerTimer(); });
  // Runs 10 ms after a suggestion list closed. FSetting makes LocationCBChange stop after updating
  // the map button, so putting the text back neither starts another lookup nor reports a change.
  connect(LocBugTimer, &QTimer::timeout, this, [this] {
    if (!FLocText.isEmpty())
    {
      FSetting = true;
      LocationCB->setEditText(FLocText);
      LocationCB->lineEdit()->selectAll();
      FSetting = false;
    }
    FLocText.clear();
  });
  location->OnDropDown = [this] { LocationCBDropDown(); };
  location->OnCloseUp = [this] { LocationCBCloseUp(); };
  connect(LocationBtn, &QToolButton::clicked, this,
          [this] { QDesktopServices::openUrl(QUrl(ShowOnMapURL(LocationCB->currentText().trimmed()))); });
}

void TLocationBox::Modified()
{
  if (OnModified)
    OnModified();
}

void TLocationBox::Load(const QString& location)
{
  FLocations =
    LoadParam(FDB(), QStringLiteral("Locations")).trimmed().split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts);
  for (QString& line : FLocations)
    line = line.trimmed();
  // Lines of nothing but blanks survive the split and become empty only by the trim above.
  FLocations.removeAll(QString());
  if (FLocations.isEmpty())
    GetLocations(FDB(), FLocations);
  {
    // With signals blocked the loaded text does not reach LocationCBChange and counts as no
    // change; the map button is therefore set by hand below.
    const QSignalBlocker locations(LocationCB);
    LocationCB->clear();
    LocationCB->addItems(FLocations);
    LocationCB->setEditText(location);
  }
  LocationBtn->setEnabled(!location.trimmed().isEmpty());

  FLocationChanged = false;
}

QString TLocationBox::Text() const
{
  return LocationCB->currentText().trimmed();
}

bool TLocationBox::DroppedDown() const
{
  return static_cast<TGPComboBox*>(LocationCB)->DroppedDown();
}

void TLocationBox::LanguageChanged()
{
  LocationCB->lineEdit()->setPlaceholderText(GetLangStr(LocationHintText));
  LocationBtn->setToolTip(GetLangStr(ShowOnMapText));
}

void TLocationBox::LocationCBChange(const QString& text)
{
  LocationBtn->setEnabled(!text.trimmed().isEmpty());
  if (FSetting)
    return;
  Modified();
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

void TLocationBox::LocationTimerTimer()
{
  LocationTimer->stop();
  const QString text = LocationCB->currentText();
  if (text.trimmed().isEmpty())
    return;
  TGooglePlacesAutocompleteThread::Start(this, FGoogleSessionID, false, LocationCB->lineEdit()->cursorPosition(), text,
                                         [this](const TPlacesSuggestions& lookup) { GoogleResult(lookup); });
}

void TLocationBox::EnterLookupMode()
{
  // Later answers in the same lookup leave the kept history alone. The blank stands in for an
  // empty history because LocationLookupMode tests this list for being non-empty.
  if (!LocationLookupMode())
    FSavedLocations = FLocations.isEmpty() ? QStringList{QStringLiteral(" ")} : FLocations;
}

void TLocationBox::ShowLocationHistory()
{
  FSetting = true;
  // Clearing an editable combo also empties its field, so the text is read first and put back.
  const QString text = LocationCB->currentText();
  const QSignalBlocker blocker(LocationCB);
  LocationCB->clear();
  LocationCB->addItems(FLocations);
  LocationCB->setEditText(text);
  FSavedLocations.clear();
  FSetting = false;
}

void TLocationBox::GoogleResult(const TPlacesSuggestions& lookup)
{
  const QString text = LocationCB->currentText();
  // An answer for a text the field no longer holds came late.
  if (lookup.Query != text || text.isEmpty())
    return;
  const int caret = LocationCB->lineEdit()->cursorPosition();
  EnterLookupMode();
  // For "ber" and a history of Berlin and Paris the list becomes "ber", "Berlin", then the
  // service's descriptions. A history line equal to the typed text is skipped, so that it does not
  // stand twice.
  QStringList entries{text.trimmed()};
  for (const QString& line : FLocations)
    if (line.startsWith(text.trimmed(), Qt::CaseInsensitive) && line.compare(text.trimmed(), Qt::CaseInsensitive) != 0)
      entries << line;
  const qsizetype history = entries.size();
  entries << lookup.Descriptions;
  FSetting = true;
  {
    const QSignalBlocker blocker(LocationCB);
    LocationCB->clear();
    LocationCB->addItems(entries);
    // The attribution goes on the last row, and only when the service gave suggestions.
    if (entries.size() > history)
      LocationCB->setItemData(LocationCB->count() - 1, 1, TGPComboBox::AttributionRole);
    static_cast<TGPComboBox*>(LocationCB)->AttributionText = GetLangStr(AttributionText);
    static_cast<TGPComboBox*>(LocationCB)->Remeasure();
    // Selecting the first row writes the trimmed text into the field, so the exact text, with any
    // trailing blank still being typed, and the caret are then restored.
    LocationCB->setCurrentIndex(0);
    LocationCB->setEditText(text);
    LocationCB->lineEdit()->setCursorPosition(caret);
  }
  FSetting = false;
  if (LocationCB->isVisible() && LocationCB->hasFocus() && entries.size() > 1)
    LocationCB->showPopup();
}

void TLocationBox::LocationCBCloseUp()
{
  if (LocationLookupMode())
  {
    // The choice is read before ShowLocationHistory replaces the rows it points into.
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
    // Read before the removal, which can move the current index.
    const bool chosen = LocationCB->currentIndex() == last;
    LocationCB->removeItem(last);
    if (!chosen)
      return;
    // Neither the entry's caption nor a row that took its place is a location the user chose, so
    // the field is blanked, with signals off so that this does not count as typing.
    const QSignalBlocker blocker(LocationCB);
    LocationCB->setEditText(QString());
    LocationBtn->setEnabled(false);
    QStringList locations = FLocations;
    int index = -1;
    if (EditLocation(window(), locations, index))
    {
      FLocations = locations;
      StoreLocations(FDB(), FLocations);
      LocationCB->clear();
      LocationCB->addItems(FLocations);
      LocationCB->setEditText(index >= 0 && index < FLocations.size() ? FLocations[index] : QString());
      LocationBtn->setEnabled(!LocationCB->currentText().trimmed().isEmpty());
      // Signals are still blocked, so the change that LocationCBChange would have recorded is
      // recorded here.
      FLocationChanged = true;
      Modified();
    }
  }
}

void TLocationBox::LocationCBDropDown()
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
  // The text number kept as the row's data is how LocationCBCloseUp recognises this entry and
  // removes it.
  LocationCB->addItem(GetLangStr(EditLocationsText), EditLocationsText);
  LocationCB->setCurrentIndex(LocationCB->findText(text.trimmed(), Qt::MatchFixedString));
  // Selecting a row brings in its own spelling: with "berlin" typed and "Berlin" in the history
  // the field would change, so the typed text is put back.
  LocationCB->setEditText(text);
}

void TLocationBox::RememberLocation()
{
  // A new location goes first in the history; the history keeps its order otherwise.
  const QString location = LocationCB->currentText().trimmed();
  // The comparison is case-sensitive, so "berlin" is added beside "Berlin". A text that Load put
  // there is not stored, since FLocationChanged is still false.
  if (!FLocationChanged || location.isEmpty() || FLocations.contains(location))
    return;
  FLocations.prepend(location);
  StoreLocations(FDB(), FLocations);
}

