#pragma once

#include <QByteArray>
#include <QString>

#include "model/exchange/PassImport.h"

class TDB;

// The most an attachment of a KeePass file may inflate to; a larger one refuses the import.
constexpr qint64 MaxKeePassAttachmentBytes = 256LL * 1024 * 1024;
// The most all compressed attachments of one file may inflate to together.
constexpr qint64 MaxKeePassInflatedBytes = 1024LL * 1024 * 1024;

// Reads the XML export of KeePass 1.x (root "pwlist") and 2.x (root "KeePassFile") into an
// import: titles, user names, passwords, URLs and notes (line breaks made CR LF), the group
// tree, the 2.x entries' other strings as named fields (those the file protects in memory as
// masked ones), their tags, creation times and attachments, inline or referenced into the file's shared
// binaries (gzip-compressed ones inflated). Keys are compared exactly. A file with another root
// element gives an empty import.
//
// 1.x: an entry's group is the path of its "group" element's "tree" attribute (names split at
// ".") and its text. 2.x: the top group itself is not imported, its subgroups are top-level
// groups and its own entries belong to no group.
//
// Raises EXMLException for a document that is not well-formed, EGZipError for a shared binary
// that does not inflate or inflates beyond MaxKeePassAttachmentBytes
// (or all of them together beyond MaxKeePassInflatedBytes).
TPassImport ReadKeePassXML(const QByteArray& Bytes);

// Whether the bytes begin as a KeePass XML export: well-formed up to a first element "pwlist"
// or "KeePassFile".
bool IsKeePassXML(const QByteArray& Bytes);

// The most memory a KeePass import keeps its entries in between reading the file and storing
// them; a file whose entries take more is read a second time as they are stored.
constexpr qsizetype MaxKeePassHeldBytes = 16 * 1024 * 1024;

// Imports a KeePass XML file into the vault (TPassImport::Store), reading it whole first; the
// number of new entries and the fields whose values were dropped. The entries read wait packed
// for the store, or, beyond MaxHeldBytes of them, the file is read again while the store takes
// them a share at a time. Nothing is stored when the file cannot be read; a file that is no
// KeePass XML export at all (IsKeePassXML) raises EImportFormat.
TPassImport::TResult PassImportKeePassXML(TDB& DB, const QString& FileName,
                                          qsizetype MaxHeldBytes = MaxKeePassHeldBytes);
