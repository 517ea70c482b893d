// Held prescriptions at the charging window: holding a computed charge into its two files and
// opening the next, recalling it under new numbers through the picker, the picker's list, keys
// and delete, names refused before anything is written, and the hidden clearing of every hold.
#include "ChargingWindowFixture.h"
#include "HeldPrescriptionPicker.h"
#include "HeldPrescriptions.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMap>

namespace {

Money yuan(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

class HeldPrescriptionsWindowTest : public ChargingWindowFixture
{
protected:
    // A patient with a doctor, the payment "记帐", two lines and, when asked, the contract unit
    // 恒远机械厂 (90 percent on western drugs), computed.
    void enterCharge(const QString &name, bool withUnit = false)
    {
        focusOn("bsSkinEdit1");
        type(name);
        key(Qt::Key_Tab); // the name exit draws the outpatient number
        key(Qt::Key_Down); // "女"
        key(Qt::Key_Tab);
        type(QStringLiteral("35"));
        key(Qt::Key_Tab);
        type(QStringLiteral("1002"));
        key(Qt::Key_Tab);
        ASSERT_EQ(focus(), control("ckzk"));
        if (withUnit) {
            if (!control<QCheckBox>("ckzk")->isChecked())
                key(Qt::Key_Space);
            key(Qt::Key_Tab);
            ASSERT_EQ(focus(), control("dbhtdw"));
            listPicks(2);
            key(Qt::Key_F2);
            key(Qt::Key_Tab);
        }
        toTheLines();
        enterLine(QStringLiteral("1001"), QStringLiteral("2"));
        enterLine(QStringLiteral("1002"), QStringLiteral("3"));
        focusOn("bsSkinDBComboBox1");
        key(Qt::Key_Down); // "记帐"
        compute();
        messages.clearRecords();
    }
    void hold()
    {
        focusOn("RzButton1");
        key(Qt::Key_Return);
    }
    // The next picker: shown as the recall shows it and driven by act; left with "退出" unless
    // act closed it.
    void picker(std::function<void(TFrm_selectCF &)> act)
    {
        messages.onModal([this, act](QDialog &dialog) {
            auto *picker = qobject_cast<TFrm_selectCF *>(&dialog);
            if (!picker)
                return int(QDialog::Rejected);
            pickerOwner = dialog.parentWidget();
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            QApplication::processEvents();
            act(*picker);
            if (dialog.isVisible())
                ::child<QPushButton>(dialog, QStringLiteral("RzBitBtn2"))->click();
            QApplication::processEvents();
            return dialog.result();
        });
    }
    // Recalls key: the picker's row of that key selected by the keyboard, then Enter.
    void recall(const QString &key)
    {
        picker([key](TFrm_selectCF &p) {
            QListWidget *list = ::child<QListWidget>(p, QStringLiteral("lstCF"));
            selectByKeys(*list, key);
            QTest::keyClick(list, Qt::Key_Return);
        });
        focusOn("RzButton2");
        this->key(Qt::Key_Return);
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
    }
    static void selectByKeys(QListWidget &list, const QString &key)
    {
        list.setFocus();
        QTest::keyClick(&list, Qt::Key_Home);
        for (int i = 0; i < list.count() && list.currentItem()->text() != key; ++i)
            QTest::keyClick(&list, Qt::Key_Down);
        ASSERT_EQ(list.currentItem()->text(), key);
        ASSERT_TRUE(list.currentItem()->isSelected());
    }
    static QStringList items(const QListWidget &list)
    {
        QStringList texts;
        for (int i = 0; i < list.count(); ++i)
            texts << list.item(i)->text();
        return texts;
    }
    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }

    QString file(const QString &name) const { return QDir(programFolder.path()).filePath(name); }
    QByteArray bytes(const QString &name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QString &name, const QByteArray &content) const
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // The rows of a held file as the files keep them, each field by name.
    QList<QMap<QString, QString>> heldRows(const QString &name, QStringList *fields = nullptr) const
    {
        MemDataSet held;
        held.loadFromFile(file(name));
        if (fields) {
            fields->clear();
            for (const auto &def : held.fieldDefs())
                *fields << def.name;
        }
        QList<QMap<QString, QString>> rows;
        for (held.first(); !held.eof(); held.next()) {
            QMap<QString, QString> row;
            for (Field *f : held.fields())
                row.insert(f->name(), f->asString());
            rows << row;
        }
        return rows;
    }
    // The current row of a dataset, each of fields by name.
    static QMap<QString, QString> rowOf(const DataSet &rows, const std::vector<MemDataSet::FieldDef> &fields)
    {
        QMap<QString, QString> row;
        for (const auto &def : fields)
            row.insert(def.name, rows.fieldByName(def.name).asString());
        return row;
    }
    QList<QMap<QString, QString>> lineValues() const
    {
        QList<QMap<QString, QString>> found;
        DataSet &rows = lineRows();
        for (int pos = 0; pos < rows.recordCount(); ++pos) {
            QMap<QString, QString> row;
            for (const auto &def : HeldLineFields())
                row.insert(def.name, rows.valueAt(pos, rows.fieldByName(def.name)).toString());
            row.insert(QStringLiteral("YDJ"), rows.valueAt(pos, rows.fieldByName(u"YDJ")).toString());
            found << row;
        }
        return found;
    }
    QString headerAt(int pos, const char16_t *field) const
    {
        return header().valueAt(pos, header().fieldByName(field)).toString();
    }
    // Every file under folder, relative to it.
    static QStringList filesUnder(const QString &folder)
    {
        QStringList found;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(folder).relativeFilePath(it.next());
        found.sort();
        return found;
    }
    bool hasMessage(const QString &text, const QString &caption = QString()) const
    {
        for (const auto &m : messages.messages()) {
            if (m.text == text && m.caption == caption)
                return m.caption != QStringLiteral("提示") || m.icon == Dialogs::Icon::None;
        }
        return false;
    }

    void editHeader()
    {
        if (header().state() == DataSetState::Browse)
            header().edit();
    }

    QWidget *pickerOwner = nullptr;
    const QString kHint = QStringLiteral("提示");
};

TEST_F(HeldPrescriptionsWindowTest, TheHoldAndRecallButtonsShowOnlyWithThePrescriptionHoldParameter)
{
    open();
    EXPECT_TRUE(control("RzButton1")->isVisible());
    EXPECT_TRUE(control("RzButton2")->isVisible());
    EXPECT_FALSE(control("RzButton3")->isVisible());
    window.hide();
    db.exec(QStringLiteral("UPDATE ZD_CONFIG SET ID=0 WHERE BZ='CFZC'"));
    open();
    EXPECT_FALSE(control("RzButton1")->isVisible());
    EXPECT_FALSE(control("RzButton2")->isVisible());
}

TEST_F(HeldPrescriptionsWindowTest, AHoldNeedsANameAndACompute)
{
    open();
    toTheLines();
    enterLine(QStringLiteral("1001"));
    for (const char *name : {"", "   "}) {
        focusOn("bsSkinEdit1");
        control<QLineEdit>("bsSkinEdit1")->selectAll();
        type(QString::fromLatin1(name));
        messages.clearRecords();
        hold();
        EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("输入姓名再暂存处方!")}) << '"' << name << '"';
        EXPECT_TRUE(hasMessage(QStringLiteral("输入姓名再暂存处方!"), kHint));
    }
    focusOn("bsSkinEdit1");
    type(QStringLiteral("张三"));
    messages.clearRecords();
    hold();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, QStringLiteral("先进行计算费用!"));
    EXPECT_EQ(messages.messages()[0].icon, Dialogs::Icon::Information);
    // Nothing written, the charge still on screen.
    EXPECT_EQ(filesUnder(programFolder.path()), QStringList());
    EXPECT_EQ(headerText(u"SFID"), QStringLiteral("202403050001"));
    EXPECT_EQ(cell(0, 0), QStringLiteral("1001"));
}

TEST_F(HeldPrescriptionsWindowTest, HoldThenRecallBringsEveryHeldFieldBackUnderNewNumbers)
{
    // The order in which the counters are drawn.
    db.exec(QStringLiteral("CREATE TABLE DrawLog (BZ TEXT)"));
    db.exec(QStringLiteral("CREATE TRIGGER DrawLogged AFTER UPDATE ON ZD_CONFIG BEGIN "
                           "INSERT INTO DrawLog (BZ) VALUES (NEW.BZ); END"));
    open();
    enterCharge(QStringLiteral("张三"), true);
    ASSERT_EQ(headerText(u"HTDW"), QStringLiteral("恒远机械厂"));
    ASSERT_EQ(header().fieldByName(u"FY").asMoney(), yuan("48.96")); // 2 x 11.25 + 3 x 8.82
    header().checkBrowseMode();
    const QMap<QString, QString> heldHeader = rowOf(header(), HeldHeaderFields());
    const auto heldLines = lineValues();
    ASSERT_EQ(heldLines.size(), 2);

    hold();
    expectNoBoxes();
    // Two files beside the program, named by the name and the charge number.
    const QString held = QStringLiteral("张三202403050001");
    EXPECT_EQ(filesUnder(programFolder.path()), (QStringList{held + "TmpBH.xml", held + "TmpCF.xml"}));
    QStringList fields;
    const auto headerFile = heldRows(held + "TmpBH.xml", &fields);
    EXPECT_EQ(fields, (QStringList{"CFID", "CZRY", "YS", "MZH", "XM", "XB", "NL", "FY", "STATE", "FPH",
                                   "RQ", "SFFS", "SFID", "SSFY", "ZK"}));
    ASSERT_EQ(headerFile.size(), 1);
    EXPECT_EQ(headerFile[0], heldHeader);
    const auto linesFile = heldRows(held + "TmpCF.xml", &fields);
    EXPECT_EQ(fields, (QStringList{"CFID", "BM", "STATE", "ZL", "DJ", "FY", "SFID"}));
    ASSERT_EQ(linesFile.size(), 2);
    EXPECT_EQ(linesFile[1][QStringLiteral("DJ")], QStringLiteral("8.82"));

    // A fresh charge with new numbers; the held one's are not given back.
    EXPECT_EQ(header().recordCount(), 1);
    EXPECT_TRUE(headerText(u"XM").isEmpty());
    EXPECT_EQ(headerText(u"SFID"), QStringLiteral("202403050002"));
    EXPECT_EQ(counter("CFID"), 2);
    EXPECT_EQ(focus(), control("bsSkinEdit1"));
    EXPECT_TRUE(lineRows().isEmpty());

    // The next patient is charged meanwhile; later, another cashier takes the held one up.
    focusOn("bsSkinEdit1");
    type(QStringLiteral("李四"));
    key(Qt::Key_Tab);
    toTheLines();
    enterLine(QStringLiteral("1003"));
    ASSERT_EQ(counter("MZH"), 2);
    OperatorCode = QStringLiteral("2002");
    SetChargeClock([] { return kChargingOpened.addSecs(3600); });
    db.exec(QStringLiteral("UPDATE ZD_YP SET DJ=13 WHERE BM='1001'"));
    db.exec(QStringLiteral("DELETE FROM DrawLog"));
    messages.clearRecords();

    recall(held);
    expectNoBoxes();
    EXPECT_EQ(pickerOwner, &window);
    EXPECT_EQ(Frm_selectCF, nullptr);

    // The fresh header row with an empty name, then the held charge, on screen.
    ASSERT_EQ(header().recordCount(), 2);
    EXPECT_TRUE(headerAt(0, u"XM").isEmpty());
    EXPECT_EQ(header().recNo(), 2);
    EXPECT_EQ(control<QLineEdit>("bsSkinEdit1")->text(), QStringLiteral("张三"));
    // New numbers, drawn prescription, charge, outpatient in this order (after the two header
    // rows' own); the operator and the time of the held charge stay.
    QMap<QString, QString> expected = heldHeader;
    expected[QStringLiteral("CFID")] = QStringLiteral("5");
    expected[QStringLiteral("SFID")] = QStringLiteral("202403050005");
    expected[QStringLiteral("MZH")] = QStringLiteral("3");
    expected[QStringLiteral("STATE")] = QStringLiteral("0");
    EXPECT_EQ(rowOf(header(), HeldHeaderFields()), expected);
    EXPECT_EQ(headerText(u"CZRY"), QStringLiteral("2001"));
    EXPECT_EQ(header().fieldByName(u"RQ").asDateTime(), kChargingOpened);
    EXPECT_TRUE(headerText(u"HTDW").isEmpty());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(BZ, ' ') FROM (SELECT BZ FROM DrawLog ORDER BY rowid)"))
                  .toString(),
              QStringLiteral("CFID SFID CFID SFID CFID SFID MZH"));

    // The lines as held under the new numbers; the amount from the held price, the list price
    // the item's of today.
    const auto recalled = lineValues();
    ASSERT_EQ(recalled.size(), 2);
    for (int i = 0; i < 2; ++i) {
        auto want = heldLines[i];
        want[QStringLiteral("CFID")] = QStringLiteral("5");
        want[QStringLiteral("SFID")] = QStringLiteral("202403050005");
        want[QStringLiteral("YDJ")] = recalled[i][QStringLiteral("YDJ")];
        EXPECT_EQ(recalled[i], want) << i;
    }
    EXPECT_EQ(Money::fromDouble(recalled[0][QStringLiteral("YDJ")].toDouble()), yuan("13"));
    EXPECT_EQ(Money::fromDouble(recalled[0][QStringLiteral("FY")].toDouble()), yuan("22.50"));

    // Leaving the name of a recalled charge keeps its outpatient number, sex and payment.
    focusOn("bsSkinEdit1");
    key(Qt::Key_Tab);
    EXPECT_EQ(headerText(u"MZH"), QStringLiteral("3"));
    EXPECT_EQ(headerText(u"XB"), QStringLiteral("女"));
    EXPECT_EQ(headerText(u"SFFS"), QStringLiteral("记帐"));
    EXPECT_EQ(counter("MZH"), 3);

    // Not computed: neither held again nor saved before a compute.
    messages.clearRecords();
    hold();
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("先进行计算费用!")});
    // The held charge is still there to recall.
    EXPECT_TRUE(QFileInfo::exists(file(held + "TmpBH.xml")));
    EXPECT_TRUE(QFileInfo::exists(file(held + "TmpCF.xml")));
}

TEST_F(HeldPrescriptionsWindowTest, ARecalledChargeIsComputedAndSavedAsAnyOther)
{
    // The saved rows of one charge, its numbers, operator and time left out; lines and amounts
    // in their order.
    auto saved = [this](const QString &sfid) {
        const QString header = db.scalar(QStringLiteral(
            "SELECT XM || '/' || XB || '/' || NL || '/' || YS || '/' || SFFS || '/' || printf('%.2f', FY) || '/' "
            "|| printf('%.2f', SSFY) || '/' || COALESCE(ZK, '-') || '/' || COALESCE(FPH, '-') || '/' "
            "|| COALESCE(HTDW, '-') || '/' || STATE FROM MZ_SF WHERE SFID=?"), {sfid}).toString();
        const QString lines = db.scalar(QStringLiteral(
            "SELECT group_concat(r, ' ') FROM (SELECT BM || 'x' || printf('%.2f', ZL) || '@' || printf('%.2f', DJ) "
            "|| '=' || printf('%.2f', FY) || '/' || printf('%.2f', YDJ) || '/' || STATE AS r FROM MZ_CF "
            "WHERE SFID=? ORDER BY rowid)"), {sfid}).toString();
        const QString amounts = db.scalar(QStringLiteral(
            "SELECT group_concat(r, ' ') FROM (SELECT FYLB || '=' || printf('%.2f', FY) || '/' || STATE AS r "
            "FROM MZ_FY WHERE SFID=? ORDER BY rowid)"), {sfid}).toString();
        return (header + " | " + lines + " | " + amounts).toStdString(); // readable when it fails
    };
    auto stock = [this] {
        return db.scalar(QStringLiteral("SELECT group_concat(GOODSID || '=' || printf('%g', QTY), ' ') FROM "
                                        "(SELECT * FROM STOREQTY WHERE GOODSID IN ('1001','1002') ORDER BY GOODSID)"))
            .toString();
    };
    open();
    ASSERT_EQ(stock(), QStringLiteral("1001=180 1002=120"));

    // An ordinary charge, saved at once.
    enterCharge(QStringLiteral("张三"));
    const QString ordinary = headerText(u"SFID");
    key(Qt::Key_F12);
    expectNoBoxes();
    const std::string ordinaryRows = saved(ordinary);
    ASSERT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_SF WHERE SFID=?"), {ordinary}).toInt(), 1);
    ASSERT_EQ(stock(), QStringLiteral("1001=178 1002=117"));

    // The same charge held, and taken up an hour later by another cashier.
    enterCharge(QStringLiteral("张三"));
    const QString held = QStringLiteral("张三") + headerText(u"SFID");
    hold();
    OperatorCode = QStringLiteral("2002");
    SetChargeClock([] { return kChargingOpened.addSecs(3600); });
    recall(held);
    expectNoBoxes();
    const QString sfid = headerText(u"SFID");
    const QString cfid = headerText(u"CFID");
    const QString mzh = headerText(u"MZH");

    // Saved only once computed again.
    key(Qt::Key_F12);
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("先进行计算费用!")});
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_SF")).toInt(), 1);
    messages.clearRecords();
    compute();
    messages.clearRecords();
    key(Qt::Key_F12);
    expectNoBoxes();

    // Written as the ordinary one, under its new numbers, without the nameless fresh header row;
    // its operator and time those of the held charge; its goods off the stock the same.
    EXPECT_EQ(saved(sfid), ordinaryRows);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_SF")).toInt(), 2);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT CFID || '/' || MZH || '/' || CZRY || '/' || RQ FROM MZ_SF WHERE SFID=?"),
                        {sfid})
                  .toString(),
              cfid + '/' + mzh + QStringLiteral("/2001/2024-03-05 10:20:30"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_CF WHERE SFID=? AND CFID=?"), {sfid, cfid}).toInt(), 2);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_CF")).toInt(), 4);
    EXPECT_NE(mzh, db.scalar(QStringLiteral("SELECT MZH FROM MZ_SF WHERE SFID=?"), {ordinary}).toString());
    EXPECT_EQ(stock(), QStringLiteral("1001=176 1002=114"));

    // The next charge opens fresh; the held charge stays to be taken up again.
    EXPECT_EQ(header().recordCount(), 1);
    EXPECT_TRUE(headerText(u"XM").isEmpty());
    EXPECT_GT(headerText(u"SFID"), sfid);
    EXPECT_TRUE(QFileInfo::exists(file(held + "TmpBH.xml")));
    EXPECT_TRUE(QFileInfo::exists(file(held + "TmpCF.xml")));
}

TEST_F(HeldPrescriptionsWindowTest, RecallingTwiceGivesTwoChargesAndHoldingARecalledOneKeepsOnlyIt)
{
    open();
    enterCharge(QStringLiteral("王五"));
    hold();
    const QString held = QStringLiteral("王五202403050001");
    recall(held);
    const QString first = headerText(u"SFID");
    recall(held);
    const QString second = headerText(u"SFID");
    EXPECT_NE(first, second);
    EXPECT_EQ(second, QStringLiteral("202403050008"));
    EXPECT_EQ(lineRows().recordCount(), 2);

    // Held again: that charge alone, its fresh empty header row with it, each line once.
    compute();
    messages.clearRecords();
    hold();
    expectNoBoxes();
    const auto headerFile = heldRows(QStringLiteral("王五") + second + "TmpBH.xml");
    ASSERT_EQ(headerFile.size(), 2);
    EXPECT_TRUE(headerFile[0][QStringLiteral("XM")].isEmpty());
    EXPECT_EQ(headerFile[1][QStringLiteral("XM")], QStringLiteral("王五"));
    EXPECT_EQ(heldRows(QStringLiteral("王五") + second + "TmpCF.xml").size(), 2);
}

TEST_F(HeldPrescriptionsWindowTest, AHeldChargeThatCannotBeReadIsRefusedAndLeftAlone)
{
    open();
    enterCharge(QStringLiteral("张三"));
    hold();
    const QString good = QStringLiteral("张三202403050001");
    const QByteArray heldHeader = bytes(good + "TmpBH.xml");
    struct Case
    {
        const char *why;
        QByteArray header;
        QByteArray lines; // no lines file when null
    };
    const Case cases[] = {
        {"no lines file", heldHeader, QByteArray()},
        {"damaged", heldHeader, "<?xml version=\"1.0\"?><dataset format=\"brelvin-dataset\" version=\"1\"><fields>"},
        {"foreign XML", "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA/></DATAPACKET>", heldHeader},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const QString bad = QStringLiteral("坏") + QString::fromLatin1(c.why).remove(u' ');
        write(bad + "TmpBH.xml", c.header);
        if (!c.lines.isNull())
            write(bad + "TmpCF.xml", c.lines);
        messages.clearRecords();
        recall(bad);
        ASSERT_EQ(messages.messages().size(), 1);
        EXPECT_TRUE(hasMessage(QStringLiteral("提取处方不成功!"), kHint));
        // An empty fresh charge on screen, the files as they were.
        EXPECT_EQ(header().recordCount(), 1);
        EXPECT_TRUE(headerText(u"XM").isEmpty());
        EXPECT_TRUE(lineRows().isEmpty());
        EXPECT_EQ(bytes(bad + "TmpBH.xml"), c.header);
        EXPECT_EQ(QFileInfo::exists(file(bad + "TmpCF.xml")), !c.lines.isNull());
    }
    // The good one still recalls.
    messages.clearRecords();
    recall(good);
    expectNoBoxes();
    EXPECT_EQ(headerText(u"XM"), QStringLiteral("张三"));
    EXPECT_EQ(lineRows().recordCount(), 2);
}

TEST_F(HeldPrescriptionsWindowTest, ACounterThatCannotBeDrawnFailsTheRecall)
{
    open();
    enterCharge(QStringLiteral("张三"));
    hold();
    focusOn("RzButton2"); // the empty fresh charge's name exit has drawn its number
    db.exec(QStringLiteral("DELETE FROM ZD_CONFIG WHERE BZ='MZH'"));
    messages.clearRecords();
    recall(QStringLiteral("张三202403050001"));
    ASSERT_EQ(messages.messages().size(), 2) << messages.messageTexts().join(u'|').toStdString();
    EXPECT_EQ(messages.messages()[0].icon, Dialogs::Icon::Error);
    EXPECT_TRUE(messages.messages()[0].text.contains(QStringLiteral("“MZH”")));
    EXPECT_TRUE(hasMessage(QStringLiteral("提取处方不成功!"), kHint));
    // The prescription and charge numbers were drawn before the outpatient number failed.
    EXPECT_EQ(counter("CFID"), 5);
    EXPECT_EQ(counter("SFID"), 5);
}

TEST_F(HeldPrescriptionsWindowTest, ThePickerListsEveryXmlFileSelectsTheRepeatedKeyAndEnterTakesIt)
{
    open();
    enterCharge(QStringLiteral("张三"));
    hold();
    // The lines file in other letters, as another system may have left it, and a stray file.
    const QString held = QStringLiteral("张三202403050001");
    ASSERT_TRUE(QFile::rename(file(held + "TmpCF.xml"), file(held + "TMPCF.XML")));
    write(QStringLiteral("report2024.Xml"), "<x/>");
    write(QStringLiteral("notes.txt"), "x");

    QStringList listed, tabWalk;
    QString selected;
    picker([&](TFrm_selectCF &p) {
        EXPECT_EQ(p.windowTitle(), QStringLiteral("选择暂存处方"));
        EXPECT_EQ(p.size(), QSize(300, 318));
        QListWidget *list = ::child<QListWidget>(p, QStringLiteral("lstCF"));
        EXPECT_EQ(QApplication::focusWidget(), list);
        listed = items(*list);
        selected = list->selectedItems().isEmpty() ? QString() : list->selectedItems().first()->text();
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            tabWalk << QApplication::focusWidget()->objectName();
        }
        // Enter on the list presses "确定".
        QTest::keyClick(list, Qt::Key_Return);
    });
    focusOn("RzButton2");
    key(Qt::Key_Return);
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();

    EXPECT_EQ(sorted(listed), (QStringList{QStringLiteral("repor"), held}));
    EXPECT_EQ(selected, held);
    EXPECT_EQ(tabWalk, (QStringList{"RzBitBtn3", "RzBitBtn1", "RzBitBtn2", "lstCF"}));
    expectNoBoxes();
    EXPECT_EQ(headerText(u"XM"), QStringLiteral("张三"));
    EXPECT_EQ(lineRows().recordCount(), 2);
}

TEST_F(HeldPrescriptionsWindowTest, OkOrDeleteWithNothingSelectedAsksForOneAndLeavingChangesNothing)
{
    open();
    write(QStringLiteral("report2024.xml"), "<x/>");
    enterCharge(QStringLiteral("张三"));
    int boxesWhileOpen = 0;
    bool stayedOpen = false;
    picker([&](TFrm_selectCF &p) {
        ASSERT_TRUE(::child<QListWidget>(p, QStringLiteral("lstCF"))->selectedItems().isEmpty());
        ::child<QPushButton>(p, QStringLiteral("RzBitBtn1"))->click();
        ::child<QPushButton>(p, QStringLiteral("RzBitBtn3"))->click();
        boxesWhileOpen = int(messages.messages().size());
        stayedOpen = p.isVisible();
        // "退出" by the keyboard.
        ::child<QPushButton>(p, QStringLiteral("RzBitBtn2"))->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    control<QPushButton>("RzButton2")->click();
    QApplication::processEvents();
    EXPECT_EQ(boxesWhileOpen, 2);
    EXPECT_EQ(messages.messageTexts(), (QStringList{QStringLiteral("请选择暂存的处方名"), QStringLiteral("请选择暂存的处方名")}));
    EXPECT_TRUE(hasMessage(QStringLiteral("请选择暂存的处方名"), kHint));
    EXPECT_TRUE(stayedOpen);
    // Left with "退出": the charge on screen is untouched.
    EXPECT_EQ(modalsOf("TFrm_selectCF"), 1);
    EXPECT_EQ(messages.modals().last().result, int(QDialog::Rejected));
    EXPECT_EQ(headerText(u"XM"), QStringLiteral("张三"));
    EXPECT_EQ(headerText(u"SFID"), QStringLiteral("202403050001"));
    EXPECT_EQ(lineRows().recordCount(), 2);
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("report2024.xml"))));
}

TEST_F(HeldPrescriptionsWindowTest, DeleteRemovesAHeldChargeAndTellsWhenAFileCannotBeDeleted)
{
    open();
    enterCharge(QStringLiteral("张三"));
    hold();
    enterCharge(QStringLiteral("王五"));
    hold();
    const QString zhang = QStringLiteral("张三202403050001");
    const QString wang = QStringLiteral("王五202403050002");
    // 王五's lines file cannot be deleted.
    ASSERT_TRUE(QFile::remove(file(wang + "TmpCF.xml")));
    ASSERT_TRUE(QDir(programFolder.path()).mkpath(wang + "TmpCF.xml/inside"));
    messages.clearRecords();

    QStringList before, afterFailure, afterDelete;
    QStringList boxes;
    picker([&](TFrm_selectCF &p) {
        QListWidget *list = ::child<QListWidget>(p, QStringLiteral("lstCF"));
        before = items(*list);
        selectByKeys(*list, wang);
        ::child<QPushButton>(p, QStringLiteral("RzBitBtn3"))->click();
        afterFailure = items(*list);
        boxes = messages.messageTexts();
        messages.clearRecords();
        selectByKeys(*list, zhang);
        QTest::keyClick(list, Qt::Key_Tab); // to "删除"
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        afterDelete = items(*list);
        EXPECT_TRUE(list->selectedItems().isEmpty());
    });
    control<QPushButton>("RzButton2")->click();
    QApplication::processEvents();

    EXPECT_EQ(sorted(before), sorted({zhang, wang}));
    EXPECT_EQ(boxes, QStringList{QStringLiteral("删除不成功，请到对应目录下去删除文件")});
    EXPECT_EQ(afterFailure, before);
    EXPECT_EQ(afterDelete, QStringList{wang});
    expectNoBoxes();
    EXPECT_FALSE(QFileInfo::exists(file(wang + "TmpBH.xml")));
    EXPECT_TRUE(QFileInfo::exists(file(wang + "TmpCF.xml")));
    EXPECT_FALSE(QFileInfo::exists(file(zhang + "TmpBH.xml")));
    EXPECT_FALSE(QFileInfo::exists(file(zhang + "TmpCF.xml")));
    // Left without a key: nothing recalled.
    EXPECT_TRUE(headerText(u"XM").isEmpty());
    EXPECT_EQ(headerText(u"SFID"), QStringLiteral("202403050003"));
}

TEST_F(HeldPrescriptionsWindowTest, ANameThatWouldPutTheFilesOutsideTheProgramFolderIsRefused)
{
    QTemporaryDir outer;
    const QString folder = outer.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(folder));
    window.setProgramFolder(folder);
    open();
    enterCharge(QStringLiteral("张三"));
    const QString refused[] = {QStringLiteral("../张三"), QStringLiteral("../../tmp/x"),
                               outer.filePath(QStringLiteral("abs")), QStringLiteral("张\t三"),
                               QStringLiteral("张三\x1b"), QStringLiteral("..\\张三")};
    for (const QString &name : refused) {
        SCOPED_TRACE(name.toStdString());
        editHeader();
        header().fieldByName(u"XM").setString(name);
        ASSERT_EQ(control<QLineEdit>("bsSkinEdit1")->text(), name);
        messages.clearRecords();
        hold();
        EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("暂存处方不成功!")});
        EXPECT_TRUE(hasMessage(QStringLiteral("暂存处方不成功!"), kHint));
        // Nothing written anywhere; the charge stays on screen, still computed.
        EXPECT_EQ(filesUnder(outer.path()), QStringList());
        EXPECT_EQ(headerText(u"SFID"), QStringLiteral("202403050001"));
        EXPECT_EQ(lineRows().recordCount(), 2);
    }
    // The same charge under a plain name is held.
    editHeader();
    header().fieldByName(u"XM").setString(QStringLiteral("张三"));
    messages.clearRecords();
    hold();
    expectNoBoxes();
    EXPECT_EQ(filesUnder(outer.path()),
              (QStringList{"bin/张三202403050001TmpBH.xml", "bin/张三202403050001TmpCF.xml"}));
}

TEST_F(HeldPrescriptionsWindowTest, TheHiddenClearDeletesEveryHeldChargeAndClosesTheCharge)
{
    open();
    enterCharge(QStringLiteral("张三"));
    hold();
    write(QStringLiteral("李四202403050009TMPBH.XML"), "x");
    write(QStringLiteral("report2024.xml"), "<x/>");
    write(QStringLiteral("SecScreen.dll"), "x");
    control<QPushButton>("RzButton3")->click();
    QApplication::processEvents();
    expectNoBoxes();
    EXPECT_EQ(filesUnder(programFolder.path()), (QStringList{"SecScreen.dll", "report2024.xml"}));
    EXPECT_FALSE(header().isActive());
    EXPECT_FALSE(lineRows().isActive());
}

} // namespace
