#pragma once
// The program's only window: the port box, the open/close button, the request log and the
// version in the caption. It owns the HTTP server, opens it while it is created, and lets the
// user close it and open it again on another port.

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "data/Settings.h"
#include "platform/rest/TRESTServicePooler.h"
#include "service/IServerHost.h"
#include "ui/RequestLog.h"

class QFrame;
class TStandardOutputLog;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// How the window is set up beyond its stored controls.
struct TFMainOptions {
  int ServicePort = 8081;  // opened by FormCreate and shown in the port box
  int LogLines = 10000;    // the log's cap in lines; 0 or less keeps every line
  // The clock of the log's timestamps; empty: the system clock.
  std::function<std::chrono::system_clock::time_point()> Clock;
  // The file whose last-write date the version text shows; empty: the running executable.
  std::string VersionFile;
  // Called on the window's thread each time the server has opened, with the port it listens
  // on (the system's choice when the port was 0).
  std::function<void(std::uint16_t port)> OnServerOpened;
  // Where the request log goes instead of the window's log box (a run without a display);
  // null: the log box. Not owned; must outlive the window.
  TStandardOutputLog* LogOutput = nullptr;
};

TFMainOptions MainOptionsFrom(const TSettings& settings);

// The version text of file: "вер." followed by its last-write date as DD.MM.YYYY, or the empty
// text when that date cannot be read.
std::string VersionText(const std::string& file);
// The window's caption for a version text: "ВебСервер по Динамике цеха " and the version.
std::string WindowCaption(const std::string& versionText);

class TFMain : public QWidget, public IServerHost {
  Q_OBJECT

 public:
  // Builds the controls, sets FMain, then runs FormCreate; an exception leaving FormCreate goes
  // to the application's exception handler and the window is created all the same.
  explicit TFMain(TFMainOptions options, QWidget* parent = nullptr);
  // Closes the server first (waiting for running requests), then frees the controls; FMain
  // becomes null.
  ~TFMain() override;

  // The controls; owned by the window (Qt parent/child), the server by RESTServicePooler1.
  QFrame* Panel1 = nullptr;
  QLineEdit* EditPort = nullptr;
  QPushButton* btnActivate = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  std::unique_ptr<TRESTServicePooler> RESTServicePooler1;

  // Caption with the version, the server's method class, an empty log, the server opened on
  // the configured port, the button reading "close". Throws when the server cannot open.
  void FormCreate();
  // Closes the server when it listens; otherwise opens it on the port box's number. Throws
  // EConvertError for a box that holds no integer and ESocketError when opening fails.
  void btnActivateClick();

  std::string GetVersionDate() const override;
  // Queues the request's two entries for the log (the log box, or LogOutput when set); never
  // waits for the window's thread or for the output.
  void AddLogToMemo(const TStringList& RequestHeader) override;
  // Appends every queued log entry now (runs on the window's thread by itself, soon after
  // entries arrive).
  void FlushLog();

 private:
  void BuildControls();
  void SetServerActive(bool active);
  void OnActivateClicked();

  TFMainOptions options_;
  // The file whose date the version text shows: the running executable's path is looked up
  // once, its date afresh on every call.
  const std::string versionFile_;
  TRequestLogQueue logQueue_;
  TLogFlushTiming logFlushTiming_;  // window's thread only
};

// The main window; set while it is being created, null again once it is destroyed.
extern TFMain* FMain;
