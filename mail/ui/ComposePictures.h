#pragma once

#include <QSet>
#include <QString>

class QImage;
class TAttachmentList;

// The pictures of a message being written become its inline attachments: a pasted picture (a
// base64 "data:image/…" address) and a local file the user inserted in this window are
// stored as attachments with a fresh content id, and the HTML refers to them by "cid:". A local
// address the user did not insert (one that came with quoted or pasted HTML) is never read: its
// attribute goes, so a received mail cannot make a reply send a file of this computer.

// "cid:" and 16 upper-case hexadecimal digits, random.
QString NewPictureContentID();

// A base64 "data:image/<type>;base64," address: a new inline attachment "<16 hex>.<type>" holds
// the decoded picture and Url becomes its content id. False for any other address.
bool AddAttachmentFromHref(QString& Url, TAttachmentList& List);
// An existing file: a new inline attachment holds it and Path becomes its content id. False for
// an empty path or one that names no file.
bool AddAttachment(QString& Path, TAttachmentList& List);
// A picture pasted as a bitmap: a new inline attachment "<16 hex>.jpg" holds it as JPEG. Its
// content id; empty when the picture cannot be written.
QString AddPastedBitmap(const QImage& Picture, TAttachmentList& List);
// Whether a dropped or pasted file is one the body takes as a picture, by its extension.
bool IsPictureFile(const QString& Path);
// The src attribute of a picture's start tag (entities decoded); empty when it has none.
QString ImageSrc(const QString& ImageTag);

// Turns the pictures of Html (a body's inner HTML, as the editor serialises it, after the body's
// start tag when the page has a background picture) and background pictures into inline
// attachments of List, as above; then deletes the inline attachments no picture refers to any
// more (all of them in plain-text mode). InsertedPictures holds the local paths the user
// inserted, dropped or pasted in this window. Returns the inline attachments that remain.
int StoreHTMLImages(QString& Html, TAttachmentList& List, bool PlainText, const QSet<QString>& InsertedPictures);
