/*
 * Sizes and paints the pictures and check boxes of a rich text page, and provides the grips for
 * resizing a picture. The text layout first asks intrinsicSize how much room an object needs and
 * later has drawObject fill that rectangle. Sizes are worked out in page pixels and multiplied by
 * DeviceScale only when they go to the layout. The grips change nothing themselves: they report
 * the distance dragged through their callbacks.
 */
#include "app/notes/PagePictures.h"

#include "richtext/CheckBoxPictures.h"
#include "richtext/CheckBoxes.h"
#include "richtext/RichDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <algorithm>

namespace
{
// The resource may be held as a pixmap or as an image; when it is neither, the result is a null
// image, which the callers test for.
QImage PictureOf(const QTextDocument& Document, const QTextImageFormat& Format)
{
  const QVariant Resource = Document.resource(QTextDocument::ImageResource, QUrl(Format.name()));
  if (Resource.userType() == QMetaType::QPixmap)
    return Resource.value<QPixmap>().toImage();
  return Resource.value<QImage>();
}

// Layout pixels per page pixel: the layout measures for its device, which the zoom sets.
// A check box's picture and the room beside it on either side, in page pixels.
constexpr int CheckBoxSide = 12;
constexpr int CheckBoxSpacing = 5;
// 12 + 2 * 5 + 2 = 24: changing the side or the spacing stops the build until CheckBoxIndent
// agrees.
static_assert(CheckBoxSide + 2 * CheckBoxSpacing + 2 == CheckBoxIndent);

// A device of 192 dpi gives 2, one of 96 dpi gives 1, as does a layout without a device.
qreal DeviceScale(const QTextDocument& Document)
{
  const QPaintDevice* Device = Document.documentLayout()->paintDevice();
  return Device ? Device->logicalDpiY() / 96.0 : 1.0;
}
}

// The tag set is kept by reference: it must outlive this object, and tags added later count at the
// next layout. Wrap is called without a test, so it must hold a function.
TPagePictures::TPagePictures(const QSet<QString>& ResizedTags, std::function<bool()> Wrap, QObject* Parent)
  : QObject(Parent), FResizedTags(ResizedTags), FWrap(std::move(Wrap))
{
}

QSizeF TPagePictures::PageSize(const QTextDocument& Document, int Position, const QTextImageFormat& Format) const
{
  const QImage Picture = PictureOf(Document, Format);
  const QString Tag = Format.stringProperty(rpPictureTag);
  const QTextBlock Block = Document.findBlock(Position);
  // Pictures in tables keep the size they came with, as do those the user sized.
  const bool Sized = (!Tag.isEmpty() && FResizedTags.contains(Tag)) || QTextCursor(Block).currentTable();
  // A picture that cannot be found also comes this way, since only the format can then tell a
  // size.
  if (Sized || Picture.isNull())
  {
    // The user's size; a side the format lacks follows the picture's shape.
    qreal Width = Format.width(), Height = Format.height();
    // With a height of 100 and no width, a picture of 400 x 200 gets the width 200.
    if (!Picture.isNull() && Width <= 0 && Height > 0)
      Width = Height * Picture.width() / Picture.height();
    if (!Picture.isNull() && Height <= 0 && Width > 0)
      Height = Width * Picture.height() / Picture.width();
    if (Width <= 0 || Height <= 0)
      return Picture.isNull() ? QSizeF(Width, Height) : QSizeF(Picture.size());
    return QSizeF(Width, Height);
  }
  const QSizeF Natural = Picture.size();
  if (!FWrap() || Natural.width() <= 0)
    return Natural;
  // No wider than the text beside its paragraph's indents.
  const qreal Scale = DeviceScale(Document);
  // A page 800 wide with margins of 10 on both sides and a paragraph indented by 40 leaves a
  // column of 740; a picture of 1000 x 500 then shows at 740 x 370. A negative first-line indent
  // counts as 0, so that it does not widen the column.
  const QTextFrameFormat Page = Document.rootFrame()->frameFormat();
  const QTextBlockFormat Paragraph = Block.blockFormat();
  const qreal Column = Document.pageSize().width() / Scale - Page.leftMargin() - Page.rightMargin() -
                       Paragraph.leftMargin() - Paragraph.rightMargin() - std::max<qreal>(0, Paragraph.textIndent());
  // Deep indents on a narrow page can leave no column at all; the picture then keeps its size
  // instead of shrinking to nothing.
  if (Column <= 0 || Natural.width() <= Column)
    return Natural;
  return QSizeF(Column, qRound(Natural.height() * Column / Natural.width()));
}

QSizeF TPagePictures::intrinsicSize(QTextDocument* Document, int Position, const QTextFormat& Format)
{
  // A box takes its spacing on both sides, so that the text after it starts at the hanging
  // indent its paragraph was given (CheckBoxIndent).
  if (IsCheckBoxFormat(Format))
    return QSizeF(CheckBoxSide + 2 * CheckBoxSpacing, CheckBoxSide) * DeviceScale(*Document);
  return PageSize(*Document, Position, Format.toImageFormat()) * DeviceScale(*Document);
}

void TPagePictures::drawObject(QPainter* Painter, const QRectF& Rect, QTextDocument* Document, int,
                               const QTextFormat& Format)
{
  if (IsCheckBoxFormat(Format))
  {
    // Takes off the spacing that intrinsicSize added: at scale 2 the 44 wide rectangle loses 10 on
    // either side, and the box is drawn 24 wide.
    const qreal Spacing = CheckBoxSpacing * DeviceScale(*Document);
    Painter->drawImage(Rect.adjusted(Spacing, 0, -Spacing, 0), CheckBoxPicture(Format.boolProperty(rpCheckBoxChecked)));
    return;
  }
  const QImage Picture = PictureOf(*Document, Format.toImageFormat());
  if (!Picture.isNull())
    Painter->drawImage(Rect, Picture);
}

TPictureHandle::TPictureHandle(bool Right, bool Bottom, QWidget* Parent)
  : QWidget(Parent), FRight(Right), FBottom(Bottom)
{
  setFixedSize(7, 7);
  setCursor(Right && Bottom ? Qt::SizeFDiagCursor : Right ? Qt::SizeHorCursor : Qt::SizeVerCursor);
  hide();
}

void TPictureHandle::paintEvent(QPaintEvent*)
{
  QPainter Painter(this);
  Painter.fillRect(rect(), palette().color(QPalette::Highlight));
  Painter.setPen(palette().color(QPalette::HighlightedText));
  Painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TPictureHandle::mousePressEvent(QMouseEvent* Event)
{
  if (Event->button() != Qt::LeftButton)
    return;
  // Global positions stay valid when a callback moves the grip itself during the drag.
  FStart = Event->globalPosition().toPoint();
  FDragging = true;
}

void TPictureHandle::mouseMoveEvent(QMouseEvent* Event)
{
  // The distance is counted from the press, not from the last move: 10 pixels and then 15 more
  // report 10 and 25.
  if (FDragging && OnDragging)
    OnDragging(Event->globalPosition().toPoint() - FStart);
}

void TPictureHandle::mouseReleaseEvent(QMouseEvent* Event)
{
  if (!FDragging || Event->button() != Qt::LeftButton)
    return;
  // The drag ends before the callback runs. A click without any movement also reports a drop, with
  // a distance of zero.
  FDragging = false;
  if (OnDropped)
    OnDropped(Event->globalPosition().toPoint() - FStart);
}
