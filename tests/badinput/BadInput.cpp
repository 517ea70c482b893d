// BadInput: the bad values, putting them into controls as a user does, and what a field's save
// must come to for each.
#include "BadInput.h"

#include "ChargingDataModule.h"
#include "DBGrid.h"
#include "DatabaseFiles.h"
#include "InventoryDataModule.h"
#include "Money.h"
#include "Password.h"
#include "SharedVariables.h"
#include "DatabaseMaker.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>
#include <algorithm>

// The list is built on the first call and kept for the life of the program, so the returned
// reference stays valid. run() puts each value into each field, so a value added here means one
// more pass per field.
const std::vector<BadValue> &BadInputs()
{
    static const std::vector<BadValue> values = {
        {"empty", QString()},
        {"blanks", QStringLiteral("   ")},
        {"over-long", QString(300, u'长')},
        {"non-numeric", QStringLiteral("abc")},
        {"negative", QStringLiteral("-5")},
        {"10^15", QStringLiteral("1000000000000000")},
        {"quotes", QStringLiteral("O'Brien \"甲\"")},
        {"percent", QStringLiteral("50%")},
        {"underscore", QStringLiteral("a_b")},
        {"line break", QStringLiteral("第一行\n第二行")},
        {"outside GB2312", QStringLiteral("药😀𠀀")},
    };
    return values;
}

namespace {

// True when all characters are printable ASCII, which PutText can send as keystrokes. One other
// character is enough to send the whole text through the clipboard: "50%" is typed, while the
// quotes value is pasted because of its 甲, and the line break value is pasted too.
bool IsTypeable(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// One character from U+4E00 to U+9FFF is enough, so a message mixing Chinese with codes or field
// names passes. The test is on UTF-16 units, so a character stored as a surrogate pair, such as 𠀀,
// does not count.
bool HasChinese(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff)
            return true;
    }
    return false;
}

// The order matters: the control itself, then a combo box's own line, then the first line edit
// inside a composite such as a spin box. A combo box that is not editable gives null at the second
// step, and callers must allow for that.
QLineEdit *LineEditOf(QWidget *control)
{
    if (auto *line = qobject_cast<QLineEdit *>(control))
        return line;
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->lineEdit();
    return control ? control->findChild<QLineEdit *>() : nullptr;
}

// Every line of a digest but those of tables.
QString DigestWithout(const QString &digest, const QStringList &tables)
{
    QStringList lines = digest.split(u'\n');
    // A table's trigram search index (its "_FTS" tables) changes with the table.
    lines.removeIf([&](const QString &l) {
        // A digest line starts with the table's name and ": ". The name must match whole or go on
        // with "_FTS"; a bare prefix test would also drop other tables: for table A, the lines of
        // A and A_FTS_data go but that of AB stays.
        const QString name = l.section(QStringLiteral(": "), 0, 0);
        return std::any_of(tables.begin(), tables.end(), [&](const QString &t) {
            return name == t || name.startsWith(t + QStringLiteral("_FTS"));
        });
    });
    return lines.join(u'\n');
}

// The lines of after that before does not hold: the tables that changed.
std::string Changed(const QString &before, const QString &after)
{
    // Serves only the failure texts. A table missing from after is not listed, since just the
    // lines of after are looked at.
    const QStringList was = before.split(u'\n');
    QStringList changed;
    for (const QString &line : after.split(u'\n')) {
        if (!was.contains(line))
            changed << line;
    }
    return changed.join(QStringLiteral("; ")).toStdString();
}

// What a field's save must come to.
struct Expected
{
    // Kept means the stored value must be the same as before the edit, Refused that nothing was
    // written and, unless the field is quiet, that the user was told, and Unwritten that the field
    // writes nothing and raises no error box.
    enum class Outcome { Saved, Kept, Refused, Unwritten } outcome;
    QVariant value;     // Saved: the stored value (null: none)
    QString message;    // Refused: a part of the message shown (empty: any)
};

// Judges what the control held after the input, not the bad value itself. If a line edit cuts the
// 300 characters to its limit of 20, those 20 are what the save is measured by, and a width of 20
// then expects Saved.
Expected Expect(const Accepts &accepts, const QString &held)
{
    using Kind = Accepts::Kind;
    using Outcome = Expected::Outcome;
    switch (accepts.kind) {
    case Kind::Filter:
        return {Outcome::Unwritten, {}, {}};
    case Kind::Rule: {
        // Two levels of nothing: no optional means the rule refuses the text, while an optional
        // holding a null QVariant means it is saved as no value.
        const std::optional<QVariant> stored = accepts.rule(held);
        if (!stored)
            return {Outcome::Refused, {}, accepts.refusedWith};
        return {Outcome::Saved, *stored, {}};
    }
    case Kind::Secret:
        // For a secret, width is a flag and not a length: 1 says that an edit left empty leaves
        // the stored password alone. With another width an empty text is expected to be saved like
        // the rest.
        if (held.isEmpty() && accepts.width == 1)
            return {Outcome::Kept, {}, {}};
        return {Outcome::Saved, held, {}};
    case Kind::Key:
    case Kind::Text:
        // The size counts UTF-16 units, so 药😀𠀀 is 1 + 2 + 2 = 5. A text exactly as long as the
        // width is still saved.
        if (held.size() > accepts.width)
            return {Outcome::Refused, {}, accepts.refusedWith.isEmpty() ? QStringLiteral("太长") : accepts.refusedWith};
        return {Outcome::Saved, held, {}};
    case Kind::Integer:
    case Kind::Percent: {
        // Empty and blank input are both expected to be stored as null, not as 0 and not as an
        // error.
        if (held.trimmed().isEmpty())
            return {Outcome::Saved, QVariant(), {}};
        bool whole = false;
        const qlonglong n = held.trimmed().toLongLong(&whole);
        // "abc", "50%" and "a_b" fail to convert and are refused. "-5" converts, so it is saved by
        // an Integer field and refused by a Percent one; 10^15 fits in 64 bits and counts as a
        // number.
        if (!whole || (accepts.kind == Kind::Percent && n < 0))
            return {Outcome::Refused, {}, accepts.refusedWith};
        return {Outcome::Saved, n, {}};
    }
    case Kind::Amount: {
        if (held.trimmed().isEmpty())
            return {Outcome::Saved, QVariant(), {}};
        // Money::parse decides what an amount is, so the expected value is already in the type
        // that StoredAs compares.
        const std::optional<Money> m = Money::parse(held);
        if (!m)
            return {Outcome::Refused, {}, accepts.refusedWith};
        return {Outcome::Saved, QVariant::fromValue(*m), {}};
    }
    }
    return {Outcome::Unwritten, {}, {}};
}

// Compares by the kind of field, because the database may hand back another type than the expected
// value has. run() asks only when the outcome is Saved.
bool StoredAs(const Accepts &accepts, const QVariant &stored, const QVariant &expected)
{
    using Kind = Accepts::Kind;
    switch (accepts.kind) {
    case Kind::Secret:
        // The stored form is checked through VerifyPassword and not compared with the typed text.
        return VerifyPassword(expected.toString(), stored.toString());
    case Kind::Text:
    case Kind::Key:
        // An empty text is stored as none or as the empty text alike.
        return (stored.isNull() ? QString() : stored.toString()) == expected.toString();
    case Kind::Integer:
    case Kind::Percent:
        if (expected.isNull())
            return stored.isNull();
        // The null test comes first because a null converts to 0 and would pass for an expected 0.
        // Both conversions are needed: a stored 5.4 rounds to 5 as an integer and only the double
        // shows the difference, while very large integers lose digits as doubles.
        return !stored.isNull() && stored.toLongLong() == expected.toLongLong() && stored.toDouble() == expected.toDouble();
    case Kind::Amount:
        if (expected.isNull())
            return stored.isNull();
        // The stored number is turned into Money before comparing, so the match is made in Money's
        // terms and not between raw floating-point values.
        return !stored.isNull() && Money::fromDouble(stored.toDouble()) == expected.value<Money>();
    case Kind::Rule:
        if (expected.isNull())
            return stored.isNull() || stored.toString().isEmpty();
        // A rule may give an amount, an integer or a text, and the type of the value it returned
        // picks the comparison.
        if (expected.metaType() == QMetaType::fromType<Money>())
            return !stored.isNull() && Money::fromDouble(stored.toDouble()) == expected.value<Money>();
        if (expected.typeId() == QMetaType::Int || expected.typeId() == QMetaType::LongLong)
            return !stored.isNull() && stored.toDouble() == expected.toDouble();
        return stored.toString() == expected.toString();
    default:
        return true;
    }
}

} // namespace

// Sets up a made database in a temporary folder and points the program's global login state and
// settings folder at it, then puts these back on destruction. The globals are shared by the whole
// process, so benches must be nested or follow one another, not overlap.
struct BadInputBench::Impl
{
    Impl()
    {
        if (!root.isValid())
            throw std::runtime_error("no temporary folder");
        settings = root.filePath(QStringLiteral("settings"));
        QDir().mkpath(settings);
        // Whether the variable was set is kept apart from its value, since qgetenv gives an empty
        // array both for unset and for empty, and the destructor must unset it in the first case.
        hadWindir = qEnvironmentVariableIsSet("BRELVIN_WINDIR");
        oldWindir = qgetenv("BRELVIN_WINDIR");
        qputenv("BRELVIN_WINDIR", QFile::encodeName(settings));
        MakeOptions make;
        make.folder = root.path();
        make.systemName = QStringLiteral("test");
        make.demo = true;
        make.password = QStringLiteral("secret");
        file = makeDatabase(make).databaseFile;
        pristine = root.filePath(QStringLiteral("pristine.mdb"));
        // Taken before a field has touched the database; restore() copies this file back for each
        // pass.
        QFile::copy(file, pristine);
        // Must run before the assignments below, and in the order in which the struct declares its
        // fields, since the braces fill them by position.
        saved = {SystemName, DatabasePath, OperatorCode, OperatorName, LoginYear, LoginMonth, LoginDay};
        SystemName = QStringLiteral("test");
        DatabasePath = root.path() + u'/';
        OperatorCode = QStringLiteral("admin");
        OperatorName = QStringLiteral("管理员");
        LoginYear = 2024;
        LoginMonth = 3;
        LoginDay = 5;
    }
    ~Impl()
    {
        // The connections are closed while the folder still exists; on Windows an open file would
        // keep the folder from being removed.
        dm.ADOConnection1.close();
        dmjxc.ADOConnection1.close();
        SystemName = saved.system;
        DatabasePath = saved.path;
        OperatorCode = saved.code;
        OperatorName = saved.name;
        LoginYear = saved.year;
        LoginMonth = saved.month;
        LoginDay = saved.day;
        if (hadWindir)
            qputenv("BRELVIN_WINDIR", oldWindir);
        else
            qunsetenv("BRELVIN_WINDIR");
    }

    // The database as it was made: both connections closed, the file put back.
    void restore()
    {
        dm.ADOConnection1.close();
        dmjxc.ADOConnection1.close();
        // SQLite's write-ahead log and its shared-memory file belong to the old database. Left
        // beside the fresh copy, they could be taken for its own.
        for (const char *companion : {"-wal", "-shm"})
            QFile::remove(file + QLatin1String(companion));
        // QFile::copy does not overwrite, so without this the used database would stay in place.
        QFile::remove(file);
        QFile::copy(pristine, file);
    }

    // Declared first so that it is destroyed last, after both data modules that work on files
    // inside it.
    QTemporaryDir root;
    QString settings, file, pristine;
    bool hadWindir = false;
    QByteArray oldWindir;
    TDM dm;
    TDMjxc dmjxc;
    struct
    {
        QString system, path, code, name;
        std::uint16_t year, month, day;
    } saved;
};

BadInputBench::BadInputBench() : m_impl(std::make_unique<Impl>()), m_messages(std::make_unique<Dialogs::ScriptedMessages>()) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
BadInputBench::~BadInputBench() = default;

QString BadInputBench::databaseFile() const
{
    return m_impl->file;
}

QString BadInputBench::folder() const
{
    return m_impl->root.path();
}

void BadInputBench::exec(const QString &sql, const QVariantList &params)
{
    // Opens the file anew for each call, apart from the data modules' connections, so it also
    // works while those are closed.
    SqlFile(m_impl->file).exec(sql, params);
}

QVariant BadInputBench::scalar(const QString &sql, const QVariantList &params)
{
    return SqlFile(m_impl->file).scalar(sql, params);
}

void BadInputBench::resetMessages()
{
    // The old object goes before the new one is made; assignment alone would build the second
    // while the first still lived.
    m_messages.reset();
    m_messages = std::make_unique<Dialogs::ScriptedMessages>();
}

// Makes one pass for each pair of field and value and returns the number of passes, so two fields
// give 2 × 11 = 22. Each pass starts from the restored database, so no pass depends on what an
// earlier one wrote.
int BadInputBench::run(const std::vector<InputField> &fields)
{
    int count = 0;
    for (const InputField &field : fields) {
        for (const BadValue &value : BadInputs()) {
            SCOPED_TRACE(QStringLiteral("%1 / %2 / %3").arg(QString::fromUtf8(field.window), QString::fromUtf8(field.control),
                                                         QLatin1String(value.name)).toStdString());
            m_impl->restore();
            if (field.prepare)
                field.prepare(*this);
            resetMessages();
            // Taken after prepare, so that the field's own setup is not counted as a change.
            const QString before = DatabaseDigest(databaseFile());
            QString held;
            QVariant kept;
            // Column, table and condition go in as text because SQL cannot bind names; the
            // condition's values are bound as parameters.
            auto storedNow = [&] {
                return scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                  .arg(field.landing.column, field.landing.table, field.landing.where),
                              field.landing.params);
            };
            const QVariant storedBefore = field.landing.table.isEmpty() ? QVariant() : storedNow();
            {
                // The window lives only in this block, so whatever it writes while being destroyed
                // is already in the digest taken afterwards.
                std::unique_ptr<QWidget> window = field.open(*this);
                QWidget *control = field.reach(*window, *this);
                PutText(control, value.text);
                // Read before leaving, because leaving may commit the edit and close a grid's
                // editor, after which control must not be used.
                held = HeldText(control);
                Leave(control);
                if (field.save)
                    field.save(*window, *this);
                QApplication::processEvents();
                // A value read from the window has to be fetched while the window exists, hence
                // the variable outside the block.
                if (field.landing.read)
                    kept = field.landing.read(*window, *this);
            }
            QApplication::processEvents();
            const QString after = DatabaseDigest(databaseFile());
            ++count;

            QStringList shown = messages().messageTexts() + messages().errorBoxes() + messages().unexpected();
            for (const QString &text : shown)
                EXPECT_TRUE(HasChinese(text)) << "a box not in Chinese: " << text.toStdString();
            const Expected expected = Expect(field.accepts, held);
            const std::string said = shown.join(QStringLiteral(" | ")).toStdString();
            switch (expected.outcome) {
            case Expected::Outcome::Saved: {
                EXPECT_TRUE(messages().errorBoxes().isEmpty()) << said;
                // The field's own table and those it is known to touch are left out of the
                // comparison; a change in another table fails the pass.
                QStringList changing = field.landing.alsoChanges;
                if (!field.landing.table.isEmpty())
                    changing << field.landing.table;
                EXPECT_EQ(DigestWithout(after, changing), DigestWithout(before, changing))
                    << "another table changed: " << Changed(before, after);
                const QVariant stored = field.landing.read ? kept : storedNow();
                EXPECT_TRUE(StoredAs(field.accepts, stored, expected.value))
                    << "held \"" << held.toStdString() << "\", stored \"" << stored.toString().toStdString() << "\" " << said;
                break;
            }
            case Expected::Outcome::Kept:
                EXPECT_TRUE(messages().errorBoxes().isEmpty()) << said;
                EXPECT_EQ(storedNow(), storedBefore) << "changed by an edit left empty";
                break;
            case Expected::Outcome::Refused:
                // Unlike for Saved, the landing table stays in the comparison, so a write to it
                // counts as a failure.
                EXPECT_EQ(DigestWithout(after, field.landing.alsoChanges), DigestWithout(before, field.landing.alsoChanges))
                    << "written though refused; held \"" << held.toStdString() << "\""
                    << (field.landing.table.isEmpty() ? std::string() : ", stored \"" + storedNow().toString().toStdString() + "\" " + said);
                if (!field.accepts.quiet) {
                    EXPECT_FALSE(shown.isEmpty()) << "refused without a word; held \"" << held.toStdString() << "\"";
                }
                if (!expected.message.isEmpty() && !field.accepts.quiet) {
                    EXPECT_TRUE(shown.join(u'\n').contains(expected.message))
                        << "expected \"" << expected.message.toStdString() << "\": " << said;
                }
                break;
            case Expected::Outcome::Unwritten:
                EXPECT_EQ(DigestWithout(after, field.landing.alsoChanges), DigestWithout(before, field.landing.alsoChanges))
                    << "written by a field that writes nothing: " << Changed(before, after);
                EXPECT_TRUE(messages().errorBoxes().isEmpty()) << said;
                break;
            }
            // With the variable set, the run ends at the first failure, and the count covers only
            // the passes made so far. HasFailure looks at the whole test, so a failure from before
            // this run stops it after one pass.
            if (::testing::Test::HasFailure() && qEnvironmentVariableIsSet("BRELVIN_BADINPUT_STOP"))
                return count;
        }
    }
    return count;
}

// The property has a fixed name, so a second call within one test replaces the recorded number;
// the printed line appears each time.
void ReportFigures(const char *window, int inputs, int fields)
{
    ::testing::Test::RecordProperty("inputs", inputs);
    std::cout << "[ figures  ] " << window << ": " << inputs << " inputs (" << fields << " fields)" << std::endl;
}

std::unique_ptr<QWidget> Shown(std::unique_ptr<QWidget> window)
{
    window->show();
    // Keyboard focus goes to the active window, so this comes before a control is focused or sent
    // keys.
    QApplication::setActiveWindow(window.get());
    QApplication::processEvents();
    return window;
}

// Throws for a missing name, so that a renamed control ends the test and is not passed over. The
// Tab reason makes a line edit select its text, as it does for a user tabbing in.
QWidget *Focused(QWidget &window, const QString &name)
{
    QWidget *control = window.findChild<QWidget *>(name);
    if (!control)
        throw std::runtime_error("no " + name.toStdString() + " in " + window.objectName().toStdString());
    control->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    return control;
}

QWidget *CellEditor(QWidget &window, const QString &gridName, const QString &field)
{
    DBGrid *grid = window.findChild<DBGrid *>(gridName);
    if (!grid)
        throw std::runtime_error("no grid " + gridName.toStdString());
    const int column = grid->findColumn(field);
    if (column < 0)
        throw std::runtime_error("no column " + field.toStdString());
    grid->setFocus(Qt::TabFocusReason);
    // An empty sheet's first line is begun as the user begins it, with Enter.
    if (grid->model()->rowCount() == 0) {
        QTest::keyClick(grid, Qt::Key_Return);
        QApplication::processEvents();
    }
    QModelIndex index = grid->currentIndex();
    if (!index.isValid())
        index = grid->model()->index(0, column);
    // Keeps the row and changes only the column: with the current cell at row 3, column 0 and the
    // field in column 5, the editor opens at row 3, column 5.
    index = grid->model()->index(index.row(), column);
    grid->setCurrentIndex(index);
    grid->edit(index);
    QApplication::processEvents();
    if (QWidget *editor = grid->openEditor()) {
        editor->setFocus(Qt::OtherFocusReason);
        return editor;
    }
    throw std::runtime_error("no editor for " + field.toStdString());
}

// Replaces what the control holds: the selection makes the first key, the paste or Delete act on
// the whole old text. Going through key events lets the control's own limits and validators act,
// so HeldText may differ from text afterwards.
void PutText(QWidget *control, const QString &text)
{
    control->setFocus(Qt::OtherFocusReason);
    QLineEdit *line = LineEditOf(control);
    QWidget *target = line ? static_cast<QWidget *>(line) : control;
    if (line)
        line->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(target, Qt::Key_Delete);
    } else if (IsTypeable(text)) {
        QTest::keyClicks(target, text);
    } else {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    }
    QApplication::processEvents();
}

QString HeldText(const QWidget *control)
{
    if (auto *line = LineEditOf(const_cast<QWidget *>(control)))
        return line->text();
    // Reached by a combo box that is not editable, which has no line edit but still shows a
    // choice.
    if (auto *combo = qobject_cast<const QComboBox *>(control))
        return combo->currentText();
    return QString();
}

void Leave(QWidget *control)
{
    // The focus may be on an inner widget, such as a combo box's line, so Tab goes there; control
    // is only the fallback when nothing has the focus.
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : control, Qt::Key_Tab);
    QApplication::processEvents();
}

void Click(QWidget &window, const QString &name)
{
    QPushButton *button = window.findChild<QPushButton *>(name);
    if (!button)
        throw std::runtime_error("no button " + name.toStdString());
    // click() does nothing on a disabled button, so such a save shows up only in what run() checks
    // afterwards.
    button->click();
    QApplication::processEvents();
}
