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
  EmojiSMI = new QMenu(this);
  EmojiSMI->setObjectName("EmojiSMI");
  EmojiTP = new TEmojiPalette(EmojiSMI);
  EmojiTP->OnCellClick = [this](int index) {
    EmojiSMI->close();
    EmojiTPCellClick(index);
  };
  auto* item = new QWidgetAction(EmojiSMI);
  item->setDefaultWidget(EmojiTP);
  EmojiSMI->addAction(item);
  connect(EmojiSMI, &QMenu::aboutToShow, this,
          [this] { EmojiTP->SetEmojiList(&TEmojiDialog::Instance().EmojiList()); });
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
