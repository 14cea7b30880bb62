// Closing the server from the window while requests run: the click returns only after the
// running requests have finished, the port is closed, and opening again serves as before.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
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

TEST_F(WindowCloseTest, CloseWaitsForRunningRequestsThenReopens) {
  ASSERT_TRUE(window_->RESTServicePooler1->Active());
  const std::uint16_t firstPort = port_;

  // A writer's lock keeps the "him" requests inside their handlers until it is released.
  ExclusiveLock lock(lab_.SchemaFile("LAB"));
  std::vector<RunningRequest> requests;
  requests.push_back(Start("/him?days=1", model_.Select(0, 1, "all", 0, 10)));
  requests.push_back(
      Start("/him?days=2&type=steel&rowstart=2&rowend=5", model_.Select(0, 2, "steel", 2, 5)));
  requests.push_back(Start("/him?npl=133333&rowend=100", model_.Select(133333, 0, "all", 0, 100)));
  ASSERT_TRUE(ProcessEventsUntil([&] {
    return std::all_of(requests.begin(), requests.end(),
                       [&](const RunningRequest& request) { return Logged(request.target); });
  })) << "the requests did not reach their handlers";

  std::atomic<bool> released{false};
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    released = true;
    lock.Release();
  });
  Click();  // closes the server, waiting for the running handlers
  const bool releasedBeforeClose = released;
  releaser.join();

  EXPECT_TRUE(releasedBeforeClose) << "closing returned while handlers were still waiting";
  EXPECT_FALSE(window_->RESTServicePooler1->Active());
  EXPECT_EQ(window_->btnActivate->text(), "open");
  EXPECT_FALSE(http_test::CanConnect(firstPort, std::chrono::seconds(2)));
  for (RunningRequest& request : requests) {
    const http_test::Reply reply = request.reply.get();  // bounded by the client's deadline
    EXPECT_EQ(reply.status, 200) << request.target << ": " << reply.body;
    EXPECT_EQ(model_.CheckReply(reply.body, request.expected), "") << request.target;
  }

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
