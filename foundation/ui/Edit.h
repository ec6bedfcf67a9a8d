#pragma once

#include <QLineEdit>
#include <QString>

class QPainter;

// The single-line edit box of every form: text margins, a grey hint while it is empty and
// unfocused, and a search term highlighted while it does not have the focus (the find box
// shows what the list was searched for). Enter is left to the window, so it presses the
// default button.
class TEdit : public QLineEdit
{
  Q_OBJECT

public:
  explicit TEdit(QWidget* parent = nullptr);

  int TextLeft() const { return FTextLeft; }
  int TextRight() const { return FTextRight; }
  int TextTop() const { return FTextTop; }
  void SetTextLeft(int pixels);
  void SetTextRight(int pixels);
  void SetTextTop(int pixels);
  // The rectangle the text is laid out in: from (TextLeft, TextTop) to (width − TextLeft −
  // TextRight, height). The right margin keeps the left one too, so a button laid over the
  // right end never covers text.
  QRect FormatRect() const;

  QString TextToMark() const { return FTextToMark; }
  void SetTextToMark(const QString& text);

  // Shown in grey while the box is empty and has no focus; focused, the box is blank.
  QString TextHint() const { return FTextHint; }
  void SetTextHint(const QString& hint);

protected:
  void paintEvent(QPaintEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void ApplyMargins();
  // Where the line edit itself clips its text: inside the frame, after the margins.
  QRect ContentsRect() const;
  // The searched term drawn over the box's own text as the line edit draws a selection.
  void PaintMarks(QPainter& painter, const QRect& contents);

  int FTextLeft = 0;
  int FTextRight = 0;
  int FTextTop = 0;
  QString FTextToMark;
  QString FTextHint;
};
