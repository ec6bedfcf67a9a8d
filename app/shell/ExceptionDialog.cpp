/*
 * Turns a caught failure into a report and tells the user about it. ExceptionHandler rethrows the
 * failure to learn its type and message, has CreateReport gather the text and then picks one of
 * three windows: a short retry notice, a plain error box or TExceptionDialog with the full report.
 * ShowingException keeps a second window from opening over the first, and PrevExceptions carries
 * failures shown in the dialog into later reports. InitializeHandler has to run on the main
 * thread, since it notes the calling thread's ID.
 */
#include "app/shell/ExceptionDialog.h"

#include "app/shell/ExceptionTracker.h"
#include "foundation/net/UsageReport.h"
#include "foundation/core/Clock.h"
#include "foundation/core/FileUtils.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/Shell.h"
#include "foundation/db/Logs.h"
#include "foundation/db/RowInUse.h"
#include "foundation/db/SQLTrace.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/ActiveControlLog.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/Scaling.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <cxxabi.h>
#include <typeinfo>

namespace
{
const QString Separator = QString(78, u'-');
const QString CRLF = QStringLiteral("\r\n");
// Where the Send button mails reports to.
const QString ErrorReportAddress = QStringLiteral("errors@zelk.invalid");
// A mail link longer than this is not taken by every mail program.
constexpr int MaxMailBody = 16000;
constexpr int InitialFullHeight = 460;
int64_t MainThreadId = 0;

// "Exception message" and the dialog end a message with one "." .
QString WithFullStop(const QString& message)
{
  return message.endsWith(u'.') ? message : message + ".";
}

QString DemangledName(const std::type_info& type)
{
  // The demangler allocates its result with malloc, hence the free below, which also accepts null.
  // When it fails, the raw type name is used.
  int status = -1;
  char* plain = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  const QString name = QString::fromUtf8(status == 0 && plain ? plain : type.name());
  std::free(plain);
  return name;
}

// Total and available memory in MB from the kernel's own figures.
std::pair<int64_t, int64_t> MemoryMB()
{
  QFile file("/proc/meminfo");
  int64_t total = 0, free = 0;
  if (!file.open(QIODevice::ReadOnly))
    return {0, 0};
  for (const QByteArray& line : ReadAtMost(file, 64 * 1024).split('\n'))
  {
    // A line such as "MemTotal: 16384000 kB" is split at its blanks, and 16384000 / 1024 gives
    // 16000 MB. A figure that isn't found stays 0.
    const QList<QByteArray> parts = line.simplified().split(' ');
    if (parts.size() >= 2 && parts[0] == "MemTotal:")
      total = parts[1].toLongLong() / 1024;
    else if (parts.size() >= 2 && parts[0] == "MemAvailable:")
      free = parts[1].toLongLong() / 1024;
  }
  return {total, free};
}

void AddSection(QStringList& lines, const QString& title, const QString& text)
{
  // An empty section loses its title and separator as well.
  if (text.isEmpty())
    return;
  lines << title << text << Separator;
}
}

TExceptionDialog::TExceptionDialog(QWidget* parent) : QDialog(parent)
{
  setObjectName("ExceptionDialog");
  setWindowTitle(QString("%1 - application error").arg(QGuiApplication::applicationDisplayName()));
  TextMemo = new QTextEdit(this);
  TextMemo->setAcceptRichText(false);
  TextMemo->setObjectName("TextMemo");
  TextMemo->setReadOnly(true);
  TextMemo->setFrameShape(QFrame::NoFrame);
  TextMemo->setToolTip("Use Ctrl+C to copy the report to the clipboard");
  TextMemo->viewport()->setAutoFillBackground(false);
  TextMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  TextMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  TextMemo->setFixedHeight(SPix(this, 110));
  SendBtn = new QPushButton("&Send", this);
  SendBtn->setObjectName("SendBtn");
  SendBtn->setToolTip("Send bug report using default mail client");
  OkBtn = new QPushButton("&OK", this);
  OkBtn->setObjectName("OkBtn");
  OkBtn->setDefault(true);
  DetailsBtn = new QPushButton("&Details", this);
  DetailsBtn->setObjectName("DetailsBtn");
  DetailsBtn->setToolTip("Show or hide additional information");
  BevelDetails = new QFrame(this);
  BevelDetails->setObjectName("BevelDetails");
  BevelDetails->setFrameShape(QFrame::HLine);
  BevelDetails->setFrameShadow(QFrame::Sunken);
  DetailsMemo = new QPlainTextEdit(this);
  DetailsMemo->setObjectName("DetailsMemo");
  DetailsMemo->setReadOnly(true);
  DetailsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  DetailsMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  DetailsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  DetailsMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

  auto* text = new QHBoxLayout;
  text->addSpacing(SPix(this, 32) + SPix(this, 15) + SPix(this, 4));  // room for the error icon
  text->addWidget(TextMemo);
  auto* buttons = DialogLayout::ButtonRow({SendBtn, OkBtn}, DetailsBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(text);
  layout->addLayout(buttons);
  layout->addWidget(BevelDetails);
  layout->addWidget(DetailsMemo, 1);
  resize(SPix(this, 560), SPix(this, InitialFullHeight));

  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(DetailsBtn, &QPushButton::clicked, this, [this] { SetDetailsVisible(!FDetailsVisible); });
  connect(SendBtn, &QPushButton::clicked, this, [this] {
    SendBtnClick();
    accept();
  });
  // Closing the details once here measures FNonDetailsHeight, which opening them builds on, and
  // puts the first arrows on the button.
  SetDetailsVisible(false);
}

void TExceptionDialog::SetDetailsVisible(bool value)
{
  QString caption = DetailsBtn->text();
  // Old arrows go before new ones are added: "&Details >>" becomes "&Details" and then "<<
  // &Details".
  caption.remove(u'<').remove(u'>');
  caption = caption.trimmed();
  DetailsBtn->setText(value ? "<< " + caption : caption + " >>");
  if (value)
  {
    BevelDetails->show();
    DetailsMemo->show();
    // The closed state has fixed the height, so both limits are widened before the resize, which
    // they would otherwise cut short.
    setMinimumHeight(FNonDetailsHeight + SPix(this, 100));
    setMaximumHeight(screen() ? screen()->availableGeometry().height() : QWIDGETSIZE_MAX);
    resize(width(), std::max(FFullHeight, minimumHeight()));
  }
  else
  {
    // Only an open dialog's height is kept for the next opening; closing twice must not store the
    // closed height.
    FFullHeight = FDetailsVisible ? height() : FFullHeight;
    // Hidden widgets take no room in the layout, so they are hidden before the height is measured.
    BevelDetails->hide();
    DetailsMemo->hide();
    if (FNonDetailsHeight == 0)
    {
      // Cut at the line above the details, the first time; that height holds afterwards.
      layout()->activate();
      FNonDetailsHeight = layout()->totalSizeHint().height();
    }
    setMinimumHeight(FNonDetailsHeight);
    setMaximumHeight(FNonDetailsHeight);
    resize(width(), FNonDetailsHeight);
  }
  DetailsMemo->setEnabled(value);
  // Set last, as the closing branch still needs the old state.
  FDetailsVisible = value;
}

QString TExceptionDialog::GetReportAsText() const
{
  // Both boxes give their text with bare line feeds, which become CRLF. The message is made to end
  // in a line break, and a further one leaves a blank line before the details.
  QString text = TextMemo->toPlainText().replace("\n", CRLF);
  if (!text.endsWith(CRLF))
    text += CRLF;
  return text + CRLF + DetailsMemo->toPlainText().replace("\n", CRLF);
}

void TExceptionDialog::showEvent(QShowEvent* event)
{
  QApplication::beep();
  QDialog::showEvent(event);
}

void TExceptionDialog::paintEvent(QPaintEvent* event)
{
  QDialog::paintEvent(event);
  // Painted into the room the constructor leaves beside TextMemo: at scale 1 that is 32 + 15 + 4 =
  // 51 pixels, and the icon starts 47 to the left of the text.
  const int size = SPix(this, 32);
  QPainter painter(this);
  const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this);
  icon.paint(&painter, QRect(TextMemo->x() - SPix(this, 15) - size, TextMemo->y(), size, size));
}

void TExceptionDialog::keyPressEvent(QKeyEvent* event)
{
  // Qt passes a key press on to the dialog when the focused child ignores it; the whole report is
  // copied then, not a selection.
  if (event->matches(QKeySequence::Copy))
  {
    QGuiApplication::clipboard()->setText(GetReportAsText());
    QApplication::beep();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TExceptionDialog::SendBtnClick()
{
  QUrl mail("mailto:" + ErrorReportAddress);
  QUrlQuery query;
  query.addQueryItem("subject", "Error log");
  // Cut at the end and before URL encoding, so a text over 16000 characters keeps its message and
  // the head of the report.
  query.addQueryItem("body", GetReportAsText().left(MaxMailBody));
  mail.setQuery(query);
  ShellOpen(mail.toString(QUrl::FullyEncoded));
}

namespace ExceptionReport
{
void InitializeHandler()
{
  MainThreadId = ExceptionTracker::CurrentThreadId();
}

void UnInitializeHandler()
{
  PrevExceptions.clear();
}

bool IsPlainFailure(const QString& message)
{
  // Compared from the first character and with case. ExceptionHandler shows a message that begins
  // this way in a plain box, without the report.
  static const char* const Starts[] = {"I/O error",
                                       "Unable to complete network request to host",
                                       "expected backup description record",
                                       "Authorization failed",
                                       "DNS resolve error",
                                       "No internet connection"};
  for (const char* start : Starts)
    if (message.startsWith(QLatin1String(start)))
      return true;
  return false;
}

// Does more than build text: it also passes the class name to ReportUsage and may write a log
// file, so call it once for a failure.
QString CreateReport(const QString& className, const QString& message)
{
  const QDateTime now = Clock::CurrentDateTime();
  QStringList lines;
  lines << Separator;
  // One arg() call fills all three markers in a single pass, so a "%2" inside the title isn't
  // taken for a marker.
  lines << QString("Exception log with detailed tech info. Generated on %1.\r\nYou may send it to the application "
                   "vendor, helping him to understand what had happened.\r\n Application title: %2\r\n Application "
                   "file: %3")
             .arg(now.toString("yyyy-MM-dd hh:mm:ss"), QGuiApplication::applicationDisplayName(),
                  QCoreApplication::applicationFilePath());
  lines << " Application: " + Params::ProductInfo[Params::piProductName] + " " +
             Params::ProductInfo[Params::piVersion] + "  " + Params::ProgramFileDate.toString("yyyy-MM-dd hh:mm:ss");
  lines << Separator;
  lines << QString("Exception class: %1").arg(className);
  lines << QString("Exception message: %1").arg(WithFullStop(message));
  // Hexadecimal, filled with zeros to 16 digits: 0x401000 is written 0x0000000000401000.
  lines << QString("Exception address: 0x%1")
             .arg(reinterpret_cast<quintptr>(ExceptionTracker::LastThrowAddress()), 16, 16, QChar('0'));
  lines << Separator;
  // Before InitializeHandler has run the ID is 0, and the current thread's is written instead.
  lines << QString("Main thread ID = %1").arg(MainThreadId ? MainThreadId : ExceptionTracker::CurrentThreadId());
  lines << QString("Exception thread ID = %1").arg(ExceptionTracker::CurrentThreadId());
  lines << Separator;
  AddSection(lines, "Object Logs:", GetLogStack());
  // Widgets belong to the main thread, so a failure on another thread leaves this section out.
  if (QThread::currentThread() == qApp->thread())
    AddSection(lines, "Active Controls:", GetActiveControlStack());
  AddSection(lines, "Exception stack", ExceptionTracker::LastThrowStack().join(CRLF));
  AddSection(lines, "SQL Log:", Data::GetSQLLogs());
  const auto [total, free] = MemoryMB();
  lines << QString("Memory: %1; free %2").arg(total).arg(free);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    lines << QString("Display: %1x%2 pixels, %3 bpp, %4 PPI")
               .arg(screen->geometry().width())
               .arg(screen->geometry().height())
               .arg(screen->depth())
               .arg(qRound(screen->logicalDotsPerInch()));
  lines << Separator;
  AddSection(lines, "PrevExceptions:", PrevExceptions.trimmed());
  lines << "Updates: 0";
  QString report = lines.join(CRLF);
  // The gathered texts may hold bare line feeds. The lookbehind skips those that already follow a
  // carriage return, so "a\nb\r\n" becomes "a\r\nb\r\n" with nothing doubled.
  report.replace(QRegularExpression("(?<!\r)\n"), CRLF);
  // The statistics learn the kind of failure only: its message and the report may quote the
  // vault's contents (the SQL and object logs), which never leave the computer.
  ReportUsage(QStringLiteral("Error"), className);

  // ExceptionHandler sets ShowingException only after this call, so a first failure can be logged,
  // while one that arrives during an open window is not.
  if (!ShowingException && Params::Sync.FullLogs && !Params::LogsFolder.isEmpty())
  {
    DeleteOldLogs("Error_*.log");
    const QString name = Params::LogsFolder + "Error_" + now.toString("yyyy_MM_dd_hh_mm_ss") + ".log";
    try
    {
      WriteFileAtomically(GetNewFileName(name), report.toUtf8());
    }
    catch (const Exception&)
    {
      // A report that cannot be written is still shown.
    }
  }
  return report;
}

void ShowException(const QString& message, const QString& details)
{
  TExceptionDialog dialog(ApplicationMainForm());
  dialog.TextMemo->setPlainText(
    "There was an error during the execution of this program.\nClick \"Send\" to submit the report to the "
    "developer. Please also provide any steps necessary to reproduce the problem.\n\n" +
    WithFullStop(message));
  dialog.DetailsMemo->setPlainText(QString(details).replace(CRLF, "\n"));
  dialog.exec();
  // Added after the dialog closes, so a report lists earlier failures and not its own. Failures
  // told in the short boxes aren't added.
  PrevExceptions += LogTimeStamp(Clock::CurrentTime()) + message + CRLF;
}

void ExceptionHandler(std::exception_ptr failure)
{
  QString className = "unknown";
  QString message;
  bool rowInUse = false;
  // Rethrowing brings back the type behind the exception_ptr. The first matching handler wins, so
  // EFbError comes before Exception and std::exception; only there can rowInUse become true.
  try
  {
    std::rethrow_exception(failure);
  }
  catch (const EFbError& e)
  {
    className = DemangledName(typeid(e));
    message = e.Message();
    rowInUse = IsRowInUse(e);
  }
  catch (const Exception& e)
  {
    className = DemangledName(typeid(e));
    message = e.Message();
  }
  catch (const std::exception& e)
  {
    className = DemangledName(typeid(e));
    message = QString::fromUtf8(e.what());
  }
  catch (...)
  {
    // Reached by a thrown value of no class named above: for an int both class and message read
    // "int". Without type information both are "unknown".
    if (const std::type_info* type = abi::__cxa_current_exception_type())
      className = DemangledName(*type);
    message = className;
  }
  // Made even when no window follows, so the class name still reaches ReportUsage. The dialog runs
  // an event loop, in which a further failure can arrive; that one ends at the check below.
  const QString report = CreateReport(className, message);
  if (ShowingException || ProgramEnding)
    return;
  ShowingException = true;
  // Clears the flag on each way out, an exception from a window included; left set, it would keep
  // later failures from being shown.
  struct TReset
  {
    ~TReset() { ShowingException = false; }
  } reset;
  // A store that met a row another connection holds was rolled back and may simply be tried
  // again: the user is told so in a few words, not with a report of a fault.
  if (rowInUse)
    PromptMessageBox(RowInUseMessage(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONWARNING);
  else if (IsPlainFailure(message))
    PromptMessageBox(message, QGuiApplication::applicationDisplayName(), MB_OK | MB_ICONERROR);
  else
    ShowException(message, report);
}
}
