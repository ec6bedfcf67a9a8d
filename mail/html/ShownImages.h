#pragma once

#include <QString>

class TDB;

// Whether a message's remote pictures load when it is shown. Kept for the run only, never in
// the settings: the messages whose pictures the user chose to see, and two switches the
// message window's picture commands turn.

// Remote pictures wait until the user asks: loading them tells the sender that the message was
// read, and when. The window's "always" command turns this off for the run.
extern bool BlockRemoteImages;
// The pictures of senders the user knows (in the contacts or the collected addresses) load.
extern bool ShowImagesOfContacts;

// Adds a message id (its Message-ID) to the messages whose pictures show; an empty id is
// ignored.
void ShowImagesAddMsgID(const QString& MessageID);
// True when the message's remote pictures are to be held back: blocking is on, the sender is
// not a known one whose pictures show, and the message was not allowed by its id.
bool HideImages(TDB& DB, const QString& MessageID, const QString& SenderAddress);
// Forgets the allowed ids and sets both switches to their start values (the tests' fresh run).
void ResetShownImages();
