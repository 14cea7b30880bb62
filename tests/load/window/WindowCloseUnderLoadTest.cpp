// Closing the server from the window while requests wait for a database locked by a writer: the
// click returns at once, without waiting for the lock (the running request is cancelled, the
// queued ones are dropped and their connections closed without a reply), the port is closed,
// and opening again serves as before.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "ExclusiveLock.h"
#include "FixtureDb.h"
#include "HttpTestClient.h"
#include "LabModel.h"
#include "ProcessData.h"
#include "UiTestSupport.h"
#include "data/UDbClasses.h"
#include "ui/Main.h"

namespace {

struct RunningRequest {
  std::string target;
  std::vector<int> expected;
  std::future<http_test::Reply> reply;
};

class WindowCloseTest : public ::testing::Test {
 protected:
  WindowCloseTest() {
    for (const auto& [schema, sql] : ProcessData()) asutp_.Exec(schema, sql);
    for (const auto& sql : model_.InsertStatements()) lab_.Exec("LAB", sql);
    TSettings settings;
    settings.DBAsutp = {asutp_.Folder(), "ASUTP"};
    settings.DBHim = {lab_.Folder(), "LAB"};
    dm_ = std::make_unique<TDM>(settings);
    TFMainOptions options;
    options.ServicePort = 0;
    options.OnServerOpened = [this](std::uint16_t port) { port_ = port; };
    window_ = std::make_unique<TFMain>(std::move(options));
    window_->show();
  }
  ~WindowCloseTest() override {
    window_.reset();  // closes the server before the data module goes
    dm_.reset();
  }

  void Click() { QTest::mouseClick(window_->btnActivate, Qt::LeftButton); }

  bool Logged(const std::string& target) const {
    return window_->Memo1->toPlainText().toStdString().find("GET " + target + " HTTP/1.1") !=
           std::string::npos;
  }

  RunningRequest Start(const std::string& target, std::vector<int> expected) {
    const std::uint16_t port = port_;
    return {target, std::move(expected), std::async(std::launch::async, [port, target] {
              return http_test::Get(port, target);
            })};
  }

  LabModel model_ = LabModel::Standard();
  FixtureDb asutp_ = FixtureDb::Asutp();
  FixtureDb lab_ = FixtureDb::Lab();
  std::unique_ptr<TDM> dm_;
  std::atomic<std::uint16_t> port_{0};
  std::unique_ptr<TFMain> window_;
  CapturedErrors errors_;
};

TEST_F(WindowCloseTest, CloseDoesNotWaitForALockedDatabaseThenReopens) {
  ASSERT_TRUE(window_->RESTServicePooler1->Active());
  const std::uint16_t firstPort = port_;

  // A writer's lock keeps the first "him" request in its turn and the others queued behind it.
  auto lock = std::make_unique<ExclusiveLock>(lab_.SchemaFile("LAB"));
  std::vector<RunningRequest> requests;
  requests.push_back(Start("/him?days=1", model_.Select(0, 1, "all", 0, 10)));
  requests.push_back(
      Start("/him?days=2&type=steel&rowstart=2&rowend=5", model_.Select(0, 2, "steel", 2, 5)));
  requests.push_back(Start("/him?npl=133333&rowend=100", model_.Select(133333, 0, "all", 0, 100)));
  ASSERT_TRUE(ProcessEventsUntil([&] {
    return std::any_of(requests.begin(), requests.end(),
                       [&](const RunningRequest& request) { return Logged(request.target); });
  })) << "no request reached its handler";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the others reach the queue

  const auto begin = std::chrono::steady_clock::now();
  Click();  // closes the server: the busy wait gives up, the queued requests are dropped
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));

  EXPECT_FALSE(window_->RESTServicePooler1->Active());
  EXPECT_EQ(window_->btnActivate->text(), "open");
  EXPECT_FALSE(http_test::CanConnect(firstPort, std::chrono::seconds(2)));
  int replies = 0;
  for (RunningRequest& request : requests) {
    try {
      const http_test::Reply reply = request.reply.get();  // bounded by the client's deadline
      ++replies;
      EXPECT_EQ(reply.status, 500) << request.target << ": " << reply.body;
      EXPECT_NE(reply.body.find("locked"), std::string::npos) << reply.body;
    } catch (const std::runtime_error&) {
      // Dropped unrun: the connection closed without a reply.
    }
  }
  EXPECT_LE(replies, 1);  // only the request in its turn can have been answered
  lock.reset();

  window_->EditPort->setText("0");
  Click();  // opens again
  EXPECT_TRUE(window_->RESTServicePooler1->Active());
  EXPECT_EQ(window_->btnActivate->text(), "close");
  const auto reply = http_test::Get(port_, "/him?days=3&type=slag");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(model_.CheckReply(reply.body, model_.Select(0, 3, "slag", 0, 10)), "");
  EXPECT_TRUE(errors_.Messages().empty());
}

}  // namespace
