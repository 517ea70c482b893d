// What the user reads when the database refuses a write or a file: a Chinese sentence naming the
// field by its caption (else its column) or the file, with the database's own text after it.
#include "Query.h"
#include "ScratchDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Chinese texts kept as const char * in the case tables need decoding at run time, since
// QStringLiteral takes only literals; fromLatin1 would garble them.
QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(DatabaseErrors, RefusedRowsNameTheFieldByItsCaption)
{
    struct Case
    {
        const char *what;
        bool captions;
        std::function<void(Query &)> fill;
        DatabaseErrorKind kind;
        const char *text;
    };
    // The returned function captures by value because it runs long after set() has returned. The
    // field name is kept as a bare pointer, which holds only for string literals.
    auto set = [](const char *field, const QVariant &value) {
        return [=](Query &q) { q.fieldByName(QString::fromLatin1(field)).setValue(value); };
    };
    // Each row breaks one rule of ITEM: "a1" clashes with the stored A1 because the code is
    // compared without case, TOO-LONG-CODE has 13 characters against 10, and filling only MC
    // leaves BM null.
    const Case cases[] = {
        {"duplicate code", true, set("BM", QStringLiteral("a1")), DatabaseErrorKind::Duplicate,
         "编码已经存在，不能重复。\n(UNIQUE constraint failed: ITEM.BM)"},
        {"duplicate code, no caption", false, set("BM", QStringLiteral("a1")), DatabaseErrorKind::Duplicate,
         "BM已经存在，不能重复。\n(UNIQUE constraint failed: ITEM.BM)"},
        {"too long", true, set("BM", QStringLiteral("TOO-LONG-CODE")), DatabaseErrorKind::TooLong,
         "编码太长，最多10个字。\n(CHECK constraint failed: length(BM) <= 10)"},
        {"missing", true, set("MC", QStringLiteral("no code")), DatabaseErrorKind::MissingValue,
         "编码不能为空。\n(NOT NULL constraint failed: ITEM.BM)"},
        {"not a number", true,
         [](Query &q) {
             // BM is filled so that the missing code is not what gets refused.
             q.fieldByName(u"BM").setString(QStringLiteral("N1"));
             q.fieldByName(u"QTY").setString(QStringLiteral("abc")); // the field holds text
         },
         DatabaseErrorKind::NotANumber, "数量必须是数字。\n(cannot store TEXT value in INTEGER column ITEM.QTY)"},
    };
    for (const Case &c : cases) {
        // With cached updates post() only stores the change and applyUpdates() throws; without
        // them post() itself throws. Both ways must give the same kind and text.
        for (const bool cached : {true, false}) {
            // A fresh database for each run, so that no run sees rows or pending changes of
            // another.
            ScratchDatabase db;
            Query q(*db.conn);
            q.setSql(QStringLiteral("SELECT * FROM ITEM ORDER BY BM"));
            // As a text field QTY accepts "abc", which lets the value reach the database and be
            // refused there; an integer field would refuse it on assignment.
            q.setFieldType(QStringLiteral("QTY"), FieldType::Text);
            // The key "bm" is in lower case on purpose: the caption must still reach the field BM.
            if (c.captions)
                q.setFieldCaptions({{QStringLiteral("bm"), utf8("编码")}, {QStringLiteral("QTY"), utf8("数量")}});
            q.setCachedUpdates(cached);
            QString seenByHandler;
            // The handler leaves the action as it was given, and the error is still thrown to the
            // caller.
            q.onPostError = [&](DataSet &, const AppError &e, PostErrorAction &) { seenByHandler = e.text(); };
            q.open();
            q.append();
            c.fill(q);
            try {
                q.post();
                q.applyUpdates();
                ADD_FAILURE() << c.what << ": written";
            } catch (const DatabaseError &e) {
                EXPECT_EQ(e.kind(), c.kind) << c.what;
                EXPECT_EQ(e.text(), utf8(c.text)) << c.what << (cached ? " (cached)" : " (at once)");
                if (!cached)
                    EXPECT_EQ(seenByHandler, e.text()) << c.what << ": the post error handler reads it too";
            }
        }
    }
}

TEST(DatabaseErrors, ValuesThatDoNotFitTheirFieldAreToldInChinese)
{
    ScratchDatabase db;
    Query q(*db.conn);
    q.setSql(QStringLiteral("SELECT * FROM ITEM ORDER BY BM"));
    // Set before the first open, when the query has not yet read its fields. DJ gets no caption,
    // so its label falls back to the field name.
    q.setFieldCaption(QStringLiteral("QTY"), utf8("最低库存"));
    q.open();
    EXPECT_EQ(q.fieldByName(u"QTY").caption(), utf8("最低库存"));
    EXPECT_EQ(q.fieldByName(u"DJ").displayLabel(), QStringLiteral("DJ"));
    q.edit();
    const struct
    {
        const char *field;
        const char *typed;
        const char *text;
    } cases[] = {
        {"QTY", "abc", "最低库存必须是整数，“abc”不是整数。"},
        {"QTY", "12.5", "最低库存必须是整数，“12.5”不是整数。"},
        {"DJ", "1,2", "DJ必须是数字，“1,2”不是数字。"},
    };
    // These are DataErrors thrown by the assignment itself, before anything is sent to the
    // database. 12.5 is a number but not an integer, and 1,2 fails because a comma is not taken as
    // a decimal point.
    for (const auto &c : cases) {
        try {
            q.fieldByName(QString::fromLatin1(c.field)).setString(utf8(c.typed));
            ADD_FAILURE() << c.typed << " was taken";
        } catch (const DataError &e) {
            EXPECT_EQ(e.text(), utf8(c.text));
        }
    }
    q.cancel();
    // The caption stays when the dataset opens again.
    q.close();
    q.open();
    // The caption is also found when the field is asked for in another case.
    EXPECT_EQ(q.fieldByName(u"qty").caption(), utf8("最低库存"));
}

TEST(DatabaseErrors, FailuresOfTheFileNameTheFileAndWhatToCheck)
{
    QTemporaryDir dir;
    const QString advice = utf8("请检查DBPath。");
    // The path and the advice are handed over as functions that the connection calls later, so
    // both lambdas hold their own copies.
    auto connectTo = [&](Connection &conn, const QString &path) {
        conn.setPathProvider([path] { return path; });
        conn.setOpenAdvice([advice] { return advice; });
    };
    // Checks kind and whole text; an action that throws nothing is a failure too, as otherwise the
    // check would pass unseen.
    auto expectError = [](const std::function<void()> &action, DatabaseErrorKind kind, const QString &text) {
        try {
            action();
            ADD_FAILURE() << "no error for " << text.toStdString();
        } catch (const DatabaseError &e) {
            EXPECT_EQ(e.kind(), kind) << text.toStdString();
            EXPECT_EQ(e.text(), text);
        }
    };

    // Not a database at all.
    const QString junk = dir.filePath(QStringLiteral("junk.mdb"));
    {
        // The inner block closes the file, so its 4096 bytes are on disk before the connection
        // opens it.
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    Connection junkConn(QStringLiteral("JUNK"));
    connectTo(junkConn, junk);
    // The two-argument arg() fills both places in one pass, so a percent sign in the path cannot
    // be mistaken for a place marker.
    expectError([&] { junkConn.database(); }, DatabaseErrorKind::NotADatabase,
                utf8("“%1”不是本系统的数据库文件。\n%2\n(file is not a database)").arg(junk, advice));

    // A database without the system's tables.
    ScratchDatabase scratch(QStringLiteral("SCRATCH"));
    const QString empty = dir.filePath(QStringLiteral("empty.mdb"));
    {
        // The handle lives in its own block because removeDatabase() must be called when no
        // QSqlDatabase or query of that connection is left.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make-empty"));
        db.setDatabaseName(empty);
        ASSERT_TRUE(db.open());
        // One unrelated table makes this a valid database file, so connecting succeeds and only
        // the query for ITEM fails.
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE OTHER (X INTEGER)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make-empty"));
    Connection emptyConn(QStringLiteral("EMPTY"));
    connectTo(emptyConn, empty);
    Query items(emptyConn);
    items.setSql(QStringLiteral("SELECT * FROM ITEM"));
    expectError([&] { items.open(); }, DatabaseErrorKind::MissingTable,
                utf8("数据库文件“%1”中没有表 ITEM，它不完整或不是本系统的数据库。\n%2\n(no such table: ITEM)")
                    .arg(empty, advice));

    // A database that may not be written.
    connectTo(*scratch.conn, scratch.path);
    // Makes this connection refuse writes without changing the file's permissions, so the test
    // does not depend on the platform or the user's rights.
    scratch.scalar(QStringLiteral("PRAGMA query_only = 1"));
    Query units(*scratch.conn);
    units.setSql(QStringLiteral("SELECT * FROM UNIT"));
    units.open();
    units.append();
    units.fieldByName(u"MC").setString(utf8("盒"));
    // This message names the file but leaves out the advice, although the connection was given
    // one.
    expectError([&] { units.post(); }, DatabaseErrorKind::ReadOnly,
                utf8("数据库文件“%1”是只读的，数据不能保存。\n(attempt to write a readonly database)")
                    .arg(scratch.path));
}

TEST(DatabaseErrors, KindsToldByTheDatabasesCode)
{
    // Kinds that a test cannot cheaply provoke: a lock held past the busy timeout, a full disk,
    // a damaged file.
    const struct
    {
        // SQLite's result code, possibly an extended one with the primary code in its low byte:
        // 262 is 256 + 6, and 1811 is 7 * 256 + 19.
        int code;
        const char *databaseText;
        DatabaseErrorKind kind;
        const char *text;
    } cases[] = {
        {5, "database is locked", DatabaseErrorKind::Busy,
         "数据库正被别的程序使用，请稍后再试。\n(database is locked)"},
        {262, "database table is locked", DatabaseErrorKind::Busy,
         "数据库正被别的程序使用，请稍后再试。\n(database table is locked)"},
        {13, "database or disk is full", DatabaseErrorKind::DiskFull,
         "磁盘已满，数据不能保存。\n(database or disk is full)"},
        {11, "database disk image is malformed", DatabaseErrorKind::Damaged,
         "数据库文件已损坏。\n(database disk image is malformed)"},
        {1811, "refused", DatabaseErrorKind::InvalidValue, "数据不符合要求，不能保存。\n(refused)"}, // a trigger
        {10, "disk I/O error", DatabaseErrorKind::Other, "数据库操作失败。\n(disk I/O error)"},
    };
    for (const auto &c : cases) {
        // Built from code and text alone, with no connection behind it, so the sentences expected
        // here name no file and carry no advice.
        const DatabaseError e(c.code, QString::fromLatin1(c.databaseText));
        EXPECT_EQ(e.kind(), c.kind) << c.databaseText;
        EXPECT_EQ(e.text(), utf8(c.text));
        EXPECT_EQ(e.databaseText(), QString::fromLatin1(c.databaseText));
    }
    // A text given as the user is to read it stays as it is.
    EXPECT_EQ(DatabaseError(utf8("已经说明的错误")).text(), utf8("已经说明的错误"));
}
