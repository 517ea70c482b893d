// Un_ystj, Un_selfystj, Un_yscf, Un_selfyscf, Un_selfrtj, Un_dwtj: the statements of the
// statistics windows and the day list of the daily report. The rows are summed here rather than
// by GROUP BY (see StatisticsReading): the charges of the period are read, then their amount
// rows or lines, each row is added to its group's sum of its item, and the groups are then
// joined with the item and staff dictionaries and put in order, as the statements would give them.
#include "DoctorStatistics.h"

#include "Connection.h"
#include "DataSet.h"
#include "Query.h"
#include "ReadAlongside.h"
#include "StatisticsReading.h"

#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>

namespace {

using namespace StatisticsReading;

// The charges of the period: on the bare date column, so its index serves.
const QString kPeriod = QStringLiteral(" AND (A.RQ BETWEEN ? AND ?)");
const QString kDoctor = QStringLiteral(" AND A.YS=?");
// Lines whose item has no statistics item match nothing in ZD_TJXM anyway; saying so lets the
// item's code and statistics item come from the index ZD_YP_BM_TJLB alone.
const QString kItemWithStatisticsItem = QStringLiteral(" AND C.TJLB IS NOT NULL");

// What a statistic sums and how its rows are labelled.
enum class Source { Amounts, Lines }; // MZ_FY per invoice item; MZ_CF per statistics item
enum class Label { Staff, Group, None, Day };

struct Shape
{
    Source source;
    const char *group; // the charge's grouping expression, on MZ_SF as A
    bool folded;       // the group's texts compare as the NOCASE columns (the day as it is)
    bool byDoctor;     // a doctor may be given
    Label label;
};

Shape shapeOf(Statistic statistic)
{
    switch (statistic) {
    case Statistic::DoctorIncome: return {Source::Amounts, "A.YS", true, false, Label::Staff};
    case Statistic::OwnItemDoctorIncome: return {Source::Lines, "A.YS", true, false, Label::Staff};
    case Statistic::PrescriptionAnalysis: return {Source::Amounts, "A.XM", true, true, Label::Group};
    case Statistic::OwnItemPrescriptionAnalysis: return {Source::Lines, "A.XM", true, true, Label::Group};
    case Statistic::DailyDoctorReport: return {Source::Lines, "substr(A.RQ, 1, 10)", false, true, Label::Day};
    case Statistic::ContractUnits: return {Source::Amounts, "A.HTDW", true, false, Label::None};
    }
    return {Source::Amounts, "A.YS", true, false, Label::None};
}

constexpr std::uint32_t None = 0xffffffffu;

// The charges of one grouping text (doctor, patient name, day or unit) and what they sum.
struct Group
{
    std::string key;  // the text as it is compared (folded when the group is)
    std::string text; // as the first charge read wrote it
    bool null = false;
    bool counted = false; // one of its charges has amount rows: a patient of the analyses
    mutable QVariant shown; // the text as the rows give it, converted once
    std::uint32_t sums = None; // its first sum per item (m_sums), the others linked
};

// A text as a dictionary or the charges hold it; NULL apart from empty.
struct Text
{
    std::string text;
    bool null = true;
    mutable QVariant shown; // converted once

    const QVariant &value() const
    {
        if (!null && !shown.isValid())
            shown = QString::fromUtf8(text.data(), qsizetype(text.size()));
        return shown;
    }
};

Text textOf(const Reader &row, int column)
{
    int bytes = 0;
    const unsigned char *p = row.text(column, bytes);
    return p ? Text{std::string(reinterpret_cast<const char *>(p), std::size_t(bytes)), false, {}} : Text{};
}

// An invoice or statistics item as its dictionary names it.
struct Item
{
    std::string key; // folded code
    Text bm, mc;
    bool known = false; // in the dictionary
};

// Look-ups in a large table made a few at a time, their slots fetched ahead.
constexpr std::size_t FetchedAhead = 16;

// The statistics item of every charge item that has one of items (their folded codes), into
// codes; a code's first item read stays. SQLite's result code: SQLITE_DONE when all was read.
int readCodes(sqlite3 *db, const FlatTable<std::uint32_t> &items, CodeTable &codes)
{
    {
        // Room for every item at once (their largest rowid): growing step by step would move
        // the codes again and again.
        const PlainStatement last(db, "SELECT max(rowid) FROM ZD_YP");
        if (!last.stmt)
            return sqlite3_errcode(db);
        const int rc = sqlite3_step(last.stmt);
        if (rc == SQLITE_ROW && sqlite3_column_type(last.stmt, 0) != SQLITE_NULL)
            codes.reserve(std::size_t(std::clamp<sqlite3_int64>(sqlite3_column_int64(last.stmt, 0), 0, 1 << 22)));
        else if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return rc;
    }
    const PlainStatement rows(db, "SELECT BM, TJLB FROM ZD_YP WHERE TJLB IS NOT NULL");
    if (!rows.stmt)
        return sqlite3_errcode(db);
    std::string code, item;
    struct Code
    {
        CodeTable::ShortKey key;
        std::uint32_t item;
    };
    Code batch[FetchedAhead];
    std::size_t batched = 0;
    auto insertBatch = [&] {
        for (std::size_t b = 0; b < batched; ++b)
            codes.findOrInsert(batch[b].key, batch[b].item);
        batched = 0;
    };
    int rc;
    while ((rc = sqlite3_step(rows.stmt)) == SQLITE_ROW) {
        const unsigned char *c = sqlite3_column_text(rows.stmt, 0);
        const int codeBytes = sqlite3_column_bytes(rows.stmt, 0);
        const unsigned char *i = sqlite3_column_text(rows.stmt, 1);
        const int itemBytes = sqlite3_column_bytes(rows.stmt, 1);
        if (!c || !i)
            continue;
        foldInto(item, i, itemBytes);
        const auto *e = items.find(item);
        if (!e)
            continue;
        foldInto(code, c, codeBytes);
        if (code.size() > 8) {
            insertBatch(); // in the order read: the first value of a code stays
            codes.insert(code, e->value);
            continue;
        }
        batch[batched] = {CodeTable::shortKey(code), e->value};
        codes.prefetch(batch[batched].key);
        if (++batched == FetchedAhead)
            insertBatch();
    }
    insertBatch();
    return rc;
}

// One statistic's reading and summing over a period, in one snapshot of the database.
class Summing
{
public:
    // withItems: the sums per item, else only which groups have amount rows; countPatients: the
    // lines' statistics also read which charges have amount rows.
    Summing(Snapshot &snapshot, const Shape &shape, const QDate &from, const QDate &to,
            const std::optional<QString> &doctor, bool withItems, bool countPatients = false)
        : m_connection(snapshot.connection()), m_db(snapshot.db()), m_shape(shape), m_withItems(withItems),
          m_countPatients(countPatients || shape.source == Source::Amounts), m_from(DayBound(from).toUtf8()),
          m_to(DayBound(to).toUtf8()), m_byDoctor(doctor.has_value())
    {
        if (m_byDoctor)
            m_doctor = doctor->toUtf8();
        CodeTable codesAhead(1024);
        std::optional<ReadAlongside> ahead;
        if (m_withItems && m_shape.source == Source::Lines) {
            // When it can, a second connection reads the codes while this one reads the lines;
            // the lines wait for them.
            ahead.emplace(snapshot);
            readItemNames(); // this connection's first reading: its snapshot begins
            if (ahead->start([&](sqlite3 *second) { return readCodes(second, m_itemKeys, codesAhead) == SQLITE_DONE; }))
                m_codesRead = false;
            else
                readItemCodes();
        }
        read();
        if (!m_codesRead) {
            if (ahead->finish())
                m_codes = std::move(codesAhead);
            else
                readItemCodes();
            m_codesRead = true;
            addWaitingLines();
        }
        if (m_withItems && m_shape.source == Source::Amounts)
            readInvoiceItems();
    }

    // The patients: the groups of which a charge has amount rows (as counted when read).
    int patientCount() const
    {
        return int(std::count_if(m_groups.begin(), m_groups.end(), [](const Group &g) { return g.counted; }));
    }

    // At most this many rows: one per group and item summed.
    std::size_t sumCount() const { return m_sums.size(); }

    // The statistic's rows in the order of their groups and items; make(group, item, sum)
    // appends a group's row of one item to rows.
    template <class Make> void eachSum(Make make) const
    {
        std::vector<std::uint32_t> sums;
        for (const std::uint32_t g : groupOrder()) {
            const Group &group = m_groups[g];
            sums.clear();
            for (std::uint32_t s = group.sums; s != None; s = m_sums[s].next)
                sums.push_back(s);
            std::sort(sums.begin(), sums.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return m_itemRank[m_sums[a].item] < m_itemRank[m_sums[b].item]; });
            for (const std::uint32_t s : sums) {
                const ItemSum &sum = m_sums[s];
                if (m_items[sum.item].known)
                    make(group, m_items[sum.item], sum.sum);
            }
        }
    }

    // The group of exactly this text, if any (the day of the daily report).
    const Group *group(std::string_view key) const
    {
        const auto *e = m_groupKeys.find(key);
        return e ? &m_groups[e->value] : nullptr;
    }

    Connection &connection() const { return m_connection; }
    sqlite3 *db() const { return m_db; }

private:
    QByteArray condition() const
    {
        return QByteArray("A.STATE<>2 AND (A.RQ BETWEEN ?1 AND ?2)") + (m_byDoctor ? " AND A.YS=?3" : "");
    }
    void bindCondition(Reader &r) const
    {
        r.bind(1, m_from);
        r.bind(2, m_to);
        if (m_byDoctor)
            r.bind(3, m_doctor);
    }
    // The columns read from the summed table: its charge number first when it is read whole.
    QByteArray summedColumns(const char *prefix) const
    {
        if (!m_withItems)
            return QByteArray();
        const QByteArray p(prefix);
        return m_shape.source == Source::Amounts ? ", " + p + "FYLB, " + p + "FY" : ", " + p + "BM, " + p + "FY";
    }
    const char *summedTable() const { return m_shape.source == Source::Amounts ? "MZ_FY" : "MZ_CF"; }

    std::uint32_t groupOf(const Reader &row, int column)
    {
        int bytes = 0;
        const unsigned char *p = row.text(column, bytes);
        if (!p) {
            if (m_nullGroup == None) {
                m_nullGroup = std::uint32_t(m_groups.size());
                m_groups.push_back(Group{{}, {}, true, false, {}, None});
            }
            return m_nullGroup;
        }
        if (m_shape.folded)
            foldInto(m_key, p, bytes);
        else
            m_key.assign(reinterpret_cast<const char *>(p), std::size_t(bytes));
        return m_groupKeys.insert(m_key, [&](std::string_view key) {
            m_groups.push_back(Group{std::string(key), std::string(reinterpret_cast<const char *>(p), std::size_t(bytes)), false,
                                     false, {}, None});
            return std::uint32_t(m_groups.size() - 1);
        });
    }

    Sum &sumOf(Group &group, std::uint32_t item)
    {
        for (std::uint32_t s = group.sums; s != None; s = m_sums[s].next) {
            if (m_sums[s].item == item)
                return m_sums[s].sum;
        }
        m_sums.push_back({item, group.sums, Sum{}});
        group.sums = std::uint32_t(m_sums.size() - 1);
        return m_sums.back().sum;
    }

    // Adds one row of the summed table (its columns from column on) to a group.
    void add(std::uint32_t g, const Reader &row, int column)
    {
        Group &group = m_groups[g];
        if (m_shape.source == Source::Amounts)
            group.counted = true;
        if (!m_withItems)
            return;
        const std::string_view code = foldedKey(m_itemKey, row, column);
        if (!code.data())
            return; // no item: it joins no dictionary row
        std::uint32_t item;
        if (m_shape.source == Source::Amounts) {
            item = m_itemKeys.insert(code, [&](std::string_view key) {
                m_items.push_back(Item{std::string(key), {}, {}, false});
                return std::uint32_t(m_items.size() - 1);
            });
        } else {
            if (code.size() <= 8) {
                Sum line;
                line.add(row, column + 1);
                const std::int64_t amount = line.units; // Sum::Empty for NULL
                if (!m_codesRead) {
                    m_waiting.push_back({g, CodeTable::shortKey(code), amount});
                    return;
                }
                // Looked up a few lines later, its slot fetched meanwhile.
                Pending &p = m_pending[m_pendingCount++];
                p = {g, CodeTable::shortKey(code), amount};
                m_codes.prefetch(p.code);
                if (m_pendingCount == FetchedAhead)
                    addPending();
                return;
            }
            if (!m_codesRead) {
                Sum amount;
                amount.add(row, column + 1);
                m_waitingLong.push_back({g, std::string(code), amount});
                return;
            }
            const std::uint32_t *e = m_codes.find(code);
            if (!e)
                return; // an item without a statistics item in ZD_TJXM, or none at all
            item = *e;
        }
        sumOf(group, item).add(row, column + 1);
    }

    // Lines of short codes looked up together; the slots of those further on fetched ahead.
    struct Pending
    {
        std::uint32_t group;
        CodeTable::ShortKey code;
        std::int64_t amount; // Sum::Empty: NULL
    };
    void addLines(const Pending *lines, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            if (i + FetchedAhead < count)
                m_codes.prefetch(lines[i + FetchedAhead].code);
            const Pending &p = lines[i];
            if (const std::uint32_t *item = m_codes.find(p.code)) {
                if (p.amount != Sum::Empty)
                    sumOf(m_groups[p.group], *item).add(p.amount);
                else
                    sumOf(m_groups[p.group], *item);
            }
        }
    }
    // The lines waiting for their codes' look-up.
    void addPending()
    {
        addLines(m_pending, m_pendingCount);
        m_pendingCount = 0;
    }
    // The lines read before the codes came.
    void addWaitingLines()
    {
        for (std::size_t i = 0; i < std::min(FetchedAhead, m_waiting.size()); ++i)
            m_codes.prefetch(m_waiting[i].code);
        addLines(m_waiting.data(), m_waiting.size());
        for (const LongLine &l : m_waitingLong) {
            if (const std::uint32_t *item = m_codes.find(l.code))
                sumOf(m_groups[l.group], *item).add(l.amount);
        }
        std::vector<Pending>().swap(m_waiting);
        std::vector<LongLine>().swap(m_waitingLong);
    }

    // The charges first, by their folded numbers, with their groups; then the rows of the summed
    // table of their numbers, each added to every charge of its number (as the join gives it).
    void read()
    {
        SelectedCharges charges(1024);
        std::vector<std::uint32_t> groupOfCharge;
        {
            const QByteArray sql = QByteArray("SELECT A.SFID, ") + m_shape.group + " FROM MZ_SF A WHERE " + condition();
            Reader rows(m_connection, m_db, sql.constData());
            bindCondition(rows);
            std::string key;
            while (rows.step()) {
                const std::string_view number = foldedKey(key, rows, 0);
                if (!number.data())
                    continue; // joins nothing
                charges.add(number);
                groupOfCharge.push_back(groupOf(rows, 1));
            }
        }
        const ChargeRowReading reading = charges.choose(m_connection, m_db, ChargeRowReading::Chosen);
        const QByteArray selected = QByteArray("SELECT A.SFID FROM MZ_SF A WHERE ") + condition();
        auto bind = [&](Reader &r) { bindCondition(r); };
        if (m_withItems || m_shape.source == Source::Amounts) {
            charges.eachRow(m_connection, m_db, reading, summedColumns("").constData(), summedTable(), nullptr, selected,
                            bind, [&](const Reader &row, std::uint32_t head) {
                                for (std::uint32_t c = head; c != SelectedCharges::None; c = charges.next(c))
                                    add(groupOfCharge[c], row, 1);
                            });
            addPending();
        }
        if (m_countPatients && m_shape.source == Source::Lines) {
            // Which charges have amount rows, from the charge numbers' index alone.
            charges.eachRow(m_connection, m_db, reading, "", "MZ_FY", nullptr, selected, bind,
                            [&](const Reader &, std::uint32_t head) {
                                for (std::uint32_t c = head; c != SelectedCharges::None; c = charges.next(c))
                                    m_groups[groupOfCharge[c]].counted = true;
                            });
        }
    }

    // The statistics items, by their folded codes.
    void readItemNames()
    {
        Reader items(m_connection, m_db, "SELECT BM, MC FROM ZD_TJXM");
        std::string key;
        while (items.step()) {
            const std::string_view k = foldedKey(key, items, 0);
            if (!k.data())
                continue;
            m_itemKeys.insert(k, [&](std::string_view folded) {
                m_items.push_back(Item{std::string(folded), textOf(items, 0), textOf(items, 1), true});
                return std::uint32_t(m_items.size() - 1);
            });
        }
        rankItems();
    }

    // The code of every charge item that has one of the statistics items, on this connection.
    void readItemCodes()
    {
        if (readCodes(m_db, m_itemKeys, m_codes) != SQLITE_DONE)
            throw failure(m_connection, m_db);
    }

    // The invoice items the amounts named, with their dictionary's code and name.
    void readInvoiceItems()
    {
        Reader items(m_connection, m_db, "SELECT BM, MC FROM ZD_FYLB");
        std::string key;
        while (items.step()) {
            const std::string_view k = foldedKey(key, items, 0);
            if (const auto *e = k.data() ? m_itemKeys.find(k) : nullptr) {
                Item &item = m_items[e->value];
                item.bm = textOf(items, 0);
                item.mc = textOf(items, 1);
                item.known = true;
            }
        }
        rankItems();
    }

    void rankItems()
    {
        std::vector<std::uint32_t> order(m_items.size());
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return m_items[a].key < m_items[b].key; });
        m_itemRank.assign(m_items.size(), 0);
        for (std::size_t r = 0; r < order.size(); ++r)
            m_itemRank[order[r]] = std::uint32_t(r);
    }

    std::vector<std::uint32_t> groupOrder() const
    {
        // NULL first, as SQL orders it, then the texts (each group's is its own).
        std::vector<std::string_view> keys;
        std::vector<std::uint32_t> groups;
        keys.reserve(m_groups.size());
        groups.reserve(m_groups.size());
        std::vector<std::uint32_t> order;
        order.reserve(m_groups.size());
        for (std::uint32_t g = 0; g < m_groups.size(); ++g) {
            if (m_groups[g].null) {
                order.push_back(g);
            } else {
                keys.emplace_back(m_groups[g].key);
                groups.push_back(g);
            }
        }
        for (const std::uint32_t k : orderOfKeys(keys))
            order.push_back(groups[k]);
        return order;
    }

    Connection &m_connection;
    sqlite3 *m_db;
    Shape m_shape;
    bool m_withItems;
    bool m_countPatients;
    QByteArray m_from, m_to, m_doctor;
    bool m_byDoctor;

    FlatTable<std::uint32_t> m_groupKeys{1024};
    std::uint32_t m_nullGroup = None;
    std::vector<Group> m_groups;
    // The groups' sums per item, in one array: a group's are linked from its first.
    struct ItemSum
    {
        std::uint32_t item;
        std::uint32_t next;
        Sum sum;
    };
    std::vector<ItemSum> m_sums;
    Pending m_pending[FetchedAhead];
    std::size_t m_pendingCount = 0;
    // The lines read while the codes are read on the second connection.
    struct LongLine
    {
        std::uint32_t group;
        std::string code;
        Sum amount;
    };
    bool m_codesRead = true;
    std::vector<Pending> m_waiting;
    std::vector<LongLine> m_waitingLong;
    std::string m_key, m_itemKey;

    FlatTable<std::uint32_t> m_itemKeys{64};
    std::vector<Item> m_items;
    std::vector<std::uint32_t> m_itemRank;
    CodeTable m_codes{1024}; // folded charge item code -> statistics item
};

// The staff's names by folded code, for the doctors' statistics.
class StaffNames
{
public:
    StaffNames(Connection &connection, sqlite3 *db)
    {
        Reader people(connection, db, "SELECT BM, MC FROM ZD_RY");
        std::string key;
        while (people.step()) {
            const std::string_view k = foldedKey(key, people, 0);
            if (k.data())
                m_names.insert(k, [&](std::string_view) { return textOf(people, 1); });
        }
    }
    const Text *find(const Group &group) const
    {
        const auto *e = group.null ? nullptr : m_names.find(group.key);
        return e ? &e->value : nullptr;
    }

private:
    FlatTable<Text> m_names{64};
};

// A group's text as the rows give it (null for the charges without one), converted once.
const QVariant &groupValue(const Group &group)
{
    if (!group.null && !group.shown.isValid())
        group.shown = QString::fromUtf8(group.text.data(), qsizetype(group.text.size()));
    return group.shown;
}

// A sum in the rows' money (null when every amount was empty).
QVariant sumValue(const Sum &sum)
{
    if (sum.units == Sum::Empty)
        return QVariant();
    return QVariant::fromValue(Money::fromDouble(double(sum.units) / double(Money::Scale)));
}

using Rows = std::vector<std::vector<QVariant>>;

// Appends a row of these values, each copied once.
template <class... Values> void addRow(Rows &rows, const Values &...values)
{
    std::vector<QVariant> &row = rows.emplace_back();
    row.reserve(sizeof...(values));
    (row.push_back(values), ...);
}

// The statistic's rows, in the columns of columnsOf.
Rows rowsOf(const Summing &summing, Statistic statistic, const StaffNames *staff, Connection &connection, sqlite3 *db)
{
    Rows rows;
    rows.reserve(summing.sumCount());
    switch (shapeOf(statistic).label) {
    case Label::Staff:
        // Only the groups of a staff member's code, labelled with the name.
        summing.eachSum([&](const Group &g, const Item &item, const Sum &sum) {
            if (const Text *name = staff->find(g))
                addRow(rows, item.mc.value(), item.bm.value(), groupValue(g), sumValue(sum), name->value());
        });
        break;
    case Label::Group:
        summing.eachSum([&](const Group &g, const Item &item, const Sum &sum) {
            addRow(rows, item.mc.value(), item.bm.value(), sumValue(sum), groupValue(g), groupValue(g));
        });
        break;
    case Label::None:
        summing.eachSum([&](const Group &g, const Item &item, const Sum &sum) {
            addRow(rows, item.mc.value(), item.bm.value(), groupValue(g), sumValue(sum));
        });
        break;
    case Label::Day: {
        // Each day of TmpRQ in its order takes the rows of its date; a day without charges has
        // none.
        struct Span
        {
            std::size_t first = 0, count = 0;
        };
        Rows byDay;
        FlatTable<Span> spans(512);
        summing.eachSum([&](const Group &g, const Item &item, const Sum &sum) {
            if (g.null)
                return; // joins no day
            Span &span = spans.insert(g.key, [&](std::string_view) { return Span{byDay.size(), 0}; });
            ++span.count;
            if (!g.shown.isValid()) // the day as a date, as the column reads it
                g.shown = convertToFieldType(FieldType::DateTime, QString::fromUtf8(g.text.data(), qsizetype(g.text.size())),
                                             QStringLiteral("RY"));
            addRow(byDay, item.mc.value(), item.bm.value(), g.shown, sumValue(sum));
        });
        Reader days(connection, db, "SELECT substr(RQ, 1, 10) FROM TmpRQ ORDER BY RQ");
        std::string day;
        while (days.step()) {
            if (days.isNull(0))
                continue;
            day = days.bytesAt(0);
            const auto *e = spans.find(day);
            if (!e)
                continue;
            for (std::size_t r = e->value.first; r < e->value.first + e->value.count; ++r)
                rows.push_back(byDay[r]);
        }
        break;
    }
    }
    return rows;
}

// The columns of a statistic's rows as its statement names them, in its order, with their types.
struct Column
{
    const char *name;
    FieldType type;
};

std::vector<Column> columnsOf(Statistic statistic)
{
    const Column mc{"MC", FieldType::Text}, bm{"BM", FieldType::Text}, fy{"FY", FieldType::Money},
        ys{"YS", FieldType::Text}, ry{"RY", FieldType::Text};
    switch (statistic) {
    case Statistic::DoctorIncome:
    case Statistic::OwnItemDoctorIncome: return {mc, bm, ys, fy, ry};
    case Statistic::PrescriptionAnalysis:
    case Statistic::OwnItemPrescriptionAnalysis: return {mc, bm, fy, ys, ry};
    case Statistic::DailyDoctorReport: return {mc, bm, {"RY", FieldType::DateTime}, fy};
    case Statistic::ContractUnits: return {mc, bm, ys, fy};
    }
    return {};
}

// The patient count of the last analysis, read with its rows: the window asks for it next, and
// while the database is as it was then it is the same.
struct PatientCountMemo
{
    std::uint64_t connection = 0;
    QString from, to;
    std::optional<QString> doctor;
    std::pair<sqlite3_int64, sqlite3_int64> state{-1, -1};
    int count = 0;
};
thread_local PatientCountMemo t_patientCount;

// Where the database stands for this connection: other connections' commits and its own changes.
std::pair<sqlite3_int64, sqlite3_int64> databaseState(Connection &connection, sqlite3 *db)
{
    Reader version(connection, db, "PRAGMA data_version");
    const sqlite3_int64 v = version.step() ? version.intAt(0) : -1;
    return {v, sqlite3_total_changes64(db)};
}

} // namespace

QString DayBound(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

QString StatisticSql(Statistic statistic, bool byDoctor)
{
    const QString doctor = byDoctor ? kDoctor : QString();
    // The amounts summed are those of the amount rows or the lines (B.FY), never the charge's.
    switch (statistic) {
    case Statistic::DoctorIncome:
        return QStringLiteral("SELECT A.MC, A.BM, B.YS, B.FY, C.MC AS RY FROM ZD_FYLB AS A, "
                              "(SELECT A.YS, B.FYLB, SUM(B.FY) AS FY FROM MZ_SF A, MZ_FY B "
                              "WHERE A.SFID = B.SFID AND A.STATE<>2")
               + kPeriod
               + QStringLiteral(" GROUP BY A.YS, B.FYLB) AS B, ZD_RY AS C "
                                "WHERE A.BM=B.FYLB AND B.YS=C.BM");
    case Statistic::OwnItemDoctorIncome:
        return QStringLiteral("SELECT A.MC, A.BM, B.YS, B.FY, C.MC AS RY FROM ZD_TJXM AS A, "
                              "(SELECT A.YS, C.TJLB AS FYLB, SUM(B.FY) AS FY FROM MZ_SF A, MZ_CF B, ZD_YP C "
                              "WHERE A.SFID = B.SFID AND A.STATE<>2 AND C.BM=B.BM")
               + kItemWithStatisticsItem
               + kPeriod
               + QStringLiteral(" GROUP BY A.YS, C.TJLB) AS B, ZD_RY AS C "
                                "WHERE A.BM=B.FYLB AND B.YS=C.BM");
    case Statistic::PrescriptionAnalysis:
        return QStringLiteral("SELECT A.MC, A.BM, B.FY, B.YS, B.YS AS RY FROM "
                              "(SELECT A.XM AS YS, B.FYLB, SUM(B.FY) AS FY FROM MZ_SF A, MZ_FY B "
                              "WHERE A.SFID = B.SFID AND A.STATE<>2")
               + kPeriod + doctor
               + QStringLiteral(" GROUP BY A.XM, B.FYLB) AS B INNER JOIN ZD_FYLB AS A ON A.BM=B.FYLB");
    case Statistic::OwnItemPrescriptionAnalysis:
        return QStringLiteral("SELECT A.MC, A.BM, B.FY, B.YS, B.YS AS RY FROM "
                              "(SELECT A.XM AS YS, C.TJLB AS FYLB, SUM(B.FY) AS FY FROM MZ_SF A, MZ_CF B, ZD_YP C "
                              "WHERE A.SFID = B.SFID AND A.STATE<>2 AND C.BM=B.BM")
               + kItemWithStatisticsItem
               + kPeriod + doctor
               + QStringLiteral(" GROUP BY A.XM, C.TJLB) AS B INNER JOIN ZD_TJXM AS A ON A.BM=B.FYLB");
    case Statistic::DailyDoctorReport:
        // The day of a charge is the date part of its stored time.
        return QStringLiteral("SELECT A.MC, A.BM, B.RQ AS RY, B.FY FROM "
                              "(SELECT substr(A.RQ, 1, 10) AS RQ, C.TJLB AS FYLB, SUM(B.FY) AS FY "
                              "FROM MZ_SF A, MZ_CF B, ZD_YP C "
                              "WHERE A.SFID = B.SFID AND A.STATE<>2 AND C.BM=B.BM")
               + kItemWithStatisticsItem
               + kPeriod + doctor
               + QStringLiteral(" GROUP BY substr(A.RQ, 1, 10), C.TJLB) AS B "
                                "INNER JOIN ZD_TJXM AS A ON A.BM=B.FYLB "
                                "INNER JOIN TmpRQ AS D ON substr(D.RQ, 1, 10)=B.RQ "
                                "ORDER BY D.RQ");
    case Statistic::ContractUnits:
        return QStringLiteral("SELECT A.MC, A.BM, BB.YS, BB.FY FROM ZD_FYLB AS A, "
                              "(SELECT A.HTDW AS YS, B.FYLB, SUM(B.FY) AS FY FROM MZ_SF A, MZ_FY B "
                              "WHERE A.SFID = B.SFID AND A.STATE<>2")
               + kPeriod
               + QStringLiteral(" GROUP BY A.HTDW, B.FYLB) AS BB WHERE A.BM=BB.FYLB");
    }
    return QString();
}

void OpenStatisticRows(Query &rows, Statistic statistic, const QDate &from, const QDate &to,
                       const std::optional<QString> &doctor)
{
    const Shape shape = shapeOf(statistic);
    const std::optional<QString> byDoctor = shape.byDoctor ? doctor : std::nullopt;
    const bool analysis = statistic == Statistic::PrescriptionAnalysis || statistic == Statistic::OwnItemPrescriptionAnalysis;
    {rows.close();}
    Connection &connection = rows.connection();
    Rows computed;
    {
        Snapshot snapshot(connection);
        const Summing summing(snapshot, shape, from, to, byDoctor, true, analysis);
        std::optional<StaffNames> staff;
        if (shape.label == Label::Staff)
            staff.emplace(connection, snapshot.db());
        computed = rowsOf(summing, statistic, staff ? &*staff : nullptr, connection, snapshot.db());
        if (analysis) {
            // The patients were counted in the same reading; the window asks for them next.
            t_patientCount = {connectionNumber(connection, snapshot.db()), DayBound(from), DayBound(to), byDoctor,
                              databaseState(connection, snapshot.db()), summing.patientCount()};
        }
    }
    std::vector<Query::ComputedColumn> columns;
    for (const Column &c : columnsOf(statistic))
        columns.push_back({QLatin1String(c.name), c.type, 0});
    rows.setReadOnly(true);
    rows.setFetchOnDemand(false);
    rows.openComputed(columns, std::move(computed));
}

QString PatientCountSql(bool byDoctor)
{
    return QStringLiteral("SELECT count(*) FROM (SELECT DISTINCT A.XM AS YS FROM MZ_SF A, MZ_FY B "
                          "WHERE A.SFID = B.SFID AND A.STATE<>2")
           + kPeriod + (byDoctor ? kDoctor : QString()) + QStringLiteral(")");
}

int CountPatients(Query &scratch, const QDate &from, const QDate &to,
                  const std::optional<QString> &doctor)
{
    scratch.close();
    Snapshot snapshot(scratch.connection());
    const PatientCountMemo &memo = t_patientCount;
    if (memo.connection == connectionNumber(snapshot.connection(), snapshot.db()) && memo.from == DayBound(from) && memo.to == DayBound(to) && memo.doctor == doctor
        && memo.state == databaseState(snapshot.connection(), snapshot.db()))
        return memo.count;
    return Summing(snapshot, shapeOf(Statistic::PrescriptionAnalysis), from, to, doctor, false).patientCount();
}

void FillDateTable(Query &tmpRQ, const QDate &from, const QDate &to)
{
    tmpRQ.close();
    tmpRQ.setSql(QStringLiteral("DELETE FROM TmpRQ"));
    tmpRQ.execSql();
    tmpRQ.close();
    tmpRQ.setSql(QStringLiteral("SELECT * FROM TmpRQ ORDER BY ID"));
    tmpRQ.open();
    for (QDate day = from; day.isValid() && day <= to; day = day.addDays(1)) {
        tmpRQ.append();
        tmpRQ.fieldByName(u"RQ").setString(DayBound(day));
        tmpRQ.post();
    }
}

void RunDailyReport(Connection &connection, Query &tmpRQ, Query &rows, const QDate &from,
                    const QDate &to, const std::optional<QString> &doctor)
{
    connection.beginTransaction();
    try {
        FillDateTable(tmpRQ, from, to);
        // The rows are read whole before another workstation may change the days.
        OpenStatisticRows(rows, Statistic::DailyDoctorReport, from, to, doctor);
        connection.commit();
    } catch (...) {
        if (connection.inTransaction())
            connection.rollback();
        throw;
    }
}
