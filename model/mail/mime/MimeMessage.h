#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <vector>

// A MIME message as a flat list of parts: every part knows the index of the multipart that
// holds it (-1: the message itself), so nothing walks the tree by recursion. Read from raw
// byte lines (without their line breaks) and written back to bytes; neither side knows items.

// Text parts carry text and the containers of nested multiparts; attachment parts carry data.
enum TMimePartType
{
  mptText,
  mptAttachment
};

struct TMimePart
{
  int ParentPart = -1;
  TMimePartType PartType = mptText;
  // The media type in lower case with its parameters other than charset, boundary and name,
  // as "text/plain; format=flowed" or "multipart/report; report-type=disposition-notification".
  QByteArray ContentType;
  QString CharSet;
  QByteArray Disposition;      // "attachment", "inline" or empty, lower case
  QString FileName;            // the disposition's file name, else the name parameter
  QString Name;                // the content type's name parameter
  QByteArray ContentID;        // as written, angle brackets included
  QByteArray ContentTransfer;  // lower case; on writing, the encoding asked for (may be overruled)
  QList<QByteArray> Headers;   // the part's raw header lines
  QByteArray Body;             // transfer-decoded bytes; text lines separated by CR LF

  bool IsMultipart() const { return ContentType.startsWith("multipart/"); }
};

struct TMimeMessage
{
  // The raw header lines, folded as they came; on writing every line but the MIME fields
  // (MIME-Version, Content-Type, Content-Transfer-Encoding, Content-Disposition) goes out.
  QList<QByteArray> Headers;
  QByteArray ContentType = "text/plain";
  QString CharSet;
  QByteArray ContentTransfer;
  QByteArray Body;  // the message's own body when it has no parts
  std::vector<TMimePart> Parts;

  // Limits of reading: deeper multiparts stay one part, the part that would pass the count
  // holds the rest of the message, and so does a header block beyond the size.
  static constexpr int MaxDepth = 32;
  static constexpr int MaxParts = 1000;
  static constexpr qsizetype MaxHeaderBytes = 1024 * 1024;

  // Linear in the size of the lines; never raises. The body of a single-part message that is
  // an attachment (a disposition "attachment", or a type that is neither text nor multipart)
  // becomes part 0.
  static TMimeMessage Read(const QList<QByteArray>& Lines);
  // The message with CR LF line breaks. Leaves choose their transfer encoding: data base64;
  // text the encoding asked for, but quoted-printable where 8bit or 7bit could not carry a
  // line (over 998 octets) or a byte; message/rfc822 as it stands. Nothing is dot-stuffed.
  QByteArray Write() const;

  // Removes the part; later parts whose parent index is above Index move their parent down
  // by one, as the parts' indexes do.
  void RemovePart(int Index);
  // Inserts Part at Index; parent indexes at or above Index move up by one.
  void InsertPart(int Index, const TMimePart& Part);
  void ClearBody();
};
