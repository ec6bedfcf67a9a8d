#pragma once

#include <QString>
#include <QStringList>

// What the forgotten-attachment question searches in an outgoing message: the user's own new
// text only. Quoted lines (">" after leading blanks) of a plain body and every <blockquote>
// of an HTML body, nested ones counted, are left out, as is a forwarded message from its
// separator line ForwardMarker (when given) on; a Subject given is searched too. Upper case.
QString AttachmentReminderText(const QString& Body, bool Html, const QString& Subject, const QString& ForwardMarker);
// The first of Keywords (compared in upper case) found in Text; empty when none is.
QString FirstAttachmentKeyword(const QString& Text, const QStringList& Keywords);
