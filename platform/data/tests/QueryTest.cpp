// Query datasets: parameters, typed fields, cursor, event order, immediate and cached writes.
#include "Query.h"
#include "ScratchDatabase.h"

#include <QFile>
#include <sqlite3.h>
#include <gtest/gtest.h>
#include <optional>

namespace {

// The switch has no default, so a compiler can warn when a state is added without a name. The last
// return serves a value outside the enumeration.
QString stateName(DataSetState s)
{
    switch (s) {
    case DataSetState::Inactive: return QStringLiteral("Inactive");
    case DataSetState::Browse: return QStringLiteral("Browse");
    case DataSetState::Edit: return QStringLiteral("Edit");
    case DataSetState::Insert: return QStringLiteral("Insert");
    case DataSetState::CalcFields: return QStringLiteral("CalcFields");
    }
    return QString();
}

// Records every event of a dataset by name, in order.
void logEvents(DataSet &ds, QStringList &log)
{
    // Each handler keeps the log by reference and the name as a bare pointer. The log must
    // therefore outlive the events, and the names must be literals.
    auto on = [&log](const char *name) { return [&log, name](DataSet &) { log << QString::fromLatin1(name); }; };
    ds.beforeInsert = on("beforeInsert");
    ds.onNewRecord = on("onNewRecord");
    ds.afterInsert = on("afterInsert");
    ds.beforeEdit = on("beforeEdit");
    ds.afterEdit = on("afterEdit");
    ds.beforePost = on("beforePost");
    ds.afterPost = on("afterPost");
    ds.afterCancel = on("afterCancel");
    ds.beforeDelete = on("beforeDelete");
    ds.afterDelete = on("afterDelete");
    ds.afterOpen = on("afterOpen");
    ds.beforeClose = on("beforeClose");
    ds.afterClose = on("afterClose");
    ds.afterScroll = on("afterScroll");
    // The handler reads the state when it is called, so the log shows the state the dataset has
    // moved to, not the one it left.
    ds.onStateChange = [&log](DataSet &d) { log << QStringLiteral("state:") + stateName(d.state()); };
}

// Counts in the database itself, so rows waiting in a dataset's cache are not included.
int itemCount(ScratchDatabase &db)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM ITEM")).toInt();
}

} // namespace

TEST(QueryTest, ParametersPositionalAndNamedTwice)
{
    ScratchDatabase db;
    Query q(*db.conn);
    q.setSql(QStringLiteral("SELECT BM FROM ITEM WHERE DJ > ? AND QTY < ? ORDER BY BM"));
    ASSERT_EQ(q.paramCount(), 2);
    // Values go to the question marks in order: DJ above 1 and QTY below 5. A1 fits with 12.5 and
    // 3. C3 fails with a QTY of 7, and b2 fails because its QTY is null and a comparison with null
    // is never true.
    q.setParams({1, 5});
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName(u"BM").asString(), "A1");

    // One name in two places takes its value in both; ':' inside a literal is no parameter.
    q.setSql(QStringLiteral("SELECT BM, ':x' AS T FROM ITEM WHERE BM = :code OR MC = :CODE"));
    // The names :code and :CODE count as one parameter, since names ignore case. The quoted ':x'
    // is not counted.
    EXPECT_EQ(q.paramCount(), 1);
    // The name may be passed with its colon. The one value reaches both places, and b2 is found
    // through MC, not BM.
    q.setParam(QStringLiteral(":code"), QStringLiteral("Aspirin"));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName(u"BM").asString(), "b2");
    EXPECT_EQ(q.fieldByName(u"T").asString(), ":x");

    // A value typed by the user stays a value, whatever it holds.
    q.setSql(QStringLiteral("SELECT count(*) AS N FROM ITEM WHERE BM = ?"));
    // Joined into the text, the quotes would end the literal and make the condition true for each
    // row. Bound as a value it is compared as a code, matches none, and the count is 0.
    q.setParams({QStringLiteral("x' OR '1'='1")});
    q.open();
    EXPECT_EQ(q.fieldByName(u"N").asInteger(), 0);

    q.setSql(QStringLiteral("SELECT * FROM ITEM WHERE BM = :a"));
    EXPECT_THROW(q.open(), DataError); // no value given
    // The statement has the one parameter a, so an unknown name is refused, and so is a list of
    // two values.
    EXPECT_THROW(q.setParam(QStringLiteral("b"), 1), DataError);
    EXPECT_THROW(q.setParams({1, 2}), DataError);
}

TEST(QueryTest, DatesAreBoundAsIsoText)
{
    ScratchDatabase db;
    Query q(*db.conn);
    q.setSql(QStringLiteral("UPDATE ITEM SET RQ = ? WHERE BM = 'C3'"));
    // The half second is dropped: the stored text ends at 07:08:09. execSql() returns the number
    // of rows changed.
    q.setParams({QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 500))});
    EXPECT_EQ(q.execSql(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT RQ FROM ITEM WHERE BM='C3'")).toString(),
              "2024-03-05 07:08:09");
    q.setSql(QStringLiteral("SELECT BM FROM ITEM WHERE RQ >= ? AND RQ < ?"));
    // The range takes in its start and leaves out its end. Comparing text works as comparing dates
    // because ISO text sorts in order of time.
    q.setParams({QDate(2024, 3, 5), QDate(2024, 3, 6)});
    q.open();
    EXPECT_EQ(q.recordCount(), 2); // A1 and C3, not the next day's b2
}

TEST(QueryTest, FieldsAreTypedAndFoundWithoutRegardToCase)
{
    ScratchDatabase db;
    Query q(*db.conn);
    // The window sum has no declared column type, so the type of TOTAL has to come from its
    // values. It adds the three prices: 12.5 + 0.125 + 1.2346 = 13.8596.
    q.setSql(QStringLiteral("SELECT *, SUM(DJ) OVER () AS TOTAL FROM ITEM ORDER BY BM"));
    // SQLite has no storage class for dates, so the query must be told before it opens that this
    // text column holds them. The name is matched without regard to case here too.
    q.setFieldType(QStringLiteral("rq"), FieldType::DateTime);
    q.open();
    // Comparing addresses shows that both spellings give the same field object, not two equal
    // ones.
    EXPECT_EQ(&q.fieldByName(u"bm"), &q.fieldByName(u"BM"));
    EXPECT_EQ(q.fieldByName(u"Dj").dataType(), FieldType::Money);
    EXPECT_EQ(q.fieldByName(u"QTY").dataType(), FieldType::Integer);
    EXPECT_EQ(q.fieldByName(u"MC").dataType(), FieldType::Text);
    EXPECT_EQ(q.fieldByName(u"PIC").dataType(), FieldType::Blob);
    EXPECT_EQ(q.fieldByName(u"RQ").dataType(), FieldType::DateTime);
    EXPECT_EQ(q.fieldByName(u"TOTAL").dataType(), FieldType::Money); // typed by its values
    // The row's own rowid is not offered as a field. findField() answers null for an unknown name,
    // where fieldByName() throws.
    EXPECT_EQ(q.findField(u"rowid"), nullptr);
    try {
        q.fieldByName(u"NOPE");
        // Without FAIL() a lookup that threw nothing would pass unnoticed, since the text is
        // checked in the handler alone.
        FAIL();
    } catch (const DataError &e) {
        EXPECT_EQ(e.text(), "Field 'NOPE' not found");
    }

    EXPECT_EQ(q.fieldByName(u"MC").asString(), QStringLiteral("阿莫西林"));
    EXPECT_EQ(q.fieldByName(u"DJ").asMoney(), Money::fromUnits(125000));
    EXPECT_EQ(q.fieldByName(u"RQ").asDateTime(), QDateTime(QDate(2024, 3, 5), QTime(8, 30)));
    EXPECT_EQ(q.fieldByName(u"PIC").asBytes(), QByteArray("\x00\xff\x10", 3));
    q.next();
    EXPECT_TRUE(q.fieldByName(u"QTY").isNull());
    // Null reads as 0, so code that must tell the two apart has to ask isNull() first.
    EXPECT_EQ(q.fieldByName(u"QTY").asInteger(), 0);
    EXPECT_EQ(q.fieldByName(u"RQ").asDateTime(), QDateTime(QDate(2024, 3, 6), QTime(0, 0)));
    q.next();
    EXPECT_EQ(q.fieldByName(u"DJ").asMoney(), Money::fromUnits(12346)); // four decimals
    EXPECT_TRUE(q.fieldByName(u"MC").isNull());
    EXPECT_EQ(q.fieldByName(u"TOTAL").asMoney(), Money::fromUnits(138596));

    q.fieldByName(u"DJ").setDisplayFormat(QStringLiteral("#,##0.00"));
    q.fieldByName(u"RQ").setDisplayFormat(QStringLiteral("YYYY.MM.DD"));
    q.first();
    // The display format changes displayText() alone; the value checked above stays 12.5 and its
    // text becomes 12.50.
    EXPECT_EQ(q.fieldByName(u"DJ").displayText(), "12.50");
    EXPECT_EQ(q.fieldByName(u"RQ").displayText(), "2024.03.05");
    q.fieldByName(u"BM").onGetText = [](const Field &f) { return QStringLiteral("<%1>").arg(f.asString()); };
    EXPECT_EQ(q.fieldByName(u"BM").displayText(), "<A1>");
    // A text handler serves both the displayed and the edited text.
    EXPECT_EQ(q.fieldByName(u"BM").editText(), "<A1>");

    EXPECT_THROW(q.fieldByName(u"MC").setString(QStringLiteral("x")), DataError); // browse
    // The check above has already shown that this call throws, so this second attempt needs no
    // FAIL() and looks at the message alone.
    try {
        q.fieldByName(u"MC").setString(QStringLiteral("x"));
    } catch (const DataError &e) {
        EXPECT_EQ(e.text(), "Dataset not in edit or insert mode");
    }
    q.edit();
    // Text that is no number is refused when it is set, not when the row is posted. The dataset
    // stays in editing, so the edit has to be cancelled.
    EXPECT_THROW(q.fieldByName(u"QTY").setString(QStringLiteral("abc")), DataError);
    q.cancel();
}

TEST(QueryTest, CursorLocateAndFilter)
{
    ScratchDatabase db;
    Query q(*db.conn);
    q.setSql(QStringLiteral("SELECT * FROM ITEM ORDER BY BM"));
    q.open();
    QStringList seen;
    // next() on the last row sets eof() without moving off the row, so the loop ends with the
    // third row current.
    for (q.first(); !q.eof(); q.next())
        seen << q.fieldByName(u"BM").asString();
    EXPECT_EQ(seen, QStringList({"A1", "b2", "C3"}));
    EXPECT_EQ(q.recNo(), 3); // eof keeps the last row current

    // Exact match: text compares with case; a miss leaves the cursor where it was.
    q.setRecNo(2);
    EXPECT_FALSE(q.locate(u"BM", QStringLiteral("B2")));
    EXPECT_EQ(q.recNo(), 2);
    // This is the beginning of A1's name, and a partial match does not count.
    EXPECT_FALSE(q.locate(u"MC", QStringLiteral("阿莫")));
    EXPECT_EQ(q.recNo(), 2);
    EXPECT_TRUE(q.locate(u"QTY", 7));
    EXPECT_EQ(q.fieldByName(u"BM").asString(), "C3");
    // The text 12.5 finds the money value 12.5, so the comparison goes by the field's type and not
    // by the type of the value given.
    EXPECT_TRUE(q.locate(u"dj", QStringLiteral("12.5")));
    EXPECT_EQ(q.recNo(), 1);

    // The filter hides b2, whose QTY is null. recordCount() and the cursor then see the remaining
    // two rows.
    q.setFilter([](const DataSet &d) { return !d.fieldByName(u"QTY").isNull(); });
    EXPECT_EQ(q.recordCount(), 2);
    seen.clear();
    for (q.first(); !q.eof(); q.next())
        seen << q.fieldByName(u"BM").asString();
    EXPECT_EQ(seen, QStringList({"A1", "C3"}));
    EXPECT_FALSE(q.locate(u"BM", QStringLiteral("b2"))); // hidden rows are not found
    // A null filter brings the hidden rows back.
    q.setFilter(nullptr);
    EXPECT_EQ(q.recordCount(), 3);
    EXPECT_EQ(q.lookupValue(u"BM", QStringLiteral("b2"), u"MC").toString(), "Aspirin");
    // A lookup that finds nothing gives an invalid QVariant. B2 misses because text compares with
    // case, as in locate().
    EXPECT_FALSE(q.lookupValue(u"BM", QStringLiteral("B2"), u"MC").isValid());
}

// One dataset goes through the steps in turn, and each step starts from the state and row the one
// before it left. Moving or removing a case changes what the later ones expect.
TEST(QueryTest, EventOrder)
{
    ScratchDatabase db;
    Query q(*db.conn);
    q.setSql(QStringLiteral("SELECT * FROM ITEM ORDER BY BM"));
    // Cached mode keeps the appended row and the delete out of the database, so the events depend
    // on the dataset alone.
    q.setCachedUpdates(true);
    QStringList log;
    logEvents(q, log);

    struct Case
    {
        const char *what;
        // A step may clear the log halfway, as the two cancelling cases do, so that the events of
        // its own preparation are not compared.
        std::function<void()> step;
        QStringList expected;
    };
    // Appending scrolls because the new row becomes current; edit and post do not scroll.
    // Cancelling an insert does, since the cursor has to leave the row that goes away.
    const std::vector<Case> cases = {
        {"open", [&] { q.open(); }, {"state:Browse", "afterOpen", "afterScroll"}},
        {"next", [&] { q.next(); }, {"afterScroll"}},
        {"append", [&] { q.append(); },
         {"beforeInsert", "state:Insert", "onNewRecord", "afterInsert", "afterScroll"}},
        {"post", [&] { q.fieldByName(u"BM").setString(QStringLiteral("D4")); q.post(); },
         {"beforePost", "state:Browse", "afterPost"}},
        {"edit", [&] { q.edit(); }, {"beforeEdit", "state:Edit", "afterEdit"}},
        // Scrolling posts a changed row first.
        {"scroll posts", [&] { q.fieldByName(u"MC").setString(QStringLiteral("x")); q.first(); },
         {"beforePost", "state:Browse", "afterPost", "afterScroll"}},
        // An untouched edit is cancelled by a scroll, not posted.
        {"scroll cancels", [&] { q.edit(); log.clear(); q.next(); },
         {"state:Browse", "afterCancel", "afterScroll"}},
        {"cancel insert", [&] { q.insert(); log.clear(); q.cancel(); },
         {"state:Browse", "afterCancel", "afterScroll"}},
        {"delete", [&] { q.remove(); }, {"beforeDelete", "afterDelete", "afterScroll"}},
        {"close", [&] { q.close(); }, {"beforeClose", "state:Inactive", "afterClose"}},
    };
    for (const Case &c : cases) {
        // Clearing before each step limits the comparison to that step's events.
        log.clear();
        c.step();
        EXPECT_EQ(log, c.expected) << c.what;
    }
}

// Leaving a new row by scrolling either discards or posts it, depending on whether the row counts
// as modified.
TEST(QueryTest, NewRecordLeftUntouchedIsDiscarded)
{
    ScratchDatabase db;
    Query q(*db.conn);
    q.setSql(QStringLiteral("SELECT * FROM ITEM ORDER BY BM"));
    q.setCachedUpdates(true);
    // Values given by the new-record handler do not count as a change; later ones do.
    q.onNewRecord = [](DataSet &d) { d.fieldByName(u"STATE").setInteger(0); };
    q.open();
    q.append();
    EXPECT_FALSE(q.isModified());
    // The scroll finds an unmodified insert and cancels it, so there are still three rows and
    // nothing waits to be written.
    q.first();
    EXPECT_EQ(q.recordCount(), 3);
    EXPECT_FALSE(q.hasPendingUpdates());

    // afterInsert runs after onNewRecord, when values set in the row already count as changes.
    q.afterInsert = [](DataSet &d) { d.fieldByName(u"BM").setString(QStringLiteral("N1")); };
    q.append();
    // Now the scroll posts the row into the cache, which makes four rows and a pending insert.
    q.first();
    EXPECT_EQ(q.recordCount(), 4);
    EXPECT_TRUE(q.hasPendingUpdates());
}

// Calculated fields are filled by the handler; the lookup field takes its text from a second
// dataset. Both must follow edits, cancelling, and the display of a row that is not current.
TEST(QueryTest, CalculatedAndLookupFields)
{
    ScratchDatabase db;
    Query units(*db.conn);
    units.setSql(QStringLiteral("SELECT * FROM UNIT"));
    Query q(*db.conn);
    q.setSql(QStringLiteral("SELECT * FROM ITEM ORDER BY BM"));
    q.setCachedUpdates(true);
    Field &amount = q.addCalculatedField(QStringLiteral("CL_FY"), FieldType::Money);
    Field &label = q.addCalculatedField(QStringLiteral("LABEL"), FieldType::Text, 4);
    // The QTY of the item is looked up in the id of units, and the MC found there is shown. The
    // query holds a pointer to units, which is declared first and so is destroyed last.
    Field &unit = q.addLookupField(QStringLiteral("UNITNAME"), QStringLiteral("QTY"), &units,
                                   QStringLiteral("id"), QStringLiteral("MC"));
    int calls = 0;
    q.onCalcFields = [&](DataSet &d) {
        ++calls;
        // For A1 this is 12.5 times 3, or 37.5, which is 375000 units. The quantity becomes money
        // first because the product is formed from two money values.
        d.fieldByName(u"CL_FY").setMoney(
            (d.fieldByName(u"DJ").asMoney() * Money::fromYuan(d.fieldByName(u"QTY").asInteger()))
                .roundedToCents());
        d.fieldByName(u"LABEL").setString(d.fieldByName(u"MC").asString() + QStringLiteral("-long"));
    };
    // The names are inserted before units opens, so the rows the lookup reads contain them.
    QSqlQuery(db.conn->database()).exec(QStringLiteral("INSERT INTO UNIT (id, MC) VALUES (3, '盒'), (7, '瓶')"));
    units.open();
    q.open();
    EXPECT_EQ(amount.asMoney(), Money::fromUnits(375000));
    EXPECT_EQ(label.asString(), QStringLiteral("阿莫西林")); // cut to its width of 4
    EXPECT_EQ(unit.asString(), QStringLiteral("盒"));

    q.edit();
    // Opening and entering edit may have run the handler any number of times, so calls are counted
    // from here.
    const int before = calls;
    q.fieldByName(u"QTY").setInteger(7);
    EXPECT_EQ(calls, before + 1); // each change of a data field recomputes
    // 12.5 times 7 is 87.5. The lookup follows the same change, as its key is QTY.
    EXPECT_EQ(amount.asMoney(), Money::fromUnits(875000));
    EXPECT_EQ(unit.asString(), QStringLiteral("瓶"));
    q.fieldByName(u"DJ").setString(QStringLiteral("0.5"));
    EXPECT_EQ(calls, before + 2);
    // 0.5 times the edited quantity of 7 gives 3.5, written here as 3 yuan and 50 fen.
    EXPECT_EQ(amount.asMoney(), Money::fromYuan(3) + Money::fromFen(50));
    q.cancel();
    // Cancelling restores QTY and DJ, and the calculated value has to follow them back to 37.5.
    EXPECT_EQ(amount.asMoney(), Money::fromUnits(375000));
    // Another row's calculated values are there without moving the cursor.
    EXPECT_EQ(q.displayTextAt(2, amount), "8.64");
    // displayTextAt() counts rows from 0, so row 2 is C3: 1.2346 times 7 is 8.6422, shown as 8.64.
    // recNo() counts from 1 and still gives the first row.
    EXPECT_EQ(q.recNo(), 1);
}

// A failed write asks the handler what to do. Fail passes the database error on, Abort throws
// AbortError instead, and Retry writes once more within the same post().
TEST(QueryTest, PostErrorKeepsTheRowInEditing)
{
    ScratchDatabase db;
    Query q(*db.conn);
    q.setSql(QStringLiteral("SELECT * FROM ITEM ORDER BY BM"));
    q.open();
    QStringList errors;
    // The handler holds this by reference, so assigning to it below changes the answer to the next
    // failure.
    PostErrorAction answer = PostErrorAction::Fail;
    q.onPostError = [&](DataSet &, const AppError &e, PostErrorAction &action) {
        errors << e.text();
        action = answer;
    };
    q.append();
    q.fieldByName(u"BM").setString(QStringLiteral("a1")); // unique without regard to case
    EXPECT_THROW(q.post(), DatabaseError);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("UNIQUE"))) << errors[0].toStdString();
    // The row stays in insert state with its values, so the same row can be posted again without
    // being retyped.
    EXPECT_EQ(q.state(), DataSetState::Insert);

    answer = PostErrorAction::Abort;
    EXPECT_THROW(q.post(), AbortError);
    EXPECT_EQ(q.state(), DataSetState::Insert);

    // A handler that mends the row and retries gets it written.
    q.onPostError = [&](DataSet &d, const AppError &, PostErrorAction &action) {
        // The handler may set fields while post() is running, because the row has not left its
        // insert state.
        d.fieldByName(u"BM").setString(QStringLiteral("Z9"));
        action = PostErrorAction::Retry;
    };
    q.post();
    EXPECT_EQ(q.state(), DataSetState::Browse);
    // The two failed attempts left nothing behind: three rows at the start and the mended one make
    // four.
    EXPECT_EQ(itemCount(db), 4);
}

// Without cached updates each post and each delete goes to the database at once, so it can be
// checked right after the call.
TEST(QueryTest, ImmediateModeWritesEachPost)
{
    ScratchDatabase db;
    Query units(*db.conn);
    units.setSql(QStringLiteral("SELECT * FROM UNIT"));
    units.open();
    units.append();
    units.fieldByName(u"MC").setString(QStringLiteral("盒"));
    units.post();
    // The row learns the number the database gave it.
    EXPECT_EQ(units.fieldByName(u"id").asInteger(),
              db.scalar(QStringLiteral("SELECT id FROM UNIT WHERE MC='盒'")).toLongLong());
    units.edit();
    units.fieldByName(u"MC").setString(QStringLiteral("瓶"));
    // The update has to find the row by the number learned at the insert, as the dataset has not
    // been opened again.
    units.post();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT MC FROM UNIT")).toString(), QStringLiteral("瓶"));
    units.remove();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM UNIT")).toInt(), 0);

    Query items(*db.conn);
    items.setSql(QStringLiteral("SELECT BM, MC, DJ, STATE FROM ITEM WHERE BM = ?"));
    // No row has this code, so the query opens empty but with its fields, ready for a new row.
    items.setParams({QStringLiteral("none")});
    items.open();
    items.append();
    items.fieldByName(u"BM").setString(QStringLiteral("N1"));
    items.fieldByName(u"DJ").setMoney(Money::fromUnits(12345));
    items.post();
    EXPECT_EQ(items.fieldByName(u"STATE").asInteger(), 0); // the column default, read back
    // The four decimals of 1.2345 reach the column unrounded.
    EXPECT_DOUBLE_EQ(db.scalar(QStringLiteral("SELECT DJ FROM ITEM WHERE BM='N1'")).toDouble(), 1.2345);
}

// Changes wait in the dataset until applyUpdates(), which writes them in an order the table's
// unique code accepts.
TEST(QueryTest, CachedUpdatesWriteInOrderOnlyOnApply)
{
    ScratchDatabase db;
    Query q(*db.conn);
    q.setSql(QStringLiteral("SELECT * FROM ITEM ORDER BY BM"));
    q.setCachedUpdates(true);
    q.open();
    // The delete of A1 must reach the database before the insert that reuses its code.
    q.remove();
    q.append();
    q.fieldByName(u"BM").setString(QStringLiteral("A1"));
    q.fieldByName(u"MC").setString(QStringLiteral("new"));
    q.post();
    ASSERT_TRUE(q.locate(u"BM", QStringLiteral("b2")));
    q.edit();
    q.fieldByName(u"QTY").setInteger(42);
    q.post();
    // A1 is deleted and replaced in the dataset, but the database still holds the old row until
    // the changes are applied.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT MC FROM ITEM WHERE BM='A1'")).toString(),
              QStringLiteral("阿莫西林"));
    EXPECT_TRUE(q.hasPendingUpdates());

    q.applyUpdates();
    EXPECT_FALSE(q.hasPendingUpdates());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT MC FROM ITEM WHERE BM='A1'")).toString(), "new");
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT QTY FROM ITEM WHERE BM='b2'")).toInt(), 42);
    // One row deleted, one inserted and one updated leave the count at three.
    EXPECT_EQ(itemCount(db), 3);

    // The inserted row is now addressed by the rowid it got.
    ASSERT_TRUE(q.locate(u"MC", QStringLiteral("new")));
    q.edit();
    q.fieldByName(u"QTY").setInteger(5);
    q.post();
    // The second apply must send an update of the inserted row. Sending the insert again would
    // break the unique code.
    q.applyUpdates();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT QTY FROM ITEM WHERE BM='A1'")).toInt(), 5);
    EXPECT_EQ(itemCount(db), 3);
}

// applyUpdates() writes all its changes or none. After a failure the whole set is still pending,
// and the next attempt writes it from the start.
TEST(QueryTest, FailedApplyKeepsEveryChangeAndRetryWritesOnce)
{
    ScratchDatabase db;
    Query q(*db.conn);
    q.setSql(QStringLiteral("SELECT * FROM ITEM ORDER BY BM"));
    q.setCachedUpdates(true);
    q.open();
    q.append();
    q.fieldByName(u"BM").setString(QStringLiteral("N1"));
    q.post();
    q.append();
    q.fieldByName(u"BM").setString(QStringLiteral("TOO-LONG-CODE")); // refused by the table
    q.post();
    q.first();
    q.remove(); // A1

    EXPECT_THROW(q.applyUpdates(), DatabaseError);
    EXPECT_TRUE(q.hasPendingUpdates());
    EXPECT_EQ(itemCount(db), 3); // the first insert and the delete were undone too
    // N1 is acceptable by itself; it is absent because its write was undone along with the refused
    // one.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ITEM WHERE BM='N1'")).toInt(), 0);

    // The refused row is still in the dataset and can be mended like any other. It keeps its place
    // as an insert, now with a valid code.
    ASSERT_TRUE(q.locate(u"BM", QStringLiteral("TOO-LONG-CODE")));
    q.edit();
    q.fieldByName(u"BM").setString(QStringLiteral("N2"));
    q.post();
    q.applyUpdates();
    // N1 was part of both attempts and must be stored once, neither lost nor doubled.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ITEM WHERE BM='N1'")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ITEM WHERE BM='N2'")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ITEM WHERE BM='A1'")).toInt(), 0);
    // Three rows, less A1, plus N1 and N2.
    EXPECT_EQ(itemCount(db), 4);
}

// A dataset whose changes were written inside the caller's transaction must take them back as
// pending when that transaction is rolled back, though its own applyUpdates() succeeded.
TEST(QueryTest, RolledBackTransactionLeavesEarlierDatasetsPending)
{
    ScratchDatabase db;
    Query header(*db.conn);
    header.setSql(QStringLiteral("SELECT * FROM UNIT"));
    header.setCachedUpdates(true);
    Query lines(*db.conn);
    lines.setSql(QStringLiteral("SELECT * FROM ITEM"));
    lines.setCachedUpdates(true);
    header.open();
    lines.open();
    header.append();
    header.fieldByName(u"MC").setString(QStringLiteral("盒"));
    header.post();
    lines.append();
    lines.fieldByName(u"BM").setString(QStringLiteral("A1")); // duplicate
    lines.post();

    // Both datasets in one transaction: the second fails, the caller rolls back.
    db.conn->beginTransaction();
    header.applyUpdates();
    // Within the open transaction the header already counts as written. A rollback after this
    // point must reverse that.
    EXPECT_FALSE(header.hasPendingUpdates());
    EXPECT_THROW(lines.applyUpdates(), DatabaseError);
    db.conn->rollback();
    EXPECT_TRUE(header.hasPendingUpdates()) << "the header's written rows were rolled back";
    // The id came from the undone insert, so it has to go too; kept, it would name a row that does
    // not exist.
    EXPECT_TRUE(header.fieldByName(u"id").isNull());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM UNIT")).toInt(), 0);

    // The refused line is still current, so it can be edited in place and given a free code.
    lines.edit();
    lines.fieldByName(u"BM").setString(QStringLiteral("N1"));
    lines.post();
    db.conn->beginTransaction();
    header.applyUpdates();
    lines.applyUpdates();
    db.conn->commit();
    EXPECT_FALSE(header.hasPendingUpdates());
    EXPECT_FALSE(lines.hasPendingUpdates());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM UNIT")).toInt(), 1);
    EXPECT_EQ(itemCount(db), 4);
    // The second insert gives the row its id again, and it is the one now stored.
    EXPECT_EQ(header.fieldByName(u"id").asInteger(), db.scalar(QStringLiteral("SELECT id FROM UNIT")).toLongLong());
}

// The cache holds an edited row, its deletion and an insert when the dataset closes. None of it
// may reach the database or come back on the next open.
TEST(QueryTest, ClosingDropsTheCache)
{
    ScratchDatabase db;
    Query q(*db.conn);
    q.setSql(QStringLiteral("SELECT * FROM ITEM ORDER BY BM"));
    q.setCachedUpdates(true);
    q.open();
    q.edit();
    q.fieldByName(u"MC").setString(QStringLiteral("changed"));
    q.post();
    q.remove();
    q.append();
    q.fieldByName(u"BM").setString(QStringLiteral("N1"));
    q.post();
    q.close();
    EXPECT_FALSE(q.hasPendingUpdates());
    q.open();
    EXPECT_EQ(q.recordCount(), 3);
    // Opening again reads the database anew, so A1 has its stored name, neither edited nor
    // deleted.
    EXPECT_EQ(q.fieldByName(u"MC").asString(), QStringLiteral("阿莫西林"));
    q.applyUpdates(); // nothing left to write
    EXPECT_EQ(itemCount(db), 3);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT MC FROM ITEM WHERE BM='A1'")).toString(),
              QStringLiteral("阿莫西林"));
}

// A join gives no single table to write to, so the update table and the key fields have to be
// named.
TEST(QueryTest, KeyFieldsAddressRowsOfAJoin)
{
    ScratchDatabase db;
    // UNIT 3 matches A1's QTY of 3, so the join gives that one row.
    QSqlQuery(db.conn->database()).exec(QStringLiteral("INSERT INTO UNIT (id, MC) VALUES (3, '盒')"));
    Query q(*db.conn);
    q.setSql(QStringLiteral("SELECT I.BM, I.QTY, U.MC AS UNITNAME FROM ITEM I JOIN UNIT U ON U.id = I.QTY"));
    q.setUpdateTable(QStringLiteral("ITEM"));
    q.setKeyFields({QStringLiteral("BM")});
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    q.edit();
    q.fieldByName(u"BM").setString(QStringLiteral("A9")); // the key itself changes
    q.fieldByName(u"UNITNAME").setString(QStringLiteral("not a column of ITEM"));
    // The update has to look for the key as loaded, A1; a search for A9 would match no row.
    // UNITNAME was changed too, but it is no column of ITEM and is left out, so UNIT keeps its
    // name.
    q.post();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ITEM WHERE BM='A9' AND QTY=3")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT MC FROM UNIT")).toString(), QStringLiteral("盒"));

    Query noKey(*db.conn);
    noKey.setSql(QStringLiteral("SELECT I.BM FROM ITEM I JOIN UNIT U ON U.id = I.QTY"));
    noKey.setUpdateTable(QStringLiteral("ITEM"));
    noKey.open();
    noKey.edit();
    noKey.fieldByName(u"BM").setString(QStringLiteral("A8"));
    // With no key fields the joined row cannot be addressed, so the post is refused with a
    // DataError.
    EXPECT_THROW(noKey.post(), DataError);
}

// Cancelling must go back past the values posted into the cache to the values first loaded, also
// for rows that were deleted afterwards.
TEST(QueryTest, CancelUpdatesBringsBackRowsChangedThenDeletedAsTheyWereLoaded)
{
    ScratchDatabase db;
    Query q(*db.conn);
    q.setSql(QStringLiteral("SELECT * FROM ITEM ORDER BY BM"));
    q.setCachedUpdates(true);
    q.open();
    // Joins three fields of each row into one text, so a single comparison covers order and
    // values. It leaves the cursor on the last row.
    auto rows = [&q] {
        QStringList seen;
        for (q.first(); !q.eof(); q.next())
            seen << q.fieldByName(u"BM").asString() + u'|' + q.fieldByName(u"MC").asString() + u'|'
                        + q.fieldByName(u"QTY").asString();
        return seen;
    };
    const QStringList loaded = rows();

    // b2 changed and posted into the cache, then deleted; A1 deleted while still being edited.
    ASSERT_TRUE(q.locate(u"BM", QStringLiteral("b2")));
    q.edit();
    q.fieldByName(u"MC").setString(QStringLiteral("changed"));
    q.fieldByName(u"QTY").setInteger(9);
    q.post();
    q.remove();
    // The cursor returns to A1, which gets an edit that is never posted before the delete.
    q.first();
    q.edit();
    q.fieldByName(u"MC").setString(QStringLiteral("typed"));
    q.remove();
    ASSERT_EQ(q.recordCount(), 1);

    q.cancelUpdates();
    EXPECT_FALSE(q.hasPendingUpdates());
    EXPECT_EQ(q.state(), DataSetState::Browse);
    EXPECT_EQ(rows(), loaded) << "each row in its place, with its loaded values";
    q.applyUpdates(); // nothing left to write
    EXPECT_EQ(itemCount(db), 3);
    // The stored name and quantity are joined to 阿莫西林3, which shows that A1 still has both.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT MC || QTY FROM ITEM WHERE BM='A1'")).toString(),
              QStringLiteral("阿莫西林3"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT MC FROM ITEM WHERE BM='b2'")).toString(), "Aspirin");
}

// The delete has to use the key the row was loaded with, A1, not the retyped Z9. It also has to
// run before the insert that takes A1 again.
TEST(QueryTest, CachedDeleteOfARowWhoseKeyWasChangedDeletesTheStoredRow)
{
    ScratchDatabase db;
    Query q(*db.conn);
    q.setSql(QStringLiteral("SELECT BM, MC, QTY FROM ITEM ORDER BY BM"));
    q.setKeyFields({QStringLiteral("BM")});
    q.setCachedUpdates(true);
    q.open();
    // A1's code retyped and posted into the cache, then the row deleted; a new row takes the
    // old code before anything is written.
    q.edit();
    q.fieldByName(u"BM").setString(QStringLiteral("Z9"));
    q.fieldByName(u"MC").setString(QStringLiteral("retyped"));
    q.post();
    q.remove();
    q.append();
    q.fieldByName(u"BM").setString(QStringLiteral("A1"));
    q.fieldByName(u"MC").setString(QStringLiteral("new"));
    q.post();

    // A delete looking for Z9 would find nothing, and the insert would then fail on the unique
    // code.
    q.applyUpdates();
    EXPECT_FALSE(q.hasPendingUpdates());
    EXPECT_EQ(itemCount(db), 3);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ITEM WHERE BM='Z9'")).toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT MC FROM ITEM WHERE BM='A1'")).toString(), "new");
    // The new row was given no QTY, while the old one had 3, so a null here tells them apart.
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT QTY FROM ITEM WHERE BM='A1'")).isNull())
        << "the stored A1 went, the new one came";
}

TEST(QueryTest, EachStoredValueIsReadAsItsFieldsType)
{
    // The declared type decides the field's type (a date's field is given its type); without
    // one, the values decide: the first row's, or when it is null the first that is not an
    // integer. Every stored form a column can hold is read as before, or refused in Chinese.
    struct Case
    {
        const char *what;
        const char *sql; // rows of V
        std::optional<FieldType> given;
        FieldType type;
        // A refusal can stand last in the list alone, because the exception ends the walk through
        // the rows.
        QStringList texts; // asString() of each row; "!" + words of the refusal
    };
    // Money keeps four decimals, so 1.23456789 reads as 1.2346. Column N stays money though its
    // first value is the integer 5, since the declared type goes first. The 2.5 in an integer
    // field reads as 2. 1e16 would be 1e20 units, more than 64 bits can count.
    const std::vector<Case> cases = {
        {"integer", "SELECT V FROM T", {}, FieldType::Integer, {"12", ""}},
        {"real as money, four decimals", "SELECT R AS V FROM T", {}, FieldType::Money, {"1.2346", "-0.0001"}},
        {"numeric holding an integer", "SELECT N AS V FROM T", {}, FieldType::Money, {"5", "2.5"}},
        {"text, empty is not null", "SELECT S AS V FROM T", {}, FieldType::Text, {"甲", ""}},
        {"integer in a text field", "SELECT S2 AS V FROM T", {}, FieldType::Text, {"42", "x"}},
        {"stored dates", "SELECT D AS V FROM T", FieldType::DateTime, FieldType::DateTime,
         {"2024-03-05 08:30:00", "2024-03-06 00:00:00"}},
        {"other date forms", "SELECT D2 AS V FROM T", FieldType::DateTime, FieldType::DateTime,
         {"2024-03-05 08:30:00", ""}},
        {"not a date", "SELECT D3 AS V FROM T", FieldType::DateTime, FieldType::DateTime, {"!2024-3-5"}},
        {"boolean", "SELECT B AS V FROM T", {}, FieldType::Boolean, {"True", "False"}},
        {"blob", "SELECT X AS V FROM T", {}, FieldType::Blob, {"ab", ""}},
        {"text in an integer column", "SELECT BAD AS V FROM T", {}, FieldType::Integer, {"7", "!abc"}},
        {"amount too large", "SELECT HUGE AS V FROM T", {}, FieldType::Money, {"!太大"}},
        {"expression: first row decides", "SELECT CASE WHEN rowid = 1 THEN 3 ELSE 2.5 END AS V FROM T",
         {}, FieldType::Integer, {"3", "2"}},
        {"expression: null, then a real", "SELECT CASE WHEN rowid = 1 THEN NULL ELSE 2.5 END AS V FROM T",
         {}, FieldType::Money, {"", "2.5"}},
        {"expression: null, then integers", "SELECT CASE WHEN rowid = 1 THEN NULL ELSE 9 END AS V FROM T",
         {}, FieldType::Integer, {"", "9"}},
        {"expression: all null", "SELECT NULL AS V FROM T", {}, FieldType::Text, {"", ""}},
    };
    ScratchDatabase db;
    {
        QSqlQuery q(db.conn->database());
        // SQLite's column types are affinities and not checks: 'abc' stays text in the INTEGER
        // column, while '2.5' becomes a number in the NUMERIC one.
        ASSERT_TRUE(q.exec(QStringLiteral(
            "CREATE TABLE T (V INTEGER, R REAL, N NUMERIC(10,2), S TEXT, S2 ANY, D TEXT, D2 TEXT,"
            " D3 TEXT, B BOOLEAN, X BLOB, BAD INTEGER, HUGE REAL)")));
        // The two rows get rowid 1 and 2, which the CASE expressions above rely on.
        ASSERT_TRUE(q.exec(QString::fromUtf8(
            "INSERT INTO T VALUES (12, 1.23456789, 5, '甲', 42, '2024-03-05 08:30:00',"
            " ' 2024-03-05T08:30:00 ', '2024-3-5', 1, x'6162', 7, 1e16),"
            " (NULL, -0.00005001, '2.5', '', 'x', '2024-03-06', '', '2024-3-5', 0, x'', 'abc', 0)")));
    }
    for (const Case &c : cases) {
        // Both ways of fetching must give the same type and texts. On demand as well, a null in
        // the first row means the type has to be sought further on.
        for (bool onDemand : {false, true}) {
            Query q(*db.conn);
            q.setFetchOnDemand(onDemand, 1);
            q.setSql(QString::fromLatin1(c.sql));
            // The type has to be given before open(), which settles the fields.
            if (c.given)
                q.setFieldType(QStringLiteral("V"), *c.given);
            QStringList seen;
            try {
                q.open();
                for (q.first(); !q.eof(); q.next())
                    seen << q.fieldByName(u"V").asString();
                EXPECT_EQ(q.fieldByName(u"V").dataType(), c.type) << c.what;
            } catch (const DataError &e) {
                // The refusal may come from open() or from a later step. It is added after the
                // rows already read, marked so that it cannot pass for a value.
                seen << u'!' + e.text();
            }
            const QString last = c.texts.last();
            if (last.startsWith(u'!')) {
                // Rows read before the refusal are not compared, because how many were shown
                // depends on when the bad value was reached.
                ASSERT_FALSE(seen.isEmpty()) << c.what;
                EXPECT_TRUE(seen.last().startsWith(u'!') && seen.last().contains(last.mid(1)))
                    << c.what << ": " << seen.join(u'|').toStdString();
            } else {
                EXPECT_EQ(seen, c.texts) << c.what << (onDemand ? " (on demand)" : "");
            }
        }
    }
}

// Statements outlive the opening they were prepared for. They must still notice a changed table,
// take new values, and not hold the file when the connection closes.
TEST(QueryTest, StatementsStayPreparedAndStillFollowTheDatabase)
{
    ScratchDatabase db(QStringLiteral("KEPT"));
    {
        QSqlQuery q(db.conn->database());
        // The check on the journal file further down needs write-ahead logging, which keeps that
        // file beside the database.
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
    }
    Query q(*db.conn);
    q.setSql(QStringLiteral("SELECT * FROM ITEM ORDER BY BM"));
    q.open();
    q.close();

    // A column added since: the kept statement gives it.
    Query change(*db.conn);
    change.setSql(QStringLiteral("ALTER TABLE ITEM ADD COLUMN NOTE TEXT"));
    change.execSql();
    q.open();
    // The star is resolved when a statement is prepared, so the kept one must be prepared anew
    // after the table changed.
    ASSERT_NE(q.findField(u"NOTE"), nullptr);
    q.close();

    // One statement run again with other values changes the rows of each.
    change.setSql(QStringLiteral("UPDATE ITEM SET NOTE = ? WHERE QTY >= ?"));
    // QTY of at least 5 fits C3 alone, with 7. At least 0 fits A1 and C3; b2's null fits neither,
    // and group_concat skips its null note.
    change.setParams({QStringLiteral("a"), 5});
    EXPECT_EQ(change.execSql(), 1);
    change.setParams({QStringLiteral("b"), 0});
    EXPECT_EQ(change.execSql(), 2);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(NOTE, ',') FROM (SELECT NOTE FROM ITEM ORDER BY BM)"))
                  .toString(),
              "b,b");

    // Two statements in one text are refused before either runs.
    change.setSql(QStringLiteral("UPDATE ITEM SET NOTE = 'c'; DELETE FROM ITEM"));
    // SQLite prepares the first statement of a text and hands back the rest, so the rest must be
    // noticed before the first one runs.
    EXPECT_THROW(change.execSql(), DatabaseError);
    EXPECT_EQ(itemCount(db), 3);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ITEM WHERE NOTE = 'c'")).toInt(), 0);

    // Closing the connection lets go of the file although statements were kept: the last
    // connection's close removes the journal.
    q.open();
    // The query is still open when its connection closes, so the statement it uses must be
    // released as well.
    db.conn->close();
    // SQLite cannot fully close a connection while statements on it are unfinalized, and the
    // journal would then remain.
    EXPECT_FALSE(QFile::exists(db.path + QStringLiteral("-wal")));
    // And the statements work on the database opened again.
    q.close();
    // Opening the query is enough to get the connection back; nothing here opens it separately.
    q.open();
    EXPECT_EQ(q.recordCount(), 3);
    change.setSql(QStringLiteral("UPDATE ITEM SET NOTE = 'd' WHERE BM = 'A1'"));
    EXPECT_EQ(change.execSql(), 1);
}

// One query switches between two texts in a loop, and each text must keep its prepared statement
// instead of being prepared again at each switch.
TEST(QueryTest, AQueryRunningTextsInTurnPreparesEachOnce)
{
    ScratchDatabase db;
    Query q(*db.conn);
    // Inserts the code when it is missing and otherwise does nothing, so the update that follows
    // always has one row to change.
    const QString insert = QStringLiteral("INSERT INTO ITEM (BM, QTY) SELECT ?, 0 WHERE NOT EXISTS "
                                          "(SELECT 1 FROM ITEM WHERE BM = ?)");
    const QString update = QStringLiteral("UPDATE ITEM SET QTY = QTY + ? WHERE BM = ?");
    // The statements prepared on the connection for a text.
    auto prepared = [&](const QString &text) {
        std::vector<sqlite3_stmt *> found;
        // Starting from null, SQLite walks through all statements of the connection. Comparing
        // their text shows how many exist for it and which they are.
        for (sqlite3_stmt *s = sqlite3_next_stmt(db.conn->handle(), nullptr); s;
             s = sqlite3_next_stmt(db.conn->handle(), s))
            if (QString::fromUtf8(sqlite3_sql(s)) == text)
                found.push_back(s);
        return found;
    };
    std::vector<sqlite3_stmt *> first;
    for (int line = 0; line < 5; ++line) {
        const QString code = QStringLiteral("N%1").arg(line % 2);
        q.setSql(insert);
        q.setParams({code, code});
        q.execSql();
        q.setSql(update);
        q.setParams({line, code});
        EXPECT_EQ(q.execSql(), 1);
        // The statement is noted after the first round. The four later rounds must find the same
        // pointer, which shows it was bound again and not replaced.
        if (line == 0)
            first = prepared(insert);
    }
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(prepared(insert), first) << "the same statement, bound again";
    EXPECT_EQ(prepared(update).size(), 1u);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(QTY, ',') FROM (SELECT QTY FROM ITEM "
                                       "WHERE BM LIKE 'N%' ORDER BY BM)")).toString(),
              "6,4");
}

// Rows the program worked out open as the query's own: its fields (the same objects for the same
// names), types, sizes and values as given, events as for any open; no statement is left to open
// again, and a statement set afterwards opens as before.
TEST(QueryTest, ComputedRowsOpenAsTheQuerysRows)
{
    ScratchDatabase db;
    Query q(*db.conn);
    q.setSql(QStringLiteral("SELECT BM, MC FROM ITEM ORDER BY BM"));
    q.open();
    // The pointer is kept through everything below, to show that a field of the same name stays
    // the same object.
    Field *bm = &q.fieldByName(u"BM");
    bm->setSize(20);
    int opened = 0;
    q.afterOpen = [&](DataSet &) { ++opened; };

    const QDateTime day(QDate(2024, 6, 3), QTime(0, 0));
    // One list gives the columns as name, type and perhaps a size; the other gives the rows, with
    // values in column order. An invalid QVariant stands for null.
    q.openComputed({{QStringLiteral("BM"), FieldType::Text}, {QStringLiteral("FY"), FieldType::Money},
                    {QStringLiteral("RY"), FieldType::DateTime}, {QStringLiteral("YS"), FieldType::Text, 10}},
                   {{QStringLiteral("T1"), QVariant::fromValue(Money::fromUnits(25000)), day, QStringLiteral("张三")},
                    {QStringLiteral("T2"), QVariant(), QVariant(), QVariant()}});
    EXPECT_EQ(opened, 1);
    // The former statement is dropped, so nothing can later reopen it in place of the computed
    // rows.
    EXPECT_EQ(q.sql(), QString());
    ASSERT_EQ(q.fields().size(), 4);
    EXPECT_EQ(&q.fieldByName(u"bm"), bm);
    EXPECT_EQ(bm->size(), 20); // kept where the column gives none
    EXPECT_EQ(q.fieldByName(u"YS").size(), 10);
    // MC belonged to the earlier statement and is not among the new columns, so its field is gone.
    EXPECT_EQ(q.findField(u"MC"), nullptr);
    EXPECT_EQ(q.fieldByName(u"FY").dataType(), FieldType::Money);
    EXPECT_EQ(q.fieldByName(u"RY").dataType(), FieldType::DateTime);
    EXPECT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.fieldByName(u"FY").asMoney(), Money::fromUnits(25000));
    EXPECT_EQ(q.fieldByName(u"RY").asDateTime(), day);
    EXPECT_EQ(q.fieldByName(u"YS").asString(), QStringLiteral("张三"));
    q.next();
    EXPECT_EQ(q.fieldByName(u"BM").asString(), QStringLiteral("T2"));
    EXPECT_TRUE(q.fieldByName(u"FY").isNull());
    EXPECT_TRUE(q.fieldByName(u"YS").isNull());

    q.close();
    // Computed rows are not kept for another opening, and there is no statement, so open() is
    // refused.
    EXPECT_THROW(q.open(), DataError);
    // A row that does not fit its columns opens nothing.
    EXPECT_THROW(q.openComputed({{QStringLiteral("BM"), FieldType::Text}}, {{QStringLiteral("T1"), QStringLiteral("x")}}),
                 DataError);
    // The row had two values for one column. The refusal leaves the dataset closed, not open with
    // part of the rows.
    EXPECT_FALSE(q.isActive());
    q.setSql(QStringLiteral("SELECT BM, MC FROM ITEM ORDER BY BM"));
    q.open();
    // The field object has lasted through the computed rows, the close and the refused call, so
    // pointers held to it remain good.
    EXPECT_EQ(&q.fieldByName(u"BM"), bm);
    EXPECT_EQ(q.fieldByName(u"MC").asString(), QStringLiteral("阿莫西林"));
}
