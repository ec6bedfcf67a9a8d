#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QToolButton;

// An entry's tags as a row of chips in the tags' colours. The chips of a writable entry carry a
// remove button.
class TTagBar : public QWidget
{
  Q_OBJECT

public:
  explicit TTagBar(QWidget* parent = nullptr);

  // Rebuilds the chips from the entry's tags as the entry shows them (GetTags: already in the
  // order the tag settings ask for), in that order. The same tags again keep their chips, so
  // the bar is neither laid out nor painted again (the chips read their colours as they paint).
  void SetTags(const QString& tags, bool removable);
  // The chips in their order.
  QList<QToolButton*> TagButtons() const;
  // The remove button of a tag's chip; null without one.
  QToolButton* RemoveButton(const QString& tag) const;

  // A chip's remove button was clicked.
  std::function<void(const QString& tag)> OnRemoveTag;
  // A chip itself was clicked: the tag explorer opens on its tag.
  std::function<void(const QString& tag)> OnTagClick;

private:
  QString FTags;
  bool FRemovable = false;
  bool FBuilt = false;
};
