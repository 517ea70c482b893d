// In-memory datasets and their XML files: round trip, and every bad file refused cleanly.
#include "MemDataSet.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Seven fields, each of a different type, so the round trip meets the written form of each. The
// field count of 7 checked there has to follow any change made here.
void defineHeader(MemDataSet &ds)
{
    ds.addFieldDef(QStringLiteral("CFID"), FieldType::Integer);
    ds.addFieldDef(QStringLiteral("XM"), FieldType::Text, 40);
    ds.addFieldDef(QStringLiteral("FY"), FieldType::Money);
    ds.addFieldDef(QStringLiteral("RQ"), FieldType::DateTime);
    ds.addFieldDef(QStringLiteral("PIC"), FieldType::Blob);
    ds.addFieldDef(QStringLiteral("OK"), FieldType::Boolean);
    ds.addFieldDef(QStringLiteral("RATE"), FieldType::Float);
}

// ASSERT_TRUE can stand here because the helper returns void. A failed open ends this helper but
// not the test that called it. The QFile destructor flushes and closes, so the bytes are on disk
// before the caller loads them.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Three rows are written: one with a value in each field, one with empty text, and one of nulls. A
// second dataset that defines no fields of its own loads them, so names, types and sizes must come
// from the file.
TEST(MemDataSetTest, XmlRoundTripKeepsValuesNullsAndChineseText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("张三2024TmpBH.xml"));
    MemDataSet out;
    defineHeader(out);
    out.createDataSet();
    out.append();
    // This is 2^53 + 1; passed through a double it would come back as 9007199254740992.
    out.fieldByName(u"CFID").setInteger(9007199254740993LL); // beyond a double's precision
    // An XML 1.0 reader turns a raw CR LF into LF and rejects U+0001, so this text comes back
    // equal only if the writer encodes such characters.
    out.fieldByName(u"XM").setString(QStringLiteral("张三 <&> \"引号\"\r\n第二行\t\x01"));
    // A unit is a ten-thousandth, so this is -12345.6789, negative and using all four decimals.
    out.fieldByName(u"FY").setMoney(Money::fromUnits(-123456789));
    out.fieldByName(u"RQ").setDateTime(QDateTime(QDate(2024, 3, 5), QTime(23, 59, 58)));
    // The length is given because the first byte is zero, where the constructor would otherwise
    // stop.
    out.fieldByName(u"PIC").setBytes(QByteArray("\x00\x01\xff", 3));
    out.fieldByName(u"OK").setBoolean(false);
    out.fieldByName(u"RATE").setDouble(0.1);
    out.post();
    out.append();
    out.fieldByName(u"XM").setString(QString()); // empty text, not null
    out.post();
    out.append(); // a row of nulls only
    out.fieldByName(u"CFID").setInteger(1);
    // Clearing a value already set must give the same null as never setting one.
    out.fieldByName(u"CFID").setNull();
    out.post();
    out.saveToFile(path);

    MemDataSet in;
    in.loadFromFile(path);
    ASSERT_EQ(in.fields().size(), 7);
    EXPECT_EQ(in.fieldByName(u"xm").size(), 40);
    EXPECT_EQ(in.fieldByName(u"FY").dataType(), FieldType::Money);
    ASSERT_EQ(in.recordCount(), 3);
    in.first();
    for (const Field *f : out.fields()) {
        // After the last post, out stands on its third row. The field objects read the current
        // record, so out has to go back to the row that in shows.
        out.first();
        EXPECT_EQ(in.fieldByName(f->name()).value(), f->value()) << f->name().toStdString();
    }
    EXPECT_EQ(in.fieldByName(u"XM").asString(), QStringLiteral("张三 <&> \"引号\"\r\n第二行\t\x01"));
    in.next();
    // The file must keep empty text and null apart: in this row XM was set to an empty string and
    // FY was never set.
    EXPECT_FALSE(in.fieldByName(u"XM").isNull());
    EXPECT_TRUE(in.fieldByName(u"XM").asString().isEmpty());
    EXPECT_TRUE(in.fieldByName(u"FY").isNull());
    in.next();
    for (const Field *f : in.fields())
        EXPECT_TRUE(f->isNull()) << f->name().toStdString();
}

// Each bad file is loaded over a dataset that holds one row. The load must throw a DataError that
// names the file, and the row must survive, so the old content may not be given up until the new
// file has been accepted whole.
TEST(MemDataSetTest, BadFilesAreClearErrorsAndLeaveTheDataSetAlone)
{
    QTemporaryDir dir;
    // Most cases are made from this text by one replacement. If an edit here stops a replacement
    // from matching, the file stays good, loads, and the case reports a failure.
    const QByteArray good =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<dataset format=\"brelvin-dataset\" version=\"1\"><fields>"
        "<field name=\"BM\" type=\"text\" size=\"20\"/><field name=\"ZL\" type=\"money\"/></fields>"
        "<rows><row><v f=\"BM\">A1</v><v f=\"ZL\">2.5</v></row></rows></dataset>\n";
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    // Cutting 30 bytes ends the text inside the last value, after the 2 of 2.5. The version
    // replacement leaves the XML declaration alone, since 1.0 has no quote right after the 1. The
    // field renamed to bm clashes with BM because names ignore case.
    const Case cases[] = {
        {"empty file", ""},
        {"not XML", "PK\x03\x04 binary garbage"},
        {"truncated", good.left(good.size() - 30)},
        {"foreign root", "<DATAPACKET Version=\"2.0\"><METADATA/><ROWDATA/></DATAPACKET>"},
        {"other format name", QByteArray(good).replace("brelvin-dataset", "other")},
        {"newer version", QByteArray(good).replace("version=\"1\"", "version=\"7\"")},
        {"unknown type", QByteArray(good).replace("type=\"money\"", "type=\"currency\"")},
        {"duplicate field", QByteArray(good).replace("name=\"ZL\"", "name=\"bm\"")},
        {"unknown field in row", QByteArray(good).replace("f=\"ZL\"", "f=\"QTY\"")},
        {"bad money", QByteArray(good).replace(">2.5<", ">2,5<")},
        {"two values for a field", QByteArray(good).replace("<v f=\"ZL\">2.5</v>", "<v f=\"BM\">B</v>")},
        {"stray element", QByteArray(good).replace("<rows>", "<rows><bogus/>")},
        {"document type", "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaa\">]>"
                          "<dataset format=\"brelvin-dataset\" version=\"1\"><fields/><rows/></dataset>"},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(QStringLiteral("bad.xml"));
        writeFile(path, c.bytes);
        MemDataSet ds;
        ds.addFieldDef(QStringLiteral("KEEP"), FieldType::Text);
        ds.createDataSet();
        ds.append();
        ds.fieldByName(u"KEEP").setString(QStringLiteral("mine"));
        ds.post();
        try {
            ds.loadFromFile(path);
            // ADD_FAILURE records the failure and goes on, so the checks below and the remaining
            // cases still run.
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const DataError &e) {
            EXPECT_TRUE(e.text().contains(path)) << c.what << ": " << e.text().toStdString();
        }
        EXPECT_EQ(ds.recordCount(), 1) << c.what;
        EXPECT_EQ(ds.fieldByName(u"KEEP").asString(), "mine") << c.what;
    }

    // The good file itself loads.
    const QString path = dir.filePath(QStringLiteral("good.xml"));
    writeFile(path, good);
    MemDataSet ds;
    ds.loadFromFile(path);
    // 2.5 is 25000 units of a ten-thousandth.
    EXPECT_EQ(ds.fieldByName(u"ZL").asMoney(), Money::fromUnits(25000));

    EXPECT_THROW(ds.loadFromFile(dir.filePath(QStringLiteral("missing.xml"))), DataError);
    EXPECT_THROW(ds.saveToFile(dir.filePath(QStringLiteral("no/such/folder/x.xml"))), DataError);
    EXPECT_EQ(ds.recordCount(), 1);
}

TEST(MemDataSetTest, EmptyAndReloadKeepCalculatedFields)
{
    QTemporaryDir dir;
    MemDataSet ds;
    ds.addFieldDef(QStringLiteral("ZL"), FieldType::Money);
    ds.addCalculatedField(QStringLiteral("DOUBLE"), FieldType::Money);
    // The product is taken in yuan, not in units: 1.5 times 2 gives 3 yuan.
    ds.onCalcFields = [](DataSet &d) {
        d.fieldByName(u"DOUBLE").setMoney(d.fieldByName(u"ZL").asMoney() * Money::fromYuan(2));
    };
    ds.createDataSet();
    ds.append();
    ds.fieldByName(u"ZL").setString(QStringLiteral("1.5"));
    ds.post();
    EXPECT_EQ(ds.fieldByName(u"DOUBLE").asMoney(), Money::fromYuan(3));
    const QString path = dir.filePath(QStringLiteral("x.xml"));
    ds.saveToFile(path);
    // Emptying drops the rows but leaves the dataset open with its fields.
    ds.emptyDataSet();
    EXPECT_TRUE(ds.isActive());
    EXPECT_EQ(ds.recordCount(), 0);
    // Loading replaces the rows, yet the calculated field and its handler must stay attached, so
    // DOUBLE is 3 yuan again for the loaded row.
    ds.loadFromFile(path);
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldByName(u"DOUBLE").asMoney(), Money::fromYuan(3));
}
