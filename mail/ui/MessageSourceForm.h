#pragma once

#include <QByteArray>
#include <QString>
#include <QTimer>

#include "foundation/core/Rect.h"
#include "foundation/ui/ParentModalForm.h"

class QPlainTextEdit;

// A message's raw source (headers and MIME parts) in a window of its own: a read-only text box
// in a fixed-pitch font filling the window, modal to the window that opened it. Its bounds
// and whether it was maximised are kept for the run, apart from the other mail windows'.
class TMessageSourceForm : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TMessageSourceForm(QWidget* Owner);

  QPlainTextEdit* Memo1 = nullptr;

  // Shows the text. A large source shows its start at once and the rest follows part by part,
  // so that the window opens and answers while it fills.
  void SetSource(const QString& Text);
  bool Filling() const { return FFilled < FText.size(); }

  // The run's state of this window, never written to the settings.
  static inline TRect SourceBounds;
  static inline bool SourceMaximized = false;

protected:
  void showEvent(QShowEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;
  void done(int Result) override;

private:
  static constexpr qsizetype FirstPart = 256 * 1024;
  static constexpr qsizetype NextPart = 1024 * 1024;
  void FillSome(qsizetype Characters);

  bool FPlaced = false;
  QString FText;
  qsizetype FFilled = 0;
  QTimer FillTimer;
};

// The text of a source as the window shows it: UTF-8 where the bytes are UTF-8, any other
// byte as the one character of its value (so 8-bit text of another charset loses nothing),
// CR LF and a lone CR as line ends.
QString MessageSourceText(const QByteArray& Source);

// Shows the source modal to Owner and frees the window when it closes.
void ShowMessageSource(QWidget* Owner, const QByteArray& Source);
