#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QToolButton;

// The widths of a row of tag buttons, left to right, each Margin from the one before: a button
// is its text's width plus its Extra (the room around the text, and its delete button). When
// the last one would end beyond ClientWidth, every text's share shrinks in proportion to what
// is left for the texts, so the row ends inside.
std::vector<int> FitTagWidths(const std::vector<int>& TextWidths, const std::vector<int>& Extras, int Margin,
                              int ClientWidth);

// The tag a blank or a punctuation mark just typed before Cursor ended: "#" and a word at a
// word start; empty for none.
QString TypedTag(const QString& Text, int Cursor);

// The bar of a contact's tags under the editor's tool bar: a button per tag in its colour
// showing the tag, whose hint is the whole tag, and without the read-only box a small delete
// button inside its right end.
class TContTagBar : public QWidget
{
  Q_OBJECT

public:
  explicit TContTagBar(QWidget* Parent);

  // Rebuilds the buttons, a delete button in each when Deletable.
  void SetTags(const QStringList& Tags, bool Deletable);
  QList<QToolButton*> TagButtons() const;
  // A tag's delete button; null without one.
  QToolButton* DeleteButton(const QString& Tag) const;
  // Places the buttons for the bar's width.
  void Arrange();
  // The width that shows every tag whole, as far as it is shown (a long tag cut to 15 letters).
  int NaturalWidth() const;

  std::function<void(const QString& Tag)> OnTagClick;
  std::function<void(const QString& Tag)> OnDelTag;

protected:
  // The buttons follow the bar's own width at once, also when the window first lays it out.
  void resizeEvent(QResizeEvent* Event) override;

private:
  // Each button's text width and the room around it, and the buttons' height.
  void Measure(std::vector<int>& Texts, std::vector<int>& Extras, int& Height) const;
  QList<QToolButton*> FButtons;
};
