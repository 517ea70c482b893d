// What the schema refuses (over-long text, text in a number column, duplicate keys, foreign
// date forms) and what it fills in by itself.
#include "AppError.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Runs SQL against one shared test database and checks which statements the schema accepts. The
// database is built once for the suite, and each test works inside a savepoint that TearDown
// undoes, so tests can insert the same keys again. Most refusals sit in a table of cases that one
// test walks, giving every case an inner savepoint of its own. The remaining tests write rows
// directly and read back defaults, ids and comparison results. Statements expected to succeed go
// straight to exec, where an AppError fails the test instead of being turned into false.
class Schema : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { db = new TestDatabase(); }
    static void TearDownTestSuite()
    {
        delete db;
        // The pointer is static and outlives the suite, so it is cleared to avoid leaving it aimed
        // at the deleted database.
        db = nullptr;
    }
    // Every case runs inside a savepoint that is rolled back, so cases never see each other.
    void SetUp() override { db->exec("SAVEPOINT schema_case"); }
    void TearDown() override
    {
        // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it.
        // Releasing without the rollback first would keep the test's rows for the next test.
        db->exec("ROLLBACK TO schema_case");
        db->exec("RELEASE schema_case");
    }
    // Turns an AppError into false; other exception types pass through and fail the test. It does
    // not say why a statement was refused, so a case expecting false needs SQL that is valid apart
    // from the one rule it probes.
    static bool accepted(const QString &sql, const QVariantList &params = {})
    {
        try {
            db->exec(sql, params);
            return true;
        } catch (const AppError &) {
            return false;
        }
    }
    static TestDatabase *db;
};
TestDatabase *Schema::db = nullptr;

// Filled by position in kCases, so the order of the fields matters. The last field is the expected
// result of sql alone; setup has to succeed whatever that field says.
struct Case
{
    const char *what;
    const char *setup; // run first, must succeed (may be empty)
    const char *sql;   // the statement under test
    bool accepted;
};

// The character is one UTF-16 unit but three bytes in UTF-8, so this text is 50 characters and 150
// bytes. That gap is what lets a test tell the two ways of counting apart.
const QString kFifty = QString(50, QChar(0x836F));  // 50 × "药"
// Built from kFifty, which must stay defined above it, since constants in one source file are
// initialised in order.
const QString kFiftyOne = kFifty + QChar(0x836F);

// Cases are independent, so a number such as CK1 may appear in several. Some have no setup because
// they lean on rows the fresh database already holds: the ZD_CONFIG updates need a row MZH, as an
// UPDATE that matches nothing would succeed and hide a refusal. The duplicate cases for kini,
// ADMIN and jsd.rmf likewise collide with existing keys.
const Case kCases[] = {
    // Widths count characters: a name of 50 Chinese characters fits MC, 51 do not.
    {"code at its width", "", "INSERT INTO ZD_YP (BM) VALUES ('12345678901234567890')", true},
    {"code over its width", "", "INSERT INTO ZD_YP (BM) VALUES ('123456789012345678901')", false},
    {"operator code over 10", "", "INSERT INTO ZD_RY (BM) VALUES ('ABCDEFGHIJK')", false},
    {"patient name over 40", "",
     "INSERT INTO MZ_SF (XM) VALUES ('12345678901234567890123456789012345678901')", false},
    {"sex over 2", "", "INSERT INTO MZ_SF (XB) VALUES ('男性x')", false},
    {"charge number over 15 in the per-item amounts", "",
     "INSERT INTO MZ_FY (SFID) VALUES ('2024030500010000')", false},
    {"report key over 10", "", "INSERT INTO ZDBB (BBFile) VALUES ('SFFPGDX.rmf')", false},
    {"supplier address over 100", "",
     "INSERT INTO GOODSSUPP (BM, ADDRESS) VALUES ('S9', printf('%.101c', 'x'))", false},
    {"voucher remark over 50", "",
     "INSERT INTO OUTMSTORE (DH, BZ) VALUES ('CK1', printf('%.51c', 'x'))", false},

    // Number columns take numbers (a numeric text is converted), nothing else.
    {"numeric text into a money column", "", "INSERT INTO MZ_CF (ZL) VALUES ('2.5')", true},
    {"text into a money column", "", "INSERT INTO MZ_CF (ZL) VALUES ('two')", false},
    {"text into an integer column", "", "INSERT INTO ZD_RY (BM, QXRIGHT) VALUES ('r1', 'all')", false},
    {"fraction into an integer column", "", "INSERT INTO ZD_YP (BM, ZDKC) VALUES ('y1', 2.5)", false},
    {"text into a counter", "", "UPDATE ZD_CONFIG SET ID='abc' WHERE BZ='MZH'", false},
    {"numeric text into a counter", "", "UPDATE ZD_CONFIG SET ID='12' WHERE BZ='MZH'", true},
    {"text into the template bytes", "", "UPDATE ZDBB SET BBNR='<report/>' WHERE BBFile='JSD.rmf'", false},
    {"yes/no other than 0 or 1", "", "INSERT INTO GOODSSUPP (BM, CLOSED) VALUES ('S8', 2)", false},

    // Dates are text in one form, so text order is time order.
    {"date and time", "", "INSERT INTO MZ_SF (RQ) VALUES ('2024-03-05 14:07:00')", true},
    {"date only", "", "INSERT INTO TmpRQ (RQ) VALUES ('2024-03-05')", true},
    {"date with T and milliseconds", "", "INSERT INTO MZ_SF (RQ) VALUES ('2024-03-05T14:07:00.000')", false},
    {"date without leading zeros", "", "INSERT INTO PDSTORE (SRRQ) VALUES ('2024-3-5')", false},
    {"date as a number", "", "INSERT INTO INMSTORE (DH, SRRQ) VALUES ('RK1', 20240305)", false},

    // One row per key, whatever the case of the letters.
    {"parameter key twice", "", "INSERT INTO ZD_CONFIG (BZ, ID) VALUES ('kini', 0)", false},
    {"stock row twice", "INSERT INTO STOREQTY (GOODSID, QTY) VALUES ('A1', 1)",
     "INSERT INTO STOREQTY (GOODSID, QTY) VALUES ('a1', 2)", false},
    {"charge item twice", "INSERT INTO ZD_YP (BM) VALUES ('X1')", "INSERT INTO ZD_YP (BM) VALUES ('x1')", false},
    {"staff code twice", "", "INSERT INTO ZD_RY (BM) VALUES ('ADMIN')", false},
    {"invoice item twice", "INSERT INTO ZD_FYLB (BM) VALUES ('01')", "INSERT INTO ZD_FYLB (BM) VALUES ('01')", false},
    {"statistics item twice", "INSERT INTO ZD_TJXM (BM) VALUES ('T')", "INSERT INTO ZD_TJXM (BM) VALUES ('t')", false},
    {"supplier twice", "INSERT INTO GOODSSUPP (BM) VALUES ('G1')", "INSERT INTO GOODSSUPP (BM) VALUES ('g1')", false},
    {"report key twice", "", "INSERT INTO ZDBB (BBFile) VALUES ('jsd.rmf')", false},
    {"receipt voucher number reused", "INSERT INTO INMSTORE (DH) VALUES ('RK202403050001')",
     "INSERT INTO INMSTORE (DH) VALUES ('RK202403050001')", false},
    {"issue voucher number reused", "INSERT INTO OUTMSTORE (DH) VALUES ('CK202403050001')",
     "INSERT INTO OUTMSTORE (DH) VALUES ('CK202403050001')", false},
    {"issue voucher renumbered onto another", "INSERT INTO OUTMSTORE (DH) VALUES ('CK1'), ('CK2')",
     "UPDATE OUTMSTORE SET DH='CK1' WHERE DH='CK2'", false},
    {"key left empty", "", "INSERT INTO ZD_YP (MC) VALUES ('无编码')", false},
    // Lines, charges and count rows repeat freely.
    {"receipt lines with one number", "INSERT INTO INDSTORE (DH, GOODSID) VALUES ('RK1', 'A')",
     "INSERT INTO INDSTORE (DH, GOODSID) VALUES ('RK1', 'A')", true},
    {"count lines with one number", "INSERT INTO PDSTORE (DH, GOODSID) VALUES ('PD1', 'A')",
     "INSERT INTO PDSTORE (DH, GOODSID) VALUES ('PD1', 'A')", true},
};

TEST_F(Schema, RefusesWhatTheOldDatabaseRefused)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        // Nested inside the savepoint from SetUp, so one case's rows are gone before the next
        // begins.
        db->exec("SAVEPOINT one");
        // Tests the first character, so an empty string means no setup; a null pointer here would
        // crash.
        if (*c.setup) {
            // A failed setup ends the whole loop, since the result of sql would mean nothing. The
            // inner savepoint is then still open, and TearDown's rollback to the outer one
            // discards it too.
            ASSERT_TRUE(accepted(c.setup));
        }
        // EXPECT rather than ASSERT, so one wrong case is reported under its trace name and the
        // remaining cases still run.
        EXPECT_EQ(accepted(c.sql), c.accepted);
        db->exec("ROLLBACK TO one");
        db->exec("RELEASE one");
    }
}

// Binds the text as a parameter. A limit of 50 counted in bytes would already refuse the first
// insert at 150 bytes; counted in characters, it passes and the 51st character tips the second
// over.
TEST_F(Schema, CountsWidthsInCharactersNotBytes)
{
    EXPECT_TRUE(accepted("INSERT INTO ZD_RY (BM, MC) VALUES ('w1', ?)", {kFifty}));
    EXPECT_FALSE(accepted("INSERT INTO ZD_RY (BM, MC) VALUES ('w2', ?)", {kFiftyOne}));
}

// Each insert names only the key, or key and name, so the value read back can come only from the
// schema.
TEST_F(Schema, FillsTheDefaultsOfNewRows)
{
    db->exec("INSERT INTO MZ_SF (SFID) VALUES ('202403050001')");
    EXPECT_EQ(db->scalar("SELECT STATE FROM MZ_SF WHERE SFID='202403050001'").toInt(), 0);
    db->exec("INSERT INTO ZD_FYLB (BM, MC) VALUES ('01', '西药费')");
    EXPECT_EQ(db->scalar("SELECT STATE FROM ZD_FYLB WHERE BM='01'").toInt(), 100);
    db->exec("INSERT INTO ZD_YP (BM, MC) VALUES ('Z1', '新药')");
    EXPECT_EQ(db->scalar("SELECT ZDKC FROM ZD_YP WHERE BM='Z1'").toInt(), 50);
    db->exec("INSERT INTO INMSTORE (DH) VALUES ('RK9')");
    EXPECT_EQ(db->scalar("SELECT STATE FROM INMSTORE WHERE DH='RK9'").toInt(), 0);
}

// Deletes the row with the highest id before inserting again. If the ids were n and n+1, last is
// n+1; a table that simply took the highest remaining id plus one would hand out n+1 again, and
// the strict comparison would fail.
TEST_F(Schema, NumbersContractUnitsWithoutReusingIds)
{
    db->exec("INSERT INTO MZ_HTDW (MC) VALUES ('甲单位')");
    db->exec("INSERT INTO MZ_HTDW (MC) VALUES ('乙单位')");
    const int last = db->scalar("SELECT max(id) FROM MZ_HTDW").toInt();
    db->exec("DELETE FROM MZ_HTDW WHERE id=?", {last});
    db->exec("INSERT INTO MZ_HTDW (MC) VALUES ('丙单位')");
    EXPECT_GT(db->scalar("SELECT id FROM MZ_HTDW WHERE MC='丙单位'").toInt(), last);
}

// All three conditions are joined with AND, so the count reaches 1 only if the code, the short
// code and the name each match in a different letter case.
TEST_F(Schema, ComparesCodesAndNamesWithoutRegardToCase)
{
    db->exec("INSERT INTO ZD_YP (BM, ZJF, MC) VALUES ('Ab01', 'AMXL', 'Amoxil')");
    EXPECT_EQ(db->scalar("SELECT count(*) FROM ZD_YP WHERE BM='AB01' AND ZJF='amxl' AND MC='AMOXIL'")
                  .toInt(),
              1);
    // The password column keeps its exact bytes.
    db->exec("UPDATE ZD_RY SET KL='AbC' WHERE BM='admin'");
    // Looks for the lower-case form of the value just stored as AbC; a column that ignored case
    // would count 1.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM ZD_RY WHERE KL='abc'").toInt(), 0);
}

} // namespace
