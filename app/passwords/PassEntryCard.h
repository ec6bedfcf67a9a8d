#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class TPassEntry;
class TTagEditFrame;
class TTagText;

// The preview card of the focused entry in the passwords view: its title, its fields that have
// a value, its groups and its notes. Every value can be edited in place; a change is stored as
// soon as its field loses the focus.
class TPassEntryCard : public QWidget
{
  Q_OBJECT

public:
  explicit TPassEntryCard(QWidget* parent = nullptr);

  // Shows the entry (none: an empty card). Viewing an entry counts as using it.
  void SetEntry(TPassEntry* entry);
  // The entry shown, found again through OnFindEntry: the view's list may have been reloaded
  // since the card was built.
  TPassEntry* Entry() const;
  // The view's entry of an id, or null when the list no longer holds it.
  std::function<TPassEntry*(int64_t id)> OnFindEntry;
  // The value control of a field, or null when the card has no row for it.
  QWidget* FieldControl(int32_t idField) const;
  // Toggles the program-wide reveal switch and unmasks or masks every masked edit.
  void MaskBtnClick();
  void PassGenBtnClick();

  // The entry was stored after an edit in the card.
  std::function<void(TPassEntry& entry)> OnStored;
  // The password chosen in the generator dialog, empty when cancelled.
  std::function<QString(QWidget* owner, const QString& current)> OnGeneratePassword;

  TTagText* PassNewLbl;
  QToolButton* PassGenBtn = nullptr;
  QToolButton* MaskBtn = nullptr;
  TTagEditFrame* PassNewNotesTEF = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Rebuild();
  void StoreValue(int32_t idField, const QString& value, bool tagText);
  void StoreNotes();

  QPointer<QWidget> FRows;
  QVBoxLayout* FLayout;
  int64_t FidEntry = 0;
  // The card's value controls (the formatted-text editor inside a field) by field id.
  QHash<QObject*, int32_t> FValueOf;
};
