#pragma once

class QString;
class TAttachment;
class TAttachmentList;

// Pictures of HTML mail named by "cid:" addresses (the web module serves them), from the
// attachment lists of the windows on screen: every window that shows or edits HTML offers its
// lists while it shows them and withdraws them when it goes. The first list offered that holds a matching attachment
// serves; an address no list knows is not found. The registry lives on the main thread, as the
// browser asks there, and is dropped when the vault closes (the lists were its items').

// Offers a list (nothing for none; a list offered twice is kept once), withdraws it.
void NSHandlerAddAttachments(TAttachmentList* Attachments);
void NSHandlerDeleteAttachments(TAttachmentList* Attachments);
// Drops the registry (not the lists): the vault closed.
void NSHandlerClear();
// The first attachment of the offered lists, in the order offered, whose file name, content id
// or "cid:" and id is the address as it came; null for none.
TAttachment* FindAttachment(const QString& URL);
// The lists offered now (for the tests' look at the registry).
int NSHandlerListCount();
