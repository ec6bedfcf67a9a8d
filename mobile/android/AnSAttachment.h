#pragma once

#include <QByteArray>
#include <QString>

#include "mobile/android/AnSZELKItem.h"

// A file attached to an item of the Android phone, travelling in its own kind: the file name
// (the title), the bytes and a content id. Items name their attachments by id.
class TAnSAttachment : public TAnSZELKBaseItem
{
public:
  // The largest file that travels either way; a larger one is refused with an error.
  static constexpr qsizetype MaxBytes = 10 * 1024 * 1024;

  using TAnSZELKBaseItem::TAnSZELKBaseItem;

  QByteArray Data() const { return FData; }
  void SetData(const QByteArray& Value) { FData = Value; }
  QString CID() const { return FCID; }
  void SetCID(const QString& Value) { FCID = Value; }

  TXMLNode& GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const override;
  // An element whose data is larger than MaxBytes leaves the data empty and sets the error
  // AttachmentTooLargeError.
  void FromXML(TXMLNode& Element) override;
  void Delete(bool Batch) override;
  void Store(bool Batch) override;

private:
  QByteArray FData;
  QString FCID;
};

// The error of an attachment larger than TAnSAttachment::MaxBytes.
constexpr int32_t AttachmentTooLargeError = -3;
