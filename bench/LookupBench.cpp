// One keystroke in the charge-item search dialog (TForm_ZDCX) against the same search on a bare
// connection: the dialog's text changes, its query runs and its grid shows the rows (the events
// the keystroke leaves, the grid's paint included, are processed); the bare side runs the same
// statement and reads the same rows, every column, and also just the rows the dialog read for
// its first screen.
#include "BenchSupport.h"

#include "Child.h"
#include "DBGrid.h"
#include "ItemSearch.h"
#include "ItemSearchDialog.h"
#include "SharedVariables.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalBlocker>

#include <cmath>

namespace {

// The plain search: the items whose code, mnemonic or name is like the pattern, every row read
// (the trigram index's statement is measured against it as well).
const char *const kMatching = "SELECT * FROM ZD_YP WHERE BM LIKE ?1 OR ZJF LIKE ?1 OR MC LIKE ?1";

void BM_Lookup(benchmark::State &state, const char *typed, bool anywhere, const char *work)
{
    bench::Paired pair(state);
    const QString text = QString::fromUtf8(typed);
    ItemSearchContains = anywhere;
    bool ok = true;
    {
        TForm_ZDCX dialog;
        dialog.FStartText.clear();
        dialog.show(); // opens on every item
        QApplication::processEvents();
        const int screen = bench::screenRows(*child<DBGrid>(dialog, QStringLiteral("DBGrid1")));
        QLineEdit *edit = child<QLineEdit>(dialog, QStringLiteral("Edit1"));

        // The bare side runs the statement the dialog runs for the text (all items by code,
        // the columns' indexes, or the trigram index), and also the plain LIKE over the table.
        auto bareDb = bench::openBare();
        const bool all = text.trimmed().isEmpty();
        const ItemSearchStatement search =
            ItemSearchFor(text, anywhere, bareDb->scalarInt("SELECT count(*) FROM sqlite_master "
                                                            "WHERE name = 'ZD_YP_FTS'") > 0);
        bare::Statement statement(*bareDb, search.sql.toStdString());
        bare::Statement plain(*bareDb, kMatching);
        const std::string pattern = ItemSearchPattern(text, anywhere).toStdString();
        auto runBare = [&](bare::Statement &st, const QVariantList &params, int limit) {
            for (int i = 0; i < params.size(); ++i)
                st.bind(i + 1, params[i].toString().toStdString());
            std::uint64_t sum = 0;
            int rows = 0;
            while (rows < limit && st.step()) {
                sum += st.readRow();
                ++rows;
            }
            st.reset();
            benchmark::DoNotOptimize(sum);
            return rows;
        };
        const QVariantList plainParams{QString::fromStdString(pattern)};

        // Another text, set without running its search, so that every keystroke below changes
        // the text and runs the dialog's own search.
        const QString other = all ? QStringLiteral("~") : QString();
        auto keystroke = [&] {
            {
                const QSignalBlocker blocker(edit);
                edit->setText(other);
            }
            const auto start = bench::Clock::now();
            edit->setText(text);
            const double search = bench::secondsSince(start);
            QApplication::processEvents();
            return std::pair{search, bench::secondsSince(start)};
        };

        // Both sides must find the same rows.
        keystroke();
        const int rows = runBare(statement, search.params, INT32_MAX);
        if (dialog.Query1.recordCount() != rows
            || (!all && runBare(plain, plainParams, INT32_MAX) != rows)
            || !bench::takeUnexpectedMessage().isEmpty()) {
            state.SkipWithError("the dialog and the bare statement found different rows");
            ok = false;
        }
        // The count read every row: one more keystroke, untimed, so the timed ones start from
        // a dialog that holds what a keystroke leaves.
        keystroke();
        // The bare first screen steps as many rows as the dialog read for it (its first block,
        // a few more than the grid shows), so both sides do the same work.
        const int read = dialog.Query1.fetchedRecordCount();
        state.SetLabel(std::string(work) + " (" + std::to_string(rows) + " rows, screen "
                       + std::to_string(screen) + ", read " + std::to_string(read) + ")");

        for (auto _ : state) {
            if (!ok)
                break;
            auto project = [&] {
                const auto [search, total] = keystroke();
                pair.project(total);
                pair.extra("search", search);
                pair.extra("paint", total - search);
            };
            auto bareSide = [&] {
                pair.bare(bench::timed([&] { runBare(statement, search.params, INT32_MAX); }));
                pair.extra("bare_screen", bench::timed([&] { runBare(statement, search.params, read); }));
                if (!all)
                    pair.extra("bare_plain", bench::timed([&] { runBare(plain, plainParams, INT32_MAX); }));
            };
            pair.iterate(project, bareSide);
        }
        dialog.hide();
    }
    ItemSearchContains = false;
    if (ok)
        pair.finish({"bare_screen"});
}

} // namespace

#define LOOKUP(name, text, anywhere, work)                                                           \
    BENCHMARK_CAPTURE(BM_Lookup, name, text, anywhere, work)->UseManualTime()->Unit(benchmark::kMillisecond)

LOOKUP(empty, "", false, "look-up, empty text: all items");
LOOKUP(letter_A, "A", false, "look-up \"A\" at the start");
LOOKUP(prefix_AMXL, "AMXL", false, "look-up \"AMXL\" at the start");
LOOKUP(code_1, "1", false, "look-up \"1\" (code prefix)");
LOOKUP(anywhere_A, "A", true, "look-up \"A\" anywhere");
LOOKUP(anywhere_1char, "阿", true, "look-up \"阿\" anywhere");
LOOKUP(anywhere_2chars, "阿莫", true, "look-up \"阿莫\" anywhere");
LOOKUP(anywhere_AMX, "AMX", true, "look-up \"AMX\" anywhere");
