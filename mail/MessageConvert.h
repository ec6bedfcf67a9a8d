#pragma once

#include <QString>

class TMessage;

// What an event, a to-do or a note made from a message starts with.

// The title: a link to the message whose text is its subject. The subject is the sender's text:
// it is escaped, so that "<b>", "&" or a quote read as written and cannot add markup.
QString ConvertTitle(TMessage& Message);
// The text of an event or a to-do: the HTML body as text, else the text body.
QString ConvertText(TMessage& Message);
// The body of a note: the HTML from its "<body>" on (the whole HTML without one) with the line
// breaks between the source's lines taken out, PlainText false; without HTML the text body,
// PlainText true.
QString ConvertNoteBody(TMessage& Message, bool& PlainText);
