#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QTimer;
class QToolButton;
class TDB;
struct TPlacesSuggestions;

// The location of an event or a to-do: a combo with the user's location history, place
// suggestions while typing, the entry that opens the history's editor, and the map button.
class TLocationBox : public QWidget
{
public:
  // db gives the editor's connection, which may be opened after the box is made.
  TLocationBox(std::function<TDB&()> db, QWidget* parent);

  // A change the user made.
  std::function<void()> OnModified;

  QComboBox* LocationCB;
  QToolButton* LocationBtn;
  QTimer* LocationTimer;

  // Shows the history and the item's location, as loaded and not changed.
  void Load(const QString& location);
  QString Text() const;
  bool DroppedDown() const;
  // A new location goes first in the stored history once the item is saved.
  void RememberLocation();
  void LanguageChanged();
  // A place lookup answered: shown when it is for the text the field still holds.
  void GoogleResult(const TPlacesSuggestions& lookup);
  // The session token of the place lookups of this window.
  QString PlacesSessionID() const { return FGoogleSessionID; }
  // The list holds suggestions rather than the history.
  bool LocationLookupMode() const { return !FSavedLocations.isEmpty(); }

private:
  void LocationCBChange(const QString& text);
  void LocationCBCloseUp();
  void LocationCBDropDown();
  void LocationTimerTimer();
  void EnterLookupMode();
  void ShowLocationHistory();
  void Modified();

  std::function<TDB&()> FDB;
  bool FSetting = false;
  bool FLocationChanged = false;
  QStringList FLocations;
  // The history while the list shows suggestions; a single blank for an empty history.
  QStringList FSavedLocations;
  // The text put back once the list has closed.
  QString FLocText;
  QString FGoogleSessionID;
  QTimer* LocBugTimer = nullptr;
};
