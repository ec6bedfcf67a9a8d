#pragma once

#include <QWidget>

// The bracket that joins the start and end rows to the keep-duration toggle beside them: a line
// along the top, right and bottom edges of its middle half, open at the left.
class TBracketBox : public QWidget
{
  Q_OBJECT

public:
  explicit TBracketBox(QWidget* parent = nullptr);

  // Stored blue-green-red, as the platform keeps colours.
  static constexpr unsigned LineColor = 0x686868;

protected:
  void paintEvent(QPaintEvent* event) override;
};
