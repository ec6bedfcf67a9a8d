#pragma once

#include <QColor>
#include <QToolButton>

class QMenu;

// A colour choice of the properties dialogs: a colour, the default choice (no colour of the
// item's own: "automatic"), or nothing chosen, which several items of different colours show
// and which leaves each its own.
class TColorCombo : public QToolButton
{
  Q_OBJECT

public:
  // defaultText: the language text of the default choice.
  TColorCombo(QWidget* parent, const char* name, int defaultText);

  enum TState
  {
    csEmpty,
    csDefault,
    csColor,
  };
  TState State() const { return FState; }
  QColor Color() const { return FColor; }
  void SetEmpty();
  void SetDefault();
  void SetColor(const QColor& color);
  // An invalid colour is the default choice.
  void SetColorOrDefault(const QColor& color);

  // The user chose (tests choose through the same entry).
  void Choose(TState state, const QColor& color = QColor());

signals:
  void Chosen();

private:
  void Show();
  TState FState = csDefault;
  QColor FColor;
  int FDefaultText;
  QMenu* FMenu;
};
