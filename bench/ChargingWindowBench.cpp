// Un_qtsf: entering a prescription line in the front-desk charging window (TFrm_qtsf), shown, by
// keys: a code typed into a new line's code cell and Enter past the line (the look-up of the
// typed text, the item's price and fields, the stock label, the line posted and the next one
// begun, the events and paint it leaves), and a mnemonic that names no single item, which goes
// through the charge-item search. The bare side runs the statements that work needs on a
// connection of its own.
#include "BenchSupport.h"

#include "DBGrid.h"
#include "DataSet.h"
#include "ChargingWindow.h"
#include "ItemSearchDialog.h"
#include "SharedVariables.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include <optional>

namespace {

// What line entry asks of the database, as the window asks it.
const char *const kMatch =
    "SELECT BM,MC,DH,DJ,DW,GG,FYLB FROM ZD_YP WHERE DH=?1 OR BM=?1 OR MC=?1 OR ZJF=?1 LIMIT 2";
const char *const kItem = "SELECT BM,MC,DH,DJ,DW,GG,FYLB FROM ZD_YP WHERE BM=?1";
const char *const kStock = "SELECT QTY FROM STOREQTY WHERE GOODSID=?1";
const char *const kSearch = "SELECT * FROM ZD_YP WHERE BM LIKE ?1 OR ZJF LIKE ?1 OR MC LIKE ?1";
constexpr int kLinesPerCharge = 20;

// A key as the keyboard sends it to whatever has the focus.
void press(int key, const QString &text = QString())
{
    QWidget *target = QApplication::focusWidget();
    if (!target)
        return;
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

void typeText(const QString &text)
{
    for (QChar c : text) {
        int key = Qt::Key_unknown;
        if (c.isDigit())
            key = Qt::Key_0 + (c.unicode() - u'0');
        else if (c.isLetter() && c.unicode() < 128)
            key = Qt::Key_A + (c.toUpper().unicode() - u'A');
        press(key, QString(c));
    }
}

// One run of the window over the generated database: shown on a fresh charge, the focus on the
// first line's code cell, the counters it draws put back when it goes.
class ChargingDesk
{
public:
    ChargingDesk()
    {
        m_bare = bench::openBare();
        m_savedCounters = m_bare->scalarInt("SELECT ID FROM ZD_CONFIG WHERE BZ='CFID'");
        m_savedCharges = m_bare->scalarInt("SELECT ID FROM ZD_CONFIG WHERE BZ='SFID'");
        OperatorCode = QStringLiteral("admin");
        window.show();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
        grid = window.findChild<DBGrid *>(QStringLiteral("bsSkinDBGrid1"));
        stock = window.findChild<QLabel *>(QStringLiteral("Label1"));
        grid->setFocus();
        QApplication::processEvents();
    }
    ~ChargingDesk()
    {
        window.hide();
        m_bare->exec("UPDATE ZD_CONFIG SET ID=" + std::to_string(m_savedCounters) + " WHERE BZ='CFID'");
        m_bare->exec("UPDATE ZD_CONFIG SET ID=" + std::to_string(m_savedCharges) + " WHERE BZ='SFID'");
    }

    // Enters one line: the text into the code cell, Enter to the quantity, Enter past the line,
    // then the events they left (the paint among them). The times of the keys and of the whole.
    std::pair<double, double> enter(const QString &text)
    {
        const auto start = bench::Clock::now();
        typeText(text);
        const int row = grid->dataSet()->recNo();
        for (int i = 0; i < 4 && grid->dataSet()->recNo() == row; ++i)
            press(Qt::Key_Return);
        const double keys = bench::secondsSince(start);
        QApplication::processEvents();
        return {keys, bench::secondsSince(start)};
    }
    // One line entered as the project's side of an iteration: the whole, the keys and the paint.
    void enterTimed(const QString &text, bench::Paired &pair)
    {
        const auto [keys, total] = enter(text);
        pair.project(total);
        pair.extra("keys", keys);
        pair.extra("paint", total - keys);
    }
    // The code of the line entered last.
    QString lastCode() const
    {
        DataSet &lines = *grid->dataSet();
        const int rows = lines.recordCount();
        return rows < 2 ? QString() : lines.valueAt(rows - 2, lines.fieldByName(u"BM")).toString();
    }
    // A long prescription starts again from an empty one (not timed).
    void startAgainWhenLong()
    {
        DataSet &lines = *grid->dataSet();
        if (lines.recordCount() <= kLinesPerCharge)
            return;
        lines.cancel();
        lines.cancelUpdates();
        lines.append();
        grid->setSelectedIndex(0);
        QApplication::processEvents();
    }

    TFrm_qtsf window;
    DBGrid *grid = nullptr;
    QLabel *stock = nullptr;
    std::unique_ptr<bare::Database> m_bare;

private:
    std::int64_t m_savedCounters = 0, m_savedCharges = 0;
};

// Codes spread over the whole dictionary (the same ones at every run).
std::vector<std::string> sampleCodes(bare::Database &db, int n)
{
    std::vector<std::string> codes;
    bare::Statement q(db, "SELECT BM FROM ZD_YP WHERE rowid % 397 = 11 ORDER BY rowid LIMIT ?1");
    q.bind(1, n);
    while (q.step())
        codes.push_back(q.textAt(0));
    return codes;
}

// The bare statements of a line entered by code: the typed text's items, the chosen item, its stock.
struct BareLine
{
    explicit BareLine(bare::Database &db) : match(db, kMatch), item(db, kItem), stock(db, kStock) {}
    int run(bare::Statement &s, const std::string &value, int limit = INT32_MAX)
    {
        s.bind(1, value);
        std::uint64_t sum = 0;
        int rows = 0;
        while (rows < limit && s.step()) {
            sum += s.readRow();
            ++rows;
        }
        s.reset();
        benchmark::DoNotOptimize(sum);
        return rows;
    }
    bare::Statement match, item, stock;
};

void BM_ChargingLineByCode(benchmark::State &state)
{
    bench::Paired pair(state);
    ChargingDesk desk;
    const std::vector<std::string> codes = sampleCodes(*desk.m_bare, 200);
    BareLine bareLine(*desk.m_bare);
    bool ok = !codes.empty();
    if (ok) {
        // The window must take the item the bare statement finds.
        desk.enter(QString::fromStdString(codes[0]));
        ok = desk.lastCode() == QString::fromStdString(codes[0])
             && bareLine.run(bareLine.match, codes[0]) == 1
             && desk.stock->text().startsWith(QStringLiteral("当前库存："))
             && bench::takeUnexpectedMessage().isEmpty();
    }
    if (!ok)
        state.SkipWithError("the window did not take the item by its code");
    state.SetLabel("charging line by code (" + std::to_string(codes.size()) + " codes, "
                   + std::to_string(kLinesPerCharge) + " lines a charge)");
    size_t next = 1;
    for (auto _ : state) {
        if (!ok)
            break;
        const std::string code = codes[next++ % codes.size()];
        auto project = [&] { desk.enterTimed(QString::fromStdString(code), pair); };
        auto bareSide = [&] {
            pair.bare(bench::timed([&] {
                bareLine.run(bareLine.match, code);
                bareLine.run(bareLine.item, code);
                bareLine.run(bareLine.stock, code);
            }));
        };
        pair.iterate(project, bareSide);
        desk.startAgainWhenLong();
    }
    if (ok && !bench::takeUnexpectedMessage().isEmpty())
        state.SkipWithError("a message box was shown");
    else if (ok)
        pair.finish();
}
BENCHMARK(BM_ChargingLineByCode)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ChargingLineBySearch(benchmark::State &state)
{
    bench::Paired pair(state);
    ChargingDesk desk;
    BareLine bareLine(*desk.m_bare);
    bare::Statement search(*desk.m_bare, kSearch);
    // Mnemonic beginnings that name no item exactly, so that each goes through the search.
    std::vector<std::string> texts;
    {
        bare::Statement q(*desk.m_bare, "SELECT DISTINCT substr(ZJF, 1, 4) FROM ZD_YP "
                                        "WHERE length(ZJF) > 5 AND rowid % 211 = 7 LIMIT 60");
        while (q.step()) {
            const std::string t = q.textAt(0);
            if (bareLine.run(bareLine.match, t) == 0)
                texts.push_back(t);
        }
    }
    int screen = 11;
    std::string chosen;
    // The search dialog as the cashier uses it: shown with the typed text (its own search runs),
    // its rows painted, Enter on the first row.
    bench::setModalHandler([&](QDialog &dialog) {
        dialog.show();
        QApplication::processEvents();
        if (auto *found = dialog.findChild<DBGrid *>(QStringLiteral("DBGrid1"))) {
            screen = bench::screenRows(*found);
            DataSet *rows = found->dataSet();
            chosen = rows && !rows->isEmpty() ? rows->fieldByName(u"BM").asString().toStdString() : std::string();
        }
        dialog.accept();
        // The charging window is the active one again, as when a modal dialog closes.
        QApplication::setActiveWindow(&desk.window);
        QApplication::processEvents();
        return dialog.result();
    });
    auto runSearch = [&](const std::string &text, int limit) {
        return bareLine.run(search, text + "%", limit);
    };
    bool ok = !texts.empty();
    if (ok) {
        desk.enter(QString::fromStdString(texts[0]));
        ok = !chosen.empty() && desk.lastCode() == QString::fromStdString(chosen)
             && runSearch(texts[0], INT32_MAX) > 0 && bench::takeUnexpectedMessage().isEmpty();
    }
    if (!ok)
        state.SkipWithError("the window did not take the item picked in the search");
    state.SetLabel("charging line through the search (" + std::to_string(texts.size()) + " mnemonics)");
    size_t next = 1;
    for (auto _ : state) {
        if (!ok)
            break;
        const std::string text = texts[next++ % texts.size()];
        auto project = [&] { desk.enterTimed(QString::fromStdString(text), pair); };
        auto bareSide = [&] {
            pair.bare(bench::timed([&] {
                bareLine.run(bareLine.match, text);
                runSearch(text, INT32_MAX);
                bareLine.run(bareLine.item, chosen);
                bareLine.run(bareLine.stock, chosen);
            }));
            pair.extra("bare_screen", bench::timed([&] {
                bareLine.run(bareLine.match, text);
                runSearch(text, screen);
                bareLine.run(bareLine.item, chosen);
                bareLine.run(bareLine.stock, chosen);
            }));
        };
        pair.iterate(project, bareSide);
        desk.startAgainWhenLong();
    }
    bench::setModalHandler(nullptr);
    if (ok && !bench::takeUnexpectedMessage().isEmpty())
        state.SkipWithError("a message box was shown");
    else if (ok)
        pair.finish({"bare_screen"});
}
BENCHMARK(BM_ChargingLineBySearch)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
