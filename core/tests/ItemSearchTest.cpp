// The charge-item search's statements: whichever way a search takes (the columns' indexes, the
// trigram index, the whole table), it gives exactly the rows of its LIKE pattern.
#include "ItemSearch.h"

#include "ChargingDataModule.h"
#include "Query.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Checks that the faster ways of searching the charge items find the same rows as a plain LIKE
// over the table. The step from a LIKE pattern to a trigram query is checked alone first. Then
// awkward items are searched with awkward texts, at the start and anywhere, and compared with the
// rows of the pattern itself. This is repeated after changes and after a VACUUM, because the index
// has to follow its table. The rest covers updates that leave the index alone and blank searches,
// which list every item.
TEST(TrigramQuery, TakesTheRunsOfThreeCharactersBetweenWildcards)
{
    // Wildcards cut the pattern into runs, and runs under three characters are dropped: a, b and
    // cde leave only cde. Empty text means that the index cannot help. A quote within a run is
    // doubled, as a quoted full-text string requires.
    const std::pair<const char *, const char *> cases[] = {
        {"%abc%", "\"abc\""},
        {"%ab%", ""},
        {"%a%b_cd%", ""},
        {"%a%b_cde%", "\"cde\""},
        {"%abc%defg_hi%", "\"abc\" AND \"defg\""},
        {"abc%", "\"abc\""},
        {"%阿莫西%", "\"阿莫西\""},
        {"%阿莫%", ""},
        {"%a\"bc%", "\"a\"\"bc\""},
        {"%\xF0\x9F\x92\x8A" "ab%", "\"\xF0\x9F\x92\x8A" "ab\""}, // a character beyond 16 bits is one
        {"%\xF0\x9F\x92\x8A" "a%", ""},
        {"%%", ""},
    };
    // Decoded as UTF-8, the four bytes F0 9F 92 8A are one character but two QString units. With
    // "ab" they make a run of three; with "a" they make three units but only two characters, so
    // the query is empty.
    for (const auto &[pattern, query] : cases)
        EXPECT_EQ(TrigramQueryFor(QString::fromUtf8(pattern)), QString::fromUtf8(query)) << pattern;
}

// A dictionary of odd items: Chinese, mixed case, letters outside ASCII that a case-blind
// index folds but LIKE does not, wildcards and quotes in the values, short and empty values.
const char *const kItems[][3] = {
    {"100001", "AMXL", "阿莫西林胶囊"},
    {"100002", "amxl", "阿莫西林胶囊(0.25g)"},
    {"100003", "AmXlKL", "阿莫西林克拉维酸钾片"},
    {"100004", "TBAB", "头孢氨苄胶囊"},
    {"100005", "WSSC", "维生素C片"},
    {"200001", "VC", "Vitamin C"},
    {"200002", "vc", "VITAMIN c 100mg"},
    {"200003", "JJ", "100%酒精"},
    {"200004", "5FU", "5_FU注射液"},
    {"200005", "a%b", "百分号%名"},
    {"200006", "a_b", "下划线_名"},
    {"300001", "ECL", "Éclair"},
    {"300002", "ecl", "éclair"},
    {"300003", "SEA", "ΣΕΑ"},
    {"300004", "sea", "σεα"},
    {"300005", "KEL", "KELVIN"},
    {"300006", "kel", "\u212Aelvin"},
    {"300007", "QJ", "Ａｂｃ全角"},
    {"300008", "qj", "ａｂｃ全角"},
    {"300009", "Q", "it's"},
    {"300010", "QT", "quote\"name"},
    {"A1", "a", "阿"},
    {"ab", "", "中"},
    {"Ab%", nullptr, nullptr},
    {"x_y", "XY", "中药饮片"},
    {"9", "9", "9"},
    {"12", "12", "十二"},
    {"90001", "QTF", "其他费"},
    {"400001", "XDT", "心电图检查 加急"},
    {"400002", "CT", " 胶囊 空格 "},
};

// Texts shorter and longer than three characters, since that length decides whether the index can
// serve, in both letter cases, with wildcards, and with blanks at the ends that trimming would
// lose.
const char *const kTexts[] = {
    "a", "A", "am", "AMX", "amxl", "Amxl", "AMXLK", "阿", "阿莫", "阿莫西", "莫西林", "林胶囊(",
    "%", "_", "%%", "a%l", "a_x", "AM%L", "阿_西", "阿%胶囊", "100%", "5_FU", "0.25g", "vitamin",
    "VITAMIN C", "itamin", "min c 1", "ÉCL", "écl", "cla", "σεα", "ΣΕΑ", "Σεα", "kel", "ELV",
    "\u212Ael", "Ａｂ", "ａｂｃ", "bc", "it's", "'s", "e\"n", "\"na", "9", "12", "100", "1",
    " 胶囊", "胶囊 ", "空格 ", "检查 加", "_%_", "%名", "号%名", "%_名", "线_名", "00%",
};

class ItemSearchRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto &item : kItems) {
            // A null pointer becomes NULL and not empty text. The item Ab% has neither mnemonic
            // nor name, and since LIKE on NULL is not true, only its code can find it.
            auto value = [](const char *text) { return text ? QVariant(QString::fromUtf8(text)) : QVariant(); };
            db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, ZJF, MC) VALUES (?, ?, ?)"),
                    {value(item[0]), value(item[1]), value(item[2])});
        }
    }

    // Sorted, so the order a statement gives its rows in does not matter. Duplicates are kept, so
    // a row found twice shows up as a difference.
    QStringList codes(const QString &sql, const QVariantList &params)
    {
        Query q(dm.ADOConnection1);
        q.setSql(sql);
        q.setParams(params);
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << q.fieldByName(u"BM").asString();
        out.sort();
        return out;
    }

    // Every text, both ways: the rows found are those of the pattern; a text the trigram index
    // can serve is served by it.
    void expectThePatternsRows(const char *when)
    {
        // The searches below are told that the index exists, so this has to hold first.
        ASSERT_TRUE(HasItemFullTextIndex(dm.ADOConnection1));
        int byIndex = 0;
        for (const char *typed : kTexts) {
            for (const bool anywhere : {false, true}) {
                const QString text = QString::fromUtf8(typed);
                const QString pattern = ItemSearchPattern(text, anywhere);
                const ItemSearchStatement search = ItemSearchFor(text, anywhere, true);
                // The measure for each search: the pattern on all three columns without the
                // full-text index, one value serving each :P.
                const QStringList expected = codes(
                    QStringLiteral("SELECT BM FROM ZD_YP WHERE BM LIKE :P OR ZJF LIKE :P OR MC LIKE :P"),
                    {pattern});
                EXPECT_EQ(codes(search.sql, search.params), expected)
                    << when << ": \"" << typed << "\"" << (anywhere ? " anywhere" : " at the start");
                const bool indexed = search.sql.contains(QStringLiteral("MATCH"));
                // The index must be used exactly when the pattern starts with a wildcard and holds
                // a run of three: 阿莫西 searched anywhere uses it, at the start it does not.
                EXPECT_EQ(indexed, pattern.front() == u'%' && !TrigramQueryFor(pattern).isEmpty()) << typed;
                byIndex += indexed;
            }
        }
        // Keeps the test from passing emptily: if no search took the index, the row comparisons
        // alone could still hold.
        EXPECT_GT(byIndex, 20);
    }

    TestDatabase db;
    TDM dm;
};

TEST_F(ItemSearchRows, AreThePatternsRowsWhicheverWayTheSearchTakes)
{
    expectThePatternsRows("as made");

    // Codes, names and mnemonics change, items come and go, and the file is compacted (which
    // may number rows afresh): the index follows.
    db.exec(QStringLiteral("UPDATE ZD_YP SET MC = '阿莫西林分散片' WHERE BM = '100004'"));
    // Changes the code and the mnemonic in one statement, so the old entries must go and the row
    // must be found under the new ones.
    db.exec(QStringLiteral("UPDATE ZD_YP SET ZJF = 'XDTJC', BM = '400009' WHERE BM = '400001'"));
    db.exec(QStringLiteral("UPDATE ZD_YP SET MC = NULL WHERE BM = '200002'"));
    db.exec(QStringLiteral("DELETE FROM ZD_YP WHERE BM IN ('100002', '300003', 'A1')"));
    db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, ZJF, MC) VALUES ('500001', 'AMXLN', '新阿莫西林'), "
                           "('500002', 'ZCY', 'vitamin é')"));
    expectThePatternsRows("after changes");
    db.exec(QStringLiteral("VACUUM"));
    expectThePatternsRows("after VACUUM");

    // A database without the index reads the table through, with the same rows.
    db.exec(QStringLiteral("DROP TABLE ZD_YP_FTS"));
    dm.ADOConnection1.close();
    EXPECT_FALSE(HasItemFullTextIndex(dm.ADOConnection1));
    const ItemSearchStatement scan = ItemSearchFor(QStringLiteral("莫西林"), true, false);
    EXPECT_FALSE(scan.sql.contains(QStringLiteral("MATCH")));
    // 100002 was deleted, 100004 was given a name with 莫西林 and 500001 holds it in the middle, so
    // these four rows reflect the changes above.
    EXPECT_EQ(codes(scan.sql, scan.params),
              (QStringList{QStringLiteral("100001"), QStringLiteral("100003"), QStringLiteral("100004"),
                           QStringLiteral("500001")}));
}

TEST_F(ItemSearchRows, PricesAndCostsChangeWithoutTouchingTheFullTextIndex)
{
    // Sums up the index's stored blocks by number, highest id and total length, so that a write to
    // the index shows.
    auto indexState = [&] {
        return db.scalar(QStringLiteral("SELECT count(*) || ':' || max(id) || ':' || sum(length(block)) "
                                        "FROM ZD_YP_FTS_data")).toString();
    };
    const QString before = indexState();
    // None of these columns is searched, so the update must leave the index as it was.
    db.exec(QStringLiteral("UPDATE ZD_YP SET DJ = 12.5, JJ = 3, DW = '盒', FYLB = '01'"));
    EXPECT_EQ(indexState(), before);
    // The counter-check: a new mnemonic must change the state, or the equality above would prove
    // nothing.
    db.exec(QStringLiteral("UPDATE ZD_YP SET ZJF = 'NEW' WHERE BM = '9'"));
    EXPECT_NE(indexState(), before);
}

TEST(ItemSearchStatements, EmptyOrBlankListsEveryItemByCode)
{
    // Blank text gives the same listing with or without the index, as it holds nothing to match.
    for (const bool fullText : {false, true}) {
        for (const char *text : {"", " ", "   "}) {
            const ItemSearchStatement s = ItemSearchFor(QString::fromLatin1(text), true, fullText);
            EXPECT_EQ(s.sql, QStringLiteral("SELECT * FROM ZD_YP ORDER BY BM"));
            EXPECT_TRUE(s.params.isEmpty());
        }
    }
    // The untrimmed text goes into the pattern.
    EXPECT_EQ(ItemSearchFor(QStringLiteral(" a"), false, true).params, QVariantList{QStringLiteral(" a%")});
}

} // namespace
