#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <memory>

class QAbstractScrollArea;
class QMenu;
class QTextDocument;
class TSpellHighlighter;

// What a right click on a misspelt word did.
enum TSpellPopupOption
{
  spCancel,   // nothing chosen
  spAdded,    // the word was ignored for the run or added to the user dictionary
  spReplace,  // the word was replaced by a suggestion
};

// Spelling as the user types in a QTextEdit or QPlainTextEdit: misspelt words underlined, and
// a right click on one offers the suggestions, "Ignore all" and "Add to dictionary" before the
// editor's own menu. Lives as a child of the editor.
// An editor with this property set shows the suggestions in its own context menu.
inline constexpr char OwnSpellMenuProperty[] = "zelkOwnSpellMenu";

class TLiveSpelling : public QObject
{
  Q_OBJECT

public:
  // Switches it on for the editor (once; a second call only checks the text again).
  static TLiveSpelling* Attach(QAbstractScrollArea& editor);
  // Switches it off and removes the underlines.
  static void Detach(QAbstractScrollArea& editor);
  static TLiveSpelling* Of(QAbstractScrollArea& editor);

  // The menu for the word at the point of the editor's viewport; nullptr when no misspelt
  // word is there. Word receives the word.
  std::unique_ptr<QMenu> CreateMenu(const QPoint& point, QString& word);
  // Shows that menu at the point and answers what the user chose.
  TSpellPopupOption ShowPopupMenu(const QPoint& point, QString& word);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  explicit TLiveSpelling(QAbstractScrollArea& editor);
  QTextDocument* Document() const;
  int PositionAt(const QPoint& point) const;

  QAbstractScrollArea& FEditor;
  TSpellPopupOption FChosen = spCancel;
};
