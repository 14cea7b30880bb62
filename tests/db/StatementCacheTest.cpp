// The per-query statement cache: reuse by text, bound size, a new connection drops the old.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "QueryTestSupport.h"
#include "platform/db/StatementCache.h"
#include "platform/rtl/Exceptions.h"

namespace {

// The cache holds two statements; the test traces least-recently-used eviction. "select 1" and
// then "select 2" fill both places. Fetching "select 1" again makes it the newest, so fetching
// "select 3" evicts "select 2". The size stays 2, and "select 1" keeps its original object.
TEST(StatementCache, ReusesByTextAndKeepsTheMostRecentlyUsed) {
  FixtureDb db = FixtureDb::Lab();
  auto session = ConnectTo(db, "LAB");
  StatementCache cache(2);
  auto connection = session->SharedHandle();
  // Statements are compared by address. An equal address means the cache handed back the same
  // object for the same text.
  PreparedStatement* first = &cache.Get(connection, "select 1");
  EXPECT_EQ(&cache.Get(connection, "select 1"), first);
  cache.Get(connection, "select 2");
  cache.Get(connection, "select 1");  // now the most recent
  cache.Get(connection, "select 3");  // evicts "select 2"
  EXPECT_EQ(cache.Size(), 2u);
  EXPECT_EQ(&cache.Get(connection, "select 1"), first);
  EXPECT_EQ(cache.Get(connection, "select 3").sql, "select 3");
}

TEST(StatementCache, NewConnectionDropsStatementsOfTheOld) {
  FixtureDb db = FixtureDb::Lab();
  auto session = ConnectTo(db, "LAB");
  StatementCache cache(4);
  // A weak_ptr watches the first connection without keeping it alive. After the reconnect it stays
  // alive only through the statement the cache still holds on it.
  std::weak_ptr<sqlite3> old = session->SharedHandle();
  cache.Get(old.lock(), "select 1");
  session->MarkBroken();
  session->Connect();
  EXPECT_FALSE(old.expired());  // the cache still holds a statement on it
  // Fetching with the new handle replaces the old entry and releases the last owner of the old
  // connection, so the size stays 1 and `old` expires.
  PreparedStatement& again = cache.Get(session->SharedHandle(), "select 1");
  // sqlite3_db_handle gives the connection a statement was prepared on. It must be the new
  // session's connection.
  EXPECT_EQ(sqlite3_db_handle(again.Statement()), session->Handle());
  EXPECT_EQ(cache.Size(), 1u);
  EXPECT_TRUE(old.expired());
}

TEST(StatementCache, RefusesStatementsThatWrite) {
  FixtureDb db = FixtureDb::Lab();
  auto session = ConnectTo(db, "LAB");
  StatementCache cache(4);
  // A writing statement is rejected with EOraError, and nothing is left in the cache.
  EXPECT_THROW(cache.Get(session->SharedHandle(), "insert into probs (nplav) values (1)"),
               EOraError);
  EXPECT_EQ(cache.Size(), 0u);
}

}  // namespace
