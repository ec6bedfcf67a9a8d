#pragma once

#include <QString>

class TAttachmentList;
class TDB;

// Notes as one text for an outgoing mail: each note's title, then each wanted tab's title and
// content, the notes' attachments collected into Attachments. TabIds is a comma list of tab ids
// (empty: every tab). With PageBreaks each note after the first starts a new page after two
// empty lines. As HTML the pictures become attachments referenced by "cid:" addresses.
//
// As HTML a tab's formatted text goes out formatted (check boxes as the characters ☐ and ☑);
// as plain text, and for formatted text that cannot be read, its plain text.
QString NotesExportToText(TDB& DB, const QString& NoteIds, const QString& TabIds, bool AsHTML, bool PageBreaks,
                          TAttachmentList& Attachments);
