#pragma once

#include <QString>

// The texts a compose window is opened with from outside the program's own code: a mailto
// address (RFC 6068) without its scheme, as a link, another program or a message hands it over.

// The fields a mailto text fills; keys the window does not know are left out.
struct TMailtoFields
{
  QString To;
  QString Cc;
  QString Bcc;
  QString Subject;
  // Plain text.
  QString Body;
  // The ids of stored messages to attach, as the text gives them.
  QString AttachMessages;
};

// Percent-decoding: each "%" with two hexadecimal digits is one byte, and a run of such bytes
// is read as UTF-8 (RFC 6068), a run that is no valid UTF-8 byte by byte as Latin-1 so that
// nothing is lost. A decoded "%" is not decoded again; a "%" without two hexadecimal digits
// after it stays as it is.
QString DecodeString(const QString& Text);

// The address part before the first "?" decoded into To, then the "&"-separated items after
// it, up to the first empty one: an item with "=" after its first character sets the field of
// its key (any case) to its decoded value; others are ignored.
TMailtoFields ReadMailtoText(const QString& Text);

// How the compose window reads its parameter text when it comes from a link, a message or
// another program.
enum class TComposeParamKind
{
  // Nothing to add: empty, or a text that begins with "$$$". The window's own forms
  // (a quick reply with its files, a template) are never taken from such a text, except
  // the bare template marker, so a link cannot make the window attach local files.
  None,
  // Exactly "$$$template$$$": the stored message is a template to open as a new message.
  Template,
  // A mailto text (ReadMailtoText).
  Mailto,
};

TComposeParamKind ComposeParamKind(const QString& Text);
