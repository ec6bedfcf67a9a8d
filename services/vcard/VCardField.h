#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// One content line of a vCard: group prefix, name, parameters and value components.
class TVCardField
{
public:
  TVCardField() = default;
  // Parses vText when it is not blank.
  explicit TVCardField(const QString& vText);

  // Parses one unfolded content line. A parameter name that occurs more than once is kept
  // once with its values joined by ","; a bare word before the value (a vCard 2.1 type such as
  // ";CELL") is read as a TYPE value. ENCODING=QUOTED-PRINTABLE is decoded into the
  // components and remembered instead of kept.
  void SetvText(const QString& value);
  // The content line (unfolded, escaped), or the empty text when every component is blank.
  QString GetvText() const;

  // The components joined with ";".
  QString Joined() const { return FValues.join(u';'); }
  // The component at index, empty past the end.
  QString Value(qsizetype index) const;

  QString Attribute(const QString& name) const;
  bool HasAttribute(const QString& name) const;
  // Replaces the value of the parameter, or appends it.
  void SetAttribute(const QString& name, const QString& value);
  void RemoveAttribute(const QString& name);

  QString FFieldName;    // upper case, without prefix
  QString FFieldPrefix;  // the group before the first ".", as written
  QList<std::pair<QString, QString>> FAttributes;  // names upper case, values as written
  QStringList FValues;
  bool FQuotedPrintable = false;
};
