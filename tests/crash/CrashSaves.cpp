// CrashSaves: the saves the crash test kills: the front desk's charge, a refund, a receipt
// voucher's save and its confirmation, price adjustment, the charge-item window's batch, count
// confirmation, purge, backup, restore and the database tool.
#include "CrashSaves.h"

#include "ChargeItemsWindow.h"
#include "ChargeNumbers.h"
#include "ChargingWindow.h"
#include "ChooseOrTypeDialog.h"
#include "Child.h"
#include "CountConfirmationWindow.h"
#include "CustomerDisplayLink.h"
#include "DBNavigator.h"
#include "DataHousekeeping.h"
#include "DatabaseFiles.h"
#include "IniFile.h"
#include "Password.h"
#include "PriceAdjustWindow.h"
#include "ReceiptVoucherWindow.h"
#include "RefundWindow.h"
#include "SharedVariables.h"
#include "Workstation.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// ---------------------------------------------------------------------------------------------
// What the saves start from

// count charge items "Y00001"... of the invoice item "01" and the statistics item "01", with
// prices from 1.00 up.
void AddChargeItems(SqlFile &sql, int count)
{
    sql.exec(QStringLiteral("INSERT INTO ZD_FYLB (BM, MC, STATE) VALUES ('01', '西药费', 100), ('02', '检查费', 100)"));
    sql.exec(QStringLiteral("INSERT INTO ZD_TJXM (BM, MC, STATE) VALUES ('01', '药品', 100)"));
    sql.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                            "INSERT INTO ZD_YP (BM, ZJF, MC, GG, DW, DJ, JJ, FYLB, TJLB, ZDKC) "
                            "SELECT printf('Y%05d', i), 'YP', '药品' || i, '1盒', '盒', 1 + (i % 97) * 0.37, "
                            "0.5 + (i % 89) * 0.21, '01', '01', 50 FROM n"),
             {count});
}

// count charges from C0 on, every other one before 2024-03-05, each with four lines
// (prescription numbers repeat every 500 charges) and its amount; every tenth one with a
// receipt voucher, its line and a count line of the same date.
void AddManyCharges(SqlFile &sql, int count)
{
    sql.exec(QStringLiteral("INSERT INTO MZ_SF (SFID, CFID, XM, RQ, FY) "
                            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
                            "SELECT 'C' || i, i % 500, '病人', "
                            "CASE WHEN i % 2 THEN '2024-01-' ELSE '2024-06-' END || printf('%02d', 1 + i % 28) || ' 10:00:00', 10 "
                            "FROM n"),
             {count});
    sql.exec(QStringLiteral("INSERT INTO MZ_CF (CFID, SFID, BM, ZL, DJ, FY) SELECT CFID, SFID, '01', 1, 2.5, 2.5 FROM MZ_SF, "
                            "(SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4) WHERE SFID GLOB 'C*'"));
    sql.exec(QStringLiteral("INSERT INTO MZ_FY (SFID, FYLB, FY) SELECT SFID, '01', 10 FROM MZ_SF WHERE SFID GLOB 'C*'"));
    sql.exec(QStringLiteral("INSERT INTO INMSTORE (DH, SRRQ) SELECT SFID, RQ FROM MZ_SF WHERE SFID GLOB 'C*0'"));
    sql.exec(QStringLiteral("INSERT INTO INDSTORE (DH, GOODSID, QTY) SELECT DH, '01', 1 FROM INMSTORE WHERE DH GLOB 'C*0'"));
    sql.exec(QStringLiteral("INSERT INTO PDSTORE (DH, GOODSID, SJQTY, SRRQ) SELECT DH, '01', 1, SRRQ FROM INMSTORE WHERE DH GLOB 'C*0'"));
}

// The charge a refund voids: 20,000 lines, each of its own goods with 10 on hand.
const QString kVoidedCharge = QStringLiteral("202403050001");

void AddChargeToVoid(SqlFile &sql)
{
    sql.exec(QStringLiteral("INSERT INTO MZ_SF (SFID, CFID, XM, RQ, FY, STATE) VALUES (?, 1, '张三', '2024-03-05 10:00:00', 15, 0)"),
             {kVoidedCharge});
    sql.exec(QStringLiteral("INSERT INTO MZ_FY (SFID, FYLB, FY, STATE) VALUES (?, '01', 10, 0), (?, '02', 5, 0)"),
             {kVoidedCharge, kVoidedCharge});
    sql.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                            "INSERT INTO STOREQTY (GOODSID, QTY) SELECT printf('G%05d', i), 10 FROM n"));
    sql.exec(QStringLiteral("INSERT INTO MZ_CF (CFID, SFID, BM, ZL, DJ, FY, STATE) "
                            "SELECT 1, ?, GOODSID, 1, 1, 1, 0 FROM STOREQTY WHERE GOODSID GLOB 'G*'"),
             {kVoidedCharge});
}

// The receipt voucher the confirmation posts: 5,000 lines of 10 at 3.00, each of its own goods
// with 100 on hand at a cost of 2.00.
const QString kOpenReceipt = QStringLiteral("RK202403050001");

void AddOpenReceipt(SqlFile &sql)
{
    sql.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                            "INSERT INTO ZD_YP (BM, MC, DJ, JJ) SELECT printf('K%05d', i), '药品' || i, 5, 2 FROM n"));
    sql.exec(QStringLiteral("INSERT INTO STOREQTY (GOODSID, QTY) SELECT BM, 100 FROM ZD_YP WHERE BM GLOB 'K*'"));
    sql.exec(QStringLiteral("INSERT INTO INMSTORE (DH, SRRQ, SRRY, STATE) VALUES (?, '2024-03-05 09:00:00', 'admin', 0)"),
             {kOpenReceipt});
    sql.exec(QStringLiteral("INSERT INTO INDSTORE (DH, GOODSID, QTY, PRICE) SELECT ?, BM, 10, 3 FROM ZD_YP WHERE BM GLOB 'K*'"),
             {kOpenReceipt});
}

// Every table but the voucher counters, the receipt headers without the time they were stamped
// with: a voucher's number is consumed after its save commits, so a kill between the two leaves
// the voucher stored and its number unconsumed, which the next voucher passes over; the counter
// itself is looked at by the check after each kill.
QString ReceiptSaveState(const CrashFolder &f)
{
    QStringList lines = DatabaseFilesState(f).split(u'\n');
    lines.removeIf([](const QString &l) {
        return l.startsWith(QLatin1String("ACCOPTION:")) || l.startsWith(QLatin1String("INMSTORE:"));
    });
    SqlFile sql(f.database());
    lines << QStringLiteral("INMSTORE: ")
                 + sql.scalar(QStringLiteral("SELECT group_concat(DH || '/' || ifnull(SRRY, '') || '/' || ifnull(STATE, '') || '/' "
                                             "|| (SRRQ IS NOT NULL), ';') FROM INMSTORE"))
                       .toString();
    return lines.join(u'\n');
}

// A copy of the work database with a mark of its own in folder (made).
void CopyDatabaseTo(const CrashFolder &f, const QString &relativeFolder, int mark)
{
    QDir().mkpath(f.path(relativeFolder));
    const QString copy = f.path(relativeFolder + QStringLiteral("/test.mdb"));
    {
        SqlFile sql(f.database());
        sql.exec(QStringLiteral("VACUUM INTO ?"), {copy});
    }
    SqlFile sql(copy);
    sql.exec(QStringLiteral("UPDATE ZD_CONFIG SET ID=? WHERE BZ='MZH'"), {mark});
}

// A window shown as its action shows it.
template <class Window> std::shared_ptr<Window> Shown()
{
    auto window = std::make_shared<Window>();
    window->show();
    QApplication::processEvents();
    return window;
}

// ---------------------------------------------------------------------------------------------
// The front desk's charge: the window driven by keys as the cashier does it

// As many lines as the grid shows without scrolling.
constexpr int kChargeLines = 12;

// Nine invoice items, a doctor "D01", charge items "K001"... spread over items 01 to 05 (every
// tenth one without a stock row), and an open deposit of the patient that the charge closes.
void AddChargingDesk(SqlFile &sql)
{
    sql.exec(QStringLiteral("INSERT INTO ZD_FYLB (BM, MC, STATE) VALUES ('01', '西药费', 100), ('02', '中成药费', 100), "
                            "('03', '中草药费', 100), ('04', '检查费', 100), ('05', '治疗费', 100), ('06', '化验费', 100), "
                            "('07', '材料费', 100), ('08', '挂号费', 100), ('09', '其他费', 100)"));
    sql.exec(QStringLiteral("INSERT INTO ZD_TJXM (BM, MC, STATE) VALUES ('01', '药品', 100)"));
    sql.exec(QStringLiteral("INSERT INTO ZD_RY (BM, MC, DH, KL, QXRIGHT) VALUES ('D01', '王医生', '医生', '*', 0)"));
    sql.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                            "INSERT INTO ZD_YP (BM, ZJF, MC, GG, DW, DJ, JJ, FYLB, TJLB, ZDKC) "
                            "SELECT printf('K%03d', i), printf('K%03d', i), '药品' || i, '10片', '盒', 1 + (i % 13) * 0.35, 0.5, "
                            "printf('%02d', 1 + i % 5), '01', 0 FROM n"),
             {kChargeLines});
    sql.exec(QStringLiteral("INSERT INTO STOREQTY (GOODSID, QTY) SELECT BM, 500 FROM ZD_YP WHERE CAST(substr(BM, 2) AS INTEGER) % 10 <> 0"));
    sql.exec(QStringLiteral("INSERT INTO MZ_SF (SFID, CFID, XM, SFFS, FY, SSFY, FPH, RQ) "
                            "VALUES ('202403040001', 1, '张三', '押金', 100, 100, '0', '2024-03-04 09:00:00')"));
}

// What the cashier types into the control with the focus: Chinese through the input method.
void TypeAtFocus(const QString &text)
{
    for (QChar c : text) {
        QWidget *at = QApplication::focusWidget();
        if (c.unicode() < 128) {
            QTest::keyClick(at, c.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(at, &commit);
        }
        QApplication::processEvents();
    }
}

void KeyAtFocus(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key);
    QApplication::processEvents();
}

// The charging window with a computed charge of kChargeLines lines on screen for the patient
// with the open deposit, paid in cash: F12 writes its amounts, closes the deposit, writes the
// header and lines and takes them off the stock.
CrashSave::Run StartCharge(Workstation &w)
{
    // No customer display at this desk; a fixed clock, so that every run writes the same rows.
    SetCustomerDisplayLinkFactory([] {
        struct Quiet : CustomerDisplayLink
        {
            void open() override {}
            void send(const QString &) override {}
        };
        return std::make_unique<Quiet>();
    });
    SetChargeClock([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)); });
    auto window = std::make_shared<TFrm_qtsf>();
    window->show();
    QApplication::setActiveWindow(window.get());
    QApplication::processEvents();
    child<QWidget>(*window, QStringLiteral("bsSkinEdit1"))->setFocus(Qt::OtherFocusReason);
    TypeAtFocus(QStringLiteral("张三"));
    for (int i = 0; i < 3; ++i)
        KeyAtFocus(Qt::Key_Return); // past sex and age to the doctor
    TypeAtFocus(QStringLiteral("D01"));
    KeyAtFocus(Qt::Key_Return);
    KeyAtFocus(Qt::Key_Return); // past the discount box to the lines
    DataSet &lines = gridRows(*window, QStringLiteral("bsSkinDBGrid1"));
    for (int i = 1; i <= kChargeLines; ++i) {
        TypeAtFocus(QStringLiteral("K%1").arg(i, 3, 10, QLatin1Char('0')));
        KeyAtFocus(Qt::Key_Return);
        TypeAtFocus(QString::number(1 + i % 3));
        const int row = lines.recNo();
        for (int k = 0; k < 4 && lines.recNo() == row; ++k)
            KeyAtFocus(Qt::Key_Return);
    }
    KeyAtFocus(Qt::Key_F3);
    QApplication::setActiveWindow(window.get());
    QApplication::processEvents();
    // The compute told of the deposit; the save itself must show nothing.
    w.messages.clearRecords();
    const int written = lines.recordCount();
    return [window, written, &w] {
        if (written < kChargeLines)
            return false;
        KeyAtFocus(Qt::Key_F12);
        // Saved: a fresh charge is on screen, and nothing but the invoice's preview was shown.
        return gridRows(*window, QStringLiteral("bsSkinDBGrid1")).recordCount() == 0 && w.messages.messages().isEmpty();
    };
}

// The charge's outcome: every row but the counters and the work table of the invoice items, which
// the fresh charge after the commit draws from and refills in writes of its own.
QString ChargeState(const CrashFolder &f)
{
    QStringList kept;
    for (const QString &line : DatabaseFilesState(f).split(u'\n')) {
        if (!line.startsWith(QLatin1String("ZD_CONFIG:")) && !line.startsWith(QLatin1String("MZ_FYTMP:")))
            kept << line;
    }
    return kept.join(u'\n');
}

// Whatever the kill left, the next charge cannot take a number that a saved charge holds.
void CheckChargeCounters(const CrashFolder &f)
{
    SqlFile sql(f.database());
    const int saved = sql.scalar(QStringLiteral("SELECT count(*) FROM MZ_SF WHERE SFID GLOB '20240305*'")).toInt();
    EXPECT_GE(sql.scalar(QStringLiteral("SELECT ID FROM ZD_CONFIG WHERE BZ='SFID'")).toInt(), saved);
    EXPECT_GE(sql.scalar(QStringLiteral("SELECT ID FROM ZD_CONFIG WHERE BZ='CFID'")).toInt(), saved);
}

// ---------------------------------------------------------------------------------------------
// The database tool: its own program, its own outcome

QString ToolPath()
{
    return qEnvironmentVariable("BRELVIN_BIN_DIR") + QStringLiteral("/brelvin-makedb");
}

const QString kToolSystem = QStringLiteral("clinic");

QString ToolFolder(const CrashFolder &f)
{
    return f.path(kToolSystem);
}

QString ToolDatabase(const CrashFolder &f)
{
    return ToolFolder(f) + u'/' + kToolSystem + QStringLiteral(".mdb");
}

// Runs the tool once more as the user would after the kill; true when it ended well.
bool RunToolAgain(const CrashFolder &f)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BRELVIN_WINDIR"), f.settings());
    tool.setProcessEnvironment(env);
    tool.start(ToolPath(), {QStringLiteral("--password"), QStringLiteral("pw-kill"), ToolFolder(f), kToolSystem});
    const bool ended = tool.waitForFinished(120000);
    EXPECT_TRUE(ended && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
        << tool.readAllStandardError().toStdString();
    return ended && tool.exitCode() == 0;
}

bool ToolRunPending(const CrashFolder &f)
{
    return !QDir(f.settings()).entryList({QStringLiteral(".makedb-*")}, QDir::Files | QDir::Hidden).isEmpty();
}

// Either no system "clinic" and the settings as they were, or the whole system with its
// settings; the system "test" keeps its own either way.
QString ToolState(const CrashFolder &f)
{
    const QString win = f.settings() + QStringLiteral("/win.ini"), install = f.settings() + QStringLiteral("/install.ini");
    QStringList state;
    if (IniFile::readString(install, QStringLiteral("test"), QStringLiteral("InitialOperatorPassword"), QString()) != u"secret")
        state << QStringLiteral("the settings of the system test changed");
    if (!QFileInfo::exists(ToolDatabase(f))) {
        const bool asTheyWere = FileContents(win) == FileContents(f.pristine + QStringLiteral("/settings/win.ini"))
                                && FileContents(install) == FileContents(f.pristine + QStringLiteral("/settings/install.ini"));
        state << (asTheyWere ? QStringLiteral("no system, the settings as they were")
                             : QStringLiteral("no system, but the settings changed"));
        return state.join(u'\n');
    }
    if (IniFile::readString(win, kToolSystem, QStringLiteral("DBPath"), QString()) != ToolFolder(f) + u'/')
        state << QStringLiteral("no DBPath for the system");
    if (IniFile::readString(install, kToolSystem, QStringLiteral("InitialOperatorPassword"), QString()) != u"pw-kill")
        state << QStringLiteral("no initial password in the installation settings");
    try {
        SqlFile sql(ToolDatabase(f));
        if (!VerifyPassword(QStringLiteral("pw-kill"), sql.scalar(QStringLiteral("SELECT KL FROM ZD_RY WHERE BM='admin'")).toString()))
            state << QStringLiteral("the initial operator's password does not verify");
        if (sql.scalar(QStringLiteral("SELECT count(*) FROM ZDBB WHERE BBNR IS NOT NULL")).toInt() == 0)
            state << QStringLiteral("the delivered templates are missing");
    } catch (const std::exception &e) {
        state << QString::fromStdString(e.what());
    }
    if (state.isEmpty())
        state << QStringLiteral("the whole system with its settings");
    return state.join(u'\n');
}

} // namespace

QString DatabaseFilesState(const CrashFolder &folder)
{
    QStringList state;
    for (const QString &file : FilesIn(folder.work)) {
        if (file.endsWith(QLatin1String(".mdb")))
            state << file + QStringLiteral(":\n") + DatabaseDigest(folder.path(file));
    }
    return state.join(u'\n');
}

const std::vector<CrashSave> &CrashSaves()
{
    static const std::vector<CrashSave> saves = {
        {.name = "Refund",
         .what = "a refund of a charge of 20,000 lines with its stock returned",
         .prepare = [](CrashFolder &f) {
             SqlFile sql(f.database());
             AddChargeToVoid(sql);
         },
         .start = [](Workstation &w) -> CrashSave::Run {
             w.dm.GetConfigValue(QStringLiteral("MZH"));
             return [&w] { return VoidCharge(w.dm.ADOConnection1, kVoidedCharge) == VoidOutcome::Voided; };
         },
         .onceFromTwo = true},

        {.name = "ReceiptVoucherSave",
         .what = "a receipt voucher of 2,000 lines typed and saved, its number consumed",
         .prepare = [](CrashFolder &f) {
             SqlFile sql(f.database());
             sql.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                     "INSERT INTO ZD_YP (BM, MC, DJ, JJ) SELECT printf('R%05d', i), '药品' || i, 5, 2 FROM n"));
         },
         .start = [](Workstation &) -> CrashSave::Run {
             auto window = Shown<Tfrm_rksr>();
             DataSet &lines = gridRows(*window, QStringLiteral("DBGridEh1"));
             for (int i = 1; i <= 2000; ++i) {
                 lines.append();
                 lines.fieldByName(u"GOODSID").setString(QStringLiteral("R%1").arg(i, 5, 10, QLatin1Char('0')));
                 lines.fieldByName(u"QTY").setValue(i % 7 == 0 ? -2 : i % 5); // zero and negative quantities too
                 lines.fieldByName(u"PRICE").setValue(3);
                 lines.post();
             }
             return [window] {
                 child<QPushButton>(*window, QStringLiteral("RzBitBtn2"))->click();
                 return child<QPushButton>(*window, QStringLiteral("RzBitBtn1"))->isEnabled();
             };
         },
         .state = ReceiptSaveState,
         .checkNextRun = [](const CrashFolder &f) {
             SqlFile sql(f.database());
             const int counter = sql.scalar(QStringLiteral("SELECT OPTIONVALUE FROM ACCOPTION WHERE OPTIONNAME='RK'")).toInt();
             const bool stored = sql.scalar(QStringLiteral("SELECT count(*) FROM INMSTORE")).toInt() > 0;
             // Consumed only once stored.
             EXPECT_TRUE(counter == 1 || (counter == 2 && stored)) << counter;
         }},

        {.name = "ReceiptVoucherConfirmation",
         .what = "a receipt voucher of 5,000 lines reopened and confirmed into the stock",
         .prepare = [](CrashFolder &f) {
             SqlFile sql(f.database());
             AddOpenReceipt(sql);
         },
         .start = [](Workstation &w) -> CrashSave::Run {
             auto window = Shown<Tfrm_rksr>();
             w.messages.onModal([](QDialog &d) {
                 auto *select = qobject_cast<Tfrm_select *>(&d);
                 if (!select)
                     return int(QDialog::Rejected);
                 select->RzComboBox1->setEditText(kOpenReceipt);
                 return int(QDialog::Accepted);
             });
             child<QPushButton>(*window, QStringLiteral("RzBitBtn5"))->click();
             if (gridRows(*window, QStringLiteral("DBGridEh1")).recordCount() != 5000)
                 return [] { return false; };
             return [window] {
                 child<QPushButton>(*window, QStringLiteral("RzBitBtn6"))->click();
                 return true;
             };
         },
         .onceFromTwo = true},

        {.name = "PriceAdjustment",
         .what = "a price adjustment of 20,000 items",
         .prepare = [](CrashFolder &f) {
             SqlFile sql(f.database());
             AddChargeItems(sql, 20000);
         },
         .start = [](Workstation &) -> CrashSave::Run {
             return [] { return AdjustPrices(QStringLiteral("01"), 10, true); };
         }},

        {.name = "ChargeItemBatch",
         .what = "the charge-item window's batch: 5,000 items changed and 200 added",
         .prepare = [](CrashFolder &f) {
             SqlFile sql(f.database());
             AddChargeItems(sql, 5000);
         },
         .start = [](Workstation &) -> CrashSave::Run {
             auto window = Shown<Tfrm_SFXM>();
             child<QCheckBox>(*window, QStringLiteral("chkCopy"))->setChecked(false);
             DataSet &items = gridRows(*window, QStringLiteral("DBGridEh2"));
             for (items.first(); !items.eof(); items.next()) {
                 items.edit();
                 items.fieldByName(u"MC").setString(items.fieldByName(u"MC").asString() + QStringLiteral("片"));
                 items.fieldByName(u"DJ").setValue(items.fieldByName(u"DJ").asMoney().toDouble() + 1);
                 items.post();
             }
             DBNavigator *navigator = child<DBNavigator>(*window, QStringLiteral("RzDBNavigator1"));
             for (int i = 1; i <= 200; ++i) {
                 if (items.state() == DataSetState::Insert)
                     items.post();
                 navigator->click(NavButton::Insert);
                 items.fieldByName(u"BM").setString(QStringLiteral("N%1").arg(i, 4, 10, QLatin1Char('0')));
                 items.fieldByName(u"MC").setString(QStringLiteral("新项目%1").arg(i));
                 items.fieldByName(u"FYLB").setString(QStringLiteral("02"));
             }
             // The last new item is still being typed: the navigator's post posts it and
             // writes the whole batch.
             return [window, navigator] {
                 navigator->click(NavButton::Post);
                 return !gridRows(*window, QStringLiteral("DBGridEh2")).hasPendingUpdates();
             };
         }},

        {.name = "CountConfirmation",
         .what = "a count confirmation of a sheet of 20,000 goods",
         .prepare = [](CrashFolder &f) {
             // Every goods at 10 on hand, counted 20 on one sheet.
             SqlFile sql(f.database());
             sql.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                                     "INSERT INTO STOREQTY (GOODSID, QTY) SELECT 'G' || i, 10 FROM n"));
             sql.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                                     "INSERT INTO PDSTORE (DH, GOODSID, DNQTY, SJQTY, PRICE, STATE) "
                                     "SELECT 'PDK', 'G' || i, 10, 20, 1, 0 FROM n"));
         },
         .start = [](Workstation &) -> CrashSave::Run {
             auto window = Shown<TFrm_pdsh>();
             if (gridRows(*window, QStringLiteral("DBGridEh1")).recordCount() != 1)
                 return [] { return false; };
             return [window] {
                 child<QPushButton>(*window, QStringLiteral("RzBitBtn2"))->click();
                 return true;
             };
         }},

        {.name = "Purge",
         .what = "a purge of 5,000 of 10,000 charges with their lines, amounts and vouchers",
         .prepare = [](CrashFolder &f) {
             SqlFile sql(f.database());
             AddManyCharges(sql, 10000);
         },
         .start = [](Workstation &w) -> CrashSave::Run {
             // The window has both connections open.
             w.dm.GetConfigValue(QStringLiteral("MZH"));
             return [&w] {
                 return PurgeBusinessRecords(w.dmjxc.aTmpQry, QDate(2024, 3, 5), {QStringLiteral("1"), QStringLiteral("2")});
             };
         },
         .rerunAfterKill = true},

        {.name = "Backup",
         .what = "a backup of a database of 10,000 charges over an older copy",
         .prepare = [](CrashFolder &f) {
             CopyDatabaseTo(f, QStringLiteral("backup"), 77);
             SqlFile sql(f.database());
             AddManyCharges(sql, 10000);
         },
         .start = [](Workstation &w) -> CrashSave::Run {
             w.dm.GetConfigValue(QStringLiteral("MZH"));
             return [&w] { return BackupDatabase(w.databaseFile(), w.folder() + QStringLiteral("/backup")); };
         },
         .rerunAfterKill = true},

        {.name = "Restore",
         .what = "a restore of a database of 10,000 charges under the program's open connections",
         .prepare = [](CrashFolder &f) {
             CopyDatabaseTo(f, QStringLiteral("saved"), 4242);
             {
                 SqlFile saved(f.path(QStringLiteral("saved/test.mdb")));
                 AddManyCharges(saved, 10000);
             }
             SqlFile sql(f.database());
             sql.exec(QStringLiteral("INSERT INTO MZ_SF (SFID, RQ) VALUES ('OLD', '2024-01-01 00:00:00')"));
         },
         .start = [](Workstation &w) -> CrashSave::Run {
             // Both data modules have the file open, as the window has them.
             w.dm.GetConfigValue(QStringLiteral("MZH"));
             w.dmjxc.aTmpQry.setSql(QStringLiteral("SELECT * FROM ZDBB WHERE XH=1"));
             w.dmjxc.aTmpQry.open();
             return [&w] {
                 return RestoreDatabase(w.databaseFile(), w.folder() + QStringLiteral("/saved"),
                                        {&w.dm.ADOConnection1, &w.dmjxc.ADOConnection1});
             };
         },
         .rerunAfterKill = true},

        {.name = "ChargeSave",
         .what = "a front-desk charge of 12 lines that closes a deposit, with its stock",
         .prepare = [](CrashFolder &f) {
             SqlFile sql(f.database());
             AddChargingDesk(sql);
         },
         .start = StartCharge,
         .state = ChargeState,
         .checkNextRun = CheckChargeCounters},

        {.name = "DatabaseTool",
         .what = "the database tool making a system and its settings",
         .prepare = [](CrashFolder &) {},
         .command = [](const CrashFolder &f) {
             return CrashCommand{ToolPath(), {QStringLiteral("--password"), QStringLiteral("pw-kill"), ToolFolder(f), kToolSystem}};
         },
         .state = ToolState,
         .finishKilledRun = [](const CrashFolder &f) {
             // Killed after its file went into place: the next run puts the settings there.
             if (QFileInfo::exists(ToolDatabase(f)) && ToolRunPending(f))
                 RunToolAgain(f);
         },
         .checkNextRun = [](const CrashFolder &f) {
             // Killed before: the next run makes the system and clears what the killed one left.
             if (!QFileInfo::exists(ToolDatabase(f))) {
                 ASSERT_TRUE(RunToolAgain(f));
                 EXPECT_EQ(ToolState(f), QStringLiteral("the whole system with its settings"));
             }
             EXPECT_EQ(FilesIn(ToolFolder(f)), QStringList{kToolSystem + QStringLiteral(".mdb")});
             EXPECT_EQ(FilesIn(f.settings()), (QStringList{QStringLiteral("install.ini"), QStringLiteral("win.ini")}));
         }},
    };
    return saves;
}

const CrashSave *FindCrashSave(const QString &name)
{
    for (const CrashSave &save : CrashSaves()) {
        if (name == QLatin1String(save.name))
            return &save;
    }
    return nullptr;
}
