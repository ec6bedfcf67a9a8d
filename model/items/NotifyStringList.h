#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Lines of text with a change notification, read either as lines or as "name=value" pairs.
// Assigning a line or a value it already holds changes nothing and notifies nobody, so an
// owner that flags itself modified on every notification stays unmodified.
//
// Names compare without regard to case; setting an empty value removes the line.
class TNotifyStringList
{
public:
  int Count() const { return static_cast<int>(FLines.size()); }
  const QString& Get(int Index) const { return FLines.at(Index); }
  const QString& operator[](int Index) const { return Get(Index); }
  void Put(int Index, const QString& Line);
  int Add(const QString& Line);
  void Delete(int Index);
  void Clear();
  const QStringList& Lines() const { return FLines; }

  int IndexOfName(const QString& Name) const;
  QString Name(int Index) const;
  QString Value(const QString& Name) const;
  void SetValue(const QString& Name, const QString& Value);

  // Every line followed by CR LF.
  QString Text() const;
  // Replaces every line; lines end at CR LF, CR or LF.
  void SetText(const QString& Text);
  // The same, with no notification (loading a stored value changes nothing).
  void LoadText(const QString& Text);

  std::function<void()> OnChange;

private:
  void Changed();

  QStringList FLines;
};
