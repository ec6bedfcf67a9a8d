#include "mail/ui/MessageEditForm.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QToolButton>
#include <algorithm>

#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TagChips.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "relations/tags/TagExplorerForm.h"

// The compose window's tag bar under the subject: a button per tag of the message, each with a
// small delete button of the tag's colour inside; the buttons shrink alike when they do not fit.

namespace
{
constexpr int RemoveTagText = /*lang*/ 3279;
}  // namespace

std::vector<int> FitComposeTagWidths(const std::vector<int>& TextWidths, int ClientWidth, int LastRight)
{
  if (TextWidths.empty() || LastRight <= ClientWidth)
    return TextWidths;
  int64_t Sum = 0;
  for (const int Width : TextWidths)
    Sum += Width;
  if (Sum <= 0)
    return TextWidths;
  // Every text loses the same share of its width, so that the last button ends at the edge.
  const int64_t Room = std::max<int64_t>(0, Sum - (LastRight - ClientWidth));
  std::vector<int> Fitted;
  for (const int Width : TextWidths)
    Fitted.push_back(int(Width * Room / Sum));
  return Fitted;
}

void TMessageEditForm::UpdateTags()
{
  if (!TagsPnl)
    return;
  TMessage* Message = Message0();
  const QStringList Tags = Message ? Message->GetTagList() : QStringList();
  TagsPnl->setVisible(!Tags.isEmpty());
  qDeleteAll(TagsPnl->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly));
  if (Tags.isEmpty())
    return;
  QStringList Sorted = Tags;
  if (Params::Tags.Sort)
    Sorted.sort(Qt::CaseInsensitive);
  // The bar starts under the subject box.
  const int Left = std::max(0, SubjectCB->mapTo(this, QPoint(0, 0)).x() - SPix(this, 4));
  const int MarginLeft = SPix(this, 4), MarginTop = SPix(this, 2), DeleteWidth = SPix(this, 15), Pad = SPix(this, 12);
  QFont Font = TagsPnl->font();
  Font.setPixelSize(SPix(this, 11));
  const QFontMetrics Metrics(Font);
  const int Height = Metrics.height() + SPix(this, 8);
  TagsPnl->setFixedHeight(Height + 2 * MarginTop);
  std::vector<int> TextWidths;
  for (const QString& Tag : Sorted)
    TextWidths.push_back(Metrics.horizontalAdvance(CropTag(Tag)));
  const auto LastRight = [&](const std::vector<int>& Widths) {
    int X = Left;
    for (const int Width : Widths)
      X += MarginLeft + Width + Pad + DeleteWidth;
    return X;
  };
  // The bar spans the window's layout, which may not have placed it for a new width yet.
  const QMargins Margins = layout() ? layout()->contentsMargins() : QMargins();
  const int Client = width() - Margins.left() - Margins.right();
  const std::vector<int> Widths = FitComposeTagWidths(TextWidths, Client, LastRight(TextWidths));
  int X = Left;
  for (int I = 0; I < Sorted.size(); ++I)
  {
    const QString Tag = Sorted[I];
    auto* Button = new QToolButton(TagsPnl);
    Button->setObjectName(QStringLiteral("TagBtn"));
    Button->setFocusPolicy(Qt::NoFocus);
    Button->setFont(Font);
    Button->setToolTip(Tag);
    const int ButtonWidth = Widths[size_t(I)] + Pad + DeleteWidth;
    Button->setGeometry(X + MarginLeft, MarginTop, ButtonWidth, Height);
    X += MarginLeft + ButtonWidth;
    connect(Button, &QToolButton::clicked, this, [this, Tag] { TagClick(Tag); });
    // The text left of the delete button, cut short with "..." when the button was narrowed.
    auto* Text = new QLabel(Button);
    Text->setObjectName(QStringLiteral("TagLbl"));
    Text->setFont(Font);
    Text->setAttribute(Qt::WA_TransparentForMouseEvents);
    const bool Narrowed = Widths[size_t(I)] < TextWidths[size_t(I)];
    Text->setText(Narrowed ? Metrics.elidedText(CropTag(Tag), Qt::ElideRight, Widths[size_t(I)]) : CropTag(Tag));
    Text->setGeometry(Pad / 2, 0, Widths[size_t(I)] + 1, Height);
    auto* Delete = new QToolButton(Button);
    Delete->setObjectName(QStringLiteral("DelTagBtn"));
    Delete->setFocusPolicy(Qt::NoFocus);
    Delete->setAutoRaise(true);
    Delete->setText(QStringLiteral("\u00D7"));
    Delete->setToolTip(GetLangStr(RemoveTagText));
    const TColor Color = static_cast<TColor>(GetTagColor(Tag));
    if (Color != clNone)
    {
      QPalette Palette = Delete->palette();
      Palette.setColor(QPalette::Button, ColorToQColor(Color));
      Delete->setPalette(Palette);
      Delete->setAutoFillBackground(true);
    }
    Delete->setGeometry(ButtonWidth - DeleteWidth - SPix(this, 3), SPix(this, 3), DeleteWidth,
                        Height - SPix(this, 6));
    connect(Delete, &QToolButton::clicked, this, [this, Tag] { DelTagClick(Tag); });
    Button->show();
  }
}

void TMessageEditForm::AddTag(const QString& TagName)
{
  if (TMessage* Message = Message0())
    Message->AddTag(TagName);
}

void TMessageEditForm::DelTagClick(const QString& TagName)
{
  if (TMessage* Message = Message0())
    Message->RemoveTag(TagName);
}

void TMessageEditForm::TagClick(const QString& TagName)
{
  if (TMessage* Message = Message0())
    ShowTagExplorer(FDB, Message->GetTags(), TagName, Message);
}

void TMessageEditForm::OnTagsChange()
{
  if (!FShowing)
    FModified = true;
  UpdateTags();
}
