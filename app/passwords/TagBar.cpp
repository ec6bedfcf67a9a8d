/*
 * Shows a list of tags as a row of clickable chips, each with an optional remove button. SetTags
 * rebuilds the row from the tags' text, and clicks go out through OnTagClick and OnRemoveTag; the
 * bar itself changes no tags, so the owner calls SetTags again with the new text. The layout is
 * the only record of the current chips, and the lookups at the end walk it.
 */
#include "app/passwords/TagBar.h"

#include "foundation/settings/LangStr.h"
#include "foundation/ui/CustomDraw.h"
#include "foundation/ui/Scaling.h"
#include "model/items/TagStore.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace
{
constexpr int RemoveTagHintText = /*lang*/ 3279;

// A tag as a chip in the tag's colour, with room for its remove button at the right.
class TTagButton : public QToolButton
{
public:
  TTagButton(const QString& tag, QWidget* parent) : QToolButton(parent)
  {
    setText(tag);
    setToolTip(tag);
    setAutoRaise(true);
    setContentsMargins(SPix(this, 4), SPix(this, 2), 0, SPix(this, 2));
    QFont small = font();
    small.setPixelSize(SPix(this, 11));
    setFont(small);
  }

  // Null for a chip that cannot be removed. SetTags sets it before the chip joins the layout, so
  // the first size asked for already counts it.
  QToolButton* Remove = nullptr;

  QSize sizeHint() const override
  {
    // A tag of 18 characters is measured whole; one of 19 is measured as its first 15 plus three
    // dots. text() keeps the full tag, which RemoveButton compares with.
    const QString caption = text().size() > 18 ? text().left(15) + QStringLiteral("...") : text();
    int width = fontMetrics().horizontalAdvance(caption) + SPix(this, 12) + contentsMargins().left();
    if (Remove)
      width += Remove->width();
    return {width, fontMetrics().height() + SPix(this, 8)};
  }

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter painter(this);
    PaintTagBtnBack(this, painter, false, rect());
  }

  void resizeEvent(QResizeEvent* event) override
  {
    QToolButton::resizeEvent(event);
    // With unscaled numbers, a chip of 100 by 20 puts its 15-pixel button at x = 100 - 15 - 3 = 82
    // and y = 5 / 2 = 2.
    if (Remove)
      Remove->setGeometry(width() - Remove->width() - SPix(this, 3), (height() - Remove->height()) / 2, Remove->width(),
                          Remove->height());
  }
};
}  // namespace

TTagBar::TTagBar(QWidget* parent) : QWidget(parent)
{
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(SPix(this, 4));
}

void TTagBar::SetTags(const QString& tags, bool removable)
{
  // The tags are compared as text, so the same tags in another order rebuild the row. FBuilt lets
  // the first call through whatever the arguments are.
  if (FBuilt && tags == FTags && removable == FRemovable)
    return;
  FBuilt = true;
  FTags = tags;
  FRemovable = removable;
  // Later: the click of a chip's remove button may be what rebuilds the chips.
  while (QLayoutItem* item = layout()->takeAt(0))
  {
    if (QWidget* chip = item->widget())
    {
      // Hidden at once, as the deletion waits for the event loop and the old chip would otherwise
      // show among the new ones.
      chip->hide();
      chip->deleteLater();
    }
    // takeAt hands over the layout item, and deleting it leaves the chip's widget alone.
    delete item;
  }
  for (const QString& tag : ReadTagsText(tags))
  {
    auto* button = new TTagButton(tag, this);
    connect(button, &QToolButton::clicked, this, [this, tag] {
      if (OnTagClick)
        OnTagClick(tag);
    });
    if (removable)
    {
      button->Remove = new QToolButton(button);
      button->Remove->setText(QString(QChar(0x00D7)));
      button->Remove->setToolTip(GetLangStr(RemoveTagHintText));
      button->Remove->setAutoRaise(true);
      button->Remove->setFixedSize(SPix(this, 15), SPix(this, 15));
      connect(button->Remove, &QToolButton::clicked, this, [this, tag] {
        if (OnRemoveTag)
          OnRemoveTag(tag);
      });
    }
    layout()->addWidget(button);
  }
}

QList<QToolButton*> TTagBar::TagButtons() const
{
  QList<QToolButton*> buttons;
  for (int i = 0; i < layout()->count(); ++i)
    if (auto* button = qobject_cast<QToolButton*>(layout()->itemAt(i)->widget()))
      buttons << button;
  return buttons;
}

QToolButton* TTagBar::RemoveButton(const QString& tag) const
{
  // The cast holds because SetTags puts nothing but TTagButton into the layout. The result is null
  // for an unknown tag and for a chip without a remove button.
  for (QToolButton* button : TagButtons())
    if (button->text() == tag)
      return static_cast<TTagButton*>(button)->Remove;
  return nullptr;
}
