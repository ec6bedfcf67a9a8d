#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

// An ordered list of name/value lines whose separator is a character that names may
// not contain (the tag lists use U+0001, so a tag may contain "="). Names compare
// without regard to case. Every change calls OnChange.
class TNameValueList
{
public:
  explicit TNameValueList(QChar separator) : FSeparator(separator) {}

  int Count() const { return static_cast<int>(FItems.size()); }
  const QString& Name(int index) const { return FItems.at(index).first; }
  const QString& ValueAt(int index) const { return FItems.at(index).second; }
  int IndexOfName(const QString& name) const;
  QString Value(const QString& name) const;  // empty when missing
  // Sets the value of the first line of that name, appending a line when there is none;
  // an empty value removes the line.
  void SetValue(const QString& name, const QString& value);
  void SetLine(int index, const QString& name, const QString& value);
  void Delete(int index);
  void Clear();

  // One "name<separator>value" per line, separated by "\n" (CR LF is read as well).
  QString Text() const;
  void SetText(const QString& text);

  std::function<void()> OnChange;

private:
  void Changed()
  {
    if (OnChange)
      OnChange();
  }

  QChar FSeparator;
  std::vector<std::pair<QString, QString>> FItems;
};
