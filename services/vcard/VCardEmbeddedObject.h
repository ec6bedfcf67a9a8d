#pragma once

#include <QByteArray>
#include <QString>

class TCDContact;

// The content of a PHOTO, LOGO, SOUND or KEY property: inline bytes (base64, "b") or a URI
// whose data is fetched on first use.
class TVCardEmbeddedObject
{
public:
  explicit TVCardEmbeddedObject(TCDContact* contact) : FContact(contact) {}

  // The bytes; an object given by URI is downloaded first through the contact's address
  // book (http and https only). Errors of the download pass to the caller.
  const QByteArray& GetData();
  void SetData(const QByteArray& data) { FData = data; }

  // FEncoding of an object read from a data URI (vCard 4.0), which is written back as one.
  static constexpr const char* DataURI = "data:";

  QString FObjectType;       // TYPE (JPEG), the media type of a data URI, or the content type of a download
  QString FObjectURL;        // VALUE=uri
  QString FEncoding = "b";   // "b", DataURI, another ENCODING as read, or empty for a URI

private:
  friend class TCDContact;
  QByteArray FData;
  TCDContact* FContact;
};
