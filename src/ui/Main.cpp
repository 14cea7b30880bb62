/*
 * Builds the fixed-size main window, opens the REST server during construction and lets the button
 * close the server or reopen it on the typed port. Connection threads log through AddLogToMemo
 * into LogOutput or logQueue_. A flush queued onto the window's thread later appends the batch to
 * Memo1. FMain points at the window from construction until destruction or a failed build.
 */
#include "ui/Main.h"

#include <QFont>
#include <QFrame>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <exception>

#include "platform/rtl/ApplicationErrors.h"
#include "platform/rtl/ExecutableDate.h"
#include "platform/rtl/IntegerText.h"
#include "platform/rtl/Locale.h"
#include "service/UDmServer.h"
#include "ui/StandardOutputLog.h"

TFMain* FMain = nullptr;

namespace {

// The trailing space separates the caption from the version text that WindowCaption appends
// directly.
const char* const kCaption = "ВебСервер по Динамике цеха ";

// The window and its controls as stored, in pixels: a fixed client area; the panel docked to
// the top, holding the port box and the button; the log box docked to the bottom. The band
// between the panel and the log box stays empty.
constexpr int kWindowWidth = 296;
constexpr int kWindowHeight = 313;
constexpr int kFontPointSize = 8;
constexpr int kPanelHeight = 41;
constexpr QRect kPanelGeometry{0, 0, kWindowWidth, kPanelHeight};
constexpr QRect kPortBoxGeometry{8, 11, 121, 21};
constexpr QRect kButtonGeometry{158, 9, 75, 25};
constexpr int kLogBoxHeight = 222;
// With these numbers the log box's top is 313 - 222 = 91, so the band from 41 to 91 stays empty.
constexpr QRect kLogBoxGeometry{0, kWindowHeight - kLogBoxHeight, kWindowWidth, kLogBoxHeight};

// Tahoma 8 pt where the system has it; font matching falls back to the system's sans-serif.
QFont WindowFont() {
  QFont font(QStringLiteral("Tahoma"), kFontPointSize);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace

TFMainOptions MainOptionsFrom(const TSettings& settings) {
  TFMainOptions options;
  options.ServicePort = settings.ServicePort;
  options.LogLines = settings.LogLines;
  return options;
}

std::string VersionText(const std::string& file) {
  const std::optional<std::string> date = FileLastWriteDate(file);
  return date ? "вер." + *date : std::string();
}

std::string WindowCaption(const std::string& versionText) { return kCaption + versionText; }

// options_ is initialised first and then read by versionFile_ and logQueue_, so it must stay
// declared before them; an empty VersionFile means the executable itself.
TFMain::TFMain(TFMainOptions options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      versionFile_(options_.VersionFile.empty() ? ExecutablePath() : options_.VersionFile),
      logQueue_(options_.LogLines) {
  FMain = this;
  try {
    BuildControls();
  } catch (...) {
    FMain = nullptr;  // a window that failed to build is no window
    throw;
  }
  // A FormCreate failure goes to HandleException instead of propagating, so the window stays
  // usable with its controls built even when the server cannot open.
  try {
    FormCreate();
  } catch (const std::exception& error) {
    HandleException(error);
  }
}

TFMain::~TFMain() {
  // The server goes first: running handlers still log into this window until it has closed.
  RESTServicePooler1.reset();
  // The pointer is cleared only if it still points here, so a newer window's registration
  // survives.
  if (FMain == this) FMain = nullptr;
}

void TFMain::BuildControls() {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setFixedSize(kWindowWidth, kWindowHeight);
  setFont(WindowFont());

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setGeometry(kPanelGeometry);

  // The validator accepts only digits but also accepts an empty box; StrToInt in btnActivateClick
  // handles whatever text remains.
  EditPort = new QLineEdit(QString::number(options_.ServicePort), Panel1);
  EditPort->setObjectName(QStringLiteral("EditPort"));
  EditPort->setGeometry(kPortBoxGeometry);
  EditPort->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), EditPort));

  btnActivate = new QPushButton(QStringLiteral("open"), Panel1);
  btnActivate->setObjectName(QStringLiteral("btnActivate"));
  btnActivate->setGeometry(kButtonGeometry);
  connect(btnActivate, &QPushButton::clicked, this, &TFMain::OnActivateClicked);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(kLogBoxGeometry);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setTabChangesFocus(true);
  // Qt treats a limit of 0 as unlimited, so a non-positive LogLines keeps every line.
  Memo1->setMaximumBlockCount(options_.LogLines > 0 ? options_.LogLines : 0);

  setTabOrder(Memo1, btnActivate);
  setTabOrder(btnActivate, EditPort);

  // The pooler is only created here; FormCreate activates it after setting ServerMethodClass.
  RESTServicePooler1 = std::make_unique<TRESTServicePooler>();
  RESTServicePooler1->ServicePort = options_.ServicePort;
}

void TFMain::FormCreate() {
  setWindowTitle(QString::fromStdString(WindowCaption(GetVersionDate())));
  // Each request's TDMServer uses this window as its IServerHost, which is why the destructor
  // stops the pooler first.
  RESTServicePooler1->ServerMethodClass = [this]() -> std::unique_ptr<TServerMethodDataModule> {
    return std::make_unique<TDMServer>(*this);
  };
  Memo1->clear();
  SetServerActive(true);
  btnActivate->setText(QStringLiteral("close"));
}

void TFMain::btnActivateClick() {
  if (RESTServicePooler1->Active()) {
    btnActivate->setText(QStringLiteral("open"));
    SetServerActive(false);
    return;
  }
  // The port is read only when the server opens, so an edit made while it runs takes effect at the
  // next open. If StrToInt throws, nothing changes and OnActivateClicked reports the error.
  const int port = StrToInt(EditPort->text().toStdString());
  RESTServicePooler1->ServicePort = port;
  SetServerActive(true);
  btnActivate->setText(QStringLiteral("close"));
}

void TFMain::OnActivateClicked() {
  try {
    btnActivateClick();
  } catch (const std::exception& error) {
    HandleException(error);
  }
}

void TFMain::SetServerActive(bool active) {
  RESTServicePooler1->SetActive(active);
  // A throwing SetActive skips the callback; otherwise it receives the port the pooler reports as
  // bound.
  if (active && options_.OnServerOpened) options_.OnServerOpened(RESTServicePooler1->BoundPort());
}

std::string TFMain::GetVersionDate() const { return VersionText(versionFile_); }

void TFMain::AddLogToMemo(const TStringList& RequestHeader) {
  // This runs on connection threads, so Memo1 is never touched here; an injected Clock lets tests
  // fix the timestamp.
  const auto now = options_.Clock ? options_.Clock() : std::chrono::system_clock::now();
  std::string block = FormatLogBlock(LogLocalTime(now), TimeSeparator(), RequestHeader);
  if (options_.LogOutput) {
    options_.LogOutput->Push(block);
    return;
  }
  // Only a true Push schedules a flush. invokeMethod moves the work to the window's thread, where
  // the timer waits logFlushTiming_'s delay before FlushLog takes everything queued meanwhile.
  if (logQueue_.Push(std::move(block))) {
    QMetaObject::invokeMethod(
        this, [this] { QTimer::singleShot(logFlushTiming_.Delay(), this, [this] { FlushLog(); }); },
        Qt::QueuedConnection);
  }
}

void TFMain::FlushLog() {
  std::vector<std::string> blocks = logQueue_.TakeAll();
  if (blocks.empty()) return;
  const auto started = std::chrono::steady_clock::now();
  std::string text;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // Joined by one break, the batch shows as if each block were appended on its own.
    if (i > 0) text += '\n';
    text += blocks[i];
  }
  Memo1->appendPlainText(QString::fromStdString(text));
  // The time the append took is reported to logFlushTiming_, whose Delay sets the wait before
  // later flushes.
  logFlushTiming_.AppendTook(std::chrono::steady_clock::now() - started);
}
