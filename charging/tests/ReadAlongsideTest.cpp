// A side reading on a second connection serves only when it read what the snapshot reads: not
// after another connection's commit between the two, not inside a transaction of the caller's,
// not when the reading itself failed.
#include "Connection.h"
#include "ReadAlongside.h"
#include "StatisticsReading.h"
#include "TestDatabase.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

int itemCount(sqlite3 *db)
{
    const PlainStatement count(db, "SELECT count(*) FROM ZD_YP");
    return count.stmt && sqlite3_step(count.stmt) == SQLITE_ROW ? sqlite3_column_int(count.stmt, 0) : -1;
}

class ReadAlongsideTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        connection.setPathProvider([this] { return db.databaseFile(); });
        db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, MC) VALUES ('Y1', 'a'), ('Y2', 'b')"));
    }

    TestDatabase db;
    Connection connection{QStringLiteral("read-alongside-test")};
};

TEST_F(ReadAlongsideTest, ServesWhatTheSnapshotSees)
{
    StatisticsReading::Snapshot snapshot(connection);
    ReadAlongside side(snapshot);
    int read = -1;
    ASSERT_TRUE(side.start([&](sqlite3 *second) { return (read = itemCount(second)) >= 0; }));
    EXPECT_TRUE(side.finish());
    EXPECT_EQ(read, 2);
    db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, MC) VALUES ('Y3', 'c')"));
    EXPECT_EQ(itemCount(snapshot.db()), 2); // the snapshot's state, which the reading saw
}

TEST_F(ReadAlongsideTest, DoesNotServeAfterACommitBetweenTheTwoOrAFailedReading)
{
    {
        StatisticsReading::Snapshot snapshot(connection);
        ReadAlongside side(snapshot);
        db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, MC) VALUES ('Y3', 'c')")); // before its read began
        ASSERT_TRUE(side.start([&](sqlite3 *second) { return itemCount(second) >= 0; }));
        EXPECT_FALSE(side.finish());
    }
    {
        StatisticsReading::Snapshot snapshot(connection);
        ReadAlongside side(snapshot);
        ASSERT_TRUE(side.start([](sqlite3 *second) { return PlainStatement(second, "SELECT * FROM NO_SUCH").stmt != nullptr; }));
        EXPECT_FALSE(side.finish());
    }
}

TEST_F(ReadAlongsideTest, DoesNotRunInsideATransactionOfTheCaller)
{
    connection.beginTransaction();
    StatisticsReading::Snapshot snapshot(connection);
    ReadAlongside side(snapshot);
    bool ran = false;
    EXPECT_FALSE(side.start([&](sqlite3 *) { return ran = true; }));
    EXPECT_FALSE(side.finish());
    EXPECT_FALSE(ran);
    connection.rollback();
}

} // namespace
