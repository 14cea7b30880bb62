// Every reply of the "him" route, byte for byte, for a table of requests over every mode,
// sample-type form and row range, with the decimal point and with the decimal comma. The
// expected replies are in him-replies.golden beside this file, recorded from a build whose
// selection wrote the heat number and the sample type into the SQL text as literals: binding
// them must not change a byte. Dates relative to today stand in the file as {day0} (today),
// {day1} and {day2}.
//
// DYN_RECORD_GOLDEN=1 rewrites the file from the build under test instead of comparing.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CalendarTime.h"
#include "ServiceFixture.h"
#include "platform/rtl/Locale.h"

namespace {

std::string JulianText(int daysBack, int hour, int minute, int second) {
  const std::tm local = LocalDayBefore(daysBack);
  char value[64];
  std::snprintf(
      value, sizeof value, "%.10f",
      JulianDay(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, hour, minute, second));
  return value;
}

// One sample: type as an SQL literal (or NULL), day offset (-1: no date), time, heat, sample
// number and the values of C, MN, SI, OCH1 and ZN as SQL texts.
std::string Sample(const std::string& type, int daysBack, int hour, int minute, const char* heat,
                   int sample, const char* c, const char* mn, const char* si, const char* och1,
                   const char* zn) {
  const std::string data = daysBack < 0 ? "NULL" : JulianText(daysBack, hour, minute, 30);
  return "INSERT INTO probs (TIPPROBY, DATA, NPLAV, NPROB, C, MN, SI, OCH1, ZN) VALUES (" + type +
         ", " + data + ", " + heat + ", " + std::to_string(sample) + ", " + c + ", " + mn + ", " +
         si + ", " + och1 + ", " + zn + ");";
}

std::vector<std::string> LabSamples() {
  std::vector<std::string> sql = {
      Sample("'Ковш'", 0, 1, 5, "100000", 1, "0.125", "1.5", "NULL", "2.75", "0"),
      Sample("'STEEL'", 0, 2, 10, "399999", 2, "0.3", "12345.678", "-0.05", "1", "NULL"),
      Sample("'it''s'", 0, 3, 15, "250001", 3, "1e-5", "100", "0.1", "NULL", "7"),
      Sample("'ШЛАК'", 0, 4, 20, "250001", 4, "0.45", "NULL", "3", "1.25", "0.001"),
      Sample("'шлак'", 0, 23, 59, "100000", 5, "2", "0.7", "0.02", "1.1", "NULL"),
      Sample("'steel'", 1, 10, 0, "400000", 6, "0.2", "0.6", "0.25", "2", "NULL"),
      Sample("'Чугун'", 1, 11, 30, "99999", 7, "4.5", "0.33", "0.5", "NULL", "0.01"),
      Sample("'all'", 1, 12, 45, "123456", 8, "NULL", "NULL", "NULL", "NULL", "NULL"),
      Sample("NULL", 0, 5, 0, "123456", 9, "0.5", "0.5", "0.5", "0.5", "0.5"),
      Sample("'x\"y\\z'", 0, 6, 0, "300000", 10, "1", "2", "3", "4", "5"),
      Sample("'Ковш'", -1, 0, 0, "250001", 11, "9.99", "NULL", "NULL", "NULL", "NULL"),
      Sample("'x'", 0, 0, 0, "200000", 12, "1", "1", "1", "1", "1"),  // today's midnight
  };
  for (int i = 0; i < 14; ++i) {
    sql.push_back(Sample("'STEEL'", 2, 8, i, "123456", 20 + i, ("0." + std::to_string(i)).c_str(),
                         std::to_string(i).c_str(), "0.333", "NULL", "1.5e3"));
  }
  return sql;
}

// The requests, in the order they are sent: each reply depends on its own request only.
const std::vector<std::string> kTargets = {
    "/him",
    "/api/him?days=0",
    "/him?days=1",
    "/him?days=2",
    "/him?days=3",
    "/him?days=",
    "/him?days=abc",
    "/him?days=%201%20",
    "/him?days=-1",
    "/him?days=1.5",
    "/him?days=2&rowstart=3&rowend=4",
    "/him?days=2&rowstart=5&rowend=4",
    "/him?days=2&rowstart=0&rowend=100",
    "/him?days=2&rowstart=1&rowend=1",
    "/him?days=2&rowstart=13&rowend=20",
    "/him?rowstart=",
    "/him?rowend=",
    "/him?rowstart=abc",
    "/him?rowend=abc",
    "/him?rowend=2.5",
    "/him?npl=99999",
    "/him?npl=99999&days=1",
    "/him?npl=100000",
    "/him?npl=100000&rowstart=2&rowend=2",
    "/him?npl=399999",
    "/him?npl=400000",
    "/him?npl=400000&days=1",
    "/him?npl=250001",
    "/him?npl=250001&days=abc",
    "/him?npl=0250001",
    "/him?npl=000100000",
    "/him?npl=%2B250001",
    "/him?npl=0x3D091",
    "/him?npl=$3D091",
    "/him?npl=123456&rowend=100",
    "/him?npl=123456&rowstart=4&rowend=6",
    "/him?npl=123456&type=steel&rowend=100",
    "/him?npl=300000",
    "/him?npl=300001",
    "/him?npl=-250001",
    "/him?npl=0",
    "/him?npl=",
    "/him?npl=null",
    "/him?npl=NULL",
    "/him?npl=NuLl",
    "/him?npl=%20%20",
    "/him?npl=12a",
    "/him?npl=1.5",
    "/him?npl=99999999999",
    "/him?npl=0x",
    "/him?npl=12a&rowend=abc",
    "/him?type=all",
    "/him?type=ALL",
    "/him?type=All",
    "/him?type=aLL",
    "/him?type=%27all%27",
    "/him?type=%22all%22",
    "/him?type=steel",
    "/him?type=STEEL",
    "/him?type=Steel",
    "/him?days=1&type=Steel",
    "/him?days=2&type=steel&rowstart=2&rowend=3",
    "/him?type=%D0%BA%D0%BE%D0%B2%D1%88",                      // ковш
    "/him?type=%D0%9A%D0%9E%D0%92%D0%A8",                      // КОВШ
    "/him?type=%D0%9A%D0%BE%D0%B2%D1%88",                      // Ковш
    "/him?type=%D0%A8%D0%BB%D0%B0%D0%BA",                      // Шлак
    "/him?type=%D1%88%D0%BB%D0%B0%D0%BA",                      // шлак
    "/him?days=1&type=%D0%A7%D0%A3%D0%93%D0%A3%D0%9D",         // ЧУГУН
    "/him?npl=250001&type=%D1%88%D0%BB%D0%B0%D0%BA",           // шлак
    "/him?npl=100000&type=%D0%9A%D0%9E%D0%92%D0%A8",           // КОВШ
    "/him?npl=250001&type=%D0%9A%D0%BE%D0%B2%D1%88&rowend=5",  // Ковш
    "/him?type=",
    "/him?type=%20",
    "/him?npl=100000&type=",
    "/him?days=1&type=",
    "/him?type=it%27s",
    "/him?type=IT%27S",
    "/him?type=%27",
    "/him?type=%27%27",
    "/him?type=x%27%20or%20%271%27%3D%271",
    "/him?type=%27)--",
    "/him?type=x%22y%5Cz",
    "/him?type=X%22Y%5CZ",
    "/him?type=%25",
    "/him?type=st_el",
    "/him?type=x%00y",
    "/him?days=1&type=all&rowstart=2&rowend=3",
    "/him?npl=100000&days=1&type=ALL&rowstart=0&rowend=1",
};

std::string GoldenPath() {
  const char* source = std::getenv("DYN_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tests/service/him-replies.golden";
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Today's dates in a reply as the placeholders of the file.
std::string WithPlaceholders(std::string body) {
  for (int day = 0; day <= 2; ++day) {
    body = ReplaceAll(body, LocalDateText(day), "{day" + std::to_string(day) + "}");
  }
  return body;
}

// One entry per locale and request: "<separator> <target>\n<status>\n<body>\n".
std::string RecordAll(ServiceServer& server) {
  std::string out;
  for (const char separator : {'.', ','}) {
    OverrideDecimalSeparator(separator);
    for (const std::string& target : kTargets) {
      const auto reply = server.Get(target);
      out += std::string(1, separator) + " " + target + "\n" + std::to_string(reply.status) + "\n" +
             WithPlaceholders(reply.body) + "\n";
    }
  }
  OverrideDecimalSeparator('\0');
  return out;
}

std::vector<std::string> Entries(const std::string& text) {
  std::vector<std::string> entries;
  std::istringstream in(text);
  std::string target, status, body;
  while (std::getline(in, target) && std::getline(in, status) && std::getline(in, body)) {
    entries.push_back(target + "\n" + status + "\n" + body);
  }
  return entries;
}

TEST(HimRepliesTest, EveryReplyIsTheRecordedOne) {
  ServiceServer server({}, LabSamples());
  const std::string replies = RecordAll(server);
  if (std::getenv("DYN_RECORD_GOLDEN")) {
    std::ofstream(GoldenPath(), std::ios::binary) << replies;
    GTEST_SKIP() << "recorded " << GoldenPath();
  }
  std::ifstream file(GoldenPath(), std::ios::binary);
  ASSERT_TRUE(file) << "cannot read " << GoldenPath();
  std::stringstream golden;
  golden << file.rdbuf();
  const std::vector<std::string> expected = Entries(golden.str());
  const std::vector<std::string> actual = Entries(replies);
  ASSERT_EQ(actual.size(), kTargets.size() * 2);
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_EQ(actual[i], expected[i]);
}

}  // namespace
