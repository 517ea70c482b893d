// The data-aware edits: what they show, what the user's input writes, what code and row changes
// must never write, the empty date, and the look-up combo's name and code.
#include "DBControls.h"
#include "MemDataSet.h"
#include "Query.h"
#include "ScriptedMessages.h"
#include "ScratchDatabase.h"
#include "WindowedErrorBoxes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Builds a two-column list table and leaves it on its first row. Each entry of rows must hold at
// least two values, BM and then MC, since both are read by index.
void makeTable(MemDataSet &ds, const QList<QVariantList> &rows)
{
    ds.addFieldDef(QStringLiteral("BM"), FieldType::Text, 10);
    ds.addFieldDef(QStringLiteral("MC"), FieldType::Text, 20);
    ds.createDataSet();
    for (const QVariantList &r : rows) {
        ds.append();
        ds.fieldByName(u"BM").setValue(r[0]);
        ds.fieldByName(u"MC").setValue(r[1]);
        ds.post();
    }
    ds.first();
}

// Shows a control as the active window with the focus, as a user would find it.
void focusOn(QWidget &w)
{
    w.show();
    // Keyboard focus needs an active window, so the activation comes before setFocus(), and the
    // pending events are handled before a test starts typing.
    QApplication::setActiveWindow(w.window());
    w.setFocus();
    QApplication::processEvents();
}

// A dataset of patients: code, name, a money field with a format, a date, a flag and a count.
void makePatients(MemDataSet &ds)
{
    ds.addFieldDef(QStringLiteral("BM"), FieldType::Text, 6);
    ds.addFieldDef(QStringLiteral("XM"), FieldType::Text, 20);
    ds.addFieldDef(QStringLiteral("FY"), FieldType::Money);
    ds.addFieldDef(QStringLiteral("RQ"), FieldType::DateTime);
    ds.addFieldDef(QStringLiteral("YB"), FieldType::Boolean);
    ds.addFieldDef(QStringLiteral("ZT"), FieldType::Integer);
    ds.createDataSet();
    // The rows differ on purpose: P1 is filled throughout, P2 has a null amount and date beside a
    // real false and 0, and P3 has an empty name with a null flag and count. Tests can so tell
    // null from zero.
    const QList<QVariantList> rows{
        {QStringLiteral("P1"), QStringLiteral("张三"), QStringLiteral("1234.5"),
         QStringLiteral("2024-01-01 08:30:00"), true, 1},
        {QStringLiteral("P2"), QStringLiteral("李四"), QVariant(), QVariant(), false, 0},
        {QStringLiteral("P3"), QString(), QStringLiteral("0.2"), QStringLiteral("2024-02-29"),
         QVariant(), QVariant()},
    };
    for (const QVariantList &r : rows) {
        ds.append();
        // Values are matched to fields by position, so the order within a row must follow the
        // addFieldDef calls. Amounts and dates are given as text and converted by the field.
        for (int i = 0; i < r.size(); ++i)
            ds.fields()[i]->setValue(r[i]);
        ds.post();
    }
    ds.fieldByName(u"FY").setDisplayFormat(QStringLiteral("#,##0.00"));
    ds.first();
}

} // namespace

// Follows two edits on one dataset through showing, typing, posting and cancelling. The steps
// build on each other: the "Li" posted early on is what a later cancel brings back.
TEST(DBEdit, ShowsEachRowAndWritesOnlyWhatTheUserTypes)
{
    Dialogs::ScriptedMessages messages;
    MemDataSet ds;
    makePatients(ds);
    DBEdit name, fee;
    name.setDataField(&ds, QStringLiteral("XM"));
    fee.setDataField(&ds, QStringLiteral("FY"));
    EXPECT_EQ(name.maxLength(), 20) << "the field's width";

    // The amount 1234.5 shows through the field's format as "1,234.50", and the null amount of the
    // second row shows blank rather than "0.00".
    const char *shown[][2] = {{"张三", "1,234.50"}, {"李四", ""}, {"", "0.20"}};
    for (int r = 0; r < 3; ++r) {
        ds.setRecNo(r + 1);
        EXPECT_EQ(name.text(), QString::fromUtf8(shown[r][0])) << r;
        EXPECT_EQ(fee.text(), QString::fromUtf8(shown[r][1])) << "the display text without the focus";
    }
    EXPECT_EQ(ds.state(), DataSetState::Browse) << "showing rows writes nothing";

    // Text set from code is no edit of the field.
    ds.first();
    name.setText(QStringLiteral("王五"));
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_FALSE(name.typed());
    // Moving to the next row replaces the text set from code, which was never stored.
    ds.next();
    EXPECT_EQ(name.text(), QStringLiteral("李四"));

    // Typed text goes into the field at once; the dataset goes into editing at the first key.
    focusOn(name);
    // With everything selected the first key replaces the old text instead of adding to it.
    name.selectAll();
    QTest::keyClicks(&name, QStringLiteral("Li"));
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_EQ(ds.fieldByName(u"XM").asString(), QStringLiteral("Li"));
    EXPECT_TRUE(name.typed());
    ds.post();
    EXPECT_FALSE(name.typed()) << "a post ends what was typed";
    EXPECT_EQ(name.text(), QStringLiteral("Li"));

    // A change made elsewhere in the row shows at once.
    ds.edit();
    ds.fieldByName(u"XM").setString(QStringLiteral("赵六"));
    EXPECT_EQ(name.text(), QStringLiteral("赵六"));
    // The cancel drops the uncommitted change and the edit follows the field back to the posted
    // "Li".
    ds.cancel();
    EXPECT_EQ(name.text(), QStringLiteral("Li"));

    // With the focus the edit shows the stored value; a number field takes only what can be one.
    ds.first();
    focusOn(fee);
    EXPECT_EQ(fee.text(), QStringLiteral("1234.5"));
    fee.selectAll();
    // The x is refused, and so is the second point once 2.5 holds one. What remains is "12.50",
    // which equals the amount 12.5.
    QTest::keyClicks(&fee, QStringLiteral("1x2.5.0"));
    EXPECT_EQ(fee.text(), QStringLiteral("12.50"));
    EXPECT_EQ(ds.fieldByName(u"FY").asMoney(), Money::parse(QStringLiteral("12.5")).value());
    // No more digits than an amount holds: the 16th whole digit is refused like a letter, so
    // the field never keeps an earlier value under a text it could not take.
    fee.selectAll();
    // A 1 and fifteen zeros are typed. The last zero would make 10^15, which is out of range, so
    // the text and the field both stop at 10^14.
    QTest::keyClicks(&fee, QStringLiteral("1000000000000000"));
    EXPECT_EQ(fee.text(), QStringLiteral("100000000000000"));
    EXPECT_EQ(ds.fieldByName(u"FY").asMoney(), Money::parse(QStringLiteral("100000000000000")).value());
    // The limit concerns the size of the amount, not the length of the text, so decimals can still
    // be added after the fifteenth digit.
    QTest::keyClicks(&fee, QStringLiteral(".5"));
    EXPECT_EQ(ds.fieldByName(u"FY").asMoney(), Money::parse(QStringLiteral("100000000000000.5")).value());
    QTest::keyClick(&fee, Qt::Key_Return);
    EXPECT_TRUE(messages.errorBoxes().isEmpty());

    // Text that is no amount yet stays in the edit and is written, with its error, on Enter.
    fee.selectAll();
    // A lone minus passes the validator but cannot be converted. The error waits for Enter, and
    // the text stays so that the user can go on from it.
    QTest::keyClicks(&fee, QStringLiteral("-"));
    EXPECT_TRUE(messages.errorBoxes().isEmpty()) << "no error while typing";
    QTest::keyClick(&fee, Qt::Key_Return);
    EXPECT_EQ(messages.errorBoxes().size(), 1);
    EXPECT_EQ(fee.text(), QStringLiteral("-"));
    // The keys are added behind the minus that was kept, giving "-88.5". The box count stays at 1,
    // so the recovery raises no second error.
    QTest::keyClicks(&fee, QStringLiteral("88.5"));
    EXPECT_EQ(ds.fieldByName(u"FY").asMoney(), Money::parse(QStringLiteral("-88.5")).value());
    EXPECT_EQ(messages.errorBoxes().size(), 1);
    // One cancel undoes everything typed into the amount since the edit began, back to the 1234.5
    // of the row.
    ds.cancel();
    EXPECT_EQ(fee.text(), QStringLiteral("1234.5"));
}

// Leaving an edit with text that cannot be converted must bring the focus back with the text
// intact, whichever way the user tries to leave.
TEST(DBEdit, RefusedValueKeepsTheFocusAndTheTypedText)
{
    WindowedErrorBoxes messages;
    MemDataSet ds;
    makePatients(ds);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *price = new DBEdit(&window);
    auto *cost = new DBEdit(&window);
    auto *count = new DBEdit(&window);
    layout->addWidget(price);
    layout->addWidget(cost);
    layout->addWidget(count);
    price->setDataField(&ds, QStringLiteral("FY"));
    // Bound to the same field as price, so it would show at once if the refused text had reached
    // the dataset or the focus had stayed there.
    cost->setDataField(&ds, QStringLiteral("FY"));
    count->setDataField(&ds, QStringLiteral("ZT"));
    count->setNegatives(false);
    window.show();
    QApplication::setActiveWindow(&window);
    focusOn(*price);

    struct Case { const char *what; std::function<void()> leave; };
    // The focus leaves by key, by mouse and by a call from code. They take different routes
    // through Qt and must end alike.
    const Case cases[] = {
        {"Tab", [&] { QTest::keyClick(price, Qt::Key_Tab); }},
        {"a click into the next field", [&] { QTest::mouseClick(cost, Qt::LeftButton); }},
        {"the window moving on to the next field", [&] { cost->setFocus(Qt::TabFocusReason); }},
    };
    qsizetype boxes = 0;
    for (const Case &c : cases) {
        price->selectAll();
        // A single point is let through while typing but is no number, so the refusal comes when
        // the edit is left.
        QTest::keyClicks(price, QStringLiteral("."));
        c.leave();
        QApplication::processEvents();
        // The counter grows by one per case, so a second box for the same refusal would fail the
        // check as well as a missing one.
        EXPECT_EQ(messages.errorBoxes().size(), ++boxes) << c.what;
        EXPECT_EQ(QApplication::focusWidget(), price) << c.what << ": the focus comes back";
        EXPECT_EQ(price->text(), QStringLiteral(".")) << c.what << ": the typed text stays";
        EXPECT_EQ(ds.fieldByName(u"FY").asMoney(), Money::parse(u"1234.5").value()) << c.what;
        // An edit with the focus shows the stored form "1234.5". The formatted text here shows
        // that cost is back to its unfocused look.
        EXPECT_EQ(cost->text(), QStringLiteral("1,234.50")) << c.what << ": the next field is left as it shows";
        // What is typed next goes into the refused field.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
        EXPECT_EQ(ds.fieldByName(u"FY").asMoney(), Money::parse(u"0.5").value()) << c.what;
        // Restores 1234.5 and ends the edit, so the next case starts from the same row.
        ds.cancel();
    }

    // Money shows with two decimals without a format of its own; a count as it is.
    ds.fieldByName(u"FY").setDisplayFormat(QString());
    ds.setRecNo(3);
    EXPECT_EQ(cost->text(), QStringLiteral("0.20"));
    EXPECT_EQ(count->text(), QString());
    focusOn(*count);
    // The count is a whole number with negatives off, so the minus and the point are refused one
    // by one and the digits 3 and 5 remain.
    QTest::keyClicks(count, QStringLiteral("-3.5"));
    EXPECT_EQ(count->text(), QStringLiteral("35")) << "whole numbers, no sign";
    EXPECT_EQ(messages.errorBoxes().size(), boxes);
}

TEST(DBEdit, WriteOnlyMaskedEditNeverShowsTheStoredValue)
{
    MemDataSet staff;
    staff.addFieldDef(QStringLiteral("BM"), FieldType::Text, 6);
    staff.addFieldDef(QStringLiteral("KL"), FieldType::Text, 128);
    staff.createDataSet();
    for (const char *code : {"01", "02"}) {
        staff.append();
        staff.fieldByName(u"BM").setString(QString::fromUtf8(code));
        // Both rows hold a value, so an empty edit shows that the value is being hidden and not
        // that the field is empty.
        staff.fieldByName(u"KL").setString(QStringLiteral("$argon2id$stored"));
        staff.post();
    }
    staff.first();

    DBEdit password;
    password.setPasswordMask(true);
    // Set before the field is bound, because binding already makes the control show its field.
    password.setWriteOnly(true);
    password.setDataField(&staff, QStringLiteral("KL"));
    EXPECT_TRUE(password.text().isEmpty()) << "the stored form is never shown";

    focusOn(password);
    QTest::keyClicks(&password, QStringLiteral("abc1"));
    // The mask affects the display alone: text() still returns what was typed, and the field
    // receives it unmasked.
    EXPECT_EQ(password.displayText(), QStringLiteral("****"));
    EXPECT_TRUE(password.typed());
    EXPECT_EQ(staff.state(), DataSetState::Edit);
    EXPECT_EQ(staff.fieldByName(u"KL").asString(), QStringLiteral("abc1"));

    // Another field of the same row changes: what the user typed stays.
    staff.fieldByName(u"BM").setString(QStringLiteral("09"));
    EXPECT_EQ(password.text(), QStringLiteral("abc1"));
    EXPECT_TRUE(password.typed());

    struct Case { const char *what; std::function<void()> act; };
    // The cases run in order on the same dataset. The first posts the edit begun above; the other
    // two start their own and type a key before ending it.
    const Case cases[] = {
        {"post", [&] { staff.post(); }},
        {"cancel", [&] { staff.edit(); QTest::keyClicks(&password, QStringLiteral("x")); staff.cancel(); }},
        {"another row", [&] { staff.edit(); QTest::keyClicks(&password, QStringLiteral("y")); staff.next(); }},
    };
    for (const Case &c : cases) {
        c.act();
        EXPECT_TRUE(password.text().isEmpty()) << c.what;
        EXPECT_FALSE(password.typed()) << c.what;
    }
    // The last case moved on without a post or cancel of its own, so this shows that the move
    // ended the edit.
    EXPECT_EQ(staff.state(), DataSetState::Browse);
}

// Runs the same steps on an editable and a list-only combo. The third row holds a value missing
// from the list, where the two kinds must differ.
TEST(DBComboBox, ShowsTheFieldAndWritesTheChosenOrTypedText)
{
    Dialogs::ScriptedMessages messages;
    MemDataSet items;
    items.addFieldDef(QStringLiteral("DW"), FieldType::Text, 4);
    items.createDataSet();
    for (const char *unit : {"支", "瓶", "自制"}) {
        items.append();
        items.fieldByName(u"DW").setString(QString::fromUtf8(unit));
        items.post();
    }
    items.first();
    const QStringList units{QStringLiteral("盒"), QStringLiteral("支"), QStringLiteral("瓶")};

    for (const bool editable : {false, true}) {
        SCOPED_TRACE(editable ? "editable" : "list only");
        DBComboBox combo;
        combo.setEditable(editable);
        combo.addItems(units);
        combo.setDataField(&items, QStringLiteral("DW"));
        items.first();
        EXPECT_EQ(combo.currentText(), QStringLiteral("支"));
        items.setRecNo(3);
        // An editable combo can carry free text and shows the value. A list-only one has no entry
        // for it and shows blank, without writing that blank back.
        EXPECT_EQ(combo.currentText(), editable ? QStringLiteral("自制") : QString())
            << "a value outside the list";
        EXPECT_EQ(items.state(), DataSetState::Browse);

        // Chosen from code: nothing is written.
        items.first();
        focusOn(combo);
        // Index 2 is "瓶" while the row holds "支". Both the state and the field are checked, as a
        // selection made by code must touch neither.
        combo.setCurrentIndex(2);
        EXPECT_EQ(items.state(), DataSetState::Browse);
        EXPECT_EQ(items.fieldByName(u"DW").asString(), QStringLiteral("支"));
        items.next();
        EXPECT_EQ(combo.currentText(), QStringLiteral("瓶"));

        // Chosen by the user with the keyboard.
        items.first();
        // In an editable combo the inner line edit is what receives the keys, so the key press is
        // sent there.
        QTest::keyClick(editable ? static_cast<QWidget *>(combo.lineEdit()) : &combo, Qt::Key_Down);
        EXPECT_EQ(items.state(), DataSetState::Edit);
        EXPECT_EQ(items.fieldByName(u"DW").asString(), QStringLiteral("瓶"));
        items.post();
        items.first();
        EXPECT_EQ(combo.currentText(), QStringLiteral("瓶"));

        if (editable) {
            // Typed text is the value, key by key.
            combo.lineEdit()->selectAll();
            QTest::keyClicks(combo.lineEdit(), QStringLiteral("bag"));
            EXPECT_EQ(items.fieldByName(u"DW").asString(), QStringLiteral("bag"));
        }
        // Drops the typed text of the editable pass, then puts "支" back in the first row. The
        // posted "瓶" would otherwise spoil the start of the second pass.
        items.cancel();
        items.first();
        items.edit();
        items.fieldByName(u"DW").setString(QStringLiteral("支"));
        items.post();
    }
    EXPECT_TRUE(messages.errorBoxes().isEmpty()) << messages.errorBoxes().join(u'\n').toStdString();
}

TEST(DateEdit, DeleteBackspaceAndClearEmptyIt)
{
    const QDate day(2024, 3, 5);
    struct Case { const char *what; std::function<void(DateEdit &)> act; bool empty; };
    const Case cases[] = {
        {"Delete on the whole text", [](DateEdit &e) { e.selectAll(); QTest::keyClick(&e, Qt::Key_Delete); }, true},
        {"Backspace on the whole text", [](DateEdit &e) { e.selectAll(); QTest::keyClick(&e, Qt::Key_Backspace); }, true},
        {"clear()", [](DateEdit &e) { e.clear(); }, true},
        {"setValue(none)", [](DateEdit &e) { e.setValue(std::nullopt); }, true},
        {"setValue(invalid)", [](DateEdit &e) { e.setValue(QDate()); }, true},
        {"Delete on one part", [](DateEdit &e) {
             // Selects the day alone. Delete then works on that part, and the edit must keep a
             // date instead of becoming empty.
             e.setCurrentSection(QDateTimeEdit::DaySection);
             e.setSelectedSection(QDateTimeEdit::DaySection);
             QTest::keyClick(&e, Qt::Key_Delete);
         }, false},
    };
    for (const Case &c : cases) {
        DateEdit edit;
        focusOn(edit);
        edit.setValue(day);
        // These stop the test if the date was not taken; otherwise an edit that was empty from the
        // start would pass the emptying cases.
        ASSERT_EQ(edit.value(), day);
        ASSERT_FALSE(edit.isEmpty());
        c.act(edit);
        // isEmpty() and value() are two views of one state and have to agree after each action.
        EXPECT_EQ(edit.isEmpty(), c.empty) << c.what;
        EXPECT_EQ(edit.value().has_value(), !c.empty) << c.what;
        if (c.empty) {
            EXPECT_EQ(edit.text().trimmed(), QString()) << c.what << ": shows blank";
        }
    }

    // Stepping out of the empty state starts from today, never from the blank's stand-in date.
    DateEdit edit;
    focusOn(edit);
    ASSERT_TRUE(edit.isEmpty());
    edit.setCurrentSection(QDateTimeEdit::DaySection);
    // The first step up from the blank gives today itself, not the day after it.
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(edit.value(), QDate::currentDate());
}

TEST(DateEdit, TypingIntoTheEmptyEditTakesDigitsAsADateAndNothingElse)
{
    struct Case { const char *typed; std::optional<QDate> value; };
    const Case cases[] = {
        {"abc", std::nullopt},
        {" ", std::nullopt},
        {"x20240301", QDate(2024, 3, 1)}, // the letter is refused, the digits make the date
        {"20240301", QDate(2024, 3, 1)},
    };
    for (const Case &c : cases) {
        DateEdit edit;
        focusOn(edit);
        // Keys arrive one at a time, so a refused letter must leave the edit ready for the digits
        // after it. "x20240301" ends as the same date as "20240301".
        QTest::keyClicks(&edit, QLatin1String(c.typed));
        EXPECT_EQ(edit.value(), c.value) << c.typed;
        if (!c.value)
            EXPECT_EQ(edit.text().trimmed(), QString()) << c.typed << ": shows blank";
        else
            EXPECT_EQ(edit.text(), c.value->toString(QStringLiteral("yyyy-MM-dd"))) << c.typed;
    }
}

TEST(DateEdit, TabLeavesTheBlankAtOnceAndADateAfterItsParts)
{
    QWidget window;
    auto *edit = new DateEdit(&window);
    auto *next = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QApplication::processEvents();
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << "the blank has no parts to pass";

    edit->setValue(QDate(2024, 3, 5));
    edit->setFocus();
    // Starting at the year fixes the count: the first Tab goes to the month, the second to the
    // day, and the third leaves the edit.
    edit->setCurrentSection(QDateTimeEdit::YearSection);
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), edit) << "on to the month";
    QTest::keyClick(edit, Qt::Key_Tab);
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
}

TEST(DBDateEdit, EmptyIsNullAndTheUsersDateIsStoredWithTheTimeKept)
{
    Dialogs::ScriptedMessages messages;
    ScratchDatabase db;
    Query q(*db.conn);
    q.setSql(QStringLiteral("SELECT BM, RQ FROM ITEM ORDER BY BM"));
    // Declared before open() so that the column is read as a date-time and the edit can keep its
    // time of day.
    q.setFieldType(QStringLiteral("RQ"), FieldType::DateTime);
    q.open(); // A1 '2024-03-05 08:30:00', b2 '2024-03-06', C3 NULL

    DBDateEdit edit;
    edit.setDataField(&q, QStringLiteral("RQ"));
    const std::optional<QDate> shown[] = {QDate(2024, 3, 5), QDate(2024, 3, 6), std::nullopt};
    for (int r = 0; r < 3; ++r) {
        q.setRecNo(r + 1);
        EXPECT_EQ(edit.value(), shown[r]) << r;
    }
    EXPECT_EQ(q.state(), DataSetState::Browse) << "showing rows writes nothing";

    // A date set from code is no edit of the field.
    q.first();
    // Setting and clearing from code both change what is shown, yet the dataset stays in browse
    // and the field keeps its 08:30.
    edit.setValue(QDate(2030, 1, 1));
    edit.clear();
    EXPECT_EQ(q.state(), DataSetState::Browse);
    EXPECT_EQ(q.fieldByName(u"RQ").asDateTime(), QDateTime(QDate(2024, 3, 5), QTime(8, 30)));
    q.next();
    q.first();
    EXPECT_EQ(edit.value(), QDate(2024, 3, 5)) << "the next row shows the field again";

    // Reads the value back with its own SQL statement, so the checks see what the post stored in
    // the table and not what the dataset holds in memory.
    const auto stored = [&](const char *bm) {
        return db.scalar(QStringLiteral("SELECT RQ FROM ITEM WHERE BM='%1'").arg(QLatin1String(bm)));
    };
    struct Case { const char *bm; std::function<void()> act; QVariant inFile; };
    // The order matters: A1 comes twice, first moved on by a day and later emptied. Each case
    // posts, so a later one starts from the result of the earlier.
    const Case cases[] = {
        // The day moves on by the keyboard; the time of day stays.
        {"A1", [&] { edit.setCurrentSection(QDateTimeEdit::DaySection); QTest::keyClick(&edit, Qt::Key_Up); },
         QStringLiteral("2024-03-06 08:30:00")},
        // A date only: midnight, in the stored form.
        {"b2", [&] { edit.setCurrentSection(QDateTimeEdit::MonthSection); QTest::keyClick(&edit, Qt::Key_Down); },
         QStringLiteral("2024-02-06 00:00:00")},
        // Emptied: null.
        {"A1", [&] { edit.selectAll(); QTest::keyClick(&edit, Qt::Key_Delete); }, QVariant()},
        // From empty to a date: today.
        {"C3", [&] { edit.setCurrentSection(QDateTimeEdit::DaySection); QTest::keyClick(&edit, Qt::Key_Up); },
         QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00")},
    };
    focusOn(edit);
    for (const Case &c : cases) {
        // Finding the row also makes the edit show it. The test stops if it is missing, as the
        // keys would then change another row.
        ASSERT_TRUE(q.locate(u"BM", QString::fromLatin1(c.bm)));
        c.act();
        EXPECT_EQ(q.state(), DataSetState::Edit) << c.bm;
        q.post();
        const QVariant v = stored(c.bm);
        // Null is compared apart from the text, because a null variant and an empty string both
        // turn into "".
        EXPECT_EQ(v.isNull(), c.inFile.isNull()) << c.bm;
        EXPECT_EQ(v.toString(), c.inFile.toString()) << c.bm;
    }
    EXPECT_TRUE(messages.errorBoxes().isEmpty()) << messages.errorBoxes().join(u'\n').toStdString();
}

TEST(DBCheckBox, TicksForOneOrTrueAndTheUsersClickWritesTheFieldsType)
{
    Dialogs::ScriptedMessages messages;
    MemDataSet ds;
    makePatients(ds);
    // The values expected after a click are given in the field's own type: a boolean for YB, a
    // 64-bit integer for ZT.
    struct Case { const char *field; QVariant ticked, clear; };
    const Case cases[] = {
        {"YB", QVariant(true), QVariant(false)},
        {"ZT", QVariant(qlonglong(1)), QVariant(qlonglong(0))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        const QString field = QString::fromLatin1(c.field);
        DBCheckBox box(QStringLiteral("医保"));
        box.setDataField(&ds, field);
        const bool shown[] = {true, false, false}; // true/1, false/0, null
        // The loop ends on the third row, where both fields are null. The checks after it rely on
        // that.
        for (int r = 0; r < 3; ++r) {
            ds.setRecNo(r + 1);
            EXPECT_EQ(box.isChecked(), shown[r]) << r;
        }
        // Ticked from code: nothing written.
        box.setChecked(true);
        EXPECT_EQ(ds.state(), DataSetState::Browse);
        EXPECT_TRUE(ds.fieldByName(field).isNull());

        focusOn(box);
        // The box was ticked from code over a null field, so this click unticks it. It writes a
        // real false or 0, which differs from the null that was there.
        QTest::mouseClick(&box, Qt::LeftButton);
        EXPECT_EQ(ds.state(), DataSetState::Edit);
        EXPECT_EQ(ds.fieldByName(field).value(), c.clear) << "the click cleared the shown tick";
        QTest::mouseClick(&box, Qt::LeftButton);
        EXPECT_EQ(ds.fieldByName(field).value(), c.ticked);
        // The field returns to null, and a null shows as not ticked.
        ds.cancel();
        EXPECT_FALSE(box.isChecked());

        // A refused write leaves the box showing the field.
        ds.first();
        // On the first row the field holds the tick. The click would clear it, the read-only
        // dataset refuses, and the box has to go back to ticked.
        ds.setReadOnly(true);
        QTest::mouseClick(&box, Qt::LeftButton);
        EXPECT_EQ(messages.errorBoxes().size(), 1);
        EXPECT_TRUE(box.isChecked()) << "the field still holds the tick";
        ds.setReadOnly(false);
        // The second field expects one error box of its own, so the record of this one is emptied.
        messages.clearRecords();
    }
}

TEST(DBLabel, ShowsTheDisplayTextOfEachRowAndOfChangesMadeElsewhere)
{
    MemDataSet ds;
    makePatients(ds);
    DBLabel fee, name;
    fee.setDataField(&ds, QStringLiteral("FY"));
    name.setDataField(&ds, QStringLiteral("XM"));
    const char *shown[] = {"1,234.50", "", "0.20"};
    for (int r = 0; r < 3; ++r) {
        ds.setRecNo(r + 1);
        EXPECT_EQ(fee.text(), QString::fromUtf8(shown[r])) << r;
    }
    ds.edit();
    // The label follows the field before any post, and "5" is shown through the format as "5.00".
    ds.fieldByName(u"FY").setString(QStringLiteral("5"));
    EXPECT_EQ(fee.text(), QStringLiteral("5.00"));
    ds.cancel();
    EXPECT_EQ(fee.text(), QStringLiteral("0.20"));
    ds.first();
    EXPECT_EQ(name.text(), QStringLiteral("张三"));
    // Unbinding detaches this label alone; the other one stays bound for the check on closing.
    name.setDataField(nullptr, QString());
    EXPECT_EQ(name.text(), QString()) << "unbound";
    // The dataset still exists but is no longer active, so the bound label finds no field and goes
    // blank.
    ds.close();
    EXPECT_EQ(fee.text(), QString()) << "a closed dataset shows nothing";
}

// The combo shows MC for the BM stored in the receipt. Lists are attached, replaced, removed and
// attached again, and none of that may alter the stored code.
TEST(DBLookupComboBox, ShowsTheNameWritesTheCodeAndOutlivesItsLists)
{
    MemDataSet suppliers, other, receipt;
    makeTable(suppliers, {{QStringLiteral("S1"), QStringLiteral("华北医药")}, {QStringLiteral("S2"), QStringLiteral("康泰药业")}});
    makeTable(other, {{QStringLiteral("X"), QStringLiteral("其他")}});
    receipt.addFieldDef(QStringLiteral("SUPBM"), FieldType::Text, 10);
    receipt.createDataSet();
    receipt.append();
    receipt.fieldByName(u"SUPBM").setString(QStringLiteral("S2"));
    receipt.post();

    {
        DBLookupComboBox combo;
        combo.setDataField(&receipt, QStringLiteral("SUPBM"));
        combo.setListSource(&other, QStringLiteral("BM"), QStringLiteral("MC"));
        // Replaces a list that has no entry for "S2". The name must then come from the new list,
        // found by the code in the receipt.
        combo.setListSource(&suppliers, QStringLiteral("BM"), QStringLiteral("MC"), {QStringLiteral("BM"), QStringLiteral("MC")});
        EXPECT_EQ(combo.currentText(), QStringLiteral("康泰药业"));
        EXPECT_EQ(combo.keyValue().toString(), QStringLiteral("S2"));

        // Selecting from code stands for the highlight alone; the activated signal after it is
        // what writes the code of entry 0, "S1".
        combo.setCurrentIndex(0);
        emit combo.activated(0); // what a user's choice sends
        EXPECT_EQ(receipt.fieldByName(u"SUPBM").asString(), QStringLiteral("S1"));
        receipt.post();

        // Without a list there is no name to show, but the field keeps "S1", so attaching the
        // suppliers again brings its name back.
        combo.setListSource(nullptr, QString(), QString());
        EXPECT_EQ(combo.count(), 0);
        combo.setListSource(&suppliers, QStringLiteral("BM"), QStringLiteral("MC"));
        EXPECT_EQ(combo.currentText(), QStringLiteral("华北医药"));
    } // destroying the combo with a list attached must not touch a freed model
    // Destroying the combo must not write either: the receipt still holds the code chosen before.
    EXPECT_EQ(receipt.fieldByName(u"SUPBM").asString(), QStringLiteral("S1"));
}
