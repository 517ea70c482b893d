// The schema's index statements and the start-up step that adds the missing ones to a database
// made before them.
#include "SchemaIndexes.h"

#include "ChargingDataModule.h"
#include "InventoryDataModule.h"
#include "TestDatabase.h"

#include <QSqlQuery>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Checks the way from the schema's text to a database that has its indexes. A script is split into
// statements, those that make indexes, full-text tables and triggers are picked out and made
// conditional, and the start-up step runs the ones a database lacks. The first two tests work on
// text alone. The last one strips a real database of these objects, changes its data, lets the
// step rebuild them and compares the result with a snapshot taken before.
TEST(SqlScript, SplitsWhereSQLiteEndsAStatement)
{
    struct Case
    {
        const char *what;
        QString script;
        QStringList statements;
    };
    const Case cases[] = {
        {"two statements, blanks and an empty one", QStringLiteral(" SELECT 1 ;; SELECT 2;\n"),
         {QStringLiteral("SELECT 1"), QStringLiteral("SELECT 2")}},
        {"semicolons in quotes, names and comments",
         QStringLiteral("INSERT INTO T VALUES ('a;b', \"c;d\", [e;f]); -- x; y\nSELECT /* ; */ 2;"),
         {QStringLiteral("INSERT INTO T VALUES ('a;b', \"c;d\", [e;f])"), QStringLiteral("SELECT   2")}},
        {"a doubled quote stays inside", QStringLiteral("SELECT 'it''s; here'; SELECT 3"),
         {QStringLiteral("SELECT 'it''s; here'"), QStringLiteral("SELECT 3")}},
        {"a trigger's body", QStringLiteral("CREATE TRIGGER X AFTER INSERT ON T BEGIN\n  SELECT 1;\n  SELECT 2;\nEND;\nSELECT 4;"),
         {QStringLiteral("CREATE TRIGGER X AFTER INSERT ON T BEGIN\n  SELECT 1;\n  SELECT 2;\nEND"),
          QStringLiteral("SELECT 4")}},
        {"a comment at the end only", QStringLiteral("SELECT 5;\n-- the end\n"), {QStringLiteral("SELECT 5")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitSqlScript(c.script), c.statements) << c.what;
}

// Four of the six statements qualify, in script order. The table is left out, and so is the
// INSERT, whose text value merely contains the words CREATE INDEX: what counts is how a statement
// begins.
TEST(SchemaIndexStatements, AreTheSchemasIndexesFullTextIndexAndTriggersMadeConditional)
{
    const QString schema = QStringLiteral(
        "CREATE TABLE T (A TEXT, B TEXT);\n"
        "CREATE INDEX T_A ON T (A);\n"
        "create unique index if not exists T_B on T (B);\n"
        "CREATE VIRTUAL TABLE T_FTS USING fts5 (A, content='T', tokenize='trigram');\n"
        "CREATE TRIGGER T_FTS_INSERT AFTER INSERT ON T BEGIN\n"
        "  INSERT INTO T_FTS (rowid, A) VALUES (new.rowid, new.A);\nEND;\n"
        "INSERT INTO T VALUES ('CREATE INDEX X ON T (A)', NULL);\n");
    const std::vector<SchemaIndex> found = SchemaIndexStatements(schema);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].name, QStringLiteral("T_A"));
    EXPECT_EQ(found[0].sql, QStringLiteral("CREATE INDEX IF NOT EXISTS T_A ON T (A)"));
    EXPECT_EQ(found[0].kind, SchemaIndex::Kind::Index);
    // Already conditional and in lower case, so it is recognised whatever its case and returned
    // unchanged, without a second IF NOT EXISTS.
    EXPECT_EQ(found[1].sql, QStringLiteral("create unique index if not exists T_B on T (B)"));
    EXPECT_EQ(found[2].name, QStringLiteral("T_FTS"));
    EXPECT_TRUE(found[2].sql.startsWith(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS T_FTS ")));
    EXPECT_EQ(found[2].kind, SchemaIndex::Kind::FullText);
    EXPECT_EQ(found[3].name, QStringLiteral("T_FTS_INSERT"));
    EXPECT_EQ(found[3].kind, SchemaIndex::Kind::Trigger);
    // The body's inner semicolon must not cut the trigger short, so its text has to run to END.
    EXPECT_TRUE(found[3].sql.endsWith(QStringLiteral("END")));
}

// The schema objects of the database as SQLite records them.
QStringList schemaObjects(TestDatabase &db)
{
    // Fetches one row per query by its offset, since scalar() gives a single value. The fixed sort
    // order makes two snapshots comparable even if the objects were created in a different order.
    // SQLite keeps no text for the indexes it makes itself, and coalesce stops that NULL from
    // wiping out the whole line.
    QStringList out;
    const int n = db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")).toInt();
    for (int i = 0; i < n; ++i)
        out << db.scalar(QStringLiteral("SELECT type || ' ' || name || ' ' || tbl_name || ' ' || "
                                        "coalesce(sql, '') FROM sqlite_master ORDER BY type, name "
                                        "LIMIT 1 OFFSET ?"),
                         {i})
                   .toString();
    return out;
}

TEST(AddMissingIndexes, GivesADatabaseMadeWithoutThemWhatTheToolMakesAndIsANoOpAfterwards)
{
    TestDatabase db(TestDatabase::Options{.demo = true});
    TDM dm;
    // Taken before anything is dropped; this is the state the step has to bring back.
    const QStringList made = schemaObjects(db);

    // A database of a tool from before: no index but the tables' own, no trigger, no full-text
    // index; whatever of these the tool makes must be the schema's list.
    QStringList dropped;
    // The names in the schema's order, which is also the order in which the step must report what
    // it added.
    for (const SchemaIndex &index : SchemaIndexStatements(BuiltInSchema()))
        dropped << index.name;
    // Triggers go first, so none is left writing to a full-text table that is already gone.
    // Dropping a virtual table also removes the tables SQLite keeps behind it. Indexes without
    // text belong to their tables and can't be dropped, hence the test on sql.
    for (const char *type : {"trigger", "table", "index"}) {
        const QString kind = QString::fromLatin1(type);
        const QString which = kind == u"table" ? QStringLiteral("sql LIKE 'CREATE VIRTUAL TABLE%'")
                                               : QStringLiteral("sql IS NOT NULL");
        // Asks afresh after each drop, because one drop can take further objects with it and a
        // list made beforehand could name some that no longer exist.
        for (;;) {
            const QString name = db.scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE type=? AND %1")
                                               .arg(which), {kind}).toString();
            if (name.isEmpty())
                break;
            db.exec(QStringLiteral("DROP %1 %2").arg(kind.toUpper(), name));
        }
    }
    ASSERT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE sql LIKE 'CREATE INDEX%' "
                                       "OR type = 'trigger' OR name LIKE 'ZD_YP_FTS%'")).toInt(), 0);
    // Changes made meanwhile, which the new full-text index must know.
    db.exec(QStringLiteral("UPDATE ZD_YP SET MC = MC || '加长' WHERE rowid % 3 = 0"));

    EXPECT_EQ(AddMissingIndexes(dm.ADOConnection1), dropped);
    EXPECT_EQ(schemaObjects(db), made) << "an index missing here stands outside the schema's list";
    // The indexes the windows' searches, lists and statistics rely on, each on its columns.
    const struct
    {
        const char *name;
        const char *table;
        const char *columns;
    } needed[] = {
        {"ZD_YP_DH", "ZD_YP", "DH"},           {"ZD_YP_MC", "ZD_YP", "MC"},
        {"ZD_YP_ZJF", "ZD_YP", "ZJF"},         {"ZD_YP_FYLB", "ZD_YP", "FYLB"},
        {"ZD_YP_BM_TJLB", "ZD_YP", "BM,TJLB"}, {"MZ_SF_XM", "MZ_SF", "XM"},
        {"MZ_SF_RQ", "MZ_SF", "RQ"},           {"MZ_SF_CZRY_STATE", "MZ_SF", "CZRY,STATE"},
        {"OUTMSTORE_SRRQ", "OUTMSTORE", "SRRQ"}, {"INMSTORE_SRRQ", "INMSTORE", "SRRQ"},
        {"INMSTORE_SUPBM", "INMSTORE", "SUPBM"}, {"PDSTORE_SRRQ", "PDSTORE", "SRRQ"},
    };
    for (const auto &index : needed) {
        const QString name = QString::fromLatin1(index.name);
        EXPECT_TRUE(dropped.contains(name)) << index.name;
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = ?"),
                            {name}).toString(), QLatin1String(index.table)) << index.name;
        // Sorted by position in the index, so the order of columns is checked as well: BM,TJLB
        // would not match an index on TJLB,BM.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(name) FROM (SELECT name FROM pragma_index_info(?) "
                                           "ORDER BY seqno)"), {name}).toString(),
                  QLatin1String(index.columns)) << index.name;
    }
    // The searched words span the old end of a name and the part added above, so an index filled
    // with the former names would find none. The scan counts the same rows without the index, and
    // its count must be above 0 so that two empty results can't pass as equal.
    const QVariant byIndex = db.scalar(QStringLiteral(
        "SELECT count(*) FROM ZD_YP_FTS WHERE ZD_YP_FTS MATCH '\"胶囊加长\"'"));
    const QVariant byScan = db.scalar(QStringLiteral("SELECT count(*) FROM ZD_YP WHERE MC LIKE '%胶囊加长%'"));
    EXPECT_GT(byScan.toInt(), 0);
    EXPECT_EQ(byIndex, byScan) << "the new full-text index is filled from the table";
    // FTS5 takes commands as an insert into the column named after the table; this one fails if
    // the index contradicts itself.
    EXPECT_NO_THROW(db.exec(QStringLiteral("INSERT INTO ZD_YP_FTS (ZD_YP_FTS) VALUES ('integrity-check')")));

    // With everything there, nothing is written.
    sqlite3 *handle = dm.ADOConnection1.handle();
    // This counter covers rows inserted, updated or deleted on the connection, not the creation of
    // objects. The empty list returned below covers that part.
    const sqlite3_int64 changes = sqlite3_total_changes64(handle);
    EXPECT_TRUE(AddMissingIndexes(dm.ADOConnection1).isEmpty());
    EXPECT_EQ(sqlite3_total_changes64(handle), changes);
    EXPECT_FALSE(dm.ADOConnection1.inTransaction());
}

} // namespace
