// The analyses' CSV export: a prepared report's texts as lines of fields parted by ";".
#include "PreparedReport.h"
#include "ReportCsvExport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a two-page prepared report by hand and checks that the CSV text, and the file written
// from it, hold one line per row of texts.
void text(PreparedPage &page, double x, double y, const QString &t)
{
    page.add(PreparedItem::Kind::Text, nullptr, QRectF(x, y, 20, 5), t);
}

TEST(ReportCsvExport, OneLinePerRowOfTextsLeftToRightPageByPage)
{
    PreparedReport report;
    PreparedPage first;
    text(first, 0, 0, QString::fromUtf8("医生处方分析报表"));
    // Added out of x order and with tops from 20 to 20.4, these four are expected as one line:
    // slightly uneven tops still make one row, and the fields follow x.
    text(first, 60, 20.4, QStringLiteral("12.50"));
    text(first, 0, 20, QString::fromUtf8("张三"));
    text(first, 30, 20.2, QStringLiteral("1;2"));
    text(first, 90, 20, QStringLiteral("say \"x\""));
    first.add(PreparedItem::Kind::Line, nullptr, QRectF(0, 20, 180, 0));
    PreparedPage second;
    text(second, 0, 10, QString::fromUtf8("合计"));
    report.pages = {first, second};

    ReportCsvExport csv;
    EXPECT_EQ(csv.delimiter, u';');
    EXPECT_EQ(csv.scaleX, 1.0);
    EXPECT_EQ(csv.scaleY, 1.0);
    // 1;2 is quoted because it holds the delimiter, and inner quotes are doubled; the drawn line
    // adds no field.
    const QString want = QString::fromUtf8("医生处方分析报表\r\n张三;\"1;2\";12.50;\"say \"\"x\"\"\"\r\n合计\r\n");
    EXPECT_EQ(csv.toCsv(report), want);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    csv.exportToFile(report, path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), want);
}

} // namespace
