/*
 * Hands the drawing of a splitter handle to a callback on the splitter: QSplitter asks
 * createHandle for its handles, and each handle looks the callback up again at every paint, so it
 * may be set after the handles exist.
 */
#include "app/contacts/ContactsSplitter.h"

#include <QPainter>
#include <QSplitterHandle>

namespace
{
class TContactsSplitterHandle : public QSplitterHandle
{
public:
  TContactsSplitterHandle(Qt::Orientation Orientation, TContactsSplitter* Parent)
    : QSplitterHandle(Orientation, Parent), FOwner(Parent)
  {
  }

protected:
  void paintEvent(QPaintEvent* Event) override
  {
    if (!FOwner->OnPaintHandle)
    {
      QSplitterHandle::paintEvent(Event);
      return;
    }
    QPainter Painter(this);
    FOwner->OnPaintHandle(Painter, *this);
  }

private:
  TContactsSplitter* FOwner;
};
}

TContactsSplitter::TContactsSplitter(Qt::Orientation Orientation, QWidget* Parent) : QSplitter(Orientation, Parent)
{
}

QSplitterHandle* TContactsSplitter::createHandle()
{
  return new TContactsSplitterHandle(orientation(), this);
}
