// Un_data: the parameter window: what it shows, the save order and its refusals, the invoice
// template in use, the slogan before the purge question, the purge, backup and restore and the
// initialisation through its buttons, the folder dialog, and the keyboard alone.
#include "ChargingDataModule.h"
#include "Child.h"
#include "CoreWindows.h"
#include "DataHousekeeping.h"
#include "FunctionWindows.h"
#include "HousekeepingTestSupport.h"
#include "IniFile.h"
#include "InventoryDataModule.h"
#include "ParametersWindow.h"
#include "ScriptedMessages.h"
#include "SharedProcedures.h"
#include "SharedVariables.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using Dialogs::Answer;
using Dialogs::Icon;

namespace {

// Drives the real parameter window against a temporary database, settings file and program folder,
// and checks what a click or key leaves behind in each of them and in the global variables. The
// fixture sets the globals before each test, since they outlive a window, and installs a trigger
// that logs every parameter update in the order it happens. Tests put values into child widgets
// found by object name and click, while the scripted messages answer the dialogs and record them.
// Replies therefore have to be scripted before the click that needs them. Results are then read
// straight from the files, not from the window.
class ParametersWindow : public ::testing::Test
{
protected:
    ParametersWindow()
    {
        InvoiceReport = QStringLiteral("SFFPGD.rmf");
        RoundingMode = 0;
        ChargePrecision = 10;
        InvoiceDateEditable = true;
        PriceEditable = false;
        PrescriptionEditable = false;
        PrescriptionHold = true;
        ItemSearchContains = false;
        ChargeRounding = false;
        SystemInitAllowed = true;
        // The members are already constructed when this body runs, so the database file exists and
        // can be given its log table before a test opens a window.
        Sql s(db.databaseFile());
        // Every write of a parameter, in order.
        s.exec("CREATE TABLE WRITES(WHAT TEXT)");
        // SQLite fires this for each updated row even if the value stays the same, so rewriting an
        // unchanged parameter is logged too. The ifnull is needed because joining text with NULL
        // gives NULL, which would lose the name along with the value.
        s.exec("CREATE TRIGGER logUpdate AFTER UPDATE ON ZD_CONFIG BEGIN "
               "INSERT INTO WRITES VALUES(NEW.BZ || '=' || ifnull(NEW.ID, 'null')); END");
    }

    // Joins the log into one string such as "SFJD=50,DJXG=1". Over an empty log group_concat gives
    // NULL, which becomes an empty string, so a save that wrote nothing compares equal to "".
    QString writes()
    {
        Sql s(db.databaseFile());
        return s.scalar("SELECT ifnull(group_concat(WHAT, ','), '') FROM WRITES").toString();
    }
    QVariant scalar(const QString &sql)
    {
        Sql s(db.databaseFile());
        return s.scalar(sql);
    }
    void exec(const QString &sql)
    {
        Sql s(db.databaseFile());
        s.exec(sql);
    }
    // The default "(none)" tells an absent key from one that was stored empty.
    QString fprpt() { return IniFile::readString(WinIniPath(), SystemName, "FPRPT", "(none)"); }
    // Reads the slogan as an ini entry from SecScreen.dll in the temporary folder, which is the
    // same folder each test passes to the window as its second argument.
    QString slogan()
    {
        return IniFile::readString(programDir.filePath("SecScreen.dll"), "SECSCREEN", "TITLE", "(none)");
    }
    // The key of the invoice format list's current row.
    static QString currentFormat(TFrm_data &w)
    {
        DataSet &list = gridRows(w, "DBGrid1");
        return list.isEmpty() ? QString() : list.fieldByName(u"BBFILE").asString();
    }

    // Members are destroyed in reverse order, so the data modules go before the database declared
    // above them. Keep db first when adding members.
    TestDatabase db;
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;
    QTemporaryDir programDir;
};

} // namespace

TEST_F(ParametersWindow, OpensWithTheParametersTheSloganAndTheStoredRoundingUnit)
{
    // The stored unit differs from the copy in memory, which is only read at the next start.
    exec("UPDATE ZD_CONFIG SET ID=20 WHERE BZ='SFJD'");
    // These three differ from the fixture's values, so the widgets can't pass by showing a
    // default. With them, four flags are true, which gives the four ticks expected below; the two
    // counter boxes start unticked whatever the flags say.
    RoundingMode = 10;
    ChargeRounding = true;
    ItemSearchContains = true;
    TFrm_data w(nullptr, programDir.path());
    w.show();
    EXPECT_EQ(w.windowTitle(), "参数设置");
    EXPECT_EQ(child<QLineEdit>(w, "Edit1")->text(), "祝您早日康复!");
    EXPECT_EQ(child<QLineEdit>(w, "Edit2")->text(), "20");
    EXPECT_EQ(child<QComboBox>(w, "cmbJD")->currentIndex(), -1) << "mode 10 shows no selection";
    const std::pair<const char *, bool> boxes[] = {{"CheckBox6", true}, {"CheckBox1", false}, {"CheckBox2", false},
                                                   {"CheckBox3", true}, {"CheckBox4", true}, {"CheckBox5", true},
                                                   {"bsSkinLabel2", false}, {"bsSkinLabel3", false}};
    for (auto [name, ticked] : boxes)
        EXPECT_EQ(child<QCheckBox>(w, name)->isChecked(), ticked) << name;
    EXPECT_EQ(child<QLineEdit>(w, "bsSkinEdit3")->text(), "1");
    EXPECT_EQ(child<QLineEdit>(w, "bsSkinEdit4")->text(), "1");
    EXPECT_EQ(child<QDateEdit>(w, "bsSkinDateEdit1")->date(), QDate::currentDate().addDays(-365));
    EXPECT_EQ(child<QLineEdit>(w, "edtDpath")->text(), db.folder() + "/backup");
    // A child widget counts as visible only once its window is shown, so this and the opposite
    // check further down need the show() before them.
    EXPECT_TRUE(child<QGroupBox>(w, "gpkcini")->isVisible());
    EXPECT_EQ(gridRows(w, "DBGrid1").recordCount(), 3) << "the formats with XH 1";
    EXPECT_FALSE(QFileInfo::exists(programDir.filePath("SecScreen.dll"))) << "opening writes nothing";

    // A slogan written before shows; without the initialisation allowed its group is hidden.
    IniFile::writeString(programDir.filePath("SecScreen.dll"), "SECSCREEN", "TITLE", "欢迎光临");
    SystemInitAllowed = false;
    // A mode that is a row of the combo box selects that row, so 2 gives index 2, while the 10
    // used above lies outside the list and gives -1.
    RoundingMode = 2;
    TFrm_data again(nullptr, programDir.path());
    again.show();
    EXPECT_EQ(child<QLineEdit>(again, "Edit1")->text(), "欢迎光临");
    EXPECT_FALSE(child<QGroupBox>(again, "gpkcini")->isVisible());
    EXPECT_EQ(child<QComboBox>(again, "cmbJD")->currentIndex(), 2);
}

TEST_F(ParametersWindow, SaveWritesTheParametersInOrderThenTheTemplateInUse)
{
    // The window takes over the fixture's values when it opens, so the controls not touched below
    // keep them and are saved with them: PrescriptionHold is true and comes back as CFZC=1.
    TFrm_data w(nullptr, programDir.path());
    w.show();
    child<QLineEdit>(w, "Edit1")->setText("新标语");
    child<QLineEdit>(w, "Edit2")->setText("50");
    child<QCheckBox>(w, "CheckBox1")->setChecked(true); // DJXG
    child<QCheckBox>(w, "CheckBox4")->setChecked(false); // FPXG
    child<QCheckBox>(w, "CheckBox6")->setChecked(true); // SFCZ
    child<QComboBox>(w, "cmbJD")->setCurrentIndex(1);
    // Record numbers start at 1. Row 1 is SFFPGD.rmf, the template in use at this point, so moving
    // to row 2 makes the save switch to SFFPZJ.rmf.
    gridRows(w, "DBGrid1").setRecNo(2);
    child<QPushButton>(w, "Button1")->click();

    EXPECT_EQ(messages.messageTexts(), QStringList{"成功！"});
    EXPECT_EQ(messages.messages().value(0).icon, Icon::Information);
    // Eight updates in a fixed order, one per parameter. CFZC, CFXG and SRFF were not changed and
    // are written all the same, so the save doesn't compare old and new values.
    EXPECT_EQ(writes(), "SFJD=50,DJXG=1,FPXG=0,CFZC=1,CFXG=0,SRFF=0,SFCZ=1,JDFS=1");
    // The copies in memory follow the save at once, so the running program works with the new
    // flags. The rounding unit is the exception: 50 is stored while ChargePrecision stays 10.
    EXPECT_EQ(RoundingMode, 1);
    EXPECT_TRUE(PriceEditable);
    EXPECT_FALSE(InvoiceDateEditable);
    EXPECT_TRUE(ChargeRounding);
    EXPECT_TRUE(PrescriptionHold);
    EXPECT_EQ(ChargePrecision, 10) << "the unit applies from the next start";
    EXPECT_EQ(InvoiceReport, "SFFPZJ.rmf");
    EXPECT_EQ(fprpt(), "SFFPZJ.rmf");
    EXPECT_EQ(slogan(), "(none)") << "this button leaves the slogan alone";

    // No rounding mode chosen: -1.
    messages.clearRecords();
    exec("DELETE FROM WRITES");
    // An empty selection is a valid choice here, unlike an empty unit: the combo's index -1 goes
    // into the table and the global unchanged.
    child<QComboBox>(w, "cmbJD")->setCurrentIndex(-1);
    child<QPushButton>(w, "Button1")->click();
    EXPECT_EQ(messages.messageTexts(), QStringList{"成功！"});
    EXPECT_TRUE(writes().endsWith(",JDFS=-1")) << writes().toStdString();
    EXPECT_EQ(RoundingMode, -1);
}

// The list shows the template in use when its key matches exactly; otherwise its first row,
// which saving makes the one in use.
TEST_F(ParametersWindow, TheTemplateInUseIsMatchedExactlyElseTheFirstFormat)
{
    const std::pair<const char *, const char *> cases[] = {
        {"SFFPZK.rmf", "SFFPZK.rmf"}, {"sffpzk.rmf", "SFFPGD.rmf"}, {"JSD.rmf", "SFFPGD.rmf"}, {"", "SFFPGD.rmf"}};
    for (auto [inUse, shown] : cases) {
        SCOPED_TRACE(inUse);
        // Has to be set before the window is built, because the row is picked while it opens.
        InvoiceReport = QLatin1String(inUse);
        TFrm_data w(nullptr, programDir.path());
        w.show();
        EXPECT_EQ(currentFormat(w), shown);
        // Saves without touching the list. With "sffpzk.rmf" in use, the differing case finds no
        // match, row 1 is shown, and this click puts SFFPGD.rmf into both the global and the
        // settings file.
        child<QPushButton>(w, "Button1")->click();
        EXPECT_EQ(InvoiceReport, shown);
        EXPECT_EQ(fprpt(), shown);
    }
}

TEST_F(ParametersWindow, AFailingWriteEndsTheSaveWithFailureKeepingWhatWasWritten)
{
    struct Case
    {
        const char *what;
        // Null when the case needs no trigger; the text is run before the window opens and the
        // trigger is dropped after the round.
        const char *trigger;
        bool settingsBlocked;
        // When set, the settings file is replaced by a folder of the same name for the round.
        const char *written;
        const char *invoiceReport; // in memory afterwards
    };
    // The first case stops at the fourth update: the three before it stay, so the updates are not
    // undone together, and the template step is not reached. The second passes all eight updates
    // and fails at the settings file, by which time the global already names SFFPZJ.rmf. The
    // template is thus taken into memory before it is written to the file.
    const Case cases[] = {
        {"the fourth parameter",
         "CREATE TRIGGER fail BEFORE UPDATE ON ZD_CONFIG WHEN NEW.BZ='CFZC' BEGIN SELECT RAISE(ABORT, 'no'); END",
         false, "SFJD=10,DJXG=0,FPXG=1", "SFFPGD.rmf"},
        {"the settings file", nullptr, true, "SFJD=10,DJXG=0,FPXG=1,CFZC=1,CFXG=0,SRFF=0,SFCZ=0,JDFS=0", "SFFPZJ.rmf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clearRecords();
        exec("DELETE FROM WRITES");
        // The previous round may have changed these globals, and the window reads them on opening,
        // so every round begins from the same state.
        InvoiceReport = "SFFPGD.rmf";
        RoundingMode = 0;
        if (c.trigger)
            exec(QLatin1String(c.trigger));
        QByteArray settings;
        if (c.settingsBlocked) {
            // The bytes are kept because the file is removed next; they are written back at the
            // end of the round, so that later reads find the original settings.
            settings = IniFile::readFile(WinIniPath());
            ASSERT_TRUE(QFile::remove(WinIniPath()));
            ASSERT_TRUE(QDir().mkpath(WinIniPath())) << "a folder where win.ini would be written";
        }
        {
            // The window lives in this inner block and is gone before the trigger is dropped and
            // the settings file is put back.
            TFrm_data w(nullptr, programDir.path());
            w.show();
            child<QComboBox>(w, "cmbJD")->setCurrentIndex(2);
            gridRows(w, "DBGrid1").setRecNo(2);
            // The last choice counts: index 2 is replaced by 0 before the save, so the log of the
            // second case ends in JDFS=0.
            child<QComboBox>(w, "cmbJD")->setCurrentIndex(0);
            child<QPushButton>(w, "Button1")->click();
        }
        EXPECT_EQ(messages.messageTexts(), QStringList{"失败！"});
        EXPECT_EQ(messages.messages().value(0).icon, Icon::Information);
        EXPECT_EQ(writes(), c.written);
        EXPECT_EQ(InvoiceReport, c.invoiceReport);
        if (c.trigger)
            exec("DROP TRIGGER fail");
        if (c.settingsBlocked) {
            // The path is a folder at this point and must be removed as one before a file of that
            // name can be created again.
            ASSERT_TRUE(QDir(WinIniPath()).removeRecursively());
            QFile file(WinIniPath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        EXPECT_NE(fprpt(), "SFFPZJ.rmf");
    }
}

TEST_F(ParametersWindow, ARoundingUnitThatIsNoPositiveWholeNumberIsRefused)
{
    TFrm_data w(nullptr, programDir.path());
    w.show();
    auto *unit = child<QLineEdit>(w, "Edit2");
    // setText bypasses the filter on typed keys that is tested below, so the save itself has to
    // refuse these. "0000" shows that the value is judged as a number and not by comparing it with
    // "0".
    for (const char *text : {"-5", "0", "", "-", "0000"}) {
        SCOPED_TRACE(text);
        messages.clearRecords();
        unit->setText(QLatin1String(text));
        child<QPushButton>(w, "Button1")->click();
        EXPECT_EQ(messages.messageTexts(), QStringList{"收费精度必须大于0"});
        EXPECT_EQ(messages.messages().value(0).icon, Icon::None);
        // The unit is checked before the first update, so a refusal leaves no parameter half
        // saved.
        EXPECT_EQ(writes(), "");
    }
    // Letters are not taken as they are typed.
    unit->setText("12");
    unit->setFocus();
    // setText leaves the caret at the end, so the keys are appended to "12"; the letter and the
    // point are dropped and the 3 stays, giving "123".
    QTest::keyClicks(unit, "a.3");
    EXPECT_EQ(unit->text(), "123");
    for (const char *name : {"bsSkinEdit3", "bsSkinEdit4"}) {
        auto *counter = child<QLineEdit>(w, name);
        counter->setText("");
        QTest::keyClicks(counter, "-x7");
        EXPECT_EQ(counter->text(), "7") << name;
    }
}

TEST_F(ParametersWindow, PurgeWritesTheSloganFirstThenAsksAndShowsTheDayUnpadded)
{
    // OLD lies half a day before the chosen date and NEW exactly at its first moment. The purge
    // must take the first and keep the second, so the chosen day itself is not part of what is
    // deleted.
    exec("INSERT INTO MZ_SF(SFID, CFID, RQ) VALUES('OLD', 1, '2024-03-04 12:00:00'), ('NEW', 1, '2024-03-05 00:00:00')");
    // Both lines carry the same CFID, so they can be told apart only by SFID. A purge that chose
    // lines by CFID would take the kept charge's line too.
    exec("INSERT INTO MZ_CF(CFID, SFID, BM) VALUES(1, 'OLD', '01'), (1, 'NEW', '01')");
    // Both counters get the same value, so that a restart of the wrong one, or of both, shows up
    // in the checks after the purge.
    exec("UPDATE ZD_CONFIG SET ID=300 WHERE BZ IN ('MZH', 'CFID')");
    TFrm_data w(nullptr, programDir.path());
    w.show();
    child<QLineEdit>(w, "Edit1")->setText("早日康复");
    child<QDateEdit>(w, "bsSkinDateEdit1")->setDate(QDate(2024, 3, 5));

    // Answered No: the slogan is written all the same, nothing is deleted.
    messages.answer(Answer::No);
    child<QPushButton>(w, "RzButton1")->click();
    EXPECT_EQ(slogan(), "早日康复");
    ASSERT_EQ(messages.questions().size(), 1);
    EXPECT_EQ(messages.questions().value(0).text, "确认整理数据前做好数据库备份?");
    EXPECT_EQ(messages.questions().value(0).icon, Icon::Information);
    EXPECT_TRUE(messages.messageTexts().isEmpty());
    EXPECT_EQ(scalar("SELECT count(*) FROM MZ_SF").toInt(), 2);

    // Yes, with the outpatient counter restarted.
    messages.clearRecords();
    child<QLineEdit>(w, "Edit1")->setText("祝您健康");
    // This box and bsSkinEdit4 belong to MZH, which goes from 300 to 0. The box for CFID stays
    // unticked, so the 1 standing in its edit is ignored and CFID keeps 300.
    child<QCheckBox>(w, "bsSkinLabel3")->setChecked(true);
    child<QLineEdit>(w, "bsSkinEdit4")->setText("0");
    messages.answer(Answer::Yes);
    child<QPushButton>(w, "RzButton1")->click();
    EXPECT_EQ(slogan(), "祝您健康");
    EXPECT_EQ(messages.messageTexts(), QStringList{"2024-3-5之前数据清除成功！"});
    EXPECT_EQ(messages.messages().value(0).icon, Icon::Information);
    EXPECT_EQ(scalar("SELECT group_concat(SFID) FROM MZ_SF").toString(), "NEW");
    EXPECT_EQ(scalar("SELECT group_concat(SFID) FROM MZ_CF").toString(), "NEW") << "the kept charge's line stays";
    EXPECT_EQ(scalar("SELECT ID FROM ZD_CONFIG WHERE BZ='MZH'").toInt(), 0);
    EXPECT_EQ(scalar("SELECT ID FROM ZD_CONFIG WHERE BZ='CFID'").toInt(), 300);

    // A counter that is no number: nothing at all is deleted, and the failure is told.
    exec("INSERT INTO MZ_SF(SFID, RQ) VALUES('OLDER', '2020-01-01 00:00:00')");
    messages.clearRecords();
    child<QCheckBox>(w, "bsSkinLabel2")->setChecked(true);
    child<QLineEdit>(w, "bsSkinEdit3")->setText("x1");
    messages.answer(Answer::Yes);
    child<QPushButton>(w, "RzButton1")->click();
    EXPECT_EQ(messages.messageTexts(), QStringList{"数据清除失败！"});
    EXPECT_EQ(scalar("SELECT count(*) FROM MZ_SF").toInt(), 2);

    // A slogan file that cannot be written is told; the question still follows.
    ASSERT_TRUE(QFile::remove(programDir.filePath("SecScreen.dll")));
    // A folder under the slogan file's name makes writing the file fail.
    ASSERT_TRUE(QDir().mkpath(programDir.filePath("SecScreen.dll")));
    messages.clearRecords();
    messages.answer(Answer::No);
    child<QPushButton>(w, "RzButton1")->click();
    // The No keeps the purge from adding a result message, so the single message here is the
    // warning about the slogan file.
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages().value(0).icon, Icon::Warning);
    EXPECT_TRUE(messages.messages().value(0).text.contains(programDir.filePath("SecScreen.dll")));
    EXPECT_EQ(messages.questions().size(), 1);
}

TEST_F(ParametersWindow, BackupAndRestoreThroughTheWindowWithTheFolderDialog)
{
    // Held in an optional so that the test can end it at a chosen point, after both data modules
    // have closed their connections.
    std::optional<TestConnectionClosed> closed;
    closed.emplace();
    TFrm_data w(nullptr, programDir.path());
    w.show();
    auto *source = child<QLineEdit>(w, "RzButtonEdit2");
    auto *target = child<QLineEdit>(w, "edtDpath");

    // A cancel before any choice empties the edit; a chosen folder fills it.
    child<QToolButton>(w, "RzButtonEdit2Button")->click();
    ASSERT_EQ(messages.modals().size(), 1);
    EXPECT_EQ(messages.modals().value(0).title, "Select folder");
    EXPECT_EQ(source->text(), "");
    const QString chosen = db.folder() + "/chosen";
    ASSERT_TRUE(QDir().mkpath(chosen));
    // The handler serves one dialog: it stands in for the user, and the code it returns tells the
    // window that a folder was accepted. The next click has no handler and is a cancel again.
    messages.onModal([&](QDialog &d) {
        auto &dialog = dynamic_cast<QFileDialog &>(d);
        EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
        dialog.setDirectory(db.folder());
        dialog.selectFile(chosen);
        return int(QDialog::Accepted);
    });
    child<QToolButton>(w, "edtDpathButton")->click();
    EXPECT_EQ(target->text(), chosen);
    // A cancel later: the folder chosen last.
    child<QToolButton>(w, "RzButtonEdit2Button")->click();
    // The folder was chosen through the other button, so both buttons share the last choice, and a
    // cancel writes it into the edit.
    EXPECT_EQ(source->text(), chosen);

    child<QPushButton>(w, "RzButton2")->click();
    EXPECT_EQ(messages.messageTexts(), QStringList{"数据备份完成！"});
    EXPECT_EQ(IntegrityOf(chosen + "/test.mdb"), "ok");

    // A charge after the backup goes with the restore.
    ASSERT_TRUE(RunSql(dm.tmpqry, "INSERT INTO MZ_SF(SFID, RQ) VALUES('AFTER', '2024-01-01 00:00:00')"));
    messages.clearRecords();
    child<QPushButton>(w, "bsSkinSpeedButton3")->click();
    EXPECT_EQ(messages.messageTexts(), QStringList{"数据恢复完成！"});
    // Read through dm, this shows that its connection works again once the restore is over.
    EXPECT_EQ(dm.GetConfigValue("MZH"), 0);
    EXPECT_EQ(gridRows(w, "DBGrid1").recordCount(), 3) << "the list reads the restored file";
    EXPECT_EQ(QDir(chosen).entryList(QDir::Files | QDir::Hidden), QStringList{"test.mdb"})
        << "a copy without log files is read as it lies, nothing left beside it";
    // A write after the restore must succeed and must survive the failed attempts below.
    ASSERT_TRUE(RunSql(dm.tmpqry, "INSERT INTO MZ_SF(SFID, RQ) VALUES('NEXT', '2024-02-01 00:00:00')"));

    // Failures: the database's own folder as destination or source, a folder without a database.
    messages.clearRecords();
    target->setText(db.folder());
    child<QPushButton>(w, "RzButton2")->click();
    source->setText(db.folder());
    child<QPushButton>(w, "bsSkinSpeedButton3")->click();
    source->setText(programDir.path());
    child<QPushButton>(w, "bsSkinSpeedButton3")->click();
    EXPECT_EQ(messages.messageTexts(), (QStringList{"数据备份出错！", "数据恢复出错！", "数据恢复出错！"}));
    for (const auto &m : messages.messages())
        EXPECT_EQ(m.icon, Icon::Information);

    // The modules let go of the file before scalar() opens it, so the last check reads what is
    // stored in the file. NEXT alone means that the restore dropped AFTER and that the three
    // failures changed nothing.
    dm.ADOConnection1.close();
    dmjxc.ADOConnection1.close();
    closed.reset();
    EXPECT_EQ(scalar("SELECT group_concat(SFID) FROM MZ_SF").toString(), "NEXT");
}

TEST_F(ParametersWindow, InitialisationEmptiesTheTablesOnYesAndTheGroupStays)
{
    exec("INSERT INTO MZ_SF(SFID, RQ) VALUES('A', '2024-01-01 00:00:00')");
    exec("INSERT INTO STOREQTY(GOODSID, QTY) VALUES('01', 5)");
    TFrm_data w(nullptr, programDir.path());
    w.show();
    auto *init = child<QPushButton>(w, "btnIniKC");

    messages.answer(Answer::No);
    init->click();
    EXPECT_EQ(messages.questionTexts(), QStringList{"确认清除所有的业务数据记录?"});
    EXPECT_EQ(scalar("SELECT count(*) FROM MZ_SF").toInt(), 1);

    // A failure shows nothing and leaves "KINI".
    exec("CREATE TRIGGER fail BEFORE DELETE ON OUTDSTORE BEGIN SELECT RAISE(ABORT, 'no'); END");
    exec("INSERT INTO OUTDSTORE(DH) VALUES('X')");
    messages.answer(Answer::Yes);
    init->click();
    EXPECT_TRUE(messages.messageTexts().isEmpty());
    // The charge is still there although the user agreed, so a failure in one table must not leave
    // the charges emptied.
    EXPECT_EQ(scalar("SELECT count(*) FROM MZ_SF").toInt(), 1);
    EXPECT_EQ(scalar("SELECT ID FROM ZD_CONFIG WHERE BZ='KINI'").toInt(), 1);
    exec("DROP TRIGGER fail");

    messages.answer(Answer::Yes);
    init->click();
    EXPECT_EQ(messages.messageTexts(), QStringList{"库存初始化成功！"});
    for (const QString &t : BusinessTables)
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(t)).toInt(), 0) << t.toStdString();
    // The stored flag is cleared while the copy in memory stays true. The group goes by the copy,
    // so the button remains usable and the second run below works with KINI already at 0.
    EXPECT_EQ(scalar("SELECT ID FROM ZD_CONFIG WHERE BZ='KINI'").toInt(), 0);
    EXPECT_TRUE(SystemInitAllowed);
    EXPECT_TRUE(init->isVisible()) << "until the next start";

    // Again in the same run.
    exec("INSERT INTO MZ_SF(SFID, RQ) VALUES('B', '2024-01-01 00:00:00')");
    messages.answer(Answer::Yes);
    init->click();
    EXPECT_EQ(scalar("SELECT count(*) FROM MZ_SF").toInt(), 0);
}

TEST_F(ParametersWindow, KeyboardAloneReachesEveryControlAndSpaceAtOnceChangesNothing)
{
    // The lambda closes its connection before the window opens and keeps the state of the whole
    // database as text for comparison.
    const QString before = [&] {
        Sql s(db.databaseFile());
        return DatabaseState(s);
    }();
    TFrm_data w(nullptr, programDir.path());
    w.show();
    // Qt gives keyboard focus only inside the active window, and the change takes effect through
    // events. Without these two lines there might be no focus widget to send keys to.
    QApplication::setActiveWindow(&w);
    QApplication::processEvents();
    // Focus starts on the list and not on a button, so a Space pressed straight away can't set off
    // a save, a purge or a restore.
    ASSERT_EQ(QApplication::focusWidget(), child<DBGrid>(w, "DBGrid1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_TRUE(messages.questions().isEmpty());
    EXPECT_TRUE(messages.messages().isEmpty());
    {
        Sql s(db.databaseFile());
        EXPECT_EQ(DatabaseState(s), before);
    }

    // Tab goes round every control in the order of the window.
    const QStringList expected = {"DBGrid1", "Button1", "bsSkinDateEdit1", "bsSkinLabel2", "bsSkinEdit3",
                                  "bsSkinLabel3", "bsSkinEdit4", "RzButton1", "RzButtonEdit2",
                                  "RzButtonEdit2Button", "bsSkinSpeedButton3", "edtDpath", "edtDpathButton",
                                  "RzButton2", "btnIniKC", "RzBitBtn1", "Edit1", "CheckBox6", "cmbJD", "Edit2",
                                  "CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5"};
    QStringList reached;
    // The limit of 60 leaves room for controls that need more than one Tab among the 25 expected,
    // and ends the loop if the focus gets stuck.
    for (int i = 0; i < 60 && reached.size() < expected.size(); ++i) {
        QWidget *at = QApplication::focusWidget();
        QString name = at ? at->objectName() : QString();
        // The date edit's own line edit stands for it.
        if (at && at->parentWidget() && qobject_cast<QDateEdit *>(at->parentWidget()))
            name = at->parentWidget()->objectName();
        // A control that keeps the focus over several Tabs is noted once, and widgets without a
        // name are passed over.
        if (!name.isEmpty() && (reached.isEmpty() || reached.last() != name))
            reached << name;
        QTest::keyClick(at, Qt::Key_Tab);
    }
    EXPECT_EQ(reached, expected);

    // A letter typed into the unit is refused; Enter on the save button saves.
    auto *unit = child<QLineEdit>(w, "Edit2");
    unit->setFocus(Qt::TabFocusReason);
    // Focus by Tab selects the whole text of a line edit, so typing would replace it. End drops
    // the selection and the 5 is appended to "10", giving "105".
    QTest::keyClick(unit, Qt::Key_End);
    QTest::keyClicks(unit, "x5");
    EXPECT_EQ(unit->text(), "105");
    // Enter inside an edit starts nothing.
    QTest::keyClick(unit, Qt::Key_Return);
    EXPECT_TRUE(messages.messages().isEmpty());
    auto *save = child<QPushButton>(w, "Button1");
    save->setFocus(Qt::TabFocusReason);
    QTest::keyClick(save, Qt::Key_Return);
    EXPECT_EQ(messages.messageTexts(), QStringList{"成功！"});
    EXPECT_EQ(scalar("SELECT ID FROM ZD_CONFIG WHERE BZ='SFJD'").toInt(), 105);

    // Space on the close button closes the window.
    auto *close = child<QPushButton>(w, "RzBitBtn1");
    close->setFocus(Qt::TabFocusReason);
    QTest::keyClick(close, Qt::Key_Space);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(ParametersWindow, TheActionOpensTheWindow)
{
    registerCoreWindows();
    ASSERT_TRUE(hasFunctionWindow("Actdata"));
    // The checks sit in the handler because the window exists only while the modal call runs.
    // Frm_data points to it during that time and must be null again afterwards.
    messages.onModal([&](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), "参数设置");
        EXPECT_NE(qobject_cast<TFrm_data *>(&d), nullptr);
        EXPECT_EQ(Frm_data, &d);
        return int(QDialog::Rejected);
    });
    // True reports that a window was opened for the action, not how it was closed: the handler
    // answers Rejected.
    EXPECT_TRUE(OpenFunctionWindow("Actdata", nullptr));
    EXPECT_EQ(Frm_data, nullptr);
}
