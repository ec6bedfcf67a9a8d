#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineView>

class TMailBodyPage;

// The compose window's HTML editor: an editable page in the mail profile (MailBodyProfile.h),
// so page scripts stay off and the same request interceptor decides what the body may load.
// The editor's own script runs in the application world, where the page cannot reach it; the
// window talks to the page only through it. Reads wait for the page's answer while window
// messages run, as a user's typing may go on meanwhile.
class TComposeHTMLEdit : public QWebEngineView
{
  Q_OBJECT

public:
  explicit TComposeHTMLEdit(QWidget* Parent);
  ~TComposeHTMLEdit() override;

  TMailBodyPage* BodyPage() const { return FPage; }
  // Loads a new document whose body holds InnerHTML and has the style BodyStyle; Blocked holds
  // back its remote pictures. Ready() is false until the page has loaded.
  void LoadBody(const QString& InnerHTML, const QString& BodyStyle, bool Blocked);
  bool Ready() const { return FReady; }
  // Waits (window messages running) until the page has loaded; false when it never did.
  bool WaitReady();

  // The body's inner HTML as the page holds it now.
  QString InnerHTML();
  // Replaces the body's inner HTML in place (the document stays).
  void SetInnerHTML(const QString& Html);
  // Inserts HTML at the caret as typing would.
  void InsertHTML(const QString& Html);
  // Whether the user changed the body since the last load or ClearModified.
  bool Modified();
  // These go to the page in order and return at once; the page runs them once it has loaded.
  void ClearModified();
  // The caret at the start of the body, scrolled into view.
  void CaretToStart();
  // Gives the keyboard to the body.
  void FocusBody();
  // The hint over the link under the pointer (empty when none), shown as it comes.
  const QString& LinkHint() const { return FLinkHint; }
  void SetLinkHint(const QString& Hint);

signals:
  // The page has loaded and answers.
  void BodyReady();

private:
  // Runs the editor script's call and waits for its answer.
  QVariant Call(const QString& Script);
  // Runs it without waiting: at once on a loaded page, else once the page has loaded.
  void Post(const QString& Script);

  TMailBodyPage* FPage;
  QUrl FDocument;
  bool FReady = false;
  QString FLinkHint;
};
