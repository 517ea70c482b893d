// The template open in the report designer: its selection and current band, and every edit as
// one undoable step (whole-template snapshots, so undo covers each kind of change alike).
#pragma once

#include "ReportTemplate.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUndoStack>
#include <functional>

// An object of the template by its band's and its own index in the template's vectors.
struct DesignerRef
{
    int band = -1;
    int object = -1;
    bool operator==(const DesignerRef &) const = default;
};

// What the designer shows selected: objects, and the band that new objects and band commands go to.
struct DesignerSelection
{
    QList<DesignerRef> objects;
    int band = -1;
    bool operator==(const DesignerSelection &) const = default;
};

class DesignerDocument : public QObject
{
    Q_OBJECT
public:
    enum class Align { Left, Right, Top, Bottom };

    explicit DesignerDocument(QObject *parent = nullptr);

    const ReportTemplate &tpl() const { return m_tpl; }
    // Starts over on tpl: no undo history, nothing selected, not modified.
    void reset(const ReportTemplate &tpl);

    QUndoStack *undoStack() { return &m_undo; }
    bool isModified() const { return !m_undo.isClean(); }
    void markSaved() { m_undo.setClean(); }

    const DesignerSelection &selection() const { return m_sel; }
    const QList<DesignerRef> &selectedObjects() const { return m_sel.objects; }
    int currentBand() const { return m_sel.band; }
    void select(const QList<DesignerRef> &objects);
    void selectBand(int band);
    const ReportObject *object(DesignerRef ref) const;
    // The one selected object, or nullptr when none or several are selected.
    const ReportObject *singleSelected() const;

    // One undoable edit of the template and the selection. Consecutive edits with the same
    // non-empty mergeKey (typing into one field) become one step until breakMerge().
    using Change = std::function<void(ReportTemplate &, DesignerSelection &)>;
    void edit(const QString &what, const Change &change, const QString &mergeKey = {});
    void breakMerge() { ++m_mergeEpoch; }

    // A mouse gesture: the template follows the mouse without undo steps; end() makes the
    // whole gesture one step, or none when it changed nothing.
    void beginGesture();
    bool inGesture() const { return m_inGesture; }
    const ReportTemplate &gestureStart() const { return m_gestureTpl; }
    void updateGesture(const ReportTemplate &tpl);
    void endGesture(const QString &what);
    void cancelGesture();
    // Ends a gesture still running, as one step, before another edit or an undo.
    void settle() { endGesture(QStringLiteral("移动")); }

    // The edits of the designer's commands.
    DesignerRef addObject(int band, ReportObject object);
    void deleteSelection();
    void moveSelection(double dx, double dy);
    void resizeSelection(double dw, double dh);
    void align(Align how);
    void applyToSelection(const QString &what, const QString &key, const std::function<void(ReportObject &)> &change);
    void pasteObjects(int band, const std::vector<ReportObject> &objects);
    // Adds a band where its type belongs; -1 (nothing done) when the template has one of that type.
    int addBand(const ReportBand &band);
    // Removes a band with its objects; false, with the reason, when the template would no longer load.
    bool removeBand(int band, QString *why);
    void setPage(const ReportPage &page, const QString &name);

    // The bands in the order they are drawn (their print order), as indexes into tpl().bands.
    static QList<int> displayOrder(const ReportTemplate &tpl);
    // A name for a new object of kind that no object of tpl has ("Text3").
    static QString uniqueName(const ReportTemplate &tpl, ReportObject::Kind kind);
    // The box an object covers in the designer, mm from its band's corner: a line's bounding
    // box, a cross-tab's outline of header, one row and totals.
    static QRectF objectBox(const ReportObject &o);
    // Keeps an object's corner inside the band area (positions are never negative).
    static void clampIntoBand(ReportObject &o, const ReportBand &band, double bandWidth);
    double bandWidth() const;

signals:
    void changed();
    void selectionChanged();

private:
    class Step;
    void apply(const ReportTemplate &tpl, const DesignerSelection &sel);

    ReportTemplate m_tpl;
    DesignerSelection m_sel;
    QUndoStack m_undo;
    int m_mergeEpoch = 0;
    bool m_inGesture = false;
    ReportTemplate m_gestureTpl;
    DesignerSelection m_gestureSel;
};

namespace Designer {
// The caption of a band type: "主数据", "页脚", ...
QString bandCaption(ReportBand::Type type);
// The caption of an object kind: "文本", "线条", ...
QString kindCaption(ReportObject::Kind kind);
// "cdsCX" of cdsCX."FY"; empty when the text is no field.
QString fieldDataset(const QString &field);
// "FY" of cdsCX."FY".
QString fieldName(const QString &field);
// A variable written with its quotes, and a field as DS."FIELD", whichever way they were given.
QString normalVariable(const QString &name);
QString normalField(const QString &field);
} // namespace Designer
