#pragma once

#include <QObject>
#include <QTextObjectInterface>
#include <functional>

// A token of the token field drawn as a chip inside its text edit: a rounded box with the
// token's text, one object character in the document.
class TTagChipObject : public QObject, public QTextObjectInterface
{
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

public:
  static constexpr int ChipType = QTextFormat::UserObject + 7;
  static constexpr int TextProperty = QTextFormat::UserProperty + 7;

  explicit TTagChipObject(QObject* parent = nullptr) : QObject(parent) {}

  QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                  const QTextFormat& format) override;

  int Height = 20;
  bool EmailMode = false;
  // Whether the chip at this document position is highlighted (selected).
  std::function<bool(int position)> IsSelected;
  std::function<int32_t(const QString& tag)> TagColor;
};
