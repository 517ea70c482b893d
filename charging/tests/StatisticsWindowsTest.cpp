// The six statistics windows: what each member differs in, the report laid out by the template
// file of the current directory (and kept when the file goes), the period line, the doctor box
// with its look-up and validation, printing, the hidden "保存", and the keyboard.
#include "ChargingDataModule.h"
#include "ChargingWindows.h"
#include "FunctionWindows.h"
#include "PickListDialog.h"
#include "Query.h"
#include "Report.h"
#include "ReportPreview.h"
#include "ReportPrinter.h"
#include "ScriptedMessages.h"
#include "StatisticsWindows.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// The process's current directory for the time of a test.
class CurrentDirectory
{
public:
    explicit CurrentDirectory(const QString &dir) : m_old(QDir::currentPath()) { QDir::setCurrent(dir); }
    ~CurrentDirectory() { QDir::setCurrent(m_old); }
    void change(const QString &dir) { QDir::setCurrent(dir); }

private:
    QString m_old;
};

struct MemberCase
{
    const char *action;
    const char *className;
    std::function<StatisticsWindow *()> make;
    const char *caption;
    const char *dateLabel;
    bool monthByDefault; // else today to tomorrow
    bool doctorBox;
    bool patientCount;
    const char *title;  // the report's first line with the template files present
};

void PrintTo(const MemberCase &c, std::ostream *os) { *os << c.className; }

const MemberCase kMembers[] = {
    {"Actystj", "Tfrm_ystj", [] { return new Tfrm_ystj; }, "医生收入统计", "收费日期:", false, false, false, "医生处方费用报表"},
    {"Actselfystj", "Tfrm_selfystj", [] { return new Tfrm_selfystj; }, "医生收入统计", "收费日期:", false, false, false,
     "医生处方费用报表"},
    {"Actyscf", "Tfrm_yscf", [] { return new Tfrm_yscf; }, "医生处方分析", "日期:", true, true, true, "医生处方分析报表"},
    {"Actselfyscf", "Tfrm_selfyscf", [] { return new Tfrm_selfyscf; }, "医生处方分析", "日期:", true, true, true,
     "医生处方分析报表"},
    {"ActselfRTJ", "Tfrm_selfrtj", [] { return new Tfrm_selfrtj; }, "医生收入日统计", "收费日期:", true, true, false,
     "医生处方日报表"},
    {"Actdwtj", "Tfrm_dwtj", [] { return new Tfrm_dwtj; }, "合约单位费用统计", "收费日期:", true, false, false,
     "合约单位费用报表"},
};

// The demo clinic with a few charges in June 2024.
class StatisticsWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("BRELVIN_PRINT_DIR", QFile::encodeName(printDir.path()));
        // 王志强 (1001) and 李秀英 (1002) see 张三 twice and 李四 once; one charge of a unit.
        charge(QStringLiteral("2024-06-03 09:00:00"), QStringLiteral("1001"), s("张三"), QVariant(),
               {{"1001", "01", 12.5}, {"4001", "04", 30}});
        charge(QStringLiteral("2024-06-03 15:00:00"), QStringLiteral("1002"), s("张三"), s("恒远机械厂"),
               {{"2001", "02", 8}});
        charge(QStringLiteral("2024-06-05 10:00:00"), QStringLiteral("1002"), s("李四"), QVariant(),
               {{"5001", "05", 6}});
        charge(QStringLiteral("2024-06-07 10:00:00"), QStringLiteral(""), s("无医生"), QVariant(),
               {{"1001", "01", 1}});
    }
    void TearDown() override { qunsetenv("BRELVIN_PRINT_DIR"); }

    struct Line
    {
        const char *bm, *fylb;
        double fy;
    };
    void charge(const QString &rq, const QString &ys, const QString &xm, const QVariant &unit,
                const std::vector<Line> &lines)
    {
        const QString sfid = QStringLiteral("20240600%1").arg(++m_charges, 4, 10, QChar(u'0'));
        db.exec(QStringLiteral("INSERT INTO MZ_SF (SFID, RQ, YS, XM, HTDW, STATE) VALUES (?, ?, ?, ?, ?, 0)"),
                {sfid, rq, ys, xm, unit});
        for (const Line &l : lines) {
            db.exec(QStringLiteral("INSERT INTO MZ_CF (SFID, BM, FY) VALUES (?, ?, ?)"),
                    {sfid, QString::fromLatin1(l.bm), l.fy});
            db.exec(QStringLiteral("INSERT INTO MZ_FY (SFID, FYLB, FY) VALUES (?, ?, ?)"),
                    {sfid, QString::fromLatin1(l.fylb), l.fy});
        }
    }

    // Shows a window as the user meets it, which runs its statistic once.
    std::unique_ptr<StatisticsWindow> open(StatisticsWindow *w)
    {
        std::unique_ptr<StatisticsWindow> window(w);
        window->show();
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
        return window;
    }
    template <class T> static T *child(QWidget &w, const char *name)
    {
        T *c = w.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // June 2024 in the date boxes, then "统计".
    static void runJune(StatisticsWindow &w)
    {
        child<QDateEdit>(w, "RzDateTimeEdit1")->setDate(QDate(2024, 6, 1));
        child<QDateEdit>(w, "RzDateTimeEdit2")->setDate(QDate(2024, 6, 30));
        child<QPushButton>(w, "RzBitBtn1")->click();
    }
    static const PreparedReport &shown(StatisticsWindow &w)
    {
        return child<ReportPreviewWidget>(w, "RMPreview1")->report();
    }
    static QStringList texts(StatisticsWindow &w)
    {
        QStringList all;
        for (int p = 0; p < shown(w).pageCount(); ++p)
            all << shown(w).texts(p);
        return all;
    }
    // The cross table's row captions (its first column), header and totals row left out.
    static QStringList rowCaptions(StatisticsWindow &w)
    {
        QStringList out;
        double left = 1e9;
        const auto items = shown(w).itemsOf(QStringLiteral("CrossTab"));
        for (const PreparedItem *i : items)
            left = std::min(left, i->rect().left());
        for (const PreparedItem *i : items)
            if (i->rect().left() == left)
                out << i->text;
        if (out.size() >= 2)
            out = out.mid(1, out.size() - 2);
        return out;
    }
    static QLineEdit *doctorBox(StatisticsWindow &w) { return child<QLineEdit>(w, "RzButtonEdit1"); }
    // The next look-up: moves to the doctor of code (none: stays) and answers OK or Cancel.
    void lookUp(const QString &code, bool ok)
    {
        messages.onModal([code, ok](QDialog &dialog) {
            auto *help = qobject_cast<TFrm_Help *>(&dialog);
            EXPECT_NE(help, nullptr);
            if (help && help->dataSource() && !code.isEmpty()) {
                EXPECT_TRUE(help->dataSource()->locate(u"BM", code));
            }
            return int(ok ? QDialog::Accepted : QDialog::Rejected);
        });
    }
    qsizetype lookUps() const
    {
        qsizetype n = 0;
        for (const auto &m : messages.modals())
            n += m.className == QStringLiteral("TFrm_Help") ? 1 : 0;
        return n;
    }
    QStringList printed() const
    {
        return QDir(printDir.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    }
    static QString binDir() { return qEnvironmentVariable("BRELVIN_BIN_DIR"); }

    TestDatabase db{{.demo = true}};
    TDM dm;
    Dialogs::ScriptedMessages messages;
    QTemporaryDir printDir;
    QTemporaryDir emptyDir;
    CurrentDirectory cwd{binDir()};
    int m_charges = 0;
};

class EachMember : public StatisticsWindows, public ::testing::WithParamInterface<MemberCase>
{
};

TEST_P(EachMember, OpensOnItsDefaultPeriodAndShowsItsReport)
{
    const MemberCase &c = GetParam();
    registerChargingWindows();
    EXPECT_TRUE(hasFunctionWindow(QString::fromLatin1(c.action)));
    auto w = open(c.make());
    EXPECT_STREQ(w->metaObject()->className(), c.className);
    EXPECT_EQ(w->windowTitle(), s(c.caption));
    EXPECT_EQ(child<QLabel>(*w, "Label1")->text(), s(c.dateLabel));
    const QDate today = QDate::currentDate();
    const QDate from = c.monthByDefault ? QDate(today.year(), today.month(), 1) : today;
    const QDate to = c.monthByDefault ? QDate(today.year(), today.month(), today.daysInMonth()) : today.addDays(1);
    EXPECT_EQ(child<QDateEdit>(*w, "RzDateTimeEdit1")->date(), from);
    EXPECT_EQ(child<QDateEdit>(*w, "RzDateTimeEdit2")->date(), to);
    EXPECT_EQ(w->findChild<QLineEdit *>(QStringLiteral("RzButtonEdit1")) != nullptr, c.doctorBox);
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("Label3")) != nullptr, c.patientCount);
    if (auto *save = w->findChild<QPushButton *>(QStringLiteral("RzBitBtn4"))) {
        EXPECT_TRUE(c.patientCount);
        EXPECT_FALSE(save->isVisible());
    }
    // The statistic ran at opening, with the template of the current directory.
    ASSERT_GE(shown(*w).pageCount(), 1);
    EXPECT_EQ(shown(*w).texts(0).value(0), s(c.title));
    const QString period = c.patientCount ? s("医生：[病人数:0个病人]    日期：") + from.toString(Qt::ISODate)
                                          : s("统计日期：") + from.toString(Qt::ISODate) + QStringLiteral("--")
                                                + to.toString(Qt::ISODate);
    EXPECT_TRUE(texts(*w).contains(period)) << texts(*w).join(u'|').toStdString();

    // June: the month's rows, the totals, and "打印" writes them without touching the preview.
    runJune(*w);
    EXPECT_TRUE(texts(*w).contains(s("合计")));
    const QStringList before = texts(*w);
    child<QPushButton>(*w, "RzBitBtn3")->click();
    EXPECT_EQ(printed().size(), 1);
    EXPECT_EQ(texts(*w), before);
    EXPECT_TRUE(messages.errorBoxes().isEmpty()) << messages.errorBoxes().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, EachMember, ::testing::ValuesIn(kMembers));

TEST_F(StatisticsWindows, EachReportGroupsTheJuneChargesAsItsMemberSays)
{
    const struct
    {
        std::function<StatisticsWindow *()> make;
        QStringList rows;
    } cases[] = {
        // Charges without a doctor, or of one not in the staff, are left out of the income.
        {[] { return new Tfrm_ystj; }, {s("王志强"), s("李秀英")}},
        {[] { return new Tfrm_selfystj; }, {s("王志强"), s("李秀英")}},
        {[] { return new Tfrm_yscf; }, {s("李四"), s("无医生"), s("张三")}},
        {[] { return new Tfrm_selfyscf; }, {s("李四"), s("无医生"), s("张三")}},
        // The days with charges, shown "YYYY.MM.DD".
        {[] { return new Tfrm_selfrtj; }, {QStringLiteral("2024.06.03"), QStringLiteral("2024.06.05"),
                                           QStringLiteral("2024.06.07")}},
        {[] { return new Tfrm_dwtj; }, {QString(), s("恒远机械厂")}},
    };
    for (const auto &c : cases) {
        auto w = open(c.make());
        runJune(*w);
        QStringList got = rowCaptions(*w);
        QStringList want = c.rows;
        got.sort();
        want.sort();
        EXPECT_EQ(got, want) << w->metaObject()->className();
    }
}

TEST_F(StatisticsWindows, WithoutTemplateFilesOnlyTheContractUnitsShowAReport)
{
    cwd.change(emptyDir.path());
    auto daily = open(new Tfrm_selfrtj);
    runJune(*daily);
    EXPECT_EQ(shown(*daily).pageCount(), 0);
    child<QPushButton>(*daily, "RzBitBtn3")->click();
    EXPECT_TRUE(printed().isEmpty());

    // The contract units fall back on their own cross table, which asks no "TITLE".
    auto units = open(new Tfrm_dwtj);
    runJune(*units);
    const QStringList t = texts(*units);
    EXPECT_EQ(t.value(0), s("合 约 单 位 统 计 报 表"));
    EXPECT_TRUE(t.contains(s("统计日期：2024-06-01--2024-06-30")));
    EXPECT_TRUE(t.contains(s("合计")));
    EXPECT_TRUE(t.contains(s("恒远机械厂")));
    EXPECT_FALSE(t.contains(s("合约单位费用报表")));
    child<QPushButton>(*units, "RzBitBtn3")->click();
    EXPECT_EQ(printed().size(), 1);
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(StatisticsWindows, ATemplateLoadedOnceStaysWhenTheFileGoes)
{
    auto w = open(new Tfrm_yscf);
    cwd.change(emptyDir.path());
    runJune(*w);
    EXPECT_EQ(shown(*w).texts(0).value(0), s("医生处方分析报表"));
    child<QPushButton>(*w, "RzBitBtn3")->click();
    EXPECT_EQ(printed().size(), 1);
}

TEST_F(StatisticsWindows, TheAnalysisPeriodLineCarriesTheDoctorTheCountAndTheFromDate)
{
    auto w = open(new Tfrm_yscf);
    runJune(*w);
    EXPECT_EQ(child<QLabel>(*w, "Label2")->text(), s("病人数:"));
    EXPECT_EQ(child<QLabel>(*w, "Label3")->text(), s("3个病人"));
    EXPECT_EQ(w->RMReport1GetValue(QStringLiteral("\"RQ\"")), s("[病人数:3个病人]    日期：2024-06-01"));
    EXPECT_EQ(w->RMReport1GetValue(QStringLiteral("\"TITLE\"")), s("医生处方分析报表"));
    EXPECT_EQ(w->RMReport1GetValue(QStringLiteral("RQ")), std::nullopt);    // the quotes belong to the name
    EXPECT_EQ(w->RMReport1GetValue(QStringLiteral("\"rq\"")), std::nullopt);
    auto income = open(new Tfrm_selfystj);
    runJune(*income);
    EXPECT_EQ(income->RMReport1GetValue(QStringLiteral("\"RQ\"")), QStringLiteral("2024-06-01--2024-06-30"));
}

// A doctor typed, then the focus leaves the box: a code or a name makes that doctor current and
// leaves the text as typed; anything else opens the look-up.
TEST_F(StatisticsWindows, ATypedDoctorIsTheDoctorOfThatCodeOrName)
{
    auto w = open(new Tfrm_yscf);
    QLineEdit *box = doctorBox(*w);
    const struct
    {
        const char *typed;
        QStringList patients;
    } cases[] = {{"1002", {s("李四"), s("张三")}}, {"王志强", {s("张三")}}, {"  ", {s("李四"), s("无医生"), s("张三")}}};
    for (const auto &c : cases) {
        box->setText(s(c.typed));
        w->RzButtonEdit1Exit();
        runJune(*w);
        QStringList got = rowCaptions(*w), want = c.patients;
        got.sort();
        want.sort();
        EXPECT_EQ(got, want) << c.typed;
        EXPECT_EQ(box->text(), s(c.typed));
    }
    EXPECT_EQ(lookUps(), 0);
    box->setText(QStringLiteral("1002"));
    w->RzButtonEdit1Exit();
    runJune(*w);
    EXPECT_EQ(w->RMReport1GetValue(QStringLiteral("\"RQ\"")), s("1002[病人数:2个病人]    日期：2024-06-01"));
}

TEST_F(StatisticsWindows, AnUnknownDoctorOpensTheLookUpAndACancelFiltersByTheRowItWasLeftOn)
{
    db.exec(s("INSERT INTO ZD_RY (BM, MC, DH) VALUES ('Ab1', '欧阳医生', '医生')"));
    auto w = open(new Tfrm_yscf);
    QLineEdit *box = doctorBox(*w);
    box->setText(QStringLiteral("ab1")); // codes match with their case
    lookUp(QStringLiteral("1002"), false);
    w->RzButtonEdit1Exit();
    EXPECT_EQ(lookUps(), 1);
    EXPECT_EQ(box->text(), QStringLiteral("ab1"));
    EXPECT_TRUE(box->hasFocus());
    runJune(*w);
    EXPECT_EQ(child<QLabel>(*w, "Label3")->text(), s("2个病人"));

    // OK puts the chosen doctor's name in the box.
    lookUp(QStringLiteral("1001"), true);
    w->RzButtonEdit1ButtonClick();
    EXPECT_EQ(box->text(), s("王志强"));
    runJune(*w);
    EXPECT_EQ(rowCaptions(*w), QStringList{s("张三")});
}

TEST_F(StatisticsWindows, BlanksInTheDailyReportsDoctorBoxFilterByTheCurrentDoctor)
{
    auto w = open(new Tfrm_selfrtj);
    QLineEdit *box = doctorBox(*w);
    box->setText(QStringLiteral("   "));
    w->RzButtonEdit1Exit();
    EXPECT_EQ(lookUps(), 0);
    runJune(*w); // the first doctor after opening: 王志强, whose only day is the 3rd
    EXPECT_EQ(rowCaptions(*w), QStringList{QStringLiteral("2024.06.03")});
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM TmpRQ")).toInt(), 30);
}

TEST_F(StatisticsWindows, WithoutDoctorsTheLookUpIsEmptyAndTheFilterAnEmptyCode)
{
    db.exec(s("DELETE FROM ZD_RY WHERE DH = '医生'"));
    auto w = open(new Tfrm_yscf);
    doctorBox(*w)->setText(QStringLiteral("x"));
    lookUp(QString(), true);
    w->RzButtonEdit1Exit();
    EXPECT_EQ(lookUps(), 1);
    EXPECT_EQ(doctorBox(*w)->text(), QString());
    doctorBox(*w)->setText(QStringLiteral("x"));
    runJune(*w);
    EXPECT_EQ(rowCaptions(*w), QStringList{s("无医生")});
}

TEST_F(StatisticsWindows, TheHiddenSaveWritesTheTemplateTheReportHolds)
{
    auto w = open(new Tfrm_selfyscf);
    QTemporaryDir out;
    for (const char *name : {"mine", "mine.txt"}) {
        const QString chosen = QDir(out.path()).filePath(QString::fromLatin1(name));
        messages.onModal([chosen](QDialog &d) {
            auto *dialog = qobject_cast<QFileDialog *>(&d);
            EXPECT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            dialog->selectFile(chosen);
            return int(QDialog::Accepted);
        });
        child<QPushButton>(*w, "RzBitBtn4")->click();
    }
    Report original, saved, kept;
    ASSERT_TRUE(original.loadFromFile(QStringLiteral("YSFX.rmf")));
    ASSERT_TRUE(saved.loadFromFile(QDir(out.path()).filePath(QStringLiteral("mine.rmf"))));
    ASSERT_TRUE(kept.loadFromFile(QDir(out.path()).filePath(QStringLiteral("mine.txt"))));
    EXPECT_EQ(saved.saveToBytes(), original.saveToBytes());
    EXPECT_EQ(kept.saveToBytes(), original.saveToBytes());
    // Cancelled: nothing written.
    messages.onModal([](QDialog &) { return int(QDialog::Rejected); });
    child<QPushButton>(*w, "RzBitBtn4")->click();
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(StatisticsWindows, TheKeyboardWalksTheConditionBar)
{
    auto w = open(new Tfrm_selfyscf);
    auto *from = child<QDateEdit>(*w, "RzDateTimeEdit1");
    EXPECT_EQ(QApplication::focusWidget(), from);
    // A letter typed into a date box changes nothing; Space at once neither.
    const QDate before = from->date();
    QTest::keyClick(from, Qt::Key_A);
    QTest::keyClick(from, Qt::Key_Space);
    EXPECT_EQ(from->date(), before);
    const char *order[] = {"RzDateTimeEdit2", "RzButtonEdit1", "RzBitBtn1", "RzBitBtn3", "RzBitBtn2"};
    for (const char *name : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(name));
    }
    // Back to the from date with Shift+Tab: a whole date typed there is taken.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), from);
    QTest::keyClicks(from, QStringLiteral("20240601"));
    EXPECT_EQ(from->date(), QDate(2024, 6, 1));
    // F2 in the doctor box opens the look-up; OK takes the doctor; Tab leaves without a look-up.
    QLineEdit *box = doctorBox(*w);
    box->setFocus();
    lookUp(QStringLiteral("1002"), true);
    QTest::keyClick(box, Qt::Key_F2);
    EXPECT_EQ(box->text(), s("李秀英"));
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(lookUps(), 1);
    // Enter on "统计" runs the statistic for the dates typed.
    from->setDate(QDate(2024, 6, 1));
    child<QDateEdit>(*w, "RzDateTimeEdit2")->setDate(QDate(2024, 6, 30));
    QTest::keyClick(child<QPushButton>(*w, "RzBitBtn1"), Qt::Key_Return);
    EXPECT_EQ(child<QLabel>(*w, "Label3")->text(), s("2个病人"));
    // An unknown name typed and left with Tab opens the look-up and keeps the focus in the box.
    box->setFocus();
    box->setText(QStringLiteral("nobody"));
    lookUp(QString(), false);
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(lookUps(), 2);
    EXPECT_EQ(QApplication::focusWidget(), box);
}

} // namespace
