// Un_sftj: the charge statistics' own rules. The totals are summed here rather than by GROUP BY
// (see StatisticsReading).
#include "ChargeStatistics.h"

#include "ChargeItemNames.h"
#include "ReadAlongside.h"
#include "StatisticsReading.h"

#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

QString StatementDateText(const QDate &date)
{
    return date.toString(u"yyyy-MM-dd") + QStringLiteral(" 00:00:00");
}

QString ShortDateText(const QDate &date)
{
    return date.toString(u"yyyy-MM-dd");
}

QString StatisticsPeriodText(const QDate &from, const QDate &to)
{
    return QStringLiteral("从") + ShortDateText(from) + QStringLiteral("到") + ShortDateText(to);
}

namespace {

using namespace StatisticsReading;
using RowReader = Reader;

// With more items than this the item names are read all at once, not item by item.
constexpr std::size_t NamesScanThreshold = 2000;

struct ItemGroup
{
    Sum zl, fy;
    // The code as the first line wrote it, then folded, in the groups' text.
    std::uint32_t code = 0, bytes = 0;
};

struct InvoiceGroup
{
    Sum fy;
    std::uint32_t code = 0;
};

// Up to eight bytes of text with ASCII letters folded to lower case, as foldInto folds them.
std::uint64_t foldedPacked(std::uint64_t packed)
{
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    const std::uint64_t low = packed & (0x7f * Ones);
    const std::uint64_t fromA = low + (0x80 - 'A') * Ones; // high bit: at least 'A'
    const std::uint64_t pastZ = low + (0x80 - 'Z' - 1) * Ones; // high bit: past 'Z'
    const std::uint64_t upper = fromA & ~pastZ & ~packed & (0x80 * Ones);
    return packed | (upper >> 2);
}

// The lines' totals per folded item code. Lines of short codes wait in a batch whose look-ups
// were fetched ahead (each look-up in a large table mostly waits for memory); a batch is taken
// whole, in the lines' order, before any other line.
struct LineGroups
{
    CodeTable groupOfCode{4096};
    std::vector<ItemGroup> groups;
    std::string text; // each group's code as its first line wrote it, then folded
    std::string key;

    struct Waiting
    {
        CodeTable::ShortKey key;
        std::uint64_t code; // as written
        Sum zl, fy; // the line's own amounts
    };
    static constexpr std::size_t Batch = 32;
    Waiting waiting[Batch];
    std::uint32_t groupOf[Batch];
    std::size_t count = 0;

    std::uint32_t groupFor(std::string_view code, std::string_view folded, std::uint32_t found)
    {
        if (found == groups.size()) {
            groups.push_back({{}, {}, std::uint32_t(text.size()), std::uint32_t(code.size())});
            text += code;
            text += folded;
        }
        return found;
    }

    void add(const RowReader &row, int c)
    {
        int bytes = 0;
        const unsigned char *p = row.text(c, bytes);
        if (!p)
            return; // no item code: nothing to join
        if (bytes > 8) {
            flush();
            foldInto(key, p, bytes);
            const auto next = std::uint32_t(groups.size());
            const std::string_view code(reinterpret_cast<const char *>(p), std::size_t(bytes));
            ItemGroup &group = groups[groupFor(code, key, groupOfCode.findOrInsert(key, next))];
            group.zl.add(row, c + 1);
            group.fy.add(row, c + 2);
            return;
        }
        Waiting &w = waiting[count];
        w.code = 0;
        std::memcpy(&w.code, p, std::size_t(bytes));
        w.key = {foldedPacked(w.code), std::uint32_t(bytes + 1)};
        w.zl = {};
        w.zl.add(row, c + 1);
        w.fy = {};
        w.fy.add(row, c + 2);
        groupOfCode.prefetch(w.key);
        if (++count == Batch)
            flush();
    }

    void flush()
    {
        for (std::size_t i = 0; i < count; ++i) {
            const Waiting &w = waiting[i];
            const auto next = std::uint32_t(groups.size());
            const std::size_t bytes = w.key.length - 1;
            groupOf[i] = groupFor({reinterpret_cast<const char *>(&w.code), bytes},
                                  {reinterpret_cast<const char *>(&w.key.packed), bytes},
                                  groupOfCode.findOrInsert(w.key, next));
            __builtin_prefetch(&groups[groupOf[i]]);
        }
        for (std::size_t i = 0; i < count; ++i) {
            ItemGroup &group = groups[groupOf[i]];
            group.zl.add(waiting[i].zl);
            group.fy.add(waiting[i].fy);
        }
        count = 0;
    }
};

// UTF-8 text as QString::fromUtf8 makes it (ASCII, as most codes are, the quicker way).
QString textOf(std::string_view utf8)
{
    if (!utf8.empty() && std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; }))
        return QString::fromLatin1(utf8.data(), qsizetype(utf8.size()));
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string textOf(const RowReader &row, int column)
{
    return row.bytesAt(column);
}

} // namespace

struct ChargeSelection::Data
{
    // Both totals read one view of the database.
    Snapshot snapshot;
    Connection &connection;
    sqlite3 *db;
    // The items' names, read alongside the lines when they can be.
    ChargeItemNames::ItemNames namesRead;
    ReadAlongside names{snapshot};
    // The charge condition on MZ_SF and its values, ?1 to ?4.
    QByteArray condition;
    QByteArray from, to, payment, doctor;
    bool byPayment = false, byDoctor = false;
    // The charges selected, and how their amount rows and lines are read.
    SelectedCharges chosen{4096};
    ChargeRowReading reading = ChargeRowReading::ByCharge;

    explicit Data(Connection &c) : snapshot(c), connection(c), db(snapshot.db())
    {
        names.start([this](sqlite3 *second) { return ChargeItemNames::readItemNames(second, {}, namesRead, [] {}); });
    }

    void bindCondition(RowReader &s) const
    {
        s.bind(1, from);
        s.bind(2, to);
        if (byPayment)
            s.bind(3, payment);
        if (byDoctor)
            s.bind(4, doctor);
    }


    // Calls take(row, first) for every row of table not voided whose charge is selected; the
    // columns start at first.
    template <class Take> void eachRow(const char *columns, const char *table, Take take) const
    {
        const QByteArray list = ", " + QByteArray(columns);
        chosen.eachRow(connection, db, reading, list.constData(), table, "STATE <> 2",
                       "SELECT SFID FROM MZ_SF WHERE " + condition, [&](RowReader &r) { bindCondition(r); },
                       [&](RowReader &row, std::uint32_t) { take(row, 1); });
    }
};

ChargeSelection::ChargeSelection(Connection &connection, const ChargeCondition &condition, LineReading reading)
    : d(std::make_unique<Data>(connection))
{
    d->condition = "STATE <> 2 AND RQ >= ?1 AND RQ < ?2";
    d->from = StatementDateText(condition.from).toUtf8();
    d->to = StatementDateText(condition.to.addDays(1)).toUtf8();
    d->byPayment = !condition.payment.isEmpty();
    if (d->byPayment) {
        d->condition += " AND SFFS = ?3";
        d->payment = condition.payment.toUtf8();
    }
    d->byDoctor = condition.doctorCode.has_value();
    if (d->byDoctor) {
        d->condition += " AND YS = ?4";
        d->doctor = condition.doctorCode->toUtf8();
    }

    const QByteArray sql = "SELECT SFID FROM MZ_SF WHERE " + d->condition;
    RowReader charges(connection, d->db, sql.constData());
    d->bindCondition(charges);
    std::string key;
    while (charges.step()) {
        const std::string_view k = foldedKey(key, charges, 0);
        if (k.data())
            d->chosen.add(k);
    }

    ChargeRowReading asked = ChargeRowReading::Chosen;
    switch (reading) {
    case LineReading::ByCharge: asked = ChargeRowReading::ByCharge; break;
    case LineReading::AllLines: asked = ChargeRowReading::EveryRow; break;
    case LineReading::NumberRange: asked = ChargeRowReading::NumberRange; break;
    case LineReading::Chosen: break;
    }
    d->reading = d->chosen.choose(connection, d->db, asked);
}

ChargeSelection::~ChargeSelection() = default;

std::vector<InvoiceItemTotal> ChargeSelection::invoiceItemTotals() const
{
    FlatTable<InvoiceGroup> groups;
    std::vector<std::string> codes;
    std::string key;
    d->eachRow("FYLB, FY", "MZ_FY", [&](RowReader &row, int c) {
        const std::string_view k = foldedKey(key, row, c);
        if (!k.data())
            return; // no invoice item: nothing to join
        groups.insert(k, [&](std::string_view) {
            codes.push_back(textOf(row, c));
            return InvoiceGroup{{}, std::uint32_t(codes.size() - 1)};
        }).fy.add(row, c + 1);
    });

    // Joined with the invoice items, in the order of their codes.
    std::vector<std::pair<std::string, InvoiceItemTotal>> joined;
    RowReader items(d->connection, d->db, "SELECT BM, MC FROM ZD_FYLB");
    while (items.step()) {
        const std::string_view k = foldedKey(key, items, 0);
        if (const auto *e = k.data() ? groups.find(k) : nullptr)
            joined.push_back({e->key, {QString::fromStdString(codes[e->value.code]), e->value.fy.value(), items.stringAt(1)}});
    }
    std::sort(joined.begin(), joined.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<InvoiceItemTotal> totals;
    totals.reserve(joined.size());
    for (auto &j : joined)
        totals.push_back(std::move(j.second));
    return totals;
}

std::vector<ChargeItemTotal> ChargeSelection::chargeItemTotals() const
{
    struct List : ChargeItemReceiver
    {
        std::vector<ChargeItemTotal> totals;
        void expect(std::size_t items) override { totals.reserve(items); }
        void take(QString &&bm, const std::optional<Money> &zl, const std::optional<Money> &fy, const QString &mc,
                  const QString &yldw) override
        {
            totals.push_back({std::move(bm), zl, fy, mc, yldw});
        }
    } list;
    chargeItemTotals(list);
    return std::move(list.totals);
}

void ChargeSelection::chargeItemTotals(ChargeItemReceiver &receiver) const
{
    // The groups by folded code (short codes kept in the table's slots), in the order of their
    // first lines.
    LineGroups lines;
    d->eachRow("BM, ZL, FY", "MZ_CF", [&](RowReader &row, int c) { lines.add(row, c); });
    lines.flush();
    CodeTable &groupOfCode = lines.groupOfCode;
    const std::vector<ItemGroup> &groups = lines.groups;
    const std::string &text = lines.text;
    auto codeOf = [&](const ItemGroup &g) { return std::string_view(text.data() + g.code, g.bytes); };
    auto give = [&](std::uint32_t g, const QString &mc, const QString &yldw) {
        const std::string_view code = codeOf(groups[g]);
        receiver.take(textOf(code), groups[g].zl.value(), groups[g].fy.value(), mc, yldw);
    };
    receiver.expect(groups.size());

    // Joined with the charge items (a code is one item without regard to case), in the order of
    // the codes.
    if (groups.size() > NamesScanThreshold) {
        using ChargeItemNames::ItemNames;
        const ItemNames *names = d->names.finish() ? &d->namesRead : nullptr;
        ItemNames here;
        if (!names) {
            ChargeItemNames::readItemNames(
                d->db, [&](std::string_view k) { return groupOfCode.find(k) != nullptr; }, here,
                [&] { throw failure(d->connection, d->db); });
            names = &here;
        }
        auto textAt = [&](std::uint32_t at, std::uint32_t bytes) {
            return at == ItemNames::Null ? QString() : QString::fromUtf8(names->text.data() + at, qsizetype(bytes));
        };
        // Few units, each made once.
        FlatTable<QString> units(64);
        QString noUnit;
        constexpr std::size_t Ahead = 8; // the look-ups whose slots are fetched ahead
        const std::vector<std::uint32_t> &order = names->order;
        for (std::size_t o = 0; o < order.size(); ++o) {
            if (o + Ahead < order.size()) {
                const ItemNames::Item &later = names->items[order[o + Ahead]];
                if (later.keyBytes <= 8)
                    groupOfCode.prefetch(later.shortKey);
            }
            const ItemNames::Item &item = names->items[order[o]];
            const std::uint32_t *g = item.keyBytes <= 8 ? groupOfCode.find(item.shortKey) : groupOfCode.find(names->key(item));
            if (!g)
                continue;
            const QString &unit = item.unit == ItemNames::Null
                ? noUnit
                : units.insert(names->bytes(item.unit, item.unitBytes),
                               [&](std::string_view) { return textAt(item.unit, item.unitBytes); });
            give(*g, names->name(item), unit);
        }
        return;
    }
    d->names.cancel();
    struct Named
    {
        std::uint32_t group;
        QString mc, yldw;
    };
    std::vector<Named> joined;
    std::vector<std::string_view> keys;
    RowReader item(d->connection, d->db, "SELECT MC, DW FROM ZD_YP WHERE BM = ?1");
    std::string code;
    for (std::uint32_t g = 0; g < groups.size(); ++g) {
        code.assign(codeOf(groups[g]));
        item.bind(1, code);
        if (item.step()) {
            joined.push_back({g, item.stringAt(0), item.stringAt(1)});
            keys.emplace_back(text.data() + groups[g].code + groups[g].bytes, groups[g].bytes);
        }
        item.reset();
    }
    if (std::is_sorted(keys.begin(), keys.end())) {
        for (const Named &n : joined)
            give(n.group, n.mc, n.yldw);
    } else {
        for (const std::uint32_t j : orderOfKeys(keys))
            give(joined[j].group, joined[j].mc, joined[j].yldw);
    }
}
