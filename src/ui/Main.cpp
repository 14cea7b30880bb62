#include "ui/Main.h"

#include <QFont>
#include <QFrame>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <exception>

#include "platform/rtl/ApplicationErrors.h"
#include "platform/rtl/ExecutableDate.h"
#include "platform/rtl/IntegerText.h"
#include "platform/rtl/Locale.h"
#include "service/UDmServer.h"

TFMain* FMain = nullptr;

namespace {

const char* const kCaption = "ВебСервер по Динамике цеха ";

// How long logged requests gather before they go into the window in one append: under load the
// window's thread lays out a few large batches a second instead of one per request.
constexpr std::chrono::milliseconds kLogFlushDelay{100};
// Under heavy load one append of a batch takes long (the widget lays out every line, and the
// cap then drops as many old ones). The next batch then gathers this many times as long as the
// last append took, at most kLogFlushDelayLimit: the window's thread spends at most a fifth of
// its time on the log, and lines the cap would drop anyway never reach the widget (the queue
// keeps only the newest LogLines lines meanwhile).
constexpr int kLogFlushDelayPerAppendTime = 4;
constexpr std::chrono::milliseconds kLogFlushDelayLimit{2000};

// Tahoma 8 pt where the system has it; font matching falls back to the system's sans-serif.
QFont WindowFont() {
  QFont font(QStringLiteral("Tahoma"), 8);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

// Local time of moment. Each thread converts a given second once: requests logged within the
// same second reuse it, instead of contending for the C library's time zone lock.
std::tm LocalTime(std::chrono::system_clock::time_point moment) {
  thread_local std::time_t lastSeconds = -1;
  thread_local std::tm lastLocal{};
  const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
  if (seconds != lastSeconds) {
    localtime_r(&seconds, &lastLocal);
    lastSeconds = seconds;
  }
  return lastLocal;
}

}  // namespace

TFMainOptions MainOptionsFrom(const TSettings& settings) {
  TFMainOptions options;
  options.ServicePort = settings.ServicePort;
  options.LogLines = settings.LogLines;
  return options;
}

TFMain::TFMain(TFMainOptions options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      versionFile_(options_.VersionFile.empty() ? ExecutablePath() : options_.VersionFile),
      logQueue_(options_.LogLines),
      logFlushDelay_(kLogFlushDelay) {
  FMain = this;
  BuildControls();
  try {
    FormCreate();
  } catch (const std::exception& error) {
    HandleException(error);
  }
}

TFMain::~TFMain() {
  // The server goes first: running handlers still log into this window until it has closed.
  RESTServicePooler1.reset();
  if (FMain == this) FMain = nullptr;
}

void TFMain::BuildControls() {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setFixedSize(296, 313);
  setFont(WindowFont());

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setGeometry(0, 0, 296, 41);

  EditPort = new QLineEdit(QString::number(options_.ServicePort), Panel1);
  EditPort->setObjectName(QStringLiteral("EditPort"));
  EditPort->setGeometry(8, 11, 121, 21);
  EditPort->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), EditPort));

  btnActivate = new QPushButton(QStringLiteral("open"), Panel1);
  btnActivate->setObjectName(QStringLiteral("btnActivate"));
  btnActivate->setGeometry(158, 9, 75, 25);
  connect(btnActivate, &QPushButton::clicked, this, &TFMain::OnActivateClicked);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(0, 313 - 222, 296, 222);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setTabChangesFocus(true);
  Memo1->setMaximumBlockCount(options_.LogLines > 0 ? options_.LogLines : 0);

  setTabOrder(Memo1, btnActivate);
  setTabOrder(btnActivate, EditPort);

  RESTServicePooler1 = std::make_unique<TRESTServicePooler>();
  RESTServicePooler1->ServicePort = options_.ServicePort;
}

void TFMain::FormCreate() {
  setWindowTitle(QString::fromUtf8(kCaption) + QString::fromStdString(GetVersionDate()));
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
  if (active && options_.OnServerOpened) options_.OnServerOpened(RESTServicePooler1->BoundPort());
}

std::string TFMain::GetVersionDate() const {
  const std::optional<std::string> date = FileLastWriteDate(versionFile_);
  return date ? "вер." + *date : std::string();
}

void TFMain::AddLogToMemo(const TStringList& RequestHeader) {
  const auto now = options_.Clock ? options_.Clock() : std::chrono::system_clock::now();
  if (logQueue_.Push(FormatLogBlock(LocalTime(now), TimeSeparator(), RequestHeader))) {
    QMetaObject::invokeMethod(
        this, [this] { QTimer::singleShot(logFlushDelay_, this, [this] { FlushLog(); }); },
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
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  logFlushDelay_ =
      std::clamp(took * kLogFlushDelayPerAppendTime, kLogFlushDelay, kLogFlushDelayLimit);
}
