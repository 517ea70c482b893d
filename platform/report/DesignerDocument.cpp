// The designer's template, selection and undo steps.
#include "DesignerDocument.h"

#include <QSet>
#include <QUndoCommand>
#include <algorithm>

// Holds the report template being edited and its selection, and turns changes into undo steps. A
// normal change goes through edit(), which alters copies and pushes a step; pushing runs the
// step's redo at once, and that installs the new state through apply() and sends the signals. A
// mouse drag instead changes the live template between beginGesture and endGesture, and becomes
// one step at the end. Steps store whole templates and selections, not differences. Objects are
// referred to by band and object index, so changes that add or remove bands or objects must also
// rewrite the selection.
class DesignerDocument::Step : public QUndoCommand
{
public:
    Step(DesignerDocument *doc, const QString &what, ReportTemplate before, DesignerSelection selBefore,
         ReportTemplate after, DesignerSelection selAfter, QString mergeKey, int epoch)
        : QUndoCommand(what), m_doc(doc), m_before(std::move(before)), m_after(std::move(after)),
          m_selBefore(std::move(selBefore)), m_selAfter(std::move(selAfter)), m_key(std::move(mergeKey)),
          m_epoch(epoch)
    {
    }

    void undo() override { m_doc->apply(m_before, m_selBefore); }
    void redo() override { m_doc->apply(m_after, m_selAfter); }
    // Qt offers a step for merging only when both ids are equal and not -1, so a step without a
    // key stays on its own.
    int id() const override { return m_key.isEmpty() ? -1 : 1; }
    // Keeps its own before state and takes over the newer after state: widths going 10, 11, 12
    // under one key are undone in a single step back to 10. The cast holds because Step is the
    // only class here that gives an id of 1.
    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *o = static_cast<const Step *>(other);
        if (o->m_key != m_key || o->m_epoch != m_epoch)
            return false;
        m_after = o->m_after;
        m_selAfter = o->m_selAfter;
        return true;
    }

private:
    DesignerDocument *m_doc;
    ReportTemplate m_before, m_after;
    DesignerSelection m_selBefore, m_selAfter;
    QString m_key;
    int m_epoch;
};

DesignerDocument::DesignerDocument(QObject *parent) : QObject(parent) {}

// Loading cannot be undone: the stack is emptied, since an older step would bring back the former
// template. The master data band starts out selected, or the first band in print order if there is
// none.
void DesignerDocument::reset(const ReportTemplate &tpl)
{
    // Ends a drag still under way, so that a later endGesture does not compare the new template
    // with the old drag's start.
    m_inGesture = false;
    m_undo.clear();
    m_tpl = tpl;
    m_sel = DesignerSelection();
    const QList<int> order = displayOrder(m_tpl);
    for (int b : order) {
        if (m_tpl.bands[size_t(b)].type == ReportBand::Type::MasterData)
            m_sel.band = b;
    }
    if (m_sel.band < 0 && !order.isEmpty())
        m_sel.band = order.front();
    m_undo.setClean();
    emit changed();
    emit selectionChanged();
}

void DesignerDocument::apply(const ReportTemplate &tpl, const DesignerSelection &sel)
{
    // Compared before the assignment below, which would make the two equal. Template and selection
    // are both in place before the first signal, so listeners never see indices that belong to
    // another template.
    const bool selChanged = !(sel == m_sel);
    m_tpl = tpl;
    m_sel = sel;
    emit changed();
    if (selChanged)
        emit selectionChanged();
}

// References to no existing object and repeated ones are dropped, and the order given is kept.
void DesignerDocument::select(const QList<DesignerRef> &objects)
{
    DesignerSelection s;
    for (const DesignerRef &r : objects) {
        if (object(r) && !s.objects.contains(r))
            s.objects << r;
    }
    // The first object decides the current band; an empty list clears the objects but leaves the
    // band as it was.
    s.band = s.objects.isEmpty() ? m_sel.band : s.objects.front().band;
    if (s == m_sel)
        return;
    breakMerge();
    m_sel = s;
    emit selectionChanged();
}

void DesignerDocument::selectBand(int band)
{
    DesignerSelection s;
    // Any index outside the template becomes -1, no band.
    s.band = band >= 0 && band < int(m_tpl.bands.size()) ? band : -1;
    if (s == m_sel)
        return;
    breakMerge();
    m_sel = s;
    emit selectionChanged();
}

// The pointer leads into the live template, so it must not be kept across an edit, undo or gesture
// update.
const ReportObject *DesignerDocument::object(DesignerRef ref) const
{
    if (ref.band < 0 || ref.band >= int(m_tpl.bands.size()))
        return nullptr;
    const auto &objects = m_tpl.bands[size_t(ref.band)].objects;
    if (ref.object < 0 || ref.object >= int(objects.size()))
        return nullptr;
    return &objects[size_t(ref.object)];
}

const ReportObject *DesignerDocument::singleSelected() const
{
    return m_sel.objects.size() == 1 ? object(m_sel.objects.front()) : nullptr;
}

void DesignerDocument::edit(const QString &what, const Change &change, const QString &mergeKey)
{
    settle();
    // The change works on copies because m_tpl and m_sel are still needed unchanged as the step's
    // before state.
    ReportTemplate t = m_tpl;
    DesignerSelection s = m_sel;
    change(t, s);
    // A change that leaves the template equal makes no step, so confirming the page setup with the
    // same values adds nothing to undo. A new selection is still taken over, without undo.
    if (t == m_tpl) {
        if (!(s == m_sel)) {
            m_sel = s;
            emit selectionChanged();
        }
        return;
    }
    if (mergeKey.isEmpty())
        breakMerge();
    m_undo.push(new Step(this, what, m_tpl, m_sel, std::move(t), std::move(s), mergeKey, m_mergeEpoch));
}

// Keeps the state at the start of the drag, both for cancelling and as the before state of the
// step.
void DesignerDocument::beginGesture()
{
    breakMerge();
    m_inGesture = true;
    m_gestureTpl = m_tpl;
    m_gestureSel = m_sel;
}

// Expects the complete template for the present mouse position. It tells listeners but pushes
// nothing, so a long drag does not fill the undo stack.
void DesignerDocument::updateGesture(const ReportTemplate &tpl)
{
    if (!m_inGesture || tpl == m_tpl)
        return;
    m_tpl = tpl;
    emit changed();
}

void DesignerDocument::endGesture(const QString &what)
{
    if (!m_inGesture)
        return;
    m_inGesture = false;
    // A drag that ends where it began leaves no step.
    if (m_tpl == m_gestureTpl)
        return;
    ReportTemplate after = m_tpl;
    m_tpl = m_gestureTpl; // the step's first redo puts the end state back
    m_undo.push(new Step(this, what, m_gestureTpl, m_gestureSel, std::move(after), m_sel, {}, m_mergeEpoch));
}

void DesignerDocument::cancelGesture()
{
    if (!m_inGesture)
        return;
    m_inGesture = false;
    apply(m_gestureTpl, m_gestureSel);
}

// The printable width: a 210 mm page with margins of 10 and 10 gives 190. Margins wider than the
// page give 0, not a negative width.
double DesignerDocument::bandWidth() const
{
    return std::max(0.0, m_tpl.page.width - m_tpl.page.marginLeft - m_tpl.page.marginRight);
}

QRectF DesignerDocument::objectBox(const ReportObject &o)
{
    // A line's rect holds its two ends, so width and height may be negative: from x = 30 to x = 10
    // the box starts at 10.
    if (o.kind == ReportObject::Kind::Line)
        return o.rect.normalized();
    if (o.kind == ReportObject::Kind::CrossTab) {
        const ReportCrossTab &c = o.crossTab;
        // The size comes from the cells and the rect's own size is ignored: a row header of 30 and
        // cells of 20 × 6 give a box of 70 × 18.
        return QRectF(o.rect.x(), o.rect.y(), c.rowHeaderWidth + 2 * c.cellWidth, 3 * c.cellHeight);
    }
    return o.rect;
}

// Only the box's top-left corner is brought inside. On a width of 190, a box at x = 200 moves to
// 190, while one at 180 that is 40 wide stays and sticks out.
void DesignerDocument::clampIntoBand(ReportObject &o, const ReportBand &band, double width)
{
    const QRectF box = objectBox(o);
    double dx = 0, dy = 0;
    if (box.left() < 0)
        dx = -box.left();
    else if (box.left() > width)
        dx = width - box.left();
    if (box.top() < 0)
        dy = -box.top();
    else if (box.top() > std::max(0.0, band.height))
        dy = std::max(0.0, band.height) - box.top();
    // Translating moves both ends of a line, so its length and slope survive.
    o.rect.translate(dx, dy);
}

DesignerRef DesignerDocument::addObject(int band, ReportObject object)
{
    if (band < 0 || band >= int(m_tpl.bands.size()))
        return {};
    // A name that is already given is kept even if another object has it; only an empty one is
    // filled in.
    if (object.name.isEmpty())
        object.name = uniqueName(m_tpl, object.kind);
    clampIntoBand(object, m_tpl.bands[size_t(band)], bandWidth());
    DesignerRef ref;
    // edit() calls this before it returns, so ref is set by the time it is handed back.
    edit(QStringLiteral("添加对象"), [&](ReportTemplate &t, DesignerSelection &s) {
        auto &objects = t.bands[size_t(band)].objects;
        objects.push_back(object);
        ref = {band, int(objects.size()) - 1};
        s.objects = {ref};
        s.band = band;
    });
    return ref;
}

void DesignerDocument::deleteSelection()
{
    if (m_sel.objects.isEmpty())
        return;
    edit(QStringLiteral("删除对象"), [](ReportTemplate &t, DesignerSelection &s) {
        QList<DesignerRef> refs = s.objects;
        // Highest index first, so that erasing does not shift the objects still to go. With 1 and
        // 3 selected, erasing 1 first would turn 3 into 2 and the second erase would hit the wrong
        // one.
        std::sort(refs.begin(), refs.end(), [](const DesignerRef &a, const DesignerRef &b) {
            return a.band != b.band ? a.band > b.band : a.object > b.object;
        });
        for (const DesignerRef &r : refs) {
            auto &objects = t.bands[size_t(r.band)].objects;
            objects.erase(objects.begin() + r.object);
        }
        s.objects.clear();
    });
}

void DesignerDocument::moveSelection(double dx, double dy)
{
    if (m_sel.objects.isEmpty())
        return;
    // The selection moves as one: no object's corner leaves its band.
    const double width = bandWidth();
    for (const DesignerRef &r : m_sel.objects) {
        const QRectF box = objectBox(*object(r));
        const double height = std::max(0.0, m_tpl.bands[size_t(r.band)].height);
        // Each object narrows the shift left by those before it: boxes at x = 5 and x = 20 asked
        // to move by -10 both move by -5. The limits always include 0, so a box already outside is
        // not pulled in, but it cannot go further out.
        dx = std::clamp(dx, std::min(0.0, -box.left()), std::max(0.0, width - box.left()));
        dy = std::clamp(dy, std::min(0.0, -box.top()), std::max(0.0, height - box.top()));
    }
    if (dx == 0 && dy == 0)
        return;
    edit(QStringLiteral("移动"), [&](ReportTemplate &t, DesignerSelection &s) {
        for (const DesignerRef &r : s.objects)
            t.bands[size_t(r.band)].objects[size_t(r.object)].rect.translate(dx, dy);
    });
}

void DesignerDocument::resizeSelection(double dw, double dh)
{
    edit(QStringLiteral("改变大小"), [&](ReportTemplate &t, DesignerSelection &s) {
        for (const DesignerRef &r : s.objects) {
            ReportObject &o = t.bands[size_t(r.band)].objects[size_t(r.object)];
            if (o.kind == ReportObject::Kind::CrossTab)
                continue; // its size follows its cells
            if (o.kind == ReportObject::Kind::Line) {
                // The end point moves; both ends stay on the band.
                const QPointF end(std::max(0.0, o.rect.right() + dw), std::max(0.0, o.rect.bottom() + dh));
                // The start stays put and the end may pass it, so a line can change direction
                // here, while other objects stop at size 0.
                o.rect = QRectF(o.rect.topLeft(), end);
            } else {
                o.rect.setWidth(std::max(0.0, o.rect.width() + dw));
                o.rect.setHeight(std::max(0.0, o.rect.height() + dh));
            }
        }
    });
}

void DesignerDocument::align(Align how)
{
    if (m_sel.objects.size() < 2)
        return;
    double target = 0;
    bool first = true;
    for (const DesignerRef &r : m_sel.objects) {
        const QRectF b = objectBox(*object(r));
        // The target is the outermost edge: the smallest for left and top, the largest for right
        // and bottom.
        const double v = how == Align::Left ? b.left() : how == Align::Right ? b.right()
                       : how == Align::Top ? b.top() : b.bottom();
        if (first)
            target = v;
        else if (how == Align::Left || how == Align::Top)
            target = std::min(target, v);
        else
            target = std::max(target, v);
        first = false;
    }
    // Indexed by the Align value, so the order must follow that enum.
    static const char *const names[] = {"左对齐", "右对齐", "顶端对齐", "底端对齐"};
    edit(QString::fromUtf8(names[int(how)]), [&](ReportTemplate &t, DesignerSelection &s) {
        for (const DesignerRef &r : s.objects) {
            ReportObject &o = t.bands[size_t(r.band)].objects[size_t(r.object)];
            const QRectF b = objectBox(o);
            switch (how) {
            case Align::Left: o.rect.translate(target - b.left(), 0); break;
            // The lower limit matters for a box that starts left of the band: from -3 to 17 with a
            // target of 18 it moves by 3, not 1, so that it starts at 0. Bottom does the same
            // vertically.
            case Align::Right: o.rect.translate(std::max(-b.left(), target - b.right()), 0); break;
            case Align::Top: o.rect.translate(0, target - b.top()); break;
            case Align::Bottom: o.rect.translate(0, std::max(-b.top(), target - b.bottom())); break;
            }
        }
    });
}

void DesignerDocument::applyToSelection(const QString &what, const QString &key,
                                        const std::function<void(ReportObject &)> &change)
{
    if (m_sel.objects.isEmpty())
        return;
    QString mergeKey = key;
    // The objects become part of the key, so repeated edits merge only while they concern the same
    // ones: key "size" for band 0, object 2 becomes "size:0.2".
    for (const DesignerRef &r : m_sel.objects)
        mergeKey += QStringLiteral(":%1.%2").arg(r.band).arg(r.object);
    edit(what, [&](ReportTemplate &t, DesignerSelection &s) {
        for (const DesignerRef &r : s.objects)
            change(t.bands[size_t(r.band)].objects[size_t(r.object)]);
    }, key.isEmpty() ? QString() : mergeKey);
}

void DesignerDocument::pasteObjects(int band, const std::vector<ReportObject> &objects)
{
    if (band < 0 || band >= int(m_tpl.bands.size()) || objects.empty())
        return;
    const double width = bandWidth();
    edit(QStringLiteral("粘贴"), [&](ReportTemplate &t, DesignerSelection &s) {
        ReportBand &b = t.bands[size_t(band)];
        s.objects.clear();
        s.band = band;
        for (ReportObject o : objects) {
            // Collected anew for each object, so that names pasted a moment ago count too. Of two
            // objects called Text1, the second gets another name even if the template had none.
            // Case is ignored.
            QSet<QString> names;
            for (const ReportBand &each : t.bands) {
                for (const ReportObject &other : each.objects)
                    names.insert(other.name.toLower());
            }
            if (o.name.isEmpty() || names.contains(o.name.toLower()))
                o.name = uniqueName(t, o.kind);
            clampIntoBand(o, b, width);
            b.objects.push_back(o);
            s.objects << DesignerRef{band, int(b.objects.size()) - 1};
        }
    });
}

int DesignerDocument::addBand(const ReportBand &band)
{
    // A template gets at most one band of each type this way; -1 tells the caller nothing was
    // added.
    if (m_tpl.band(band.type))
        return -1;
    int pos = int(m_tpl.bands.size());
    for (int i = 0; i < int(m_tpl.bands.size()); ++i) {
        // Goes in front of the first band with a higher type value: adding type 3 to bands of
        // types 0, 4 and 7 gives position 1.
        if (int(m_tpl.bands[size_t(i)].type) > int(band.type)) {
            pos = i;
            break;
        }
    }
    edit(QStringLiteral("添加区"), [&](ReportTemplate &t, DesignerSelection &s) {
        t.bands.insert(t.bands.begin() + pos, band);
        s.objects.clear();
        s.band = pos;
    });
    return pos;
}

// The reason is filled in only when group bands still need the master band; a bad index returns
// false without one. The band's objects go with it, in the same step.
bool DesignerDocument::removeBand(int band, QString *why)
{
    if (band < 0 || band >= int(m_tpl.bands.size()))
        return false;
    if (m_tpl.bands[size_t(band)].type == ReportBand::Type::MasterData
        && (m_tpl.band(ReportBand::Type::GroupHeader) || m_tpl.band(ReportBand::Type::GroupFooter))) {
        if (why)
            *why = QStringLiteral("分组头和分组尾需要主数据区，请先删除它们。");
        return false;
    }
    edit(QStringLiteral("删除区"), [&](ReportTemplate &t, DesignerSelection &s) {
        t.bands.erase(t.bands.begin() + band);
        s.objects.clear();
        // Selects the band that moved into the gap, or the new last one: removing band 3 of 0 to 3
        // selects 2.
        s.band = t.bands.empty() ? -1 : std::min(band, int(t.bands.size()) - 1);
    });
    return true;
}

void DesignerDocument::setPage(const ReportPage &page, const QString &name)
{
    edit(QStringLiteral("页面设置"), [&](ReportTemplate &t, DesignerSelection &) {
        t.page = page;
        t.name = name;
    });
}

// Returns indices into the template's bands, which stay where they are. The stable sort keeps
// bands of equal type in their template order.
QList<int> DesignerDocument::displayOrder(const ReportTemplate &tpl)
{
    QList<int> order;
    for (int i = 0; i < int(tpl.bands.size()); ++i)
        order << i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return int(tpl.bands[size_t(a)].type) < int(tpl.bands[size_t(b)].type);
    });
    return order;
}

QString DesignerDocument::uniqueName(const ReportTemplate &tpl, ReportObject::Kind kind)
{
    // Indexed by the object's kind, so the order must follow that enum.
    static const char *const prefixes[] = {"Text", "Line", "Rect", "Picture", "Barcode", "CrossTab"};
    const QString prefix = QString::fromLatin1(prefixes[int(kind)]);
    QSet<QString> names;
    for (const ReportBand &b : tpl.bands) {
        for (const ReportObject &o : b.objects)
            names.insert(o.name.toLower());
    }
    // Takes the lowest free number, ignoring case: with text1 and Text3 present the result is
    // Text2.
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!names.contains(name.toLower()))
            return name;
    }
}

namespace Designer {

QString bandCaption(ReportBand::Type t)
{
    switch (t) {
    case ReportBand::Type::Title: return QStringLiteral("标题");
    case ReportBand::Type::PageHeader: return QStringLiteral("页眉");
    case ReportBand::Type::ColumnHeader: return QStringLiteral("栏目头");
    case ReportBand::Type::GroupHeader: return QStringLiteral("分组头");
    case ReportBand::Type::MasterData: return QStringLiteral("主数据");
    case ReportBand::Type::GroupFooter: return QStringLiteral("分组尾");
    case ReportBand::Type::Summary: return QStringLiteral("汇总");
    case ReportBand::Type::PageFooter: return QStringLiteral("页脚");
    }
    return {};
}

QString kindCaption(ReportObject::Kind kind)
{
    switch (kind) {
    case ReportObject::Kind::Text: return QStringLiteral("文本");
    case ReportObject::Kind::Line: return QStringLiteral("线条");
    case ReportObject::Kind::Rect: return QStringLiteral("矩形");
    case ReportObject::Kind::Picture: return QStringLiteral("图片");
    case ReportObject::Kind::Barcode: return QStringLiteral("条码");
    case ReportObject::Kind::CrossTab: return QStringLiteral("交叉表");
    }
    return {};
}

QString fieldDataset(const QString &field)
{
    const qsizetype dot = field.indexOf(u'.');
    // Only a dot after at least one character separates a dataset, so ".Amount" and "Amount" both
    // give an empty string.
    return dot > 0 ? field.left(dot).trimmed() : QString();
}

QString fieldName(const QString &field)
{
    // The first dot splits, so a name in quotes may contain dots itself: Orders."a.b" gives a.b.
    // Text without a dot is taken whole.
    const qsizetype dot = field.indexOf(u'.');
    QString name = (dot >= 0 ? field.mid(dot + 1) : field).trimmed();
    // The length check keeps a lone quote mark from counting as both the opening and the closing
    // one.
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2);
    return name;
}

// Gives the name in exactly one pair of quotes, so applying it twice changes nothing.
QString normalVariable(const QString &name)
{
    const QString n = name.trimmed();
    if (n.size() >= 2 && n.startsWith(u'"') && n.endsWith(u'"'))
        return n;
    return u'"' + n + u'"';
}

// Both Orders.Amount and Orders."Amount" become Orders."Amount", so the two spellings compare
// equal. Without a dataset the result is empty.
QString normalField(const QString &field)
{
    const QString ds = fieldDataset(field);
    if (ds.isEmpty())
        return {};
    return ds + QStringLiteral(".\"") + fieldName(field) + u'"';
}

} // namespace Designer
