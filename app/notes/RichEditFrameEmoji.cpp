// The emoji palette of a note's page and the emoji it inserts.

#include "app/notes/RichEditFrame.h"

#include "app/notes/EmojiDialog.h"
#include "app/notes/EmojiPalette.h"
#include "foundation/core/ItemID.h"
#include "richtext/RichDocument.h"

#include <QApplication>
#include <QMenu>
#include <QTextEdit>
#include <QToolButton>
#include <QWidgetAction>

namespace
{
// The size an emoji is inserted at, pixels at 100 %.
constexpr int EmojiSide = 21;
}  // namespace

void TRichEditFrame::CreateEmojiPalette(QToolButton* button)
{
  // The toolbar's button opens the palette, and so does its entry in the last overflow menu
  // when the button has no room: a palette each, as a widget lives in one menu.
  const auto paletteMenu = [this](const char* name, TEmojiPalette*& palette) {
    auto* menu = new QMenu(this);
    menu->setObjectName(name);
    palette = new TEmojiPalette(menu);
    palette->OnCellClick = [this](int index) {
      // The overflow menu the palette opened from closes with it.
      while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
      EmojiTPCellClick(index);
    };
    auto* item = new QWidgetAction(menu);
    item->setDefaultWidget(palette);
    menu->addAction(item);
    connect(menu, &QMenu::aboutToShow, this,
            [palette] { palette->SetEmojiList(&TEmojiDialog::Instance().EmojiList()); });
    return menu;
  };
  EmojiSMI = paletteMenu("EmojiSMI", EmojiTP);
  EmojiSTPMenu = paletteMenu("EmojiSTPMenu", EmojiSTP);
  button->setMenu(EmojiSMI);
  button->setPopupMode(QToolButton::InstantPopup);
}

void TRichEditFrame::LoadEmoji()
{
  TEmojiDialog& holder = TEmojiDialog::Instance();
  connect(&holder, &TEmojiDialog::LoadResult, this, &TRichEditFrame::EmojiLoadResult, Qt::UniqueConnection);
  holder.LoadEmoji();
}

void TRichEditFrame::EmojiLoadResult()
{
  UpdateActions();
}

void TRichEditFrame::EmojiTPCellClick(int index)
{
  InsertEmoji(index);
  if (Editor->isEnabled())
    Editor->setFocus();
}

void TRichEditFrame::InsertEmoji(int index)
{
  const std::vector<TEmoji>& list = TEmojiDialog::Instance().EmojiList();
  if (!FNote || FReadOnly || index < 0 || index >= int(list.size()))
    return;
  const TEmoji& emoji = list[size_t(index)];
  // The larger picture: the page shows it at 21 pixels on any screen and zoom, sharp up to 200 %.
  const QImage& picture = emoji.Picture2x.isNull() ? emoji.Picture : emoji.Picture2x;
  const QString name = PictureResourceName(picture);
  FDocument->addResource(QTextDocument::ImageResource, QUrl(name), picture);
  QTextImageFormat format;
  format.setName(name);
  format.setWidth(EmojiSide);
  format.setHeight(EmojiSide);
  format.setVerticalAlignment(QTextCharFormat::AlignBaseline);
  const QString tag = QString::number(GetRandInt64() & INT64_MAX);
  format.setProperty(rpPictureTag, tag);
  QTextCursor cursor = Editor->textCursor();
  cursor.beginEditBlock();
  cursor.insertImage(format);
  cursor.endEditBlock();
  FResizedPictures.insert(tag);
  Editor->setTextCursor(cursor);
}
