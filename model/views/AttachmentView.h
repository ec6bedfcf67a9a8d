#pragma once

#include <QString>
#include <cstdint>

#include "model/views/View.h"

class TAttachment;

// The model of an attachment list: captions and comparisons of the attachments an attachment
// frame holds; the view has no list of its own. Columns are read by field id modulo 100
// (1 name, 2 date, 3 size, 4 type).
class TAttachmentView : public TView
{
public:
  // The view id of the attachment lists.
  static constexpr int32_t AttachmentViewID = 12;

  TAttachmentView(TDB& DB, int32_t idView);

  QString GetFieldName(int32_t idField) const override;
  // The frame's list is no part of the view: not to be called.
  TZELKItemList& GetDataList() override;
  // A referenced file (a name with a folder) shows no size. Items keep the view's texts.
  using TView::GetFieldText;
  QString GetFieldText(TAttachment& Attachment, int32_t idField, bool ExportFormat);
  // 0 when either is missing; by each sort key (negative: descending), then by name and date.
  int CompareItem(TAttachment* Attachment1, TAttachment* Attachment2);
  // Attachments are no items: 0.
  int CompareItem(TZELKItem* Item1, TZELKItem* Item2) override;
};
