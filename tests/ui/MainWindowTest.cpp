// The main window: its controls as stored, the open/close button, the port box, and the
// request log (format, order, cap, masking), on Qt's offscreen platform.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFontInfo>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "CalendarTime.h"
#include "HttpTestClient.h"
#include "TestPorts.h"
#include "UiTestSupport.h"
#include "platform/rtl/Locale.h"
#include "ui/Main.h"
#include "ui/StandardOutputLog.h"

namespace {

// A local moment as the system clock would report it.
std::chrono::system_clock::time_point LocalMoment(int year, int month, int day, int hour,
                                                  int minute, int second) {
  // mktime reads the fields as local time, so the fixed clocks below give the same printed hour in
  // any time zone.
  std::tm local = CalendarTime(year, month, day, hour, minute, second);
  return std::chrono::system_clock::from_time_t(mktime(&local));
}

// The separator comes from the locale, so the expected log lines below do not hard-code ':'.
std::string Sep() { return std::string(1, TimeSeparator()); }

class MainWindowTest : public ::testing::Test {
 protected:
  // A window whose server opens on a port the system picks (never the real 8081).
  std::unique_ptr<TFMain> MakeWindow(TFMainOptions options = {}) {
    // A window asking for port 8081 gets port 0 instead, so the system picks a free port and tests
    // never bind 8081.
    if (options.ServicePort == 8081) options.ServicePort = 0;
    auto window = std::make_unique<TFMain>(std::move(options));
    // The window is shown, so clicks and focus behave as they do for a visible window.
    window->show();
    return window;
  }

  static std::string LogText(const TFMain& window) {
    return window.Memo1->toPlainText().toStdString();
  }

  static void Click(TFMain& window) { QTest::mouseClick(window.btnActivate, Qt::LeftButton); }

  // Error messages reported while a test runs are read back through errors_.
  CapturedErrors errors_;
};

TEST_F(MainWindowTest, InitialStateAfterCreation) {
  auto window = MakeWindow();
  // FMain points at the live window and is reset to nullptr when the window is destroyed.
  EXPECT_EQ(FMain, window.get());
  EXPECT_TRUE(errors_.Messages().empty());
  EXPECT_TRUE(window->RESTServicePooler1->Active());
  EXPECT_NE(window->RESTServicePooler1->BoundPort(), 0);
  EXPECT_EQ(window->btnActivate->text(), "close");
  // The box shows the configured port, 0 here, not the port actually bound.
  EXPECT_EQ(window->EditPort->text(), "0");  // the configured port
  EXPECT_TRUE(window->Memo1->toPlainText().isEmpty());
  window.reset();
  EXPECT_EQ(FMain, nullptr);
}

TEST_F(MainWindowTest, ControlsAsStored) {
  auto window = MakeWindow();
  EXPECT_EQ(window->size(), QSize(296, 313));
  // Equal minimum and maximum sizes fix the window at 296 by 313.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());  // fixed border: no resizing
  EXPECT_EQ(window->Panel1->geometry(), QRect(0, 0, 296, 41));
  EXPECT_EQ(window->EditPort->parentWidget(), window->Panel1);
  EXPECT_EQ(window->EditPort->geometry(), QRect(8, 11, 121, 21));
  EXPECT_EQ(window->btnActivate->parentWidget(), window->Panel1);
  EXPECT_EQ(window->btnActivate->geometry(), QRect(158, 9, 75, 25));
  // The log box fills the height below y = 91, down to the window's bottom edge.
  EXPECT_EQ(window->Memo1->geometry(), QRect(0, 91, 296, 222));  // docked to the bottom
  EXPECT_FALSE(window->Memo1->isReadOnly());
  EXPECT_EQ(window->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(window->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(window->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(window->EditPort->maxLength(), 32767);  // Qt's default: no limit of our own
  EXPECT_EQ(window->font().pointSize(), 8);
}

TEST_F(MainWindowTest, TabOrderIsLogThenButtonThenPortBox) {
  auto window = MakeWindow();
  std::vector<QWidget*> order;
  QWidget* widget = window->Memo1;
  // The loop walks the focus chain once around from the log box. The cap of 10 stops it if the
  // chain never returns to the start.
  do {  // the focus chain is a ring
    if (widget->focusPolicy() & Qt::TabFocus) order.push_back(widget);
    widget = widget->nextInFocusChain();
  } while (widget != window->Memo1 && order.size() < 10);
  EXPECT_EQ(order, (std::vector<QWidget*>{window->Memo1, window->btnActivate, window->EditPort}));
  EXPECT_TRUE(window->Memo1->tabChangesFocus());
}

TEST_F(MainWindowTest, PortBoxAcceptsOnlyDigitsWhenTyped) {
  auto window = MakeWindow();
  window->EditPort->clear();
  // Characters other than digits are dropped as they are typed: "80a8-1 x" leaves "8081".
  QTest::keyClicks(window->EditPort, "80a8-1 x");
  EXPECT_EQ(window->EditPort->text(), "8081");
}

// Closing does not read the port box, so an empty box reports no error.
TEST_F(MainWindowTest, ClickClosesTheServerEvenWithAnEmptyPortBox) {
  auto window = MakeWindow();
  const std::uint16_t port = window->RESTServicePooler1->BoundPort();
  window->EditPort->clear();
  Click(*window);
  EXPECT_TRUE(errors_.Messages().empty());
  EXPECT_FALSE(window->RESTServicePooler1->Active());
  EXPECT_EQ(window->btnActivate->text(), "open");
  EXPECT_FALSE(http_test::CanConnect(port));
}

TEST_F(MainWindowTest, ClickWithAnEmptyPortBoxWhileClosedReportsAndStaysClosed) {
  auto window = MakeWindow();
  Click(*window);  // close
  window->EditPort->clear();
  window->RESTServicePooler1->ServicePort = 4321;
  // Opening parses the box first. The empty text fails to convert, so an error is reported, the
  // server stays closed and ServicePort keeps 4321.
  Click(*window);
  EXPECT_EQ(errors_.Messages(), (std::vector<std::string>{"'' is not a valid integer value"}));
  EXPECT_FALSE(window->RESTServicePooler1->Active());
  EXPECT_EQ(window->btnActivate->text(), "open");
  EXPECT_EQ(window->RESTServicePooler1->ServicePort, 4321);
}

TEST_F(MainWindowTest, ClosedThenNewPortThenClickListensOnTheNewPort) {
  auto window = MakeWindow();
  Click(*window);  // close
  // FreePort supplies a port number that is free at that moment for the reopened server.
  const std::uint16_t port = test_ports::FreePort();
  window->EditPort->setText(QString::number(port));
  Click(*window);
  EXPECT_TRUE(errors_.Messages().empty());
  EXPECT_TRUE(window->RESTServicePooler1->Active());
  EXPECT_EQ(window->RESTServicePooler1->BoundPort(), port);
  EXPECT_EQ(window->btnActivate->text(), "close");
  EXPECT_EQ(http_test::Get(port, "/ver").status, 200);
}

TEST_F(MainWindowTest, PortTypedWhileOpenTakesEffectOnlyAtTheNextOpening) {
  auto window = MakeWindow();
  const std::uint16_t first = window->RESTServicePooler1->BoundPort();
  const std::uint16_t second = test_ports::FreePort();
  window->EditPort->setText(QString::number(second));
  // Typing into the box while the server is open changes nothing until the next opening.
  EXPECT_EQ(window->RESTServicePooler1->BoundPort(), first);
  Click(*window);  // close: the box is not read
  Click(*window);  // open on the box's number
  EXPECT_EQ(window->RESTServicePooler1->BoundPort(), second);
}

TEST_F(MainWindowTest, PortInUseAtCreationReportsAndOpensTheWindowClosed) {
  // The blocker keeps the port occupied until Release, so binding on it fails.
  test_ports::PortBlocker blocker;
  TFMainOptions options;
  options.ServicePort = blocker.Port();
  auto window = MakeWindow(options);
  // A bind failure during creation is reported once, and the window still opens, with the server
  // closed and the button offering "open".
  EXPECT_EQ(errors_.Messages(),
            (std::vector<std::string>{"Could not bind socket. Address and port are already in "
                                      "use."}));
  EXPECT_FALSE(window->RESTServicePooler1->Active());
  EXPECT_EQ(window->btnActivate->text(), "open");
  EXPECT_TRUE(window->windowTitle().startsWith("ВебСервер по Динамике цеха "));

  // Once the port is free, a click opens the server on the box's number.
  blocker.Release();
  Click(*window);
  EXPECT_TRUE(window->RESTServicePooler1->Active());
  // The box still holds the configured port, so the click binds that same number.
  EXPECT_EQ(window->RESTServicePooler1->BoundPort(), options.ServicePort);
  EXPECT_EQ(window->btnActivate->text(), "close");
}

TEST_F(MainWindowTest, PortInUseOnAClickKeepsTheNewPortAndTheServerClosed) {
  auto window = MakeWindow();
  Click(*window);  // close
  test_ports::PortBlocker blocker;
  window->EditPort->setText(QString::number(blocker.Port()));
  Click(*window);
  ASSERT_EQ(errors_.Messages().size(), 1u);
  EXPECT_EQ(errors_.Messages()[0], "Could not bind socket. Address and port are already in use.");
  EXPECT_FALSE(window->RESTServicePooler1->Active());
  EXPECT_EQ(window->btnActivate->text(), "open");
  // Unlike a conversion failure, a bind failure still stores the new port in ServicePort while the
  // server stays closed.
  EXPECT_EQ(window->RESTServicePooler1->ServicePort, blocker.Port());
}

TEST_F(MainWindowTest, OpeningAnnouncesThePortItListensOn) {
  std::vector<std::uint16_t> announced;
  TFMainOptions options;
  options.OnServerOpened = [&announced](std::uint16_t port) { announced.push_back(port); };
  auto window = MakeWindow(options);
  // OnServerOpened is called exactly once during creation, with the port actually bound.
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0], window->RESTServicePooler1->BoundPort());
}

TEST_F(MainWindowTest, RequestsServedWhileTheWindowIsBeingCreatedAreLogged) {
  TFMain* seenDuringCreation = nullptr;
  int statusDuringCreation = 0;
  TFMainOptions options;
  // The callback runs inside window creation, yet FMain is already set and the server already
  // answers. The logged request then appears once events are processed.
  options.OnServerOpened = [&](std::uint16_t port) {
    seenDuringCreation = FMain;
    statusDuringCreation = http_test::Get(port, "/ver?early=1").status;
  };
  auto window = MakeWindow(options);
  EXPECT_EQ(seenDuringCreation, window.get());
  EXPECT_EQ(statusDuringCreation, 200);
  EXPECT_TRUE(ProcessEventsUntil(
      [&] { return LogText(*window).find("GET /ver?early=1 HTTP/1.1") != std::string::npos; }));
}

TEST_F(MainWindowTest, OptionsFromSettingsTakePortAndLogCap) {
  TSettings settings;
  settings.ServicePort = 9123;
  settings.LogLines = 42;
  // MainOptionsFrom copies the port and the log-line cap from the settings.
  const TFMainOptions options = MainOptionsFrom(settings);
  EXPECT_EQ(options.ServicePort, 9123);
  EXPECT_EQ(options.LogLines, 42);
}

TEST_F(MainWindowTest, LogEntryFormatWithAFixedClock) {
  TFMainOptions options;
  auto moment = LocalMoment(2024, 3, 5, 9, 7, 2);
  // moment is captured by reference, so changing it before the second entry changes that entry's
  // stamp.
  options.Clock = [&moment] { return moment; };
  auto window = MakeWindow(options);
  window->AddLogToMemo(TStringList{"one", "two", "three"});
  moment = LocalMoment(2024, 3, 5, 21, 7, 2);
  window->AddLogToMemo(TStringList{"GET /ver HTTP/1.1"});
  window->FlushLog();
  // Each entry is a stamp "dd.mm.yyyy hh<sep>mm<sep>ss" on a 24-hour clock, followed by the marker
  // and then the entry's lines. A blank line separates one entry from the next.
  EXPECT_EQ(LogText(*window), "05.03.2024 09" + Sep() + "07" + Sep() +
                                  "02-----Begin Request-----------\n"
                                  "one\ntwo\nthree\n\n"
                                  "05.03.2024 21" +
                                  Sep() + "07" + Sep() +
                                  "02-----Begin Request-----------\n"
                                  "GET /ver HTTP/1.1\n");
}

TEST_F(MainWindowTest, LogEntriesFollowTextTypedByTheUser) {
  TFMainOptions options;
  options.Clock = [] { return LocalMoment(2024, 1, 2, 3, 4, 5); };
  auto window = MakeWindow(options);
  // Text typed into the box stays in place, and log entries are appended after it on a new line.
  window->Memo1->setPlainText("typed");
  window->AddLogToMemo(TStringList{"x"});
  window->FlushLog();
  EXPECT_EQ(LogText(*window),
            "typed\n02.01.2024 03" + Sep() + "04" + Sep() + "05-----Begin Request-----------\nx\n");
}

TEST_F(MainWindowTest, LogReachesTheWindowFromOtherThreadsWithoutHelp) {
  auto window = MakeWindow();
  // Logging from a thread other than the window's needs no FlushLog. Processing events alone
  // brings the line into the box.
  std::thread([&window] { window->AddLogToMemo(TStringList{"from a connection thread"}); }).join();
  EXPECT_TRUE(ProcessEventsUntil(
      [&] { return LogText(*window).find("from a connection thread") != std::string::npos; }));
}

TEST_F(MainWindowTest, EntriesOfOneRequestStayTogetherUnderConcurrentLogging) {
  TFMainOptions options;
  options.Clock = [] { return LocalMoment(2024, 1, 2, 3, 4, 5); };
  auto window = MakeWindow(options);
  constexpr int kThreads = 4;
  constexpr int kRequests = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&window, t] {
      for (int i = 0; i < kRequests; ++i) {
        const std::string id = std::to_string(t) + "/" + std::to_string(i);
        window->AddLogToMemo(TStringList{"request " + id, "end " + id});
      }
    });
  }
  for (auto& thread : threads) thread.join();
  window->FlushLog();
  const QStringList lines = window->Memo1->toPlainText().split('\n');
  // 4 threads times 100 requests times 4 lines (stamp, request, end, blank) gives 1600 lines. Any
  // interleaving of entries from different threads breaks the checks below.
  ASSERT_EQ(lines.size(), kThreads * kRequests * 4);
  for (int i = 0; i + 3 < lines.size(); i += 4) {
    ASSERT_TRUE(lines[i].endsWith("-----Begin Request-----------")) << i;
    ASSERT_TRUE(lines[i + 1].startsWith("request ")) << i;
    // mid(8) strips "request ", so the end line must carry the same thread and request id as the
    // line before it.
    EXPECT_EQ(lines[i + 2], "end " + lines[i + 1].mid(8));
    EXPECT_EQ(lines[i + 3], "");
  }
}

// Six entries of four lines each make 24 lines against a cap of 10 blocks, so the oldest lines are
// removed whether entries arrive flushed one by one or in batches.
TEST_F(MainWindowTest, LogKeepsAtMostTheConfiguredLinesDroppingTheOldest) {
  TFMainOptions options;
  options.LogLines = 10;
  auto window = MakeWindow(options);
  for (int i = 0; i < 6; ++i) {
    window->AddLogToMemo(TStringList{"request " + std::to_string(i), "tail"});
    if (i % 2 == 0) window->FlushLog();  // some batches, some single blocks
  }
  window->FlushLog();
  EXPECT_EQ(window->Memo1->blockCount(), 10);
  const std::string text = LogText(*window);
  EXPECT_EQ(text.find("request 0"), std::string::npos);
  EXPECT_NE(text.find("request 5"), std::string::npos);
  // The box ends with an empty block, the separator after the last entry.
  EXPECT_EQ(window->Memo1->document()->lastBlock().text(), "");
}

TEST_F(MainWindowTest, CredentialHeaderValuesNeverReachTheLog) {
  auto window = MakeWindow();
  // The second item holds several CRLF-separated headers in one string. The log splits it into
  // lines and replaces the values of Authorization, Proxy-Authorization and Cookie with ***.
  window->AddLogToMemo(TStringList{
      "GET /ver HTTP/1.1",
      "Host: h\r\nAuthorization: Basic c2VjcmV0\r\nProxy-Authorization: Basic cHJveHk=\r\n"
      "Cookie: session=s3cr3t\r\nUser-Agent: test\r\n"});
  window->FlushLog();
  const std::string text = LogText(*window);
  EXPECT_NE(text.find("Authorization: ***\n"), std::string::npos);
  EXPECT_NE(text.find("Proxy-Authorization: ***\n"), std::string::npos);
  EXPECT_NE(text.find("Cookie: ***\n"), std::string::npos);
  EXPECT_NE(text.find("User-Agent: test\n"), std::string::npos);
  for (const char* secret : {"c2VjcmV0", "cHJveHk=", "s3cr3t"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
}

TEST_F(MainWindowTest, RequestsOverHttpAreLoggedWithMaskedCredentials) {
  auto window = MakeWindow();
  const std::uint16_t port = window->RESTServicePooler1->BoundPort();
  const auto reply =
      http_test::Get(port, "/api/ver", {{"Authorization", "Basic c2VjcmV0"}, {"Cookie", "a=b"}});
  EXPECT_EQ(reply.status, 200);
  // The reply body carries the version date that the window reports.
  EXPECT_EQ(reply.body, "{\"Версия\": \"" + window->GetVersionDate() + "\"}");
  EXPECT_TRUE(ProcessEventsUntil(
      [&] { return LogText(*window).find("GET /api/ver HTTP/1.1") != std::string::npos; }));
  const std::string text = LogText(*window);
  // The request line of a real HTTP request is logged directly after the marker.
  EXPECT_NE(text.find("-----Begin Request-----------\nGET /api/ver HTTP/1.1\n"), std::string::npos);
  EXPECT_EQ(text.find("c2VjcmV0"), std::string::npos);
  EXPECT_EQ(text.find("a=b"), std::string::npos);
}

TEST_F(MainWindowTest, LongRequestsKeepTheLogBoxWithinItsLinesAndBytes) {
  TFMainOptions options;
  options.LogLines = 500;
  auto window = MakeWindow(options);
  // The query is 64 KiB, and 200 header lines repeat it, so every entry is far beyond the line
  // limit.
  const std::string longQuery = "/him?x=" + std::string(64 * 1024, 'q');
  std::string headers;
  for (int i = 0; i < 200; ++i)
    headers += "X-Long-" + std::to_string(i) + ": " + longQuery + "\r\n";
  for (int i = 0; i < 200; ++i) {
    window->AddLogToMemo(TStringList{"GET " + longQuery + " HTTP/1.1", headers, longQuery});
    // A flush every 50 entries mixes large batches with the final flush.
    if (i % 50 == 0) window->FlushLog();
  }
  window->FlushLog();
  EXPECT_LE(window->Memo1->blockCount(), options.LogLines);
  // Every line is cut: the box holds at most its cap of lines of the cut length.
  const std::size_t mostCharacters =
      static_cast<std::size_t>(options.LogLines) * (kLogLineLimit + kLogCutMark.size() + 1);
  EXPECT_LE(static_cast<std::size_t>(window->Memo1->document()->characterCount()), mostCharacters);
  const QString text = window->Memo1->toPlainText();
  EXPECT_TRUE(text.contains(QString::fromUtf8(kLogCutMark.data(), kLogCutMark.size())));
  // The " lines left out" note shows that lines were dropped, and not only cut.
  EXPECT_TRUE(text.contains(" lines left out"));
}

TEST_F(MainWindowTest, WithALogOutputTheLogGoesThereAndNotIntoTheLogBox) {
  int fds[2];
  // The reader thread drains the pipe so that writes to it do not block once the pipe buffer
  // fills.
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  std::string output;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t count; (count = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
      output.append(buffer, static_cast<std::size_t>(count));
    }
  });
  {
    TStandardOutputLog log(fds[1]);
    TFMainOptions options;
    options.Clock = [] { return LocalMoment(2024, 1, 2, 3, 4, 5); };
    options.LogOutput = &log;
    auto window = MakeWindow(options);
    const std::uint16_t port = window->RESTServicePooler1->BoundPort();
    EXPECT_EQ(http_test::Get(port, "/ver", {{"Cookie", "s3cr3t"}}).status, 200);
    window->AddLogToMemo(TStringList{"direct"});
    // Up to 200 ms of event processing lets the served request's log entry arrive before flushing.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    window->FlushLog();
    // With a log output set, neither the served request nor the direct entry reaches the log box.
    EXPECT_TRUE(window->Memo1->toPlainText().isEmpty());
  }
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_NE(output.find("-----Begin Request-----------\nGET /ver HTTP/1.1\n"), std::string::npos)
      << output;
  // Cookie values are masked on this output as well as in the log box.
  EXPECT_NE(output.find("Cookie: ***\n"), std::string::npos);
  EXPECT_EQ(output.find("s3cr3t"), std::string::npos);
  // On this output each entry keeps its trailing blank line.
  EXPECT_NE(output.find("02.01.2024 03" + Sep() + "04" + Sep() +
                        "05-----Begin Request-----------\ndirect\n\n"),
            std::string::npos)
      << output;
}

TEST_F(MainWindowTest, ClosingTheWindowClosesTheServer) {
  auto window = MakeWindow();
  const std::uint16_t port = window->RESTServicePooler1->BoundPort();
  ASSERT_TRUE(http_test::CanConnect(port));
  // Destroying the window closes the server, so the port refuses connections afterwards.
  window.reset();
  EXPECT_FALSE(http_test::CanConnect(port));
}

}  // namespace
