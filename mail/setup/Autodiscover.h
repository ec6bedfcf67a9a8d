#pragma once

#include <QByteArray>
#include <QString>

// The Office 365 autodiscover answer for an address: a JSON object whose "Url" names the
// service's mail host when the address's mailbox is hosted there.
bool IsOffice365Autodiscover(const QByteArray& Reply, const QString& MailHost);

// The request paths asked in turn: the EWS protocol first, then REST.
QString AutodiscoverPath(const QString& Address, const QString& Protocol);
