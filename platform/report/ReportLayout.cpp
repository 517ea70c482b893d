// Laying a template out over its datasets.
#include "ReportLayout.h"

#include "Code128.h"
#include "ReportFormat.h"

#include <QCollator>
#include <QDate>
#include <QLocale>
#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

namespace {

// Stands for the number of pages until the last page is known.
constexpr QChar TotalPagesMark(0xE000);
// Slack in height comparisons, so rounding in summed band heights can't push a band that fits
// exactly onto a new page.
constexpr double Eps = 1e-6;

// One compiled piece of an object's text. kind decides which other members are set: text for
// Literal and Variable, dataset and field for Field and Sum, sumIndex for Sum only.
struct Segment
{
    enum class Kind { Literal, Variable, Field, Sum, Count, Page, TotalPages, Date };
    Kind kind = Kind::Literal;
    QString text;     // literal text, or the variable's whole name with its quotes
    QString dataset;  // lower case
    QString field;
    // Position in m_sumKeys, m_sumFields and the sums of each Totals; -1 for the other kinds.
    int sumIndex = -1;
};

// "DS."FIELD"" -> dataset and field.
bool parseField(QStringView expr, QString &dataset, QString &field)
{
    // The first dot splits the expression, so a field name may itself hold dots, while a dataset
    // name cannot.
    const qsizetype dot = expr.indexOf(u'.');
    if (dot <= 0)
        return false;
    const QStringView ds = expr.left(dot).trimmed();
    const QStringView f = expr.mid(dot + 1).trimmed();
    // Three characters are the least that leave a name between the two quotes.
    if (f.size() < 3 || !f.startsWith(u'"') || !f.endsWith(u'"'))
        return false;
    for (QChar c : ds) {
        if (!(c.isLetterOrNumber() || c == u'_'))
            return false;
    }
    // The outputs are written before the last check, so they mean nothing after a false result.
    // compile() drops the whole segment in that case.
    dataset = ds.toString().toLower();
    field = f.mid(1, f.size() - 2).toString();
    return !field.contains(u'"');
}

// Lays out one report in one pass and is used for one run. The constructor compiles each object
// into a Plan and collects the sums it needs; run() then moves m_y down the current page.
// placeBand() asks ensureSpace() for room, which closes the page with endPage() and opens the next
// with startPage(). Three sets of totals grow together in accumulate() and are reset at different
// moments: never for the report, in closeGroup() for the group and in newPage() for the page.
class Layout
{
public:
    Layout(const ReportTemplate &tpl, const ReportSources &sources, const ReportVariableHandler &variables)
        : m_tpl(tpl), m_sources(sources), m_variables(variables)
    {
        m_master = tpl.band(ReportBand::Type::MasterData);
        m_title = tpl.band(ReportBand::Type::Title);
        m_pageHeader = tpl.band(ReportBand::Type::PageHeader);
        m_columnHeader = tpl.band(ReportBand::Type::ColumnHeader);
        m_groupHeader = tpl.band(ReportBand::Type::GroupHeader);
        m_groupFooter = tpl.band(ReportBand::Type::GroupFooter);
        m_summary = tpl.band(ReportBand::Type::Summary);
        m_pageFooter = tpl.band(ReportBand::Type::PageFooter);
        // Each object is read once: its expressions, its format and its style.
        for (const ReportBand &b : tpl.bands) {
            for (const ReportObject &o : b.objects) {
                // Plans are keyed by the object's address, so the template must stay in place and
                // unchanged until run() has returned.
                Plan &plan = m_plans[&o];
                if (o.kind == ReportObject::Kind::Text || o.kind == ReportObject::Kind::Barcode)
                    plan.segments = compile(o.text);
                // A cross-tab formats its amounts by its own setting, other objects by the general
                // one.
                plan.format = ReportFormat::Formatter(
                    o.kind == ReportObject::Kind::CrossTab ? o.crossTab.format : o.format);
                plan.style.style = PreparedStyle::of(
                    o, o.kind == ReportObject::Kind::Picture ? QImage::fromData(o.picture) : QImage());
            }
        }
        // Sized only after each object is compiled, because compile() adds to m_sumKeys as it
        // meets new sums. Sized earlier, a later sumIndex would lie outside the vector.
        m_report.sums.assign(m_sumKeys.size(), Money());
        m_group = m_pageAcc = m_report;
    }

    PreparedReport run()
    {
        PreparedReport out;
        out.name = m_tpl.name;
        out.page = m_tpl.page;
        if (m_tpl.isEmpty())
            return out;
        // Points at the local result, so m_out is valid only while run() is at work.
        m_out = &out;
        // Set before the first page is opened, so that page gets its column header too.
        m_inMaster = m_master != nullptr;
        if (m_title) {
            // The title opens the first page, above its page header.
            newPage();
            placeBand(*m_title, Scope::Report);
            // A cross-tab in the title may already have run on to further pages. startPage() gave
            // those their headers, so placing them again here would print them twice.
            if (m_out->pageCount() == 1)
                placePageHeaders();
        } else {
            startPage();
        }
        if (m_master)
            walkMaster();
        // Pages started by the summary no longer repeat the column header.
        m_inMaster = false;
        if (m_summary)
            placeBand(*m_summary, Scope::Report);
        // Earlier pages were closed when the next one was started; the last one has no successor
        // and is closed here.
        endPage();

        const QString total = QString::number(out.pageCount());
        // Only now is the page count final. Items were noted by index, since the page and item
        // vectors may move their contents while growing. On a report of 3 pages the mark in such a
        // text becomes "3".
        for (const auto &[pageIndex, itemIndex] : m_withTotalPages) {
            QString &text = out.pages[pageIndex].items[itemIndex].text;
            text.replace(TotalPagesMark, total);
        }
        return out;
    }

private:
    // Chooses the totals that SUM and COUNT read in a band: the report so far, the current group
    // or the current page.
    enum class Scope { Report, Group, Page };
    struct Totals
    {
        // Runs parallel to m_sumKeys.
        std::vector<Money> sums;
        int count = 0;
    };
    // A style and the last page that keeps it.
    struct StyleSlot
    {
        std::shared_ptr<const PreparedStyle> style;
        // -1 matches no page, so the first use of the slot adds the style to its page.
        int page = -1;
    };
    // What an object's items need, read once from the template.
    struct Plan
    {
        std::vector<Segment> segments;
        ReportFormat::Formatter format;
        StyleSlot style;
        std::map<std::tuple<bool, int, double>, StyleSlot> cellStyles; // cross-tab: bold, alignment, width
        QString lastText; // an object's text that repeats row after row is shared
    };

    // Splits a text at its square brackets. An expression that is not understood stays in the
    // literal, brackets included, and neighbouring literals are joined: "Page [PAGE#] of [x]"
    // gives the literal "Page ", a Page segment and the literal " of [x]".
    std::vector<Segment> compile(const QString &text)
    {
        std::vector<Segment> out;
        QString literal;
        auto flush = [&] {
            if (!literal.isEmpty()) {
                out.push_back({Segment::Kind::Literal, literal, {}, {}, -1});
                literal.clear();
            }
        };
        qsizetype i = 0;
        while (i < text.size()) {
            const qsizetype open = text.indexOf(u'[', i);
            if (open < 0) {
                literal += QStringView(text).mid(i);
                break;
            }
            literal += QStringView(text).mid(i, open - i);
            const qsizetype close = text.indexOf(u']', open + 1);
            // An opening bracket that is never closed makes the rest of the text literal.
            if (close < 0) {
                literal += QStringView(text).mid(open);
                break;
            }
            const QStringView expr = QStringView(text).mid(open + 1, close - open - 1).trimmed();
            Segment s;
            if (parseExpression(expr, s)) {
                flush();
                out.push_back(s);
            } else {
                literal += QStringView(text).mid(open, close - open + 1);
            }
            i = close + 1;
        }
        flush();
        return out;
    }

    bool parseExpression(QStringView expr, Segment &s)
    {
        // The quotes stay in the name, as the variable handler is asked with them. The length
        // check keeps a single quote from counting as both ends.
        if (expr.size() >= 2 && expr.startsWith(u'"') && expr.endsWith(u'"') && !expr.mid(1, expr.size() - 2).contains(u'"')) {
            s.kind = Segment::Kind::Variable;
            s.text = expr.toString();
            return true;
        }
        if (expr.compare(u"PAGE#", Qt::CaseInsensitive) == 0) {
            s.kind = Segment::Kind::Page;
            return true;
        }
        if (expr.compare(u"TOTALPAGES", Qt::CaseInsensitive) == 0) {
            s.kind = Segment::Kind::TotalPages;
            return true;
        }
        if (expr.compare(u"DATE", Qt::CaseInsensitive) == 0) {
            s.kind = Segment::Kind::Date;
            return true;
        }
        if (expr.compare(u"COUNT", Qt::CaseInsensitive) == 0) {
            s.kind = Segment::Kind::Count;
            return true;
        }
        // "SUM()" has five characters, so a longer expression has something between the
        // parentheses. SUM(DS."AMT") has 13, and mid(4, 8) leaves DS."AMT" for parseField().
        if (expr.size() > 5 && expr.left(4).compare(u"SUM(", Qt::CaseInsensitive) == 0 && expr.endsWith(u')')) {
            if (!parseField(expr.mid(4, expr.size() - 5), s.dataset, s.field))
                return false;
            s.kind = Segment::Kind::Sum;
            // The same sum written in several objects, in whatever case, shares one accumulator.
            // The separator cannot occur in a dataset name, so two different pairs never give the
            // same key.
            const QString key = s.dataset + u'\x1f' + s.field.toLower();
            auto it = std::find(m_sumKeys.begin(), m_sumKeys.end(), key);
            if (it == m_sumKeys.end()) {
                m_sumKeys.push_back(key);
                // Keeps the field as first spelled, for reading the value from the dataset; the
                // key is only for comparing.
                m_sumFields.push_back({s.dataset, s.field});
                it = m_sumKeys.end() - 1;
            }
            s.sumIndex = int(it - m_sumKeys.begin());
            return true;
        }
        if (parseField(expr, s.dataset, s.field)) {
            s.kind = Segment::Kind::Field;
            return true;
        }
        return false;
    }

    // Gives null for a dataset that is not attached; callers check for it and print or add
    // nothing.
    ReportDataSource *source(const QString &lowerName) const { return m_sources.value(lowerName, nullptr); }

    // Takes the page count mark out of outside text. Left in, it would be replaced by the number
    // of pages when it shares an object with TOTALPAGES.
    static QString clean(QString s)
    {
        s.remove(TotalPagesMark);
        return s;
    }

    // Builds the text from the plan's segments in order. totalPages is only ever raised, so the
    // caller sets it to false first; when it comes back true, the text still holds the mark and
    // must be noted for run() to fill in.
    QString expand(const Plan &plan, Scope scope, bool &totalPages)
    {
        const Totals &totals = scope == Scope::Group ? m_group : scope == Scope::Page ? m_pageAcc : m_report;
        QString out;
        for (const Segment &s : plan.segments) {
            switch (s.kind) {
            case Segment::Kind::Literal:
                out += s.text;
                break;
            case Segment::Kind::Variable:
                // Calling an empty std::function throws, so a report without a handler prints its
                // variables as nothing.
                if (m_variables) {
                    if (const auto v = m_variables(s.text))
                        out += clean(*v);
                }
                break;
            case Segment::Kind::Field:
                out += clean(fieldText(s, plan.format));
                break;
            case Segment::Kind::Sum:
                out += plan.format.apply(totals.sums[size_t(s.sumIndex)]);
                break;
            case Segment::Kind::Count:
                out += QString::number(totals.count);
                break;
            case Segment::Kind::Page:
                // Pages are only added at the end, so the count so far is the current page's
                // number, starting at 1.
                out += QString::number(m_out->pageCount());
                break;
            case Segment::Kind::TotalPages:
                out += TotalPagesMark;
                totalPages = true;
                break;
            case Segment::Kind::Date:
                out += m_today;
                break;
            }
        }
        return out;
    }

    QString fieldText(const Segment &s, const ReportFormat::Formatter &format) const
    {
        // While a group footer prints, the remembered master values come first. A field that was
        // not remembered is read from its dataset as usual.
        if (m_useSnapshot) {
            const auto snap = m_snapshot.find(s.dataset + u'\x1f' + s.field.toLower());
            if (snap != m_snapshot.end())
                return format.isEmpty() ? snap->second.second : format.apply(snap->second.first);
        }
        ReportDataSource *src = source(s.dataset);
        if (!src)
            return {};
        // Without a format the dataset's own display text is used; with one, the raw value is
        // formatted.
        return format.isEmpty() ? src->displayText(s.field) : format.apply(src->value(s.field));
    }

    // Values of the master row just printed that the group footer shows, since the footer is
    // printed after the cursor has moved on to the next group.
    void takeSnapshot()
    {
        // Cleared for each row, so what remains is from the last row of the group.
        m_snapshot.clear();
        ReportDataSource *src = source(m_master->dataset.toLower());
        if (!m_groupFooter || !src)
            return;
        for (const ReportObject &o : m_groupFooter->objects) {
            const auto it = m_plans.find(&o);
            if (it == m_plans.end())
                continue;
            for (const Segment &s : it->second.segments) {
                // Only master fields are kept, since walkMaster() moves no other dataset's cursor.
                // The key is built exactly as fieldText() builds it for the lookup.
                if (s.kind == Segment::Kind::Field && s.dataset == m_master->dataset.toLower())
                    m_snapshot[s.dataset + u'\x1f' + s.field.toLower()] = {src->value(s.field), src->displayText(s.field)};
            }
        }
    }

    void walkMaster()
    {
        ReportDataSource *src = source(m_master->dataset.toLower());
        if (!src)
            return;
        // With both group bands present, the header's field decides the grouping and the footer's
        // is not consulted.
        const QString groupField = m_groupHeader ? m_groupHeader->groupField
                                   : m_groupFooter ? m_groupFooter->groupField : QString();
        bool firstRow = true;
        QString group;
        // Groups are runs of equal neighbours, so the dataset has to come ordered by the group
        // field: the values A, A, B, A give three groups, not two.
        for (bool ok = src->first(); ok && !src->eof(); ok = src->next()) {
            if (!groupField.isEmpty()) {
                const QString g = src->displayText(groupField);
                // firstRow is tested as well, because a first group whose text is empty would
                // equal the initial value of group and get no header.
                if (firstRow || g != group) {
                    // The old group's footer and reset come before the new header, which would
                    // otherwise stand above that footer and show the old group's totals.
                    if (!firstRow)
                        closeGroup();
                    group = g;
                    if (m_groupHeader)
                        placeBand(*m_groupHeader, Scope::Group);
                }
            }
            firstRow = false;
            // Room is made before the row is added up. If the page broke inside placeBand()
            // instead, a page with 300 so far and a next row of 50 would show 350 in its footer,
            // and newPage() would then wipe the 50 from the page the row is printed on.
            ensureSpace(m_master->height);
            accumulate();
            // The row is already counted, so SUM and COUNT in the master band are running totals
            // that include it.
            placeBand(*m_master, Scope::Report);
            if (m_groupFooter)
                takeSnapshot();
        }
        // The last group has no following row to close it. With no rows at all there is no group,
        // and no footer prints.
        if (!firstRow && !groupField.isEmpty())
            closeGroup();
    }

    void closeGroup()
    {
        if (m_groupFooter) {
            m_useSnapshot = true;
            placeBand(*m_groupFooter, Scope::Group);
            m_useSnapshot = false;
        }
        // Reset even when there is no footer, because a group header may read these totals as
        // well.
        m_group.sums.assign(m_sumKeys.size(), Money());
        m_group.count = 0;
    }

    void accumulate()
    {
        // A sum over another dataset adds that dataset's current value once per master row. A
        // value that is no amount is skipped, but the row still counts below.
        for (size_t i = 0; i < m_sumFields.size(); ++i) {
            ReportDataSource *src = source(m_sumFields[i].first);
            if (!src)
                continue;
            if (const auto m = ReportFormat::toMoney(src->value(m_sumFields[i].second))) {
                m_report.sums[i] += *m;
                m_group.sums[i] += *m;
                m_pageAcc.sums[i] += *m;
            }
        }
        ++m_report.count;
        ++m_group.count;
        ++m_pageAcc.count;
    }

    // The lowest edge a body band may reach. With a page height of 297, a bottom margin of 10 and
    // a footer of 8 it is 279.
    double bodyBottom() const
    {
        return m_tpl.page.height - m_tpl.page.marginBottom - (m_pageFooter ? m_pageFooter->height : 0);
    }

    void newPage()
    {
        PreparedPage p;
        p.size = QSizeF(m_tpl.page.width, m_tpl.page.height);
        // Pages hold about as many items, of as many styles, as the one before.
        if (!m_out->pages.empty()) {
            p.items.reserve(m_out->pages.back().items.size());
            p.styles.reserve(m_out->pages.back().styles.size());
        }
        m_out->pages.push_back(std::move(p));
        m_y = m_tpl.page.marginTop;
        m_bodyTop = m_y;
        // Page totals start again here, so endPage() must have printed the footer of the page
        // before.
        m_pageAcc.sums.assign(m_sumKeys.size(), Money());
        m_pageAcc.count = 0;
    }

    void startPage()
    {
        newPage();
        placePageHeaders();
    }

    // The page header and, while the master band prints, the column header.
    void placePageHeaders()
    {
        // Turns off page breaks while headers are placed. A header too tall for the page would
        // otherwise start a new page, which places the same header again, without end.
        m_inFrame = true;
        if (m_pageHeader)
            placeBand(*m_pageHeader, Scope::Report);
        if (m_inMaster && m_columnHeader)
            placeBand(*m_columnHeader, Scope::Report);
        m_inFrame = false;
        // The body starts below the headers. m_y still at this height means that no body band is
        // on the page yet, which ensureSpace() relies on.
        m_bodyTop = m_y;
    }

    void endPage()
    {
        if (m_pageFooter) {
            m_inFrame = true;
            // The footer's place is measured from the bottom edge, however far the body reached.
            m_y = m_tpl.page.height - m_tpl.page.marginBottom - m_pageFooter->height;
            placeBand(*m_pageFooter, Scope::Page);
            m_inFrame = false;
        }
        std::vector<PreparedItem> &items = page().items;
        // Reallocates only when more than about an eighth is spare: with 80 items, a capacity up
        // to 90 is left alone. Noted item indexes stay right either way.
        if (items.capacity() > items.size() + items.size() / 8)
            items.shrink_to_fit();
        page().styles.shrink_to_fit();
    }

    // A new page when height no longer fits; a band taller than a whole page is placed anyway.
    void ensureSpace(double height)
    {
        // Three cases stay on this page: headers and footers, a height that fits, and a page with
        // an empty body, where a new page would offer no more room. With a bottom of 279, a band
        // of 9 fits at 270 but breaks at 271.
        if (m_inFrame || m_y + height <= bodyBottom() + Eps || m_y <= m_bodyTop + Eps)
            return;
        endPage();
        startPage();
    }

    void placeBand(const ReportBand &band, Scope scope)
    {
        ensureSpace(band.height);
        // Read after ensureSpace(), which may have moved m_y to a new page.
        const double top = m_y;
        const double left = m_tpl.page.marginLeft;
        // Cross-tabs wait until the other objects are placed. A cross-tab can end the page, and
        // objects placed after it would land on a different page from the rest of their band.
        for (const ReportObject &o : band.objects) {
            if (o.kind != ReportObject::Kind::CrossTab)
                placeObject(o, left, top, scope);
        }
        // Set before the cross-tabs run, as they push m_y further down from the band's bottom
        // edge.
        m_y = top + band.height;
        for (const ReportObject &o : band.objects) {
            if (o.kind == ReportObject::Kind::CrossTab)
                placeCrossTab(o, left, top);
        }
    }

    // An item of the slot's style (its kind and size) on the current page, which keeps the style.
    void place(StyleSlot &slot, QPointF topLeft, QString text = QString())
    {
        PreparedPage &p = page();
        const int at = m_out->pageCount() - 1;
        // A page lists each slot's style once, however many items use it. Pages only move forward,
        // so remembering the last one is enough. The item gets a bare pointer, and the page's
        // shared pointer keeps the style alive after the plans are gone.
        if (slot.page != at) {
            p.styles.push_back(slot.style);
            slot.page = at;
        }
        p.items.emplace_back(slot.style.get(), topLeft, std::move(text));
    }

    void placeObject(const ReportObject &o, double left, double top, Scope scope)
    {
        if (o.kind == ReportObject::Kind::CrossTab)
            return;
        Plan &plan = m_plans[&o];
        bool totalPages = false;
        QString text;
        if (o.kind == ReportObject::Kind::Text || o.kind == ReportObject::Kind::Barcode) {
            text = expand(plan, scope, totalPages);
            if (text == plan.lastText) {
                // Equal text, but assigning it shares the stored string's memory instead of
                // keeping a second copy.
                text = plan.lastText;
            } else if (!totalPages) {
                // Neighbours in a row often print the same (an amount and the amount paid).
                const std::vector<PreparedItem> &items = page().items;
                if (!items.empty() && items.back().text == text)
                    text = items.back().text;
                plan.lastText = text;
            }
        }
        // Object positions are relative to the band's top left corner inside the left margin.
        place(plan.style, o.rect.topLeft() + QPointF(left, top), std::move(text));
        // The item just placed is the last one on the page, so its index is taken before anything
        // else is added.
        if (totalPages)
            m_withTotalPages.emplace_back(size_t(m_out->pageCount() - 1), page().items.size() - 1);
    }

    // Needs at least one page. The reference must not be held across newPage(), which can move the
    // pages in memory.
    PreparedPage &page() { return m_out->pages.back(); }

    // Reads the whole dataset into sums first, then prints a header row, one row per row value and
    // a total row, breaking pages between rows. The dataset's cursor is left where the walk ended.
    // A missing dataset still prints the header and total rows.
    void placeCrossTab(const ReportObject &o, double left, double bandTop)
    {
        const ReportCrossTab &c = o.crossTab;
        ReportDataSource *src = source(c.dataset.toLower());
        QStringList rows, cols;
        std::map<std::pair<QString, QString>, Money> cells;
        std::map<QString, Money> rowTotals, colTotals;
        Money total;
        if (src) {
            for (bool ok = src->first(); ok && !src->eof(); ok = src->next()) {
                const QString r = src->displayText(c.rowField);
                const QString k = src->displayText(c.columnField);
                // A value that is no amount adds zero, yet its row and column still appear.
                const Money v = ReportFormat::toMoney(src->value(c.valueField)).value_or(Money());
                // The totals double as the list of values already seen, so this test must come
                // before the additions below create the entry.
                if (!rowTotals.count(r))
                    rows << r;
                if (!colTotals.count(k))
                    cols << k;
                cells[{r, k}] += v;
                rowTotals[r] += v;
                colTotals[k] += v;
                total += v;
            }
        }
        QCollator order(QLocale(QLocale::Chinese, QLocale::China));
        // Digits compare as numbers, so "2" sorts before "10".
        order.setNumericMode(true);
        std::sort(rows.begin(), rows.end(), order);
        std::sort(cols.begin(), cols.end(), order);
        Plan &plan = m_plans[&o];
        auto money = [&](Money m) { return plan.format.apply(QVariant(m.toDouble())); };

        const double x0 = left + o.rect.x();
        double y = bandTop + o.rect.y();
        // Tells at the end whether the table stayed on the page it began on.
        const int pageAtStart = m_out->pageCount();
        auto cell = [&](double x, double w, const QString &text, Qt::Alignment align, bool bold) {
            // Cells alike in weight, alignment and width share one style, made on first use.
            // Height, font and colour are the same for the whole table and need no place in the
            // key.
            StyleSlot &slot = plan.cellStyles[{bold, int(align), w}];
            if (!slot.style) {
                PreparedStyle s;
                s.size = QSizeF(w, c.cellHeight);
                s.objectName = o.name;
                s.alignment = align | Qt::AlignVCenter;
                s.font = o.font;
                s.font.bold = o.font.bold || bold;
                s.frames = ReportObject::FrameAll;
                s.lineWidth = o.lineWidth;
                s.color = o.color;
                slot.style = std::make_shared<const PreparedStyle>(std::move(s));
            }
            place(slot, QPointF(x, y), text);
        };
        auto headerRow = [&] {
            double x = x0;
            // The corner cell shows the object's text as written; no segments are compiled for a
            // cross-tab.
            cell(x, c.rowHeaderWidth, o.text, Qt::AlignHCenter, true);
            x += c.rowHeaderWidth;
            for (const QString &k : cols) {
                cell(x, c.cellWidth, k, Qt::AlignHCenter, true);
                x += c.cellWidth;
            }
            cell(x, c.cellWidth, c.totalCaption, Qt::AlignHCenter, true);
            y += c.cellHeight;
        };
        // Does for the table's own y what ensureSpace() does for bands. After a break, y continues
        // below the new page's headers and the header row is repeated.
        auto breakIfFull = [&] {
            if (m_inFrame || y + c.cellHeight <= bodyBottom() + Eps || y <= m_bodyTop + Eps)
                return;
            endPage();
            startPage();
            y = m_y;
            headerRow();
        };
        headerRow();
        for (const QString &r : rows) {
            breakIfFull();
            double x = x0;
            cell(x, c.rowHeaderWidth, r, Qt::AlignLeft, false);
            x += c.rowHeaderWidth;
            for (const QString &k : cols) {
                const auto it = cells.find({r, k});
                // A pair that never occurred prints an empty cell, which sets it apart from a sum
                // of zero.
                cell(x, c.cellWidth, it == cells.end() ? QString() : money(it->second), Qt::AlignRight, false);
                x += c.cellWidth;
            }
            cell(x, c.cellWidth, money(rowTotals[r]), Qt::AlignRight, true);
            y += c.cellHeight;
        }
        breakIfFull();
        double x = x0;
        cell(x, c.rowHeaderWidth, c.totalCaption, Qt::AlignLeft, true);
        x += c.rowHeaderWidth;
        for (const QString &k : cols) {
            cell(x, c.cellWidth, money(colTotals[k]), Qt::AlignRight, true);
            x += c.cellWidth;
        }
        cell(x, c.cellWidth, money(total), Qt::AlignRight, true);
        y += c.cellHeight;
        // On the same page a short table leaves the band its full height: a band ending at 100
        // with a table ending at 80 gives 100, and one ending at 130 gives 130. After a break, the
        // table's end on the new page counts.
        m_y = m_out->pageCount() == pageAtStart ? std::max(m_y, y) : y;
    }

    // Held by reference, so the caller's objects must outlive the layout.
    const ReportTemplate &m_tpl;
    const ReportSources &m_sources;
    const ReportVariableHandler &m_variables;
    const ReportBand *m_master = nullptr, *m_title = nullptr, *m_pageHeader = nullptr, *m_columnHeader = nullptr,
                     *m_groupHeader = nullptr, *m_groupFooter = nullptr, *m_summary = nullptr, *m_pageFooter = nullptr;
    std::unordered_map<const ReportObject *, Plan> m_plans;
    std::vector<std::pair<size_t, size_t>> m_withTotalPages; // page, item
    std::vector<QString> m_sumKeys;
    std::vector<std::pair<QString, QString>> m_sumFields;
    Totals m_report, m_group, m_pageAcc;
    // Dataset and field, joined as in the sum keys, to the raw value and the display text.
    std::map<QString, std::pair<QVariant, QString>> m_snapshot;
    bool m_useSnapshot = false;
    PreparedReport *m_out = nullptr;
    // Taken once, so a report prepared across midnight carries the same date throughout.
    const QString m_today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Top of the next band on the current page, measured from the page's upper edge.
    double m_y = 0;
    double m_bodyTop = 0;
    bool m_inMaster = false;
    bool m_inFrame = false;
};

} // namespace

PreparedReport prepareReport(const ReportTemplate &tpl, const ReportSources &sources,
                             const ReportVariableHandler &variables)
{
    // What outlives the temporary layout is the returned report, whose pages share ownership of
    // their styles.
    return Layout(tpl, sources, variables).run();
}
