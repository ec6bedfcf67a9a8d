#pragma once

#include <QSplitter>
#include <functional>

class QPainter;

// A splitter of the contacts view whose handles the view paints itself: the band between the
// lists and the preview and the one between the groups tree and the list each show where the
// panes meet. Without a painter the handles draw as the style draws them.
class TContactsSplitter : public QSplitter
{
  Q_OBJECT

public:
  explicit TContactsSplitter(Qt::Orientation Orientation, QWidget* Parent = nullptr);

  std::function<void(QPainter& Painter, const QSplitterHandle& Handle)> OnPaintHandle;

protected:
  QSplitterHandle* createHandle() override;
};
