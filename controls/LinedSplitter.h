#pragma once

#include <QSplitter>
#include <QSplitterHandle>

// A splitter between a panel and what lies under it whose handle is a plain band of the window's
// colour with a one-pixel line in the scroll bars' colour at its top (a step darker where the
// style gives both one colour): the line marks where the upper panel ends.
class TLinedSplitter : public QSplitter
{
  Q_OBJECT

public:
  explicit TLinedSplitter(Qt::Orientation Orientation, QWidget* Parent = nullptr);

protected:
  QSplitterHandle* createHandle() override;
};

// The handle of a TLinedSplitter.
class TLinedSplitterHandle : public QSplitterHandle
{
  Q_OBJECT

public:
  TLinedSplitterHandle(Qt::Orientation Orientation, QSplitter* Parent);

protected:
  void paintEvent(QPaintEvent* Event) override;
};
