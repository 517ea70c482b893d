// A report walking a window's own dataset: its cursor moves, its events fire, formats apply.
#include "BuiltInTemplates.h"
#include "DataSetSource.h"
#include "MemDataSet.h"
#include "Report.h"

#include <gtest/gtest.h>

// Fills an in-memory dataset with three rows, attaches it to the built-in settlement sheet as
// cdsCX through a DataSetSource, and prepares the report. Preparing walks the dataset itself, so
// the value callback can read the row being printed straight from it. The checks then look at the
// texts of the one page produced.
TEST(DataSetSource, TheSettlementSheetWalksTheWindowsRows)
{
    MemDataSet list;
    list.addFieldDef(QStringLiteral("SFID"), FieldType::Text, 20);
    list.addFieldDef(QStringLiteral("CFID"), FieldType::Integer);
    list.addFieldDef(QStringLiteral("RQ"), FieldType::DateTime);
    list.addFieldDef(QStringLiteral("XM"), FieldType::Text, 40);
    list.addFieldDef(QStringLiteral("FY"), FieldType::Money);
    list.addFieldDef(QStringLiteral("SSFY"), FieldType::Money);
    list.createDataSet();
    const struct { const char *sfid; const char *xm; const char *fy; } rows[] = {
        {"202612210001", "张三", "30"}, {"202612210002", "李四", "1234.5"}, {"202612210003", "王五", "0.25"}};
    for (const auto &r : rows) {
        list.append();
        list.fieldByName(u"SFID").setString(QString::fromUtf8(r.sfid));
        list.fieldByName(u"XM").setString(QString::fromUtf8(r.xm));
        list.fieldByName(u"FY").setMoney(*Money::parse(QString::fromUtf8(r.fy)));
        list.fieldByName(u"SSFY").setMoney(*Money::parse(QString::fromUtf8(r.fy)));
        list.fieldByName(u"RQ").setDateTime(QDateTime(QDate(2026, 12, 21), QTime(9, 30)));
        list.post();
    }

    // The window answers "XM" from its current row, which the walk moves.
    QStringList scrolledTo;
    // Set after the rows are posted, so the names recorded here come from later cursor moves and
    // not from filling the dataset.
    list.afterScroll = [&](DataSet &d) { scrolledTo << d.fieldByName(u"XM").asString(); };
    Report report;
    report.loadFromBytes(BuiltInTemplates::forKey(QStringLiteral("JSD.rmf")));
    DataSetSource source(list);
    report.attachDataSource(QStringLiteral("cdsCX"), &source);
    report.onGetValue = [&](const QString &name) -> std::optional<QString> {
        // The name arrives with its quotes. The angle brackets show that a printed name came
        // through this callback and not directly from the field.
        if (name == QStringLiteral("\"XM\""))
            return QStringLiteral("<") + list.fieldByName(u"XM").asString() + QStringLiteral(">");
        return std::nullopt;
    };
    const PreparedReport &prepared = report.prepare();
    ASSERT_EQ(prepared.pageCount(), 1);
    const QStringList texts = prepared.texts(0);
    for (const char *name : {"<张三>", "<李四>", "<王五>"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(texts.contains(QStringLiteral("1,234.50")));
    // Both money fields hold the same amounts: 30 + 1234.5 + 0.25 = 1264.75.
    EXPECT_TRUE(texts.contains(QStringLiteral("1,264.75"))) << "the summary sums the rows";
    EXPECT_TRUE(texts.contains(QStringLiteral("2026-12-21 09:30")));
    EXPECT_TRUE(scrolledTo.contains(QStringLiteral("王五")));
}
