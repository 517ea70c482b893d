// Tests of the report designer through its real widgets: placing, moving, resizing and editing
// objects with mouse and keys, bands, page setup, undo and redo, preview, saving and the round
// trip of every shipped template.
#include "AppError.h"
#include "DesignerPanels.h"
#include "DesignerDialogs.h"
#include "Report.h"
#include "ReportDesigner.h"
#include "ReportPreview.h"
#include "ScriptedMessages.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Dialogs::Answer;

// Drives a real designer window with synthesized mouse and key events, then checks the document,
// the panels and the template handed to the save handler. Each test calls open(), which builds a
// designer, loads a template and waits until the window is active; the fixture's helpers turn
// millimetres within a band into viewport pixels. Dialog handlers and answers are queued in
// messages before the action that raises the dialog. Results are compared as templates, as XML or
// as the report printed from them.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// A4, 10 mm margins: title (20 mm) with three texts, master data over cdsCX, page footer.
QByteArray sampleTemplate()
{
    // The tests below rely on these coordinates and on the band order: title 0, master data 1,
    // page footer 2. The title's texts end at x = 70 + 25 = 95 mm, so the space to their right is
    // free for placing objects and for clicks meant for the band.
    return QStringLiteral(R"(<brelvin-report version="1" name="样例">
 <page width="210" height="297" margin-left="10" margin-top="10" margin-right="10" margin-bottom="10"/>
 <band type="title" height="20">
  <text name="A" x="5" y="2" width="30" height="6">甲</text>
  <text name="B" x="42" y="4" width="20" height="6">乙</text>
  <text name="C" x="70" y="1" width="25" height="9" frames="all">丙</text>
 </band>
 <band type="master-data" height="8" dataset="cdsCX">
  <text name="SFID" x="0" y="0" width="40" height="8" format="">[cdsCX."SFID"]</text>
  <line name="L" x1="0" y1="8" x2="190" y2="8"/>
 </band>
 <band type="page-footer" height="10">
  <text name="PageNo" x="0" y="2" width="190" height="6" align="center">第 [PAGE#] 页</text>
 </band>
</brelvin-report>)").toUtf8();
}

// Every kind of object and band, off the grid, with every property away from its default.
QByteArray everyKindTemplate()
{
    // The picture is encoded here so that the template carries real PNG bytes, which the tests
    // need no extra file for.
    QImage img(6, 3, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    // arg() replaces just the lowest-numbered marker, so %1 becomes the picture while the format
    // %8.2n, which also reads as a marker, stays; a second arg() would overwrite it. The carriage
    // return in the first text is a character reference because an XML parser turns a literal CR
    // LF into a single LF. The line L runs right to left, from x = 100 to 20.7, so its direction
    // has to survive too.
    return QStringLiteral(R"(<brelvin-report version="1" name="各种对象">
 <page width="241" height="139.7" orientation="landscape" paper="256" margin-left="7.5" margin-top="3.3" margin-right="6.1" margin-bottom="2"/>
 <band type="title" height="30.5">
  <text name="T" x="5.3" y="1.7" width="60.2" height="9.9" align="center" valign="bottom" wrap="true" font-family="黑体" font-size="12.5" bold="true" frames="left,bottom" line-width="0.35" color="#102030" fill="#f0e0d0" format="%8.2n">a&#13;
b [cdsMX."JE"]</text>
  <line name="L" x1="100" y1="3.3" x2="20.7" y2="3.3" line-width="0.4" color="#800000"/>
  <rect name="R" x="70.1" y="12.2" width="30.3" height="8.8" line-width="0" color="#000000" fill="#eeeeee"/>
  <picture name="P" x="110.4" y="2.6" width="20.2" height="10.1">%1</picture>
  <barcode name="B" x="140.7" y="2.2" width="50.5" height="12.3" show-text="false" font-family="宋体" font-size="8" bold="false" color="#000000">[cdsMX."DJH"]</barcode>
 </band>
 <band type="group-header" height="6.6" group-field="KSMC"><text name="G" x="0.4" y="0.3" width="50" height="6">[cdsMX."KSMC"]</text></band>
 <band type="master-data" height="5.5" dataset="cdsMX"><text name="M" x="1.1" y="0.2" width="30" height="5">[cdsMX."XM"]</text></band>
 <band type="group-footer" height="6.6" group-field="KSMC"><text name="GS" x="0.4" y="0.3" width="50" height="6" format="#,##0.00">[SUM(cdsMX."JE")]</text></band>
 <band type="summary" height="40.4">
  <crosstab name="X" x="3.3" y="1.1" dataset="cdsMX" row-field="KSMC" column-field="YSXM" value-field="JE" format="##0.00" total-caption="总计" row-header-width="28.5" cell-width="21.5" cell-height="5.5" font-family="宋体" font-size="9" bold="false" line-width="0.25" color="#000000">科室</crosstab>
 </band>
 <band type="page-footer" height="5.1"><text name="F" x="0" y="0.1" width="100" height="5">[PAGE#]/[TOTALPAGES] [DATE] [COUNT]</text></band>
</brelvin-report>)").arg(QString::fromLatin1(png.toBase64())).toUtf8();
}

// Types text into a widget key by key, as a keyboard with an input method would.
void typeText(QWidget *w, const QString &text)
{
    // Key code 0 is used because these characters have no key of their own; the widget inserts the
    // text the event carries. The loop goes by UTF-16 units, so a character outside the basic
    // plane would arrive as two events. sendEvent() delivers at once and takes no ownership, so
    // events on the stack will do.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Holds one designer and what its save handler reported. GoogleTest builds a new fixture for each
// test, but a test that opens several templates keeps the same counters and message records
// throughout, and clears them itself where it counts.
class DesignerTest : public ::testing::Test
{
public: // the table cases below drive the fixture too
    // Records messages, questions and modal dialogs, and answers them from what a test queued.
    // Declared before designer, so it is destroyed after the window.
    Dialogs::ScriptedMessages messages;
    std::unique_ptr<ReportDesigner> designer;
    // A copy of the template last handed to the save handler, valid when saves is above 0.
    ReportTemplate saved;
    int saves = 0;
    bool lastSaveAs = false;
    // What the save handler answers: true means the caller stored the template, false that it did
    // not.
    bool handlerResult = true;

    // Replaces the designer by a new one. An ASSERT_ here leaves just this function, so the
    // calling test goes on after a failure. The save counter is not reset.
    void open(const QByteArray &bytes)
    {
        designer = std::make_unique<ReportDesigner>();
        designer->setSaveHandler([this](const ReportTemplate &t, bool saveAs) {
            // Copied, so that the checks still have the saved state after the document changes or
            // the designer is gone.
            saved = t;
            ++saves;
            lastSaveAs = saveAs;
            return handlerResult;
        });
        ASSERT_TRUE(designer->loadTemplate(bytes));
        designer->show();
        designer->activateWindow();
        // A widget gets the keyboard focus only in an active window, so the canvas is focused
        // after this wait; without it hasFocus() checks and shortcuts would depend on timing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(designer.get()));
        canvas()->setFocus();
    }

    DesignerCanvas *canvas() const { return designer->canvas(); }
    // Mouse events go to the viewport, the widget that receives them in a scroll area, and
    // viewPoint() positions are used as its coordinates. Keys go to the canvas itself.
    QWidget *view() const { return canvas()->viewport(); }
    DesignerDocument *doc() const { return designer->document(); }
    // This is the live document, which edits change. A test that compares before and after must
    // take a copy.
    const ReportTemplate &tpl() const { return doc()->tpl(); }
    // Finds a panel widget by object name and class. ASSERT_ macros need a void function, so a
    // missing widget is recorded with EXPECT_ and null is returned.
    template <class W> W *prop(const char *name) const
    {
        W *w = designer->findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Gives the index of the first band of the type, or -1. Adding or removing a band shifts the
    // indices, so look it up again after such an edit.
    int bandOf(ReportBand::Type type) const
    {
        for (int i = 0; i < int(tpl().bands.size()); ++i) {
            if (tpl().bands[size_t(i)].type == type)
                return i;
        }
        return -1;
    }
    // The reference points into the document's vectors and must not be kept across an edit that
    // adds or removes objects. A missing name throws, which GoogleTest reports as a failure of the
    // test.
    const ReportObject &obj(const QString &name) const
    {
        for (const ReportBand &b : tpl().bands) {
            for (const ReportObject &o : b.objects) {
                if (o.name == name)
                    return o;
            }
        }
        throw AppError(QStringLiteral("no object ") + name);
    }
    // Gives the middle of the object's box in viewport pixels, ready for click() and drag(). An
    // unknown name gives QPoint(0, 0) without a failure of its own.
    QPoint centreOf(const QString &name) const
    {
        for (int b = 0; b < int(tpl().bands.size()); ++b) {
            for (const ReportObject &o : tpl().bands[size_t(b)].objects) {
                if (o.name == name)
                    return canvas()->viewPoint(b, DesignerDocument::objectBox(o).center());
            }
        }
        return {};
    }
    void click(QPoint at, Qt::KeyboardModifiers mods = {}) { QTest::mouseClick(view(), Qt::LeftButton, mods, at); }
    // Sends two moves, one half-way and one at the end, as a real drag passes through positions in
    // between. The undo test counts such a drag, with both its moves, as one step.
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(view(), Qt::LeftButton, {}, from);
        QTest::mouseMove(view(), (from + to) / 2);
        QTest::mouseMove(view(), to);
        QTest::mouseRelease(view(), Qt::LeftButton, {}, to);
    }
    void key(int k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(canvas(), Qt::Key(k), mods); }
    // QAction::trigger() does nothing on a disabled action, so that is checked first; otherwise
    // the test would fail later, at a check that says nothing of the cause.
    void trigger(const char *action)
    {
        QAction *a = designer->action(QString::fromLatin1(action));
        ASSERT_NE(a, nullptr) << action;
        ASSERT_TRUE(a->isEnabled()) << action;
        a->trigger();
    }
    // mm along the page as the canvas draws it.
    int px(double mm) const { return int(std::lround(mm * canvas()->pxPerMm())); }
};

// A click on a check box's box, where a person clicks.
void tick(QCheckBox *box)
{
    // A check box reacts on its indicator and caption only. In a wide layout the widget's centre
    // can lie beyond both, so the click goes 6 pixels from the left edge.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Compares within a millionth of a millimetre, since positions come from sums of steps and from
// pixels turned back into millimetres. The what text names the failing stage.
void expectRect(const QRectF &actual, const QRectF &expected, const char *what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6) << what;
}

// Follows one text object through its whole life, each stage starting from the numbers of the one
// before: placed at (120, 4), moved by keys to (123, 5), dragged to (113, 7), then printed at
// (123, 17).
TEST_F(DesignerTest, PlacedTextMovedByKeysAndMouseRestyledUndoneAndSavedPrintsWherePlaced)
{
    open(sampleTemplate());
    designer->offerVariables({QStringLiteral("\"SKR\""), QStringLiteral("RQ")});
    const int title = bandOf(ReportBand::Type::Title);

    // Palette, then a click in the title band: the corner snaps to the 1 mm grid.
    trigger("toolText");
    click(canvas()->viewPoint(title, QPointF(120.3, 4.2)));
    const ReportObject *placed = doc()->singleSelected();
    ASSERT_NE(placed, nullptr);
    // The name is copied because later stages look the object up again by it instead of keeping a
    // pointer into a document that they edit.
    const QString name = placed->name;
    EXPECT_EQ(placed->kind, ReportObject::Kind::Text);
    EXPECT_EQ(name, QStringLiteral("Text1"));
    // (120.3, 4.2) rounds to (120, 4); 30 x 6 mm is the size a text gets from a click without a
    // drag.
    expectRect(placed->rect, QRectF(120, 4, 30, 6), "placed");
    // The tool falls back to Select after one placing, so the next click on the page selects
    // instead of adding another text.
    EXPECT_EQ(canvas()->tool(), DesignerCanvas::Tool::Select);

    // Its text typed in the panel, a variable double-clicked into it.
    auto *text = prop<QPlainTextEdit>("text");
    text->setFocus();
    typeText(text, s("收款人："));
    QTreeWidget *tree = designer->fieldList()->tree();
    // Searches below the top level as well, and one hit is required so that the double-click has a
    // definite target.
    const auto found = tree->findItems(QStringLiteral("\"SKR\""), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    // The item must be scrolled into view first: visualItemRect() gives its place in the viewport,
    // and a mouse event sent outside the visible part would miss it.
    tree->scrollToItem(found.front());
    const QPoint item = tree->visualItemRect(found.front()).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, item); // a double-click's first click
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, item);
    EXPECT_EQ(obj(name).text, s("收款人：[\"SKR\"]"));

    // Keys: three grid steps right, one down, Shift+Right twice widens it.
    canvas()->setFocus();
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Right);
    key(Qt::Key_Down);
    key(Qt::Key_Right, Qt::ShiftModifier);
    key(Qt::Key_Right, Qt::ShiftModifier);
    // 120 + 3 = 123, 4 + 1 = 5 and 30 + 2 = 32. The height stays 6, as Shift+Right changes the
    // width alone.
    expectRect(obj(name).rect, QRectF(123, 5, 32, 6), "after keys");

    // Mouse: dragged 10 mm to the left, 2 mm down.
    const QPoint from = centreOf(name);
    drag(from, from + QPoint(-px(10), px(2)));
    // px() rounds to whole pixels, so the mouse covers not quite 10 and 2 mm. Snapping to the grid
    // brings the result to exactly 123 - 10 = 113 and 5 + 2 = 7.
    expectRect(obj(name).rect, QRectF(113, 7, 32, 6), "after drag");

    // Font: size typed into its box, bold ticked; Ctrl+Z takes back the bold, Ctrl+Y and
    // Ctrl+Z again show that redo redoes just that.
    auto *size = prop<QDoubleSpinBox>("fontSize");
    size->setFocus();
    // Selected first so that the typed 14 replaces the old size instead of being added to its
    // digits.
    size->selectAll();
    QTest::keyClicks(size, "14");
    QTest::keyClick(size, Qt::Key_Enter);
    EXPECT_EQ(obj(name).font.size, 14);
    tick(prop<QCheckBox>("bold"));
    EXPECT_TRUE(obj(name).font.bold);
    canvas()->setFocus();
    QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(obj(name).font.bold);
    // The panel has to follow an undo as well, not just the document.
    EXPECT_FALSE(prop<QCheckBox>("bold")->isChecked());
    QTest::keyClick(canvas(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(obj(name).font.bold);
    QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(obj(name).font.bold);
    // Size and bold were separate edits, so taking back the bold leaves the 14 points alone.
    EXPECT_EQ(obj(name).font.size, 14);
    expectRect(obj(name).rect, QRectF(113, 7, 32, 6), "after undo");

    // Ctrl+S hands the template to the caller.
    EXPECT_TRUE(designer->isModified());
    QTest::keyClick(canvas(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(saves, 1);
    EXPECT_FALSE(lastSaveAs);
    // The handler answered true, which clears the modified state; after a false it stays set.
    EXPECT_FALSE(designer->isModified());

    // The saved XML prints the text where it was placed: margin 10 mm + band top, 14 pt.
    Report report;
    // Goes through toXml() and the parser, so the check covers what would be stored and not just
    // the object in memory.
    report.loadFromBytes(saved.toXml());
    report.onGetValue = [](const QString &n) -> std::optional<QString> {
        if (n == u"\"SKR\"")
            return s("张三");
        return std::nullopt;
    };
    const PreparedReport &r = report.prepare();
    const auto items = r.itemsOf(name);
    ASSERT_EQ(items.size(), 1u);
    // The title is the first band on the page, so its top is the margin: x = 10 + 113 = 123, y =
    // 10 + 7 = 17.
    expectRect(items.front()->rect(), QRectF(10 + 113, 10 + 7, 32, 6), "printed");
    EXPECT_EQ(items.front()->text, s("收款人：张三"));
    EXPECT_EQ(items.front()->style()->font.size, 14);
    EXPECT_FALSE(items.front()->style()->font.bold);
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(DesignerTest, EveryShippedTemplateSurvivesTheDesignerUnchanged)
{
    QStringList files;
    for (const char *folder : {"builtin", "files"}) {
        const QDir dir(QStringLiteral(BRELVIN_REPORTS_DIR "/") + QString::fromLatin1(folder));
        for (const QString &f : dir.entryList({QStringLiteral("*.rmf")}, QDir::Files, QDir::Name))
            files << dir.filePath(f);
    }
    // Checked before the extra entry is added. Afterwards the list could not be empty, and a wrong
    // folder would pass unnoticed.
    ASSERT_FALSE(files.isEmpty());
    files << QString(); // and one of every kind, off the grid
    for (const QString &path : files) {
        SCOPED_TRACE(path.toStdString());
        QByteArray bytes = everyKindTemplate();
        if (!path.isEmpty()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            bytes = f.readAll();
        }
        // Parsed apart from the designer, as the reference for both the walk below and the
        // comparison after saving.
        const ReportTemplate original = ReportTemplate::fromXml(bytes);
        open(bytes);
        // Looking round changes nothing: a click on every object (no snapping of objects that
        // lie off the grid), a click on every band, Tab through the objects.
        for (int b = 0; b < int(original.bands.size()); ++b) {
            for (const ReportObject &o : original.bands[size_t(b)].objects) {
                const QRectF box = DesignerDocument::objectBox(o);
                click(canvas()->viewPoint(b, box.center()));
                // A selected line has handles at its ends, which can be dragged. A plain click on
                // one must not pull an end that lies off the grid onto it.
                if (o.kind == ReportObject::Kind::Line)
                    click(canvas()->viewPoint(b, o.rect.topLeft()));
            }
        }
        // Tab starts again at the first object after the last one, so the count need not match the
        // number of objects.
        for (int i = 0; i < 30; ++i)
            key(Qt::Key_Tab);
        EXPECT_FALSE(designer->isModified());
        // The fixture's counter runs on from one template to the next.
        saves = 0;
        trigger("save");
        ASSERT_EQ(saves, 1);
        // QRectF compares approximately, so the written XML is compared too, byte for byte.
        EXPECT_TRUE(saved == original);
        EXPECT_EQ(saved.toXml(), original.toXml());
        // open() builds the new designer before it drops the old one; resetting here keeps two
        // windows from existing at the same time.
        designer.reset();
    }
}

TEST_F(DesignerTest, UnreadableTemplatesAreReportedAndTheDesignerKeepsItsTemplate)
{
    open(sampleTemplate());
    const ReportTemplate before = tpl();
    const QByteArray good = sampleTemplate();
    // One input for each kind of refusal: another root element, a document cut off half-way, a
    // DTD, and bytes that are not XML. The last one passes its length, 12, because the constructor
    // would otherwise stop at the leading zero byte and give an empty array.
    const QByteArray cases[] = {
        QByteArray("<?xml version=\"1.0\"?><TfrReport><Page/></TfrReport>"),
        good.left(good.size() / 2),
        QByteArray("<!DOCTYPE x [<!ENTITY a \"b\">]><brelvin-report version=\"1\"/>"),
        QByteArray("\x00\x01RMF binary", 12),
    };
    for (const QByteArray &bad : cases) {
        // Cleared so that the count below covers this input alone.
        messages.clearRecords();
        EXPECT_FALSE(designer->loadTemplate(bad));
        ASSERT_EQ(messages.messages().size(), 1);
        EXPECT_TRUE(messages.messages().front().text.startsWith(s("报表模板无法读取："))) << messages.messages().front().text.toStdString();
        EXPECT_EQ(messages.messages().front().icon, Dialogs::Icon::Error);
        // A failed load must leave the whole document as it was, not emptied or half replaced.
        EXPECT_TRUE(tpl() == before);
    }
}

TEST_F(DesignerTest, SaveAsGoesToTheCallerAndThenToAFileWhenTheCallerDidNotSave)
{
    QTemporaryDir dir;
    open(sampleTemplate());
    designer->setReportName(QStringLiteral("SFFPGD.rmf"));
    canvas()->setFocus();
    click(centreOf(QStringLiteral("A")));
    // Moves A from x = 5 to 6 mm, so there is a change to save; the file written below holds the
    // 6.
    key(Qt::Key_Right);

    // The caller stores the row and answers "not saved": the file dialog follows, ".rmf" is added.
    handlerResult = false;
    const QString path = dir.filePath(s("发票"));
    // The handler acts for the person at the dialog, and its return value is the dialog's result.
    // It uses EXPECT_ because a lambda that returns a value cannot contain ASSERT_.
    messages.onModal([&](QDialog &d) {
        auto *fd = qobject_cast<QFileDialog *>(&d);
        EXPECT_NE(fd, nullptr);
        if (!fd)
            return int(QDialog::Rejected);
        EXPECT_EQ(fd->acceptMode(), QFileDialog::AcceptSave);
        fd->selectFile(path);
        return int(QDialog::Accepted);
    });
    trigger("saveAs");
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(lastSaveAs);
    ASSERT_EQ(messages.modals().size(), 1);
    QFile file(path + QStringLiteral(".rmf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ReportTemplate::fromXml(file.readAll()) == tpl());
    file.close();
    // Writing the file counts as saving, even though the caller's handler answered false.
    EXPECT_FALSE(designer->isModified());

    // Replacing that file is asked; No leaves it as it was.
    key(Qt::Key_Right);
    messages.onModal([&](QDialog &d) {
        static_cast<QFileDialog &>(d).selectFile(path + QStringLiteral(".rmf"));
        return int(QDialog::Accepted);
    });
    // Answers the question whether to replace the file. It is queued before the trigger, because
    // the command does not return until its dialogs are done.
    messages.answer(Answer::No);
    trigger("saveAs");
    EXPECT_EQ(messages.questions().size(), 1);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file still has A at 5 + 1 = 6 mm; the second key step, to 7 mm, exists only in the
    // document.
    EXPECT_NEAR(ReportTemplate::fromXml(file.readAll()).bands[0].objects[0].rect.x(), 6, 1e-9);
    file.close();
    EXPECT_TRUE(designer->isModified());

    // A caller that saved ends the command; a plain save that the caller refused offers no file.
    handlerResult = true;
    messages.clearRecords();
    trigger("saveAs");
    EXPECT_TRUE(messages.modals().isEmpty());
    EXPECT_FALSE(designer->isModified());
    key(Qt::Key_Right);
    handlerResult = false;
    trigger("save");
    EXPECT_FALSE(lastSaveAs);
    EXPECT_TRUE(messages.modals().isEmpty());
    EXPECT_TRUE(designer->isModified());
    // No queued dialog handler is left over, so the dialogs that were expected did appear.
    EXPECT_EQ(messages.pendingModals(), 0);
}

// Runs a table of edits, each on a freshly loaded sample. After an edit and its check, the undo
// stack must hold the stated number of steps, undoing them all must give back the loaded template,
// and redoing them all the edited one.
TEST_F(DesignerTest, EveryKindOfEditIsOneUndoStepAndRedoesTheSame)
{
    struct Case
    {
        const char *what;
        // The exact number of undo steps the edit must leave. A larger count means that one action
        // was split up, a smaller one that separate edits were merged.
        int steps;
        std::function<void(DesignerTest &)> edit;
        std::function<void(DesignerTest &)> check;
    };
    const Case cases[] = {
        {"resize by the corner handle, snapped", 1,
         [](DesignerTest &t) {
             t.click(t.centreOf(QStringLiteral("A")));
             // A's lower right corner is (5 + 30, 2 + 6) = (35, 8). Dragged by 4.2 and 1.9 mm it
             // reaches (39.2, 9.9), which snaps to (39, 10), so the size becomes 34 x 8.
             const QPoint corner = t.canvas()->viewPoint(0, QPointF(35, 8));
             t.drag(corner, corner + QPoint(t.px(4.2), t.px(1.9)));
         },
         [](DesignerTest &t) { expectRect(t.obj(QStringLiteral("A")).rect, QRectF(5, 2, 34, 8), "handle"); }},
        {"line end moved by its handle", 1,
         [](DesignerTest &t) {
             // The line lies on the lower edge of its 8 mm high band, so this click must select
             // the line although the band's edge is in the same place.
             t.click(t.canvas()->viewPoint(1, QPointF(100, 8)));
             // The end goes from (190, 8) to (180, 5). The left end staying at 0 shows that the
             // line was not moved as a whole.
             const QPoint end = t.canvas()->viewPoint(1, QPointF(190, 8));
             t.drag(end, end + QPoint(-t.px(10), -t.px(3)));
         },
         [](DesignerTest &t) {
             EXPECT_NEAR(t.obj(QStringLiteral("L")).rect.right(), 180, 1e-9);
             EXPECT_NEAR(t.obj(QStringLiteral("L")).rect.bottom(), 5, 1e-9);
             EXPECT_NEAR(t.obj(QStringLiteral("L")).rect.left(), 0, 1e-9);
         }},
        {"band height dragged at its lower edge", 1,
         [](DesignerTest &t) {
             // At x = 150 no text is in the way, so the press takes hold of the band's edge at 20
             // mm; 5 mm further down makes it 25.
             const QPoint edge = t.canvas()->viewPoint(0, QPointF(150, 20));
             t.drag(edge, edge + QPoint(0, t.px(5)));
         },
         [](DesignerTest &t) { EXPECT_NEAR(t.tpl().bands[0].height, 25, 1e-9); }},
        {"objects deleted with the Delete key", 1,
         [](DesignerTest &t) {
             t.click(t.centreOf(QStringLiteral("A")));
             // Ctrl adds B to the selection. Deleting both is a single step and leaves C alone in
             // the band.
             t.click(t.centreOf(QStringLiteral("B")), Qt::ControlModifier);
             t.key(Qt::Key_Delete);
         },
         [](DesignerTest &t) { EXPECT_EQ(t.tpl().bands[0].objects.size(), 1u); }},
        {"copy and paste", 1,
         [](DesignerTest &t) {
             t.click(t.centreOf(QStringLiteral("B")));
             QTest::keyClick(t.canvas(), Qt::Key_C, Qt::ControlModifier);
             QTest::keyClick(t.canvas(), Qt::Key_V, Qt::ControlModifier);
         },
         [](DesignerTest &t) {
             ASSERT_EQ(t.tpl().bands[0].objects.size(), 4u);
             // A pasted object goes to the end of the band's list. It lands 1 mm to the right and
             // below, 42 + 1 = 43 and 4 + 1 = 5, so that it does not hide the original, and it
             // gets a new name.
             const ReportObject &copy = t.tpl().bands[0].objects[3];
             EXPECT_EQ(copy.text, s("乙"));
             EXPECT_NE(copy.name, QStringLiteral("B"));
             expectRect(copy.rect, QRectF(43, 5, 20, 6), "copy");
         }},
        {"format, alignment, frames, wrap and line width in the panel", 5,
         [](DesignerTest &t) {
             t.click(t.centreOf(QStringLiteral("SFID")));
             // Five properties are set through five widgets, and each makes an undo step of its
             // own.
             t.prop<QComboBox>("format")->setEditText(QStringLiteral("#,##0.00"));
             t.prop<QComboBox>("hAlign")->setCurrentIndex(2);
             tick(t.prop<QCheckBox>("frameBottom"));
             tick(t.prop<QCheckBox>("wrap"));
             t.prop<QDoubleSpinBox>("lineWidth")->setValue(0.5);
         },
         [](DesignerTest &t) {
             const ReportObject &o = t.obj(QStringLiteral("SFID"));
             EXPECT_EQ(o.format, QStringLiteral("#,##0.00"));
             // Index 2 of the horizontal choice is right. The vertical part must stay centred,
             // since changing one half of the alignment may not lose the other.
             EXPECT_EQ(o.alignment, Qt::AlignRight | Qt::AlignVCenter);
             EXPECT_EQ(o.frames, int(ReportObject::FrameBottom));
             EXPECT_TRUE(o.wordWrap);
             EXPECT_EQ(o.lineWidth, 0.5);
         }},
        {"position and size typed into the panel", 2,
         [](DesignerTest &t) {
             t.click(t.centreOf(QStringLiteral("C")));
             t.prop<QDoubleSpinBox>("x")->setValue(100);
             // 12.5 is kept as typed: the grid applies to placing and dragging, not to numbers
             // entered in the panel.
             t.prop<QDoubleSpinBox>("height")->setValue(12.5);
         },
         [](DesignerTest &t) { expectRect(t.obj(QStringLiteral("C")).rect, QRectF(100, 1, 25, 12.5), "typed"); }},
        {"summary band added, footer band removed", 2,
         [](DesignerTest &t) {
             t.trigger("addBand.summary");
             // The footer is looked up after the summary was added, as its index may have moved.
             // Its text ends at y = 2 + 6 = 8, so a click at y = 9 picks the band and not the
             // text; removeBand then works on that band.
             t.click(t.canvas()->viewPoint(t.bandOf(ReportBand::Type::PageFooter), QPointF(1, 9)));
             t.trigger("removeBand");
         },
         [](DesignerTest &t) {
             EXPECT_GE(t.bandOf(ReportBand::Type::Summary), 0);
             EXPECT_EQ(t.bandOf(ReportBand::Type::PageFooter), -1);
             EXPECT_FALSE(t.designer->action(QStringLiteral("addBand.summary"))->isEnabled());
         }},
        {"group header added with its field", 1,
         [](DesignerTest &t) {
             t.messages.onModal([](QDialog &d) {
                 d.findChild<QComboBox *>(QStringLiteral("bandGroupField"))->setEditText(QStringLiteral("KSMC"));
                 // accept() runs the dialog's own checks and may refuse, so result() is returned
                 // instead of assuming that the dialog was accepted.
                 d.accept();
                 return d.result();
             });
             t.trigger("addBand.group-header");
         },
         [](DesignerTest &t) {
             const int g = t.bandOf(ReportBand::Type::GroupHeader);
             ASSERT_GE(g, 0);
             EXPECT_EQ(t.tpl().bands[size_t(g)].groupField, QStringLiteral("KSMC"));
             // The header goes before the master band, in print order, and not to the end of the
             // list.
             EXPECT_LT(g, t.bandOf(ReportBand::Type::MasterData));
         }},
        {"page setup: A5 landscape with other margins and name", 1,
         [](DesignerTest &t) {
             t.messages.onModal([](QDialog &d) {
                 auto *paper = d.findChild<QComboBox *>(QStringLiteral("paper"));
                 paper->setCurrentIndex(paper->findData(11));
                 // setCurrentIndex() does not emit activated(), which Qt sends when a person picks
                 // an entry, so it is emitted by hand to make the dialog react to the new paper.
                 emit paper->activated(paper->currentIndex());
                 d.findChild<QRadioButton *>(QStringLiteral("landscape"))->setChecked(true);
                 d.findChild<QDoubleSpinBox *>(QStringLiteral("marginLeft"))->setValue(20);
                 d.findChild<QLineEdit *>(QStringLiteral("reportName"))->setText(s("新名称"));
                 d.accept();
                 return d.result();
             });
             t.trigger("pageSetup");
         },
         [](DesignerTest &t) {
             const ReportPage &p = t.tpl().page;
             EXPECT_EQ(p.paper, 11);
             // The size is stored as laid out, so landscape puts the long side in width: 210 x 148
             // instead of 148 x 210.
             EXPECT_EQ(p.width, 210);
             EXPECT_EQ(p.height, 148);
             EXPECT_EQ(p.orientation, ReportPage::Orientation::Landscape);
             EXPECT_EQ(p.marginLeft, 20);
             EXPECT_EQ(t.tpl().name, s("新名称"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        open(sampleTemplate());
        const ReportTemplate before = tpl();
        c.edit(*this);
        c.check(*this);
        const ReportTemplate after = tpl();
        // Without a real change the undo comparison below would prove nothing.
        EXPECT_FALSE(after == before);
        EXPECT_EQ(doc()->undoStack()->count(), c.steps);
        // Goes by the stack and not by the step count, and uses the real shortcuts. A Ctrl+Z that
        // did not reach the designer would keep this loop running.
        while (doc()->undoStack()->canUndo())
            QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(tpl() == before);
        // Undoing back to the loaded state also clears the modified state.
        EXPECT_FALSE(designer->isModified());
        while (doc()->undoStack()->canRedo())
            QTest::keyClick(canvas(), Qt::Key_Y, Qt::ControlModifier);
        EXPECT_TRUE(tpl() == after);
        EXPECT_EQ(messages.pendingModals(), 0);
        designer.reset();
    }
}

TEST_F(DesignerTest, AlignmentLinesUpTheSelectedObjectsOnTheOutermostEdge)
{
    struct Case { const char *action; std::function<double(const QRectF &)> edge; double expected; };
    // A spans x 5 to 35 and y 2 to 8, B x 42 to 62 and y 4 to 10, C x 70 to 95 and y 1 to 10. The
    // outermost edges are therefore left 5, right 95, top 1 and bottom 10, whichever object was
    // selected last.
    const Case cases[] = {
        {"alignLeft", [](const QRectF &r) { return r.left(); }, 5},
        {"alignRight", [](const QRectF &r) { return r.right(); }, 95},
        {"alignTop", [](const QRectF &r) { return r.top(); }, 1},
        {"alignBottom", [](const QRectF &r) { return r.bottom(); }, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        open(sampleTemplate());
        click(centreOf(QStringLiteral("A")));
        click(centreOf(QStringLiteral("B")), Qt::ControlModifier);
        // Shift extends the selection just as Ctrl does, so both are used here.
        click(centreOf(QStringLiteral("C")), Qt::ShiftModifier);
        ASSERT_EQ(doc()->selectedObjects().size(), 3);
        trigger(c.action);
        for (const char *n : {"A", "B", "C"}) {
            const ReportObject &o = obj(QString::fromLatin1(n));
            EXPECT_NEAR(c.edge(o.rect), c.expected, 1e-9) << n;
        }
        // Sizes stay.
        EXPECT_EQ(obj(QStringLiteral("C")).rect.size(), QSizeF(25, 9));
        designer.reset();
    }
}

// Goes through the rules that tie bands together: one band of a type, one field shared by the
// group header and footer, a master band that stays while group bands depend on it, and a dataset
// for the master band. A refused action must show one message and leave the bands alone.
TEST_F(DesignerTest, BandRulesOfTheFormatAreKept)
{
    open(sampleTemplate());
    // Present types cannot be added a second time.
    EXPECT_FALSE(designer->action(QStringLiteral("addBand.title"))->isEnabled());
    EXPECT_FALSE(designer->action(QStringLiteral("addBand.master-data"))->isEnabled());
    EXPECT_TRUE(designer->action(QStringLiteral("addBand.page-header"))->isEnabled());

    // The group footer takes the group header's field; the master band cannot go while they need it.
    messages.onModal([](QDialog &d) {
        d.findChild<QComboBox *>(QStringLiteral("bandGroupField"))->setEditText(QStringLiteral("KSMC"));
        d.accept();
        return d.result();
    });
    trigger("addBand.group-header");
    messages.onModal([](QDialog &d) {
        auto *field = d.findChild<QComboBox *>(QStringLiteral("bandGroupField"));
        EXPECT_FALSE(field->isEnabled());
        EXPECT_EQ(field->currentText(), QStringLiteral("KSMC"));
        d.accept();
        return d.result();
    });
    trigger("addBand.group-footer");
    // (150, 4) is right of the text, which ends at 40, and above the line at y = 8, so the click
    // makes the band current without selecting an object.
    click(canvas()->viewPoint(bandOf(ReportBand::Type::MasterData), QPointF(150, 4)));
    EXPECT_EQ(doc()->currentBand(), bandOf(ReportBand::Type::MasterData));
    messages.clearRecords();
    trigger("removeBand");
    EXPECT_GE(bandOf(ReportBand::Type::MasterData), 0);
    ASSERT_EQ(messages.messages().size(), 1);

    // The group field typed into the band panel changes both group bands.
    click(canvas()->viewPoint(bandOf(ReportBand::Type::GroupFooter), QPointF(150, 4)));
    prop<QComboBox>("bandGroupField")->setEditText(QStringLiteral("YSXM"));
    EXPECT_EQ(tpl().bands[size_t(bandOf(ReportBand::Type::GroupHeader))].groupField, QStringLiteral("YSXM"));
    EXPECT_EQ(tpl().bands[size_t(bandOf(ReportBand::Type::GroupFooter))].groupField, QStringLiteral("YSXM"));

    // A master band without a dataset is refused in its dialog; a template that the engine would
    // refuse (an emptied dataset) is not handed on.
    designer.reset();
    // The sample already has a master band, which cannot be added twice, so a template with just a
    // title is loaded.
    open(QByteArray("<brelvin-report version=\"1\" name=\"x\"><band type=\"title\" height=\"10\"/></brelvin-report>"));
    messages.clearRecords();
    messages.onModal([](QDialog &d) {
        d.accept(); // nothing typed: refused with a message, the dialog stays
        // 0 is QDialog::Rejected, the result the dialog still has as accept() did not go through.
        EXPECT_EQ(d.result(), 0);
        d.findChild<QComboBox *>(QStringLiteral("bandDataset"))->setEditText(QStringLiteral("cdsMX"));
        d.accept();
        return d.result();
    });
    trigger("addBand.master-data");
    // The one message comes from the first, empty attempt; the second accept() passed without any.
    EXPECT_EQ(messages.messages().size(), 1);
    const int master = bandOf(ReportBand::Type::MasterData);
    ASSERT_EQ(master, 1);
    EXPECT_EQ(tpl().bands[size_t(master)].dataset, QStringLiteral("cdsMX"));
    click(canvas()->viewPoint(master, QPointF(150, 3)));
    prop<QComboBox>("bandDataset")->setEditText(QString());
    messages.clearRecords();
    // The panel let the dataset be emptied, so the check happens here, before the handler is
    // called: saves stays 0 and the document stays modified.
    trigger("save");
    EXPECT_EQ(saves, 0);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_TRUE(messages.messages().front().text.contains(s("报表模板无法读取：")));
    EXPECT_TRUE(designer->isModified());
}

TEST_F(DesignerTest, PreviewPrintsSampleRowsAndVariables)
{
    open(sampleTemplate());
    designer->offerFields({QStringLiteral("cdsCX.SFID"), QStringLiteral("cdsCX.\"XM\"")});
    // A variable answered by the caller's sample, one left to show its name, a field.
    click(centreOf(QStringLiteral("A")));
    auto *text = prop<QPlainTextEdit>("text");
    text->setPlainText(QStringLiteral("[\"DH\"]/[\"XB\"]/[cdsCX.\"XM\"]"));
    // The handler gets an expression without its square brackets but with its quotes. For nullopt
    // the preview prints the bare name, so the text of A becomes 0001/XB/XM.
    designer->setSampleHandler([](const QString &expr) -> std::optional<QString> {
        if (expr == u"\"DH\"")
            return QStringLiteral("0001");
        if (expr == u"cdsCX.\"SFID\"")
            return QStringLiteral("2024030501");
        return std::nullopt;
    });
    // Filled with a copy of the report while the dialog is open, because the checks run after the
    // preview has closed.
    PreparedReport shown;
    messages.onModal([&](QDialog &d) {
        auto *preview = qobject_cast<ReportPreview *>(&d);
        EXPECT_NE(preview, nullptr);
        if (preview)
            shown = preview->previewWidget()->report();
        return int(QDialog::Rejected);
    });
    trigger("preview");
    ASSERT_EQ(shown.pageCount(), 1);
    const QStringList texts = shown.texts(0);
    EXPECT_EQ(texts.count(QStringLiteral("2024030501")), 3); // three sample rows
    EXPECT_TRUE(texts.contains(QStringLiteral("0001/XB/XM")));
    EXPECT_TRUE(texts.contains(s("第 1 页")));
}

TEST_F(DesignerTest, KeyboardAlonePlacesEditsWalksAndRemovesObjects)
{
    open(sampleTemplate());
    // PageDown to the master band, the text tool, Enter places it in the band's corner.
    click(canvas()->viewPoint(0, QPointF(150, 15)));
    key(Qt::Key_PageDown);
    EXPECT_EQ(doc()->currentBand(), bandOf(ReportBand::Type::MasterData));
    trigger("toolText");
    // Choosing the tool must leave the focus on the canvas, or the Enter that follows would not
    // reach it.
    EXPECT_TRUE(canvas()->hasFocus());
    key(Qt::Key_Return);
    const ReportObject *placed = doc()->singleSelected();
    ASSERT_NE(placed, nullptr);
    const QString name = placed->name;
    EXPECT_EQ(doc()->selectedObjects().front().band, bandOf(ReportBand::Type::MasterData));
    // There is no mouse position to place it at, so the object goes to the band's corner (0, 0)
    // with the same 30 x 6 mm as after a click.
    expectRect(placed->rect, QRectF(0, 0, 30, 6), "placed by Enter");

    // F2 goes into its text, Esc back to the page, Ctrl+arrows move in tenths of a millimetre.
    key(Qt::Key_F2);
    auto *text = prop<QPlainTextEdit>("text");
    EXPECT_TRUE(text->hasFocus());
    QTest::keyClicks(text, "No.");
    // Esc in the text box just gives the focus back to the page. If the window took it too, it
    // would start to close, which the next check rules out.
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_TRUE(designer->isVisible());
    EXPECT_TRUE(canvas()->hasFocus());
    EXPECT_EQ(obj(name).text, QStringLiteral("No."));
    // Ctrl makes the step 0.1 mm instead of 1 mm, and Shift turns a move into a resize: x becomes
    // 0 + 0.1 and the height 6 + 0.1.
    key(Qt::Key_Right, Qt::ControlModifier);
    key(Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NEAR(obj(name).rect.x(), 0.1, 1e-9);
    EXPECT_NEAR(obj(name).rect.height(), 6.1, 1e-9);

    // Tab walks the objects in print order; Delete removes the one reached.
    key(Qt::Key_Tab);
    // The new text is the last object of the master band, so the next one is the footer's PageNo.
    // After that the walk starts again at A, and two steps back return to the new text.
    EXPECT_EQ(doc()->singleSelected()->name, QStringLiteral("PageNo"));
    key(Qt::Key_Tab);
    EXPECT_EQ(doc()->singleSelected()->name, QStringLiteral("A"));
    key(Qt::Key_Backtab);
    key(Qt::Key_Backtab);
    EXPECT_EQ(doc()->singleSelected()->name, name);
    key(Qt::Key_Delete);
    // The band's own text and line remain.
    EXPECT_EQ(tpl().bands[size_t(bandOf(ReportBand::Type::MasterData))].objects.size(), 2u);

    // Esc with nothing to cancel asks before changes are dropped; No keeps the window.
    key(Qt::Key_Tab);
    key(Qt::Key_Escape); // clears the selection
    EXPECT_TRUE(doc()->selectedObjects().isEmpty());
    EXPECT_TRUE(messages.questions().isEmpty());
    // Queued for the next Esc. The first one used up its effect on the selection and asked
    // nothing.
    messages.answer(Answer::No);
    key(Qt::Key_Escape);
    EXPECT_TRUE(designer->isVisible());
    ASSERT_EQ(messages.questions().size(), 1);
    messages.answer(Answer::Yes);
    key(Qt::Key_Escape);
    EXPECT_FALSE(designer->isVisible());
}

// Places one object with each remaining tool, in the order of the tools array. The title band
// starts with three texts, so the new objects have the indices 3 to 7, which the checks below use.
TEST_F(DesignerTest, ObjectsOfEveryKindArePlacedLoadableAndMovedTogether)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("logo.png"));
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(png));
    open(sampleTemplate());
    // The cross table takes its dataset and fields from what is offered here; the checks expect
    // KSMC as its row field and JE as its value field.
    designer->offerFields({QStringLiteral("cdsCX.\"KSMC\""), QStringLiteral("cdsCX.\"YSXM\""), QStringLiteral("cdsCX.\"JE\"")});
    const char *tools[] = {"toolLine", "toolRect", "toolPicture", "toolBarcode", "toolCrossTab"};
    for (const char *t : tools) {
        // Compared as std::string, because == on two char pointers would compare addresses. The
        // file dialog's handler has to be queued before the tool is triggered.
        if (std::string(t) == "toolPicture") {
            messages.onModal([&](QDialog &d) {
                static_cast<QFileDialog &>(d).selectFile(png);
                return int(QDialog::Accepted);
            });
        }
        trigger(t);
        // Each placed at one corner, then moved aside by the keys.
        const QPoint a = canvas()->viewPoint(0, QPointF(100, 2));
        // The rectangle is drawn by a drag and takes its size, 12 x 5 mm, from it. A click gives
        // the other kinds their default size.
        if (std::string(t) == "toolRect")
            drag(a, a + QPoint(px(12), px(5)));
        else
            click(a);
        key(Qt::Key_Down);
        for (int i = 0; i < 3; ++i)
            key(Qt::Key_Right);
    }
    const auto &objects = tpl().bands[0].objects;
    ASSERT_EQ(objects.size(), 8u);
    EXPECT_EQ(objects[3].kind, ReportObject::Kind::Line);
    // Placed at (100, 2), then three steps right and one down: (103, 3). A clicked line is 40 mm
    // long and level, so its height is 0.
    expectRect(objects[3].rect, QRectF(103, 3, 40, 0), "line");
    EXPECT_EQ(objects[4].kind, ReportObject::Kind::Rect);
    expectRect(objects[4].rect, QRectF(103, 3, 12, 5), "rect");
    EXPECT_EQ(objects[5].kind, ReportObject::Kind::Picture);
    // The object must hold the encoded image itself and not a file path, so its bytes have to
    // decode again.
    EXPECT_FALSE(QImage::fromData(objects[5].picture).isNull());
    EXPECT_EQ(objects[6].kind, ReportObject::Kind::Barcode);
    EXPECT_EQ(objects[7].kind, ReportObject::Kind::CrossTab);
    EXPECT_EQ(objects[7].crossTab.dataset, QStringLiteral("cdsCX"));
    EXPECT_EQ(objects[7].crossTab.rowField, QStringLiteral("KSMC"));
    EXPECT_EQ(objects[7].crossTab.valueField, QStringLiteral("JE"));

    // A rubber band round the new ones selects them all; they move as one.
    QPoint from = canvas()->viewPoint(0, QPointF(101, 2.5));
    QPoint to = canvas()->viewPoint(0, QPointF(185, 19.5));
    drag(from, to);
    EXPECT_EQ(doc()->selectedObjects().size(), 5);
    key(Qt::Key_Left);
    // One step left for all: the rectangle from 103 to 102, the line's right end from 103 + 40 =
    // 143 to 142.
    EXPECT_NEAR(tpl().bands[0].objects[4].rect.x(), 102, 1e-9);
    EXPECT_NEAR(tpl().bands[0].objects[3].rect.right(), 142, 1e-9);

    trigger("save");
    ASSERT_EQ(saves, 1);
    // Objects made by the tools must hold values that the parser accepts and reads back the same.
    EXPECT_TRUE(ReportTemplate::fromXml(saved.toXml()) == saved);
}

} // namespace
