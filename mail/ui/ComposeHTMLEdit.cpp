#include "mail/ui/ComposeHTMLEdit.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <memory>

#include "mail/ui/MailBodyProfile.h"
#include "mail/ui/MailBodyView.h"

namespace
{
// How long a read waits for the page before it gives up (a page that never loads).
constexpr int AnswerWaitMs = 10000;

// A text as a script's string literal: nothing in it is read as script.
QString JSString(const QString& Text)
{
  const QByteArray Array = QJsonDocument(QJsonArray{Text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(Array.mid(1, Array.size() - 2));
}

// The window's side of the editable page. Changes by the window itself (a new body, the
// signature exchange) never count as the user's.
const char EditorScript[] = R"(
(function () {
  window.zelkModified = false;
  document.addEventListener('input', function () { window.zelkModified = true; }, true);
  window.zelkGetBody = function () { return document.body ? document.body.innerHTML : ''; };
  window.zelkSetBody = function (html) {
    if (document.body) document.body.innerHTML = html;
    return true;
  };
  window.zelkInsert = function (html) {
    document.body.focus();
    document.execCommand('insertHTML', false, html);
    return true;
  };
  window.zelkCaretToStart = function () {
    var body = document.body;
    if (!body) return false;
    body.focus();
    var range = document.createRange();
    var node = body;
    while (node.firstChild && node.firstChild.nodeType === 1 && node.firstChild.tagName !== 'BR')
      node = node.firstChild;
    range.setStart(node, 0);
    range.collapse(true);
    var selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    window.scrollTo(0, 0);
    return true;
  };
  window.zelkFocus = function () { if (document.body) document.body.focus(); return true; };
})();
)";
}

TComposeHTMLEdit::TComposeHTMLEdit(QWidget* Parent) : QWebEngineView(Parent), FPage(new TMailBodyPage(this))
{
  QWebEngineScript Script;
  Script.setName(QStringLiteral("zelk-editor"));
  Script.setSourceCode(QString::fromUtf8(EditorScript));
  Script.setInjectionPoint(QWebEngineScript::DocumentReady);
  Script.setWorldId(QWebEngineScript::ApplicationWorld);
  Script.setRunsOnSubFrames(false);
  FPage->scripts().insert(Script);
  setPage(FPage);
  setContextMenuPolicy(Qt::NoContextMenu);
  connect(this, &QWebEngineView::loadFinished, this, [this](bool) {
    FReady = true;
    emit BodyReady();
  });
}

TComposeHTMLEdit::~TComposeHTMLEdit()
{
  if (!FDocument.isEmpty())
    WithdrawMailBody(FDocument);
}

void TComposeHTMLEdit::LoadBody(const QString& InnerHTML, const QString& BodyStyle, bool Blocked)
{
  if (!FDocument.isEmpty())
    WithdrawMailBody(FDocument);
  FReady = false;
  const QString Document = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                                          "<body contenteditable=\"true\" style=\"%1\">%2</body></html>")
                             .arg(BodyStyle.toHtmlEscaped(), InnerHTML);
  FDocument = OfferMailBody(Document.toUtf8(), Blocked);
  FPage->Document = FDocument;
  load(FDocument);
}

bool TComposeHTMLEdit::WaitReady()
{
  if (FReady)
    return true;
  QEventLoop Loop;
  QTimer::singleShot(AnswerWaitMs, &Loop, &QEventLoop::quit);
  connect(this, &TComposeHTMLEdit::BodyReady, &Loop, &QEventLoop::quit);
  const QPointer<TComposeHTMLEdit> Self(this);
  Loop.exec();
  return Self && FReady;
}

QVariant TComposeHTMLEdit::Call(const QString& Script)
{
  if (!WaitReady())
    return {};
  // The answer may come after the wait gave up or the editor went: it then reaches nothing.
  auto Answer = std::make_shared<std::pair<bool, QVariant>>();
  auto Loop = std::make_shared<QEventLoop>();
  const std::weak_ptr<QEventLoop> Waiting = Loop;
  FPage->runJavaScript(Script, QWebEngineScript::ApplicationWorld, [Answer, Waiting](const QVariant& Value) {
    *Answer = {true, Value};
    if (const auto Running = Waiting.lock())
      Running->quit();
  });
  if (!Answer->first)
  {
    QTimer::singleShot(AnswerWaitMs, Loop.get(), &QEventLoop::quit);
    Loop->exec();
  }
  return Answer->first ? Answer->second : QVariant();
}

QString TComposeHTMLEdit::InnerHTML()
{
  return Call(QStringLiteral("zelkGetBody()")).toString();
}

void TComposeHTMLEdit::SetInnerHTML(const QString& Html)
{
  Call(QStringLiteral("zelkSetBody(%1)").arg(JSString(Html)));
}

void TComposeHTMLEdit::InsertHTML(const QString& Html)
{
  Post(QStringLiteral("zelkInsert(%1)").arg(JSString(Html)));
}

bool TComposeHTMLEdit::Modified()
{
  return Call(QStringLiteral("window.zelkModified === true")).toBool();
}

void TComposeHTMLEdit::Post(const QString& Script)
{
  if (FReady)
  {
    FPage->runJavaScript(Script, QWebEngineScript::ApplicationWorld);
    return;
  }
  auto* Once = new QObject(this);
  connect(this, &TComposeHTMLEdit::BodyReady, Once, [this, Once, Script] {
    Once->deleteLater();
    FPage->runJavaScript(Script, QWebEngineScript::ApplicationWorld);
  });
}

void TComposeHTMLEdit::ClearModified()
{
  Post(QStringLiteral("window.zelkModified = false"));
}

void TComposeHTMLEdit::CaretToStart()
{
  Post(QStringLiteral("zelkCaretToStart()"));
}

void TComposeHTMLEdit::FocusBody()
{
  setFocus();
  Post(QStringLiteral("zelkFocus()"));
}
