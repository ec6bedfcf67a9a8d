#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

class QIODevice;

// The raw 8-bit lines of a mail message's source, never converted between code pages, with
// change notification. A batch between BeginUpdate and EndUpdate raises one OnChanging at its
// start and one OnChange at its end.
class TRawByteStringList
{
public:
  using TNotifyEvent = std::function<void(TRawByteStringList& Sender)>;

  TRawByteStringList() = default;
  virtual ~TRawByteStringList();

  int Count() const { return static_cast<int>(FLines.size()); }
  const QList<QByteArray>& Lines() const { return FLines; }
  virtual QByteArray Get(int Index) const;
  virtual void Put(int Index, const QByteArray& S);
  int Add(const QByteArray& S);
  void Insert(int Index, const QByteArray& S);
  void Delete(int Index);
  void Clear();

  void BeginUpdate();
  void EndUpdate();

  // The sum of the lines' lengths plus 2 for each line end.
  qint64 GetSize() const;
  // Every line followed by CR LF.
  QByteArray GetTextStr() const;
  // Cuts Text into lines: a line runs to the next CR or LF, after which one CR and then one LF
  // are skipped (so CR LF ends one line, LF CR two). NUL bytes inside a line become blanks.
  void SetTextStr(const QByteArray& Text);

  // Reads from the stream's position to its end; with ClearStream the stream is emptied
  // afterwards (a buffer or a file; any other device raises).
  void LoadFromStream(QIODevice& Stream, bool ClearStream);
  void LoadFromFile(const QString& FileName);
  void SaveToStream(QIODevice& Stream) const;
  void SaveToFile(const QString& FileName) const;

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

protected:
  virtual void Changed();
  virtual void Changing();
  virtual void SetUpdateState(bool Updating);

private:
  QList<QByteArray> FLines;
  int FUpdateCount = 0;
};
