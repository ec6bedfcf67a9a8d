#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The server settings the program ships for large public mail services: sections named by a
// mail domain or a preset key, each with optional keys (IMAP, POP, SMTP, their ports, SSL,
// SMTPSSL, InFullLogin, OutFullLogin).
class TAccountPresets
{
public:
  using TSection = QMap<QString, QString>;

  // Reads the INI text: "[section]" lines, "key=value" lines, ";" comments. Section names
  // compare without regard to letter case; keys as written.
  explicit TAccountPresets(const QByteArray& IniText);
  // The table compiled into the program.
  static const TAccountPresets& Shipped();

  // The section of that name, or null.
  const TSection* Find(const QString& Section) const;
  int Count() const { return int(FSections.size()); }

private:
  QMap<QString, TSection> FSections;
};
