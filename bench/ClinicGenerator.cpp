// The large clinic: items, stock, staff and a year of charges, written through bare SQLite.
#include "ClinicGenerator.h"

#include "BareSqlite.h"
#include "ClinicVocabulary.h"
#include "Money.h"
#include "Mnemonic.h"

#include <QDate>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>

namespace {

// splitmix64: small, fast and the same on every platform, so a seed always gives one database.
class Random
{
public:
    // All generated data draws from one stream, so adding, removing or reordering a single draw
    // shifts every value drawn after it.
    explicit Random(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, so the result lies in [0, 1) and
    // never reaches 1. That makes chance(0) always false and chance(1) always true.
    double unit() { return double(next() >> 11) * 0x1.0p-53; }
    // Both ends are included. The caller must keep lo <= hi: with hi one below lo the divisor
    // would be zero.
    int between(int lo, int hi) { return lo + int(next() % std::uint64_t(hi - lo + 1)); }
    bool chance(double p) { return unit() < p; }
    // The span must not be empty, because its size is the divisor.
    template <typename T> const T &pick(std::span<const T> s) { return s[next() % s.size()]; }
    // An index in [0, n) where the first ones come far more often: a clinic prescribes a few
    // items every day and most of its dictionary rarely.
    int skewed(int n, double power) { return std::min(n - 1, int(n * std::pow(unit(), power))); }
    // A price between lo and hi yuan, spread evenly on a log scale, in whole fen.
    Money price(double lo, double hi)
    {
        // lo must be above zero for the logarithm. The middle draw gives the geometric mean: for
        // 0.02 to 3.0 a unit() of 0.5 yields about 0.245 yuan, which becomes 24 fen.
        const double yuan = std::exp(std::log(lo) + unit() * (std::log(hi) - std::log(lo)));
        return Money::fromFen(std::max<std::int64_t>(1, std::llround(yuan * 100)));
    }

private:
    std::uint64_t m_state;
};

// The item kinds of the dictionary, by the first digit of their codes.
enum Kind { Western, Patent, Herb, Exam, Treatment, Lab, Material, Registration, Other, KindCount };

struct KindInfo
{
    char digit;        // first digit of the code
    const char *fylb;  // invoice item
    double share;      // share of the generated items
    bool goods;        // kept in stock
};

// Indexed by Kind, so the rows must stay in the order of the enum. The shares add up to 1, but the
// first one is not read: fillItems gives western drugs whatever the other kinds leave over.
constexpr std::array<KindInfo, KindCount> kKinds = {{
    {'1', "01", 0.45, true},  {'2', "02", 0.22, true},  {'3', "03", 0.13, true},
    {'4', "04", 0.03, false}, {'5', "05", 0.03, false}, {'6', "06", 0.04, false},
    {'7', "07", 0.07, true},  {'8', "08", 0.01, false}, {'9', "09", 0.02, false},
}};

// Existing items are sorted into kinds by this as well. An empty code or a first digit outside the
// table gives nullopt, and fillCharges then leaves the item out of its pools.
std::optional<Kind> kindOfCode(const std::string &code)
{
    for (int k = 0; k < KindCount; ++k)
        if (!code.empty() && code[0] == kKinds[k].digit)
            return Kind(k);
    return std::nullopt;
}

// The part of an item that charges need, held alike for items already in the database and for
// generated ones.
struct Item
{
    std::string code;
    std::string fylb;
    Money price;
};

// One row for ZD_YP before it has a code. An empty packing or altCode and an unset minStock are
// stored as NULL.
struct NewItem
{
    std::string name, packing, unit, altCode, tjlb;
    Money price, cost;
    std::optional<int> minStock;
};

// Two C strings cannot be joined with +, so the first part of each name is turned into a
// std::string here.
std::string text(const char *a) { return a; }

// Fills in the fields that differ by kind first, then cost, minimum stock and altCode for the
// kinds kept in stock. Names are put together from word lists and may repeat; the code that
// fillItems adds tells such items apart.
NewItem makeItem(Kind kind, Random &r)
{
    using namespace vocabulary;
    NewItem it;
    switch (kind) {
    case Western: {
        const DosageForm &form = r.pick(drugForms());
        it.name = text(r.pick(drugPrefixes())) + r.pick(drugStems()) + form.name;
        if (r.chance(0.5))
            it.name += text("(") + r.pick(makers()) + ")";
        it.packing = r.pick(form.packings);
        it.unit = form.unit;
        it.price = r.price(1.5, 300);
        it.tjlb = "0" + std::to_string(r.between(1, 6));
        break;
    }
    case Patent: {
        const DosageForm &form = r.pick(patentForms());
        it.name = text(r.pick(patentStems())) + form.name;
        if (r.chance(0.3))
            it.name += text("(") + r.pick(makers()) + ")";
        it.packing = r.pick(form.packings);
        it.unit = form.unit;
        it.price = r.price(5, 120);
        it.tjlb = "07";
        break;
    }
    case Herb:
        it.name = text(r.pick(herbOrigins())) + r.pick(herbProcessing()) + r.pick(herbs());
        it.packing = r.pick(herbPackings());
        // Herbs are priced per gram, which is why their prices start at 2 fen and lineQuantity
        // counts them in grams.
        it.unit = "g";
        it.price = r.price(0.02, 3.0);
        it.tjlb = "08";
        break;
    case Exam:
        it.name = text(r.pick(examParts())) + r.pick(examModes()) + r.pick(serviceVariants());
        it.unit = "次";
        // Exams cost whole yuan: a draw of 123.45 becomes 123.
        it.price = Money::fromYuan(std::llround(r.price(20, 600).toDouble()));
        it.tjlb = "09";
        break;
    case Treatment:
        it.name = text(r.pick(treatments())) + r.pick(serviceVariants());
        it.unit = "次";
        it.price = r.price(2, 150);
        it.tjlb = "10";
        break;
    case Lab:
        it.name = text(r.pick(labTests())) + r.pick(serviceVariants());
        it.unit = "项";
        it.price = r.price(5, 200);
        it.tjlb = "09";
        break;
    case Material: {
        static constexpr const char *units[] = {"支", "套", "包", "卷", "盒", "个"};
        it.name = r.pick(materials());
        if (r.chance(0.3))
            it.name += text("(") + r.pick(makers()) + ")";
        it.packing = r.pick(materialSizes());
        // The span is spelled out because the element type of pick cannot be deduced from a plain
        // array.
        it.unit = r.pick(std::span<const char *const>(units));
        it.price = r.price(0.5, 80);
        it.tjlb = "11";
        break;
    }
    case Registration:
        it.name = text(r.pick(departments())) + r.pick(registrations());
        it.unit = "次";
        it.price = r.price(5, 50);
        it.tjlb = "12";
        break;
    case Other:
    // KindCount is listed only to cover the whole enum; fillItems stops before it.
    case KindCount:
        it.name = text(r.pick(otherItems())) + r.pick(serviceVariants());
        it.unit = "次";
        it.price = r.price(1, 100);
        it.tjlb = "13";
        break;
    }
    if (kKinds[kind].goods) {
        // Cost: 55 to 85 percent of the sale price, in fen.
        const double share = 0.55 + 0.30 * r.unit();
        // Even the cheapest herb keeps a cost above zero: 0.02 yuan at a share of 0.55 is 1.1 fen,
        // rounded to 1.
        it.cost = Money::fromFen(std::llround(it.price.toDouble() * share * 100));
        static constexpr int minimums[] = {10, 20, 30, 50, 100, 200};
        it.minStock = kind == Herb ? 500 : r.pick(std::span<const int>(minimums));
        if (r.chance(0.75)) {
            // Thirteen digits in all. The last eleven are random and not checked for uniqueness.
            it.altCode = "69";
            for (int d = 0; d < 11; ++d)
                it.altCode += char('0' + r.between(0, 9));
        }
    }
    return it;
}

// A commit every so many rows keeps the write-ahead log small.
class Batches
{
public:
    // SQLite does not nest BEGIN, so no other transaction may be open on this connection while a
    // Batches lives.
    explicit Batches(bare::Database &db) : m_db(db) { m_db.exec("BEGIN"); }
    // Drops what was written since the last commit, while full batches committed earlier stay.
    // After finish() only an empty transaction is left to drop. The catch is needed because an
    // exception leaving a destructor ends the program.
    ~Batches()
    {
        try {
            m_db.exec("ROLLBACK");
        } catch (...) {
        }
    }
    // Call this after each inserted row, whatever its table; the count runs across all statements
    // that share the transaction.
    void row()
    {
        if (++m_rows % 100000 == 0) {
            m_db.exec("COMMIT");
            m_db.exec("BEGIN");
        }
    }
    // Must be called once the last row is in, or the destructor rolls back the unfinished batch.
    // The new BEGIN gives that ROLLBACK a transaction to end.
    void finish() { m_db.exec("COMMIT"); m_db.exec("BEGIN"); }

private:
    bare::Database &m_db;
    std::int64_t m_rows = 0;
};

// One surname and one or two further characters, so different patients can share a name. Deposits
// in fillCharges are matched by that name alone.
std::string personName(Random &r)
{
    std::string name = r.pick(vocabulary::surnames());
    name += r.pick(vocabulary::givenNameCharacters());
    if (r.chance(0.7))
        name += r.pick(vocabulary::givenNameCharacters());
    return name;
}

std::string twoDigits(int n)
{
    // Meant for 0 to 99: 7 gives "07".
    return (n < 10 ? "0" : "") + std::to_string(n);
}

std::string sqlDate(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

// "%4.4d": at least four digits.
std::string sequenceText(int n)
{
    // 7 gives "0007" and 12345 stays as it is. The size test below keeps the unsigned subtraction
    // from wrapping round for longer numbers.
    std::string s = std::to_string(n);
    return std::string(s.size() < 4 ? 4 - s.size() : 0, '0') + s;
}

// A null log turns the messages off. Each line is flushed so that progress shows during long
// fills.
void say(std::FILE *log, const std::string &line)
{
    if (log) {
        std::fputs(line.c_str(), log);
        std::fputc('\n', log);
        std::fflush(log);
    }
}

// ---- items, stock and staff -------------------------------------------------------------

std::vector<Item> fillItems(bare::Database &db, const ClinicSizes &sizes, Random &r, std::FILE *log)
{
    // Items already in the database count towards sizes.items and come first in the result, so
    // charges can use them too.
    std::vector<Item> items;
    {
        bare::Statement q(db, "SELECT BM, FYLB, DJ FROM ZD_YP ORDER BY BM");
        while (q.step())
            items.push_back({q.textAt(0), q.textAt(1), Money::fromDouble(q.doubleAt(2))});
    }
    // Zero when the database already holds enough items; nothing is removed.
    const int toMake = std::max(0, sizes.items - int(items.size()));

    // How many of each kind, the rest going to western drugs.
    std::array<int, KindCount> counts{};
    int assigned = 0;
    // Starts after Western, which takes the remainder so that rounding cannot change the total.
    // With 10 items to make, the others round to 2, 1, 0, 0, 0, 1, 0 and 0, which leaves 6 western
    // drugs.
    for (int k = 1; k < KindCount; ++k) {
        counts[k] = int(std::lround(kKinds[k].share * toMake));
        assigned += counts[k];
    }
    counts[Western] = toMake - assigned;
    // At least five digits, and more if a kind has more items than that can number. All generated
    // codes thus have one length, and the padding below never gets a negative count.
    int width = 5;
    for (int c : counts)
        width = std::max<int>(width, int(std::to_string(c).size()));

    bare::Statement insertItem(
        db, "INSERT INTO ZD_YP (BM, ZJF, MC, DH, GG, DW, DJ, JJ, FYLB, TJLB, ZDKC, STATE) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
    bare::Statement insertStock(db, "INSERT INTO STOREQTY (GOODSID, QTY) VALUES (?, ?)");
    // Generated names repeat often, so each distinct name is converted to its mnemonic only once.
    std::unordered_map<std::string, std::string> mnemonics;
    Batches batches(db);
    int stockRows = 0;
    for (int k = 0; k < KindCount; ++k) {
        for (int serial = 1; serial <= counts[k]; ++serial) {
            const NewItem it = makeItem(Kind(k), r);
            // The kind's digit followed by the padded serial: the 42nd western drug is "100042" at
            // width 5. kindOfCode relies on this first digit.
            std::string code(1, kKinds[k].digit);
            const std::string number = std::to_string(serial);
            code += std::string(size_t(width) - number.size(), '0') + number;

            auto found = mnemonics.find(it.name);
            if (found == mnemonics.end())
                found = mnemonics
                            .emplace(it.name, PinyinCode(QString::fromStdString(it.name))
                                                  .left(30)
                                                  .toStdString())
                            .first;

            insertItem.bind(1, code).bind(2, found->second).bind(3, it.name);
            // SQLite keeps bound values when a statement is reset, so a missing value is bound as
            // NULL explicitly to keep out the one from the previous item.
            it.altCode.empty() ? insertItem.bindNull(4) : insertItem.bind(4, it.altCode);
            it.packing.empty() ? insertItem.bindNull(5) : insertItem.bind(5, it.packing);
            insertItem.bind(6, it.unit).bind(7, it.price.toDouble());
            // Services have no cost of their own and are stored with 0, not NULL.
            kKinds[k].goods ? insertItem.bind(8, it.cost.toDouble()) : insertItem.bind(8, 0.0);
            insertItem.bind(9, kKinds[k].fylb).bind(10, it.tjlb);
            it.minStock ? insertItem.bind(11, *it.minStock) : insertItem.bindNull(11);
            insertItem.run();
            batches.row();
            items.push_back({code, kKinds[k].fylb, it.price});

            // Most goods have a stock row; a few are empty or already below zero.
            if (kKinds[k].goods && r.chance(0.92)) {
                // Herb stock is in grams, hence the wider range. After this draw 3 percent are set
                // to zero, and 1 percent of the rest to between -1 and -10.
                int qty = k == Herb ? r.between(0, 5000) : r.between(0, 600);
                if (r.chance(0.03))
                    qty = 0;
                else if (r.chance(0.01))
                    qty = -r.between(1, 10);
                insertStock.bind(1, code).bind(2, double(qty)).run();
                batches.row();
                ++stockRows;
            }
        }
    }
    // Commits before the function returns; fillStaff then opens a transaction of its own on the
    // same connection.
    batches.finish();
    say(log, "  items: " + std::to_string(items.size()) + " (" + std::to_string(toMake)
                 + " generated), new stock rows: " + std::to_string(stockRows));
    return items;
}

struct Staff
{
    std::vector<std::string> doctors, cashiers;
};

// Tops up both posts to the wanted numbers. Staff already present are kept even when there are
// more of them than asked for, and the returned lists hold old and new codes together.
Staff fillStaff(bare::Database &db, const ClinicSizes &sizes, Random &r)
{
    auto codes = [&](const char *post) {
        std::vector<std::string> out;
        bare::Statement q(db, "SELECT BM FROM ZD_RY WHERE DH = ? ORDER BY BM");
        q.bind(1, post);
        while (q.step())
            out.push_back(q.textAt(0));
        return out;
    };
    // New staff share the password of the demo's first cashier (its stored, hashed form).
    bare::Statement add(db, "INSERT INTO ZD_RY (BM, MC, DH, KL, QXRIGHT) "
                            "SELECT ?, ?, ?, KL, ? FROM ZD_RY WHERE BM = '2001'");
    auto fill = [&](const char *post, int wanted, int firstCode, int rights) {
        std::vector<std::string> have = codes(post);
        for (int n = firstCode; int(have.size()) < wanted; ++n) {
            const std::string code = std::to_string(n);
            // The INSERT selects from the row of '2001', so that row must be present for anything
            // to be added.
            add.bind(1, code).bind(2, personName(r)).bind(3, post).bind(4, rights).run();
            have.push_back(code);
        }
        return have;
    };
    db.exec("BEGIN");
    Staff s;
    s.doctors = fill("医生", sizes.doctors, 1101, 0);
    s.cashiers = fill("收费员", sizes.cashiers, 2101, 31);
    db.exec("COMMIT");
    return s;
}

// ---- charges ------------------------------------------------------------------------------

enum ChargeType { Consultation, Examination, Herbal, Procedure, PatentMedicine };

// The plan of one charge, made before any item is picked, so that the total number of lines can be
// balanced over the whole year first.
struct ChargeHead
{
    int day = 0;     // day of the year, from 0
    int second = 0;  // second of the day
    int sequence = 0;
    ChargeType type = Consultation;
    int lines = 1;
};

struct Patient
{
    std::string name;
    const char *sex;
    int age;
};

// A unit's own percent replaces the default for that invoice item; an invoice item missing from
// the map keeps the default.
struct ContractUnit
{
    std::string name;
    std::map<std::string, int> percent; // by invoice item
};

// The kinds of item a line of each charge type takes, line by line.
Kind lineKind(ChargeType type, int line, Random &r)
{
    // The first line is special: it may be the registration, and for a procedure it is the
    // treatment itself. If the draw for a registration fails, the first line gets an ordinary item
    // like the later ones.
    switch (type) {
    case Consultation:
        if (line == 0 && r.chance(0.6))
            return Registration;
        return r.chance(0.12) ? Material : Western;
    case Examination:
        if (line == 0 && r.chance(0.5))
            return Registration;
        return r.chance(0.5) ? Exam : Lab;
    case Herbal:
        return Herb;
    case Procedure:
        return line == 0 ? Treatment : (r.chance(0.5) ? Material : Western);
    case PatentMedicine:
        return r.chance(0.8) ? Patent : Western;
    }
    return Other;
}

// Quantities are held as Money so that fractions such as 0.5 multiply with the price in the same
// fixed-point arithmetic.
Money lineQuantity(Kind kind, Random &r)
{
    switch (kind) {
    case Western:
    case Patent:
        if (r.chance(0.05))
            return Money::fromUnits(r.chance(0.5) ? 5000 : 15000); // 0.5 or 1.5
        return Money::fromYuan(r.between(1, 3));
    case Herb: {
        static constexpr int grams[] = {3, 5, 6, 9, 10, 12, 15, 20, 30};
        static constexpr int doses[] = {1, 3, 5, 7, 14};
        // Grams per dose times the number of doses: 10 g for 7 doses is a quantity of 70.
        return Money::fromYuan(r.pick(std::span<const int>(grams)) * r.pick(std::span<const int>(doses)));
    }
    case Treatment: return Money::fromYuan(r.between(1, 3));
    case Material: return Money::fromYuan(r.between(1, 5));
    default: return Money::fromYuan(1);
    }
}

// Spreads the charges over the days, gives each a time, type and number of lines, then adjusts the
// lines to the total. The result is in order of day and time, which the numbering and the deposits
// in fillCharges depend on.
std::vector<ChargeHead> planCharges(const ClinicSizes &sizes, Random &r)
{
    const QDate first(sizes.year, 1, 1);
    const int days = first.daysInYear();
    // Charges per day: fewer at weekends; the counts add up to the charges asked for.
    std::vector<double> weight(static_cast<size_t>(days));
    double total = 0;
    for (int d = 0; d < days; ++d) {
        const int dow = first.addDays(d).dayOfWeek();
        weight[size_t(d)] = dow == 7 ? 0.6 : dow == 6 ? 0.8 : 1.0;
        total += weight[size_t(d)];
    }
    std::vector<int> perDay(static_cast<size_t>(days));
    double carried = 0;
    int given = 0;
    for (int d = 0; d < days; ++d) {
        // Each day gets the difference between two rounded running totals, so rounding errors do
        // not pile up. At 2.7 charges a day the totals 2.7, 5.4 and 8.1 round to 3, 5 and 8,
        // giving 3, 2 and 3 charges.
        carried += sizes.charges * weight[size_t(d)] / total;
        // The last day takes the exact total, whatever floating-point error has gathered in
        // carried.
        const int upTo = d + 1 == days ? sizes.charges : int(std::floor(carried + 0.5));
        perDay[size_t(d)] = upTo - given;
        given = upTo;
    }

    std::vector<ChargeHead> heads;
    heads.reserve(size_t(sizes.charges));
    int herbal = 0;
    for (int d = 0; d < days; ++d) {
        std::vector<int> seconds(size_t(perDay[size_t(d)]));
        for (int &s : seconds)
            s = r.between(7 * 3600 + 1800, 21 * 3600 - 1); // 07:30 to 21:00
        // Sorted before numbering, so that a higher sequence number never has an earlier time on
        // the same day.
        std::sort(seconds.begin(), seconds.end());
        int seq = 0;
        for (int s : seconds) {
            ChargeHead h;
            h.day = d;
            h.second = s;
            h.sequence = ++seq;
            const double u = r.unit();
            h.type = u < 0.40 ? Consultation
                     : u < 0.55 ? Examination
                     : u < 0.65 ? Herbal
                     : u < 0.75 ? Procedure
                                : PatentMedicine;
            switch (h.type) {
            case Consultation: h.lines = r.between(1, 5); break;
            case Examination: h.lines = r.between(1, 4); break;
            // The running count cycles through 13 sizes, so any 13 herbal charges in a row include
            // one with 20 lines: the ninth of each cycle, 12 + 8.
            case Herbal: h.lines = 12 + herbal++ % 13; break; // 12 to 24 herbs, 20 among them
            case Procedure: h.lines = r.between(1, 4); break;
            case PatentMedicine: h.lines = r.between(1, 3); break;
            }
            heads.push_back(h);
        }
    }

    // Bring the lines to the total asked for, changing charges other than herbal ones.
    const std::int64_t wanted = std::max<std::int64_t>(
        sizes.charges, std::llround(sizes.charges * sizes.linesPerCharge));
    std::int64_t have = 0;
    for (const ChargeHead &h : heads)
        have += h.lines;
    // Bounds the random search, which might otherwise never end when every charge is already at
    // its limit. The plan may then miss the wanted total.
    std::int64_t guard = 50 * std::int64_t(heads.size()) + 1000;
    while (have != wanted && !heads.empty() && guard-- > 0) {
        ChargeHead &h = heads[r.next() % heads.size()];
        // Herbal charges are passed over until only 20 tries per charge are left. With 1000
        // charges that is 51000 tries in all, the last 20000 or so open to herbal ones.
        if (h.type == Herbal && guard > 20 * std::int64_t(heads.size()))
            continue;
        if (have < wanted && h.lines < 30) {
            ++h.lines;
            ++have;
        } else if (have > wanted && h.lines > 1 && !(h.type == Herbal && h.lines == 20)) {
            // A charge keeps at least one line. A herbal one with exactly 20 is never cut, and one
            // with more stops there on its way down.
            --h.lines;
            --have;
        }
    }
    return heads;
}

void fillCharges(bare::Database &db, const ClinicSizes &sizes, const std::vector<Item> &items,
                 const Staff &staff, Random &r, std::FILE *log)
{
    // Items by kind, each list in its own shuffled order of popularity.
    std::array<std::vector<int>, KindCount> byKind;
    // The lists hold indexes into items, so items must not be reordered while they are in use.
    for (int i = 0; i < int(items.size()); ++i)
        if (const auto k = kindOfCode(items[size_t(i)].code))
            byKind[*k].push_back(i);
    // skewed() favours the front of a list, so this shuffle decides which items are popular.
    // Without it the lowest codes would sell most.
    for (auto &list : byKind)
        for (size_t i = list.size(); i > 1; --i)
            std::swap(list[i - 1], list[r.next() % i]);

    // Invoice items with their default percent, contract units with theirs.
    std::map<std::string, int> defaultPercent;
    {
        bare::Statement q(db, "SELECT BM, STATE FROM ZD_FYLB");
        // An invoice item with no percent set counts at the full price.
        while (q.step())
            defaultPercent[q.textAt(0)] = q.isNull(1) ? 100 : int(q.intAt(1));
    }
    std::vector<ContractUnit> units;
    {
        bare::Statement q(db, "SELECT id, MC FROM MZ_HTDW ORDER BY id");
        bare::Statement zk(db, "SELECT fylb, zk FROM MZ_DWZK WHERE dwid = ?");
        while (q.step()) {
            ContractUnit u{q.textAt(1), {}};
            zk.bind(1, q.intAt(0));
            while (zk.step())
                u.percent[zk.textAt(0)] = int(std::lround(zk.doubleAt(1)));
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // this has to come before the next unit.
            zk.reset();
            units.push_back(std::move(u));
        }
    }

    // About three patients for ten charges, but at least 500: 10000 charges share 3000 patients.
    // Many therefore come back, which lets later charges close their deposits.
    std::vector<Patient> patients(size_t(std::max(500, sizes.charges * 3 / 10)));
    for (Patient &p : patients) {
        p.name = personName(r);
        p.sex = r.chance(0.52) ? "女" : "男";
        p.age = r.chance(0.2) ? r.between(1, 14) : r.between(15, 90);
    }

    const std::vector<ChargeHead> heads = planCharges(sizes, r);
    const QDate first(sizes.year, 1, 1);
    const int days = first.daysInYear();

    // Headers stay in memory until all charges are made, because a later charge can still change
    // the fph of an earlier deposit.
    struct Header
    {
        std::string sfid, mzh, xm, ys, czry, rq, sffs, htdw;
        const char *xb;
        std::string nl;
        std::int64_t cfid;
        Money fy, ssfy;
        int zk, state;
        std::optional<std::string> fph;
    };
    std::vector<Header> headers;
    headers.reserve(heads.size());
    // Open deposits by patient name: the charge save closes them by name.
    std::unordered_map<std::string, std::vector<size_t>> openDeposits;

    bare::Statement insertLine(db, "INSERT INTO MZ_CF (CFID, SFID, BM, ZL, DJ, FY, YDJ, STATE) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, 0)");
    bare::Statement insertAmount(db, "INSERT INTO MZ_FY (SFID, FYLB, FY, STATE) VALUES (?, ?, ?, ?)");
    Batches batches(db);
    std::int64_t lineCount = 0, amountCount = 0;

    for (size_t i = 0; i < heads.size(); ++i) {
        const ChargeHead &h = heads[i];
        const QDate date = first.addDays(h.day);
        Header c;
        c.cfid = std::int64_t(i) + 1;
        // The date followed by the day's sequence number: the seventh charge of 3 May 2023 is
        // "202305030007".
        c.sfid = date.toString(QStringLiteral("yyyyMMdd")).toStdString() + sequenceText(h.sequence);
        c.mzh = std::to_string(i + 1);
        // With power 1.6 half of the draws fall in the first third of the list, so some patients
        // come far more often than others.
        const Patient &p = patients[size_t(r.skewed(int(patients.size()), 1.6))];
        c.xm = p.name;
        c.xb = p.sex;
        c.nl = std::to_string(p.age);
        // There must be at least one doctor, and below at least one cashier, since the list sizes
        // serve as divisors.
        c.ys = staff.doctors[r.next() % staff.doctors.size()];
        // Morning and evening shifts at the desk.
        const size_t cashiers = staff.cashiers.size();
        // Five cashiers split into the first two before 14:00 and the other three after. A single
        // cashier works both shifts, because half then equals the whole count.
        const size_t half = std::max<size_t>(1, cashiers / 2);
        const size_t from = h.second < 14 * 3600 || half >= cashiers ? 0 : half;
        const size_t count = from == 0 ? half : cashiers - half;
        c.czry = staff.cashiers[from + r.next() % count];
        c.rq = sqlDate(date) + " " + twoDigits(h.second / 3600) + ":" + twoDigits(h.second / 60 % 60)
               + ":" + twoDigits(h.second % 60);

        const double pay = r.unit();
        // The limits are cumulative: 3 percent 押金, 12 percent 记帐, 1 percent 支票 and the remaining
        // 84 percent 现金.
        c.sffs = pay < 0.03 ? "押金" : pay < 0.15 ? "记帐" : pay < 0.16 ? "支票" : "现金";
        // The test for an empty list comes first and avoids a division by zero. The pointer stays
        // valid because units no longer changes.
        const ContractUnit *unit = !units.empty() && r.chance(0.08) ? &units[r.next() % units.size()] : nullptr;
        c.zk = unit ? 1 : 0;
        if (unit)
            c.htdw = unit->name;
        // A deposit is never voided, so each one enters openDeposits below.
        const bool voided = c.sffs != "押金" && r.chance(0.02);
        // Charges of the last two days are not handed over yet; the others are settled.
        c.state = voided ? 2 : h.day >= days - 2 ? 0 : 1;

        std::map<std::string, Money> perInvoiceItem;
        std::vector<int> taken;
        for (int line = 0; line < h.lines; ++line) {
            const Kind kind = lineKind(h.type, line, r);
            // A kind without items falls back to western drugs. If those are missing too, the
            // charge ends early and may have no lines at all.
            const std::vector<int> &pool = byKind[kind].empty() ? byKind[Western] : byKind[kind];
            if (pool.empty())
                break;
            int index = pool[size_t(r.skewed(int(pool.size()), 2.5))];
            // Tries three more times to avoid an item already on this charge, then accepts the
            // repeat, so a very small pool cannot hang the loop.
            for (int retry = 0; retry < 3 && std::find(taken.begin(), taken.end(), index) != taken.end(); ++retry)
                index = pool[size_t(r.skewed(int(pool.size()), 2.5))];
            taken.push_back(index);
            const Item &item = items[size_t(index)];

            // The later rule wins: full price, then the default of the invoice item, then the
            // contract unit's own percent.
            int percent = 100;
            if (auto d = defaultPercent.find(item.fylb); d != defaultPercent.end())
                percent = d->second;
            if (unit)
                if (auto u = unit->percent.find(item.fylb); u != unit->percent.end())
                    percent = u->second;
            // One unit is a ten-thousandth, so percent times 100 is the factor: 80 percent is 8000
            // units, or 0.8, and 12.50 becomes 10.00.
            const Money price = item.price * Money::fromUnits(std::int64_t(percent) * 100);
            const Money quantity = lineQuantity(kind, r);
            // Rounded line by line, and the totals below add up the rounded amounts. The sums per
            // invoice item and the header therefore agree with the lines to the fen.
            const Money amount = (price * quantity).roundedToCents();
            insertLine.bind(1, c.cfid).bind(2, c.sfid).bind(3, item.code).bind(4, quantity.toDouble());
            // DJ gets the price after the percent, YDJ the item's undiscounted one.
            insertLine.bind(5, price.toDouble()).bind(6, amount.toDouble()).bind(7, item.price.toDouble());
            insertLine.run();
            batches.row();
            ++lineCount;
            perInvoiceItem[item.fylb] += amount;
            c.fy += amount;
        }
        for (const auto &[fylb, amount] : perInvoiceItem) {
            // An invoice item that sums to zero, for example at 0 percent, gets no row.
            if (amount.isZero())
                continue;
            // The amounts of a voided charge carry the same state 2 as its header.
            insertAmount.bind(1, c.sfid).bind(2, fylb).bind(3, amount.toDouble()).bind(4, voided ? 2 : 0);
            insertAmount.run();
            batches.row();
            ++amountCount;
        }

        // Deposits: a deposit stays open ("0") until a later charge of the same name closes it;
        // that charge and its deposits are then marked "1" and it still owes the difference.
        c.ssfy = c.fy;
        // A voided charge neither closes deposits nor takes anything off what is owed, so its ssfy
        // stays equal to fy.
        if (!voided) {
            auto open = openDeposits.find(c.xm);
            if (c.sffs == "押金") {
                c.fph = "0";
                // This is the index the header gets from the push_back at the end of the loop, so
                // nothing may be added to headers in between. The insertion can also rehash the
                // map, after which the iterator open must not be used.
                openDeposits[c.xm].push_back(headers.size());
            } else if (open != openDeposits.end() && !open->second.empty()) {
                Money deposit;
                // Takes all open deposits of the name at once. A deposit of 50.00 leaves 30.00
                // owed on a charge of 80.00, and -20.00 on one of 30.00.
                for (size_t d : open->second) {
                    headers[d].fph = "1";
                    deposit += headers[d].fy;
                }
                // Emptied so that the next charge of this name does not deduct the same deposits
                // again.
                open->second.clear();
                c.fph = "1";
                c.ssfy = c.fy - deposit;
            }
        }
        headers.push_back(std::move(c));
    }

    bare::Statement insertCharge(
        db, "INSERT INTO MZ_SF (SFID, CFID, MZH, XM, XB, NL, YS, CZRY, RQ, SFFS, FY, SSFY, ZK, STATE, "
            "FPH, HTDW) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Written only now that every fph is final; the rows follow the order of the plan.
    for (const Header &c : headers) {
        insertCharge.bind(1, c.sfid).bind(2, c.cfid).bind(3, c.mzh).bind(4, c.xm).bind(5, c.xb);
        insertCharge.bind(6, c.nl).bind(7, c.ys).bind(8, c.czry).bind(9, c.rq).bind(10, c.sffs);
        insertCharge.bind(11, c.fy.toDouble()).bind(12, c.ssfy.toDouble()).bind(13, c.zk);
        insertCharge.bind(14, c.state);
        c.fph ? insertCharge.bind(15, *c.fph) : insertCharge.bindNull(15);
        c.htdw.empty() ? insertCharge.bindNull(16) : insertCharge.bind(16, c.htdw);
        insertCharge.run();
        batches.row();
    }

    // The counters continue after the generated year.
    if (!heads.empty()) {
        // The plan is in time order, so the last head holds the highest sequence number of the
        // last day with charges.
        const ChargeHead &last = heads.back();
        bare::Statement counter(db, "UPDATE ZD_CONFIG SET ID = ?, TS = ? WHERE BZ = ?");
        counter.bind(1, std::int64_t(heads.size())).bind(2, 0).bind(3, "MZH").run();
        counter.bind(1, std::int64_t(heads.size())).bind(2, 0).bind(3, "CFID").run();
        // SFID counts within a day, so its counter stores the day of the month beside the last
        // number: 37 charges on 31 December give ID 37 and TS 31. MZH and CFID run through the
        // whole year.
        counter.bind(1, last.sequence).bind(2, first.addDays(last.day).day()).bind(3, "SFID").run();
    }
    // Commits the last headers and the counters; without it the destructor of batches would undo
    // them.
    batches.finish();
    say(log, "  charges: " + std::to_string(headers.size()) + ", lines: " + std::to_string(lineCount)
                 + ", amounts per invoice item: " + std::to_string(amountCount));
}

} // namespace

// The file must already have its tables and basic data, as nothing is created here. Items and
// staff come first because charges pick from both. Charge numbers start at 1 whatever MZ_SF
// already holds.
void generateClinic(const std::string &databaseFile, const ClinicSizes &sizes, std::FILE *log)
{
    bare::Database db(databaseFile);
    // Only while filling: a crash leaves a file to throw away anyway.
    db.exec("PRAGMA synchronous=OFF");
    // A negative size is in KiB, so this is a page cache of 128 MiB.
    db.exec("PRAGMA cache_size=-131072");
    Random r(sizes.seed);
    say(log, "filling " + databaseFile);
    const std::vector<Item> items = fillItems(db, sizes, r, log);
    const Staff staff = fillStaff(db, sizes, r);
    say(log, "  doctors: " + std::to_string(staff.doctors.size())
                 + ", cashiers: " + std::to_string(staff.cashiers.size()));
    fillCharges(db, sizes, items, staff, r, log);
    // Moves the write-ahead log into the database file and empties it, so the file is complete by
    // itself. The transactions of the fill functions must have ended by now.
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

std::vector<TableCount> clinicTableCounts(const std::string &databaseFile)
{
    bare::Database db(databaseFile);
    std::vector<TableCount> out;
    // A table name cannot be a bound parameter, so the fixed names are joined into the query text.
    for (const char *table : {"ZD_YP", "STOREQTY", "MZ_SF", "MZ_CF", "MZ_FY", "ZD_RY"})
        out.push_back({table, db.scalarInt(std::string("SELECT count(*) FROM ") + table)});
    return out;
}
