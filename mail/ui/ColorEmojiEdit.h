#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

// Paints the emoji of a line edit in a colour emoji font while the edit does not have the
// keyboard: the text fonts installed here carry black-and-white pictures of many emoji and the
// text engine takes those first. Text around the emoji keeps the edit's own font; while the user
// types, the edit paints itself as usual.
class TColorEmojiEdit : public QObject
{
  Q_OBJECT

public:
  // Watches Edit (which owns the watcher) when a font named EmojiFont is installed; otherwise
  // nothing is installed and nullptr returned.
  static TColorEmojiEdit* Install(QLineEdit* Edit, const QString& EmojiFont);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  TColorEmojiEdit(QLineEdit* Edit, const QString& EmojiFont);
  void Paint();

  QLineEdit* FEdit;
  QString FEmojiFont;
};
