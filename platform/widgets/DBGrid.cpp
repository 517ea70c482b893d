// The data-aware grid: its model over the dataset, two-level header, footer row, cell editors,
// keyboard movement, find dialog and printing.
#include "DBGrid.h"

#include "DataSet.h"
#include "DataSetModel.h"
#include "DataSetSource.h"
#include "Dialogs.h"
#include "MoneyFormat.h"
#include "Report.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QtMath>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A value of a field as an amount, for sums and number formats; none for non-numbers.
std::optional<Money> toMoney(const QVariant &v, FieldType type)
{
    // An empty value gives none rather than zero, so footerSum() skips it.
    if (!v.isValid())
        return std::nullopt;
    switch (type) {
    case FieldType::Money:
        return v.value<Money>();
    case FieldType::Integer:
        return Money::fromYuan(v.toLongLong());
    case FieldType::Float:
        return Money::fromDouble(v.toDouble());
    // Text can be summed too, although isNumeric() leaves it out. A text column marked footerSum
    // therefore gets a total but not the number formatting or the right alignment that isNumeric()
    // decides.
    case FieldType::Text:
        return Money::parse(v.toString().trimmed());
    default:
        return std::nullopt;
    }
}

// Decides which cells data() sends through a number format and which columns the printed rows
// align to the right.
bool isNumeric(FieldType type)
{
    return type == FieldType::Money || type == FieldType::Integer || type == FieldType::Float;
}

// Screen widths become paper widths at 96 pixels to the inch of 25.4 mm, so a column of 96 pixels
// takes 25.4 mm and one of 48 takes 12.7 mm.
double pixelsToMm(int px)
{
    return px * 25.4 / 96.0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Model

class GridModel : public DataSetModel
{
public:
    // The grid is the parent, but setDataSet() and the grid's destructor delete the model
    // themselves, because data() and flags() read the grid's members through m_grid.
    GridModel(DataSet &dataSet, DBGrid *grid) : DataSetModel(dataSet, grid), m_grid(grid)
    {
        // A new search or list keeps the grid's layout: only the rows change.
        setReopenAsRowChanges(true);
    }

    // Roles handled here return early. Whatever breaks out of the switch, such as a cell with no
    // format, a field with its own onGetText or any other role, gets the answer of DataSetModel at
    // the end.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || !attached())
            return QVariant();
        const int col = index.column();
        // An index past the grid's column list has no settings. The pointer stays null then, and
        // the cell falls back to the field's own format.
        const GridColumn *c = col < m_grid->m_columns.size() ? &m_grid->m_columns[col] : nullptr;
        switch (role) {
        case Qt::DisplayRole:
            // Numbers and dates through the column's format, the field's, or money's own.
            if (const Field *f = fieldAt(col);
                f && !f->onGetText && (isNumeric(f->dataType()) || f->dataType() == FieldType::DateTime)) {
                const QString format = Widgets::displayFormatOf(*f, c ? c->displayFormat : QString());
                if (!format.isEmpty())
                    return Widgets::formatValue(dataSet().valueAt(index.row(), *f), *f, format);
            }
            break;
        case Qt::BackgroundRole: {
            // Colours are asked of the grid once for the background and again for the foreground,
            // so onDrawColumnCell runs at least twice for a painted cell and should be quick and
            // free of side effects.
            const QColor bg = m_grid->cellColors(index.row(), col).background;
            // An invalid QVariant leaves the view's own colour in place. A QVariant holding an
            // invalid QColor would not mean the same.
            return bg.isValid() ? QVariant(bg) : QVariant();
        }
        case Qt::ForegroundRole: {
            const QColor fg = m_grid->cellColors(index.row(), col).foreground;
            return fg.isValid() ? QVariant(fg) : QVariant();
        }
        default:
            break;
        }
        return DataSetModel::data(index, role);
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // The lock only takes rights away: a cell DataSetModel does not let be edited stays so
        // whatever the grid allows. The settings are read at each call, so setColumnReadOnly()
        // needs no signal to take effect.
        Qt::ItemFlags f = DataSetModel::flags(index);
        const int col = index.column();
        const bool locked = m_grid->m_readOnly || m_grid->m_rowSelect
                            || (col < m_grid->m_columns.size() && m_grid->m_columns[col].readOnly);
        if (locked)
            f &= ~Qt::ItemIsEditable;
        return f;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Only the lower part of a two-level title goes to the view. GridHeader takes the upper
        // part from the grid and paints it across the columns that share it.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole
            && section < m_grid->m_columns.size())
            return m_grid->lowerTitle(section);
        return DataSetModel::headerData(section, orientation, role);
    }

private:
    DBGrid *m_grid;
};

// ---------------------------------------------------------------------------------------------
// Header with two-level titles

class GridHeader : public QHeaderView
{
public:
    explicit GridHeader(DBGrid *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
    {
        // Clicks on the titles do nothing, and the titles do not light up with the current cell.
        setSectionsClickable(false);
        setHighlightSections(false);
        setDefaultAlignment(Qt::AlignCenter);
    }

    // The titles are measured again only when they, the sections shown, the font or the style
    // change, not at every reset of the rows (each new search or list).
    QSize sizeHint() const override
    {
        // The key holds only the two counts. New titles over the same number of sections leave it
        // equal, which is why applyColumns() calls forgetSizeHint() as well.
        const HintKey key{count(), hiddenSectionCount()};
        if (m_hint.isValid() && key == m_hintKey)
            return m_hint;
        QSize s = QHeaderView::sizeHint();
        // Two rows of titles share one border, hence the 2 pixels less: a plain height of 24
        // becomes 46.
        if (m_grid->hasTwoLevelTitles())
            s.setHeight(s.height() * 2 - 2);
        m_hint = s;
        m_hintKey = key;
        return s;
    }

    // The titles changed.
    void forgetSizeHint() { m_hint = QSize(); }

protected:
    // A new font or style changes the measured height but not the key, so the stored hint must be
    // dropped before the base class reacts to the event and asks for the size.
    bool event(QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
            forgetSizeHint();
            break;
        default:
            break;
        }
        return QHeaderView::event(e);
    }

    void paintSection(QPainter *painter, const QRect &rect, int logical) const override
    {
        // With no upper titles anywhere, or for a section outside the grid's columns, the normal
        // header painting is enough.
        if (!m_grid->hasTwoLevelTitles() || logical >= m_grid->gridColumnCount()) {
            QHeaderView::paintSection(painter, rect, logical);
            return;
        }
        const QString upper = m_grid->upperTitle(logical);
        const QString lower = m_grid->lowerTitle(logical);
        if (upper.isEmpty()) {
            // A column without an upper title uses the full height in a header that is otherwise
            // split in two.
            drawCell(painter, rect, rect, lower, logical);
            return;
        }
        const int half = rect.height() / 2;
        const auto [first, last] = m_grid->titleSpan(logical);
        int left = rect.left(), right = rect.right();
        // The span may include hidden columns, which add no width. With shown sections of 80 and
        // 120 pixels the upper cell is 200 wide, whichever of the two is being painted.
        for (int c = first; c <= last; ++c) {
            if (isSectionHidden(c))
                continue;
            const int x = sectionViewportPosition(c);
            left = std::min(left, x);
            right = std::max(right, x + sectionSize(c) - 1);
        }
        // Each section draws the whole upper cell but is clipped to its own part. The title is
        // centred over the span and its pieces join up, even when the view repaints just one of
        // the sections.
        const QRect upperClip(rect.left(), rect.top(), rect.width(), half);
        drawCell(painter, QRect(QPoint(left, rect.top()), QPoint(right, rect.top() + half - 1)),
                 upperClip, upper, logical);
        // The lower half takes the odd pixel: a height of 41 splits into 20 above and 21 below,
        // leaving no gap.
        const QRect lowerRect(rect.left(), rect.top() + half, rect.width(), rect.height() - half);
        drawCell(painter, lowerRect, lowerRect, lower, logical);
    }

private:
    struct HintKey
    {
        // A section count is never -1, so a key that has not been filled in cannot match a real
        // one.
        int sections = -1;
        int hidden = -1;
        bool operator==(const HintKey &) const = default;
    };

    void drawCell(QPainter *painter, const QRect &cell, const QRect &clip, const QString &text,
                  int logical) const
    {
        // The clip is set on the view's own painter, so it is saved and restored; otherwise the
        // sections painted after this one would be cut to it.
        painter->save();
        painter->setClipRect(clip);
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = cell;
        opt.section = logical;
        opt.text = text;
        opt.textAlignment = Qt::AlignCenter;
        // Each cell is drawn as a middle section, so the style gives the joined upper cells and
        // the single ones the same edges.
        opt.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        painter->restore();
    }

    DBGrid *m_grid;
    mutable QSize m_hint;
    mutable HintKey m_hintKey;
};

// ---------------------------------------------------------------------------------------------
// Footer row

class GridFooter : public QWidget
{
public:
    explicit GridFooter(DBGrid *grid) : QWidget(grid), m_grid(grid)
    {
        // The name lets a style sheet or a search by object name find the footer.
        setObjectName(QStringLiteral("GridFooter"));
    }

    // The same sum the constructor uses for the default height of a row. updateGeometries()
    // reserves exactly this much under the rows.
    int rowHeight() const { return fontMetrics().height() + 8; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        QHeaderView *header = m_grid->horizontalHeader();
        const QColor line = palette().color(QPalette::Mid);
        for (int c = 0; c < m_grid->gridColumnCount(); ++c) {
            if (header->isSectionHidden(c))
                continue;
            // The place comes from the header, scroll offset included, so the footer cells stay
            // under their columns. That holds only while the footer is repainted at each scroll
            // and resize, which the DBGrid constructor connects.
            const QRect cell(header->sectionViewportPosition(c), 0, header->sectionSize(c),
                             height());
            p.setPen(line);
            p.drawLine(cell.topRight(), cell.bottomRight());
            const GridColumn &col = m_grid->m_columns[c];
            // Sums stand to the right like the numbers above them; fixed texts start at the left.
            // A column with footerSum is right-aligned even when its footerText replaces the sum.
            const Qt::Alignment align = col.footerSum ? Qt::AlignRight | Qt::AlignVCenter
                                                      : Qt::AlignLeft | Qt::AlignVCenter;
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(cell.adjusted(4, 0, -4, 0), int(align), m_grid->footerText(c));
        }
        p.setPen(line);
        p.drawLine(0, 0, width(), 0);
    }

private:
    DBGrid *m_grid;
};

// ---------------------------------------------------------------------------------------------
// Cell editors: plain text, pick lists, and text with an edit button

class GridDelegate : public QStyledItemDelegate
{
public:
    explicit GridDelegate(DBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // A cell whose text is one line that fits is laid out once and drawn from that layout, at
    // the place and in the colour the style's item drawing gives it; the style draws the rest
    // of the cell (background, selection, focus). The style's own drawing lays the text out
    // three times (its size, its elision, the line drawn). Any other cell is the style's.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // initStyleOption() fills the copy with the cell's text, font, colours and alignment from
        // the model, so data() of GridModel is where format and colours come in.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        // The short way applies only to cells of text alone. A tick box or an icon moves the text,
        // and a cell being edited is covered by its editor.
        const bool plain = !opt.text.isEmpty()
                           && !(opt.features & (QStyleOptionViewItem::HasCheckIndicator
                                                | QStyleOptionViewItem::HasDecoration))
                           && !(opt.state & QStyle::State_Editing);
        if (!plain) {
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
            return;
        }
        // The margin the item view style puts beside a text. It must match the style's, or a cell
        // drawn here would stand a little to the side of one the style draws.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
        QTextOption textOption;
        textOption.setWrapMode(opt.features & QStyleOptionViewItem::WrapText ? QTextOption::WordWrap
                                                                             : QTextOption::ManualWrap);
        textOption.setTextDirection(opt.direction);
        textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
        QTextLayout layout(opt.text, opt.font);
        layout.setTextOption(textOption);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        bool oneLine = line.isValid();
        if (oneLine) {
            // The width has to be set before the next createLine(): it decides how much text the
            // first line takes, and so whether a second line exists.
            line.setLineWidth(textRect.width());
            line.setPosition(QPointF(0, 0));
            oneLine = !layout.createLine().isValid();
        }
        layout.endLayout();
        const int height = oneLine ? qCeil(line.height()) : 0;
        // A text that is too wide, too tall or longer than one line goes to the style with its
        // text untouched, so the style can shorten or wrap it.
        if (!oneLine || line.naturalTextWidth() > textRect.width() || height > textRect.height()) {
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget); // elided or wrapped
            return;
        }
        QStyleOptionViewItem cell = opt;
        // With the text removed, the style paints everything but the words; the layout made above
        // then adds them.
        cell.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        // The same choice of colour group as for the style's items: disabled first, then inactive
        // when the window is not the active one, otherwise normal.
        QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        // Only the vertical place is taken from this rectangle. The layout already aligns the line
        // inside the width it was given, so the x of the draw stays at the left of the text area.
        const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment,
                                                 QSize(textRect.width(), height), textRect);
        painter->save();
        painter->setClipRect(opt.rect);
        painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected
                                                     ? QPalette::HighlightedText
                                                     : QPalette::Text));
        layout.draw(painter, QPointF(textRect.x(), placed.top()));
        painter->restore();
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        const int col = index.column();
        const GridColumn *c = col < m_grid->m_columns.size() ? &m_grid->m_columns[col] : nullptr;
        QWidget *editor = nullptr;
        // A pick list comes before an edit button: a column that has both gets the combo box.
        if (c && !c->pickList.isEmpty()) {
            auto *box = new QComboBox(parent);
            box->setEditable(true);
            box->addItems(c->pickList);
            // A text typed by the user becomes the cell's value but does not join the list.
            box->setInsertPolicy(QComboBox::NoInsert);
            // The list drops down by itself while the user types.
            box->completer()->setCompletionMode(QCompleter::PopupCompletion);
            box->completer()->setCaseSensitivity(Qt::CaseInsensitive);
            // Keys typed in the combo go to its inner line edit, which the delegate's filter does
            // not watch. The grid therefore filters the line edit itself, and the completion popup
            // too, for Tab.
            box->lineEdit()->installEventFilter(m_grid);
            box->completer()->popup()->installEventFilter(m_grid);
            editor = box;
        } else if (c && c->editButton) {
            auto *edit = new QLineEdit(parent);
            QAction *button = edit->addAction(ellipsisIcon(), QLineEdit::TrailingPosition);
            button->setToolTip(QStringLiteral("…"));
            // The button's click goes through the grid, which writes the open editor's text first
            // and calls the handler only if the text was taken.
            QObject::connect(button, &QAction::triggered, m_grid, [grid = m_grid] {
                grid->editButtonClick();
            });
            editor = edit;
        } else {
            editor = QStyledItemDelegate::createEditor(parent, option, index);
        }
        // A number cell takes only what can be a number.
        if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
            if (const Field *f = m_grid->columnField(col); f && !f->onGetText)
                if (QValidator *v = Widgets::numberValidatorFor(*f, !c || c->negatives, edit))
                    edit->setValidator(v);
        }
        // The grid needs the open editor for its own keys, for commitOpenEditor() and for
        // recognising a refused one. This is the one place where it learns of it.
        m_grid->m_editor = editor;
        return editor;
    }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        // The keys the grid moves with are its own (an editable combo's edit tells the grid of
        // them itself, before the combo sees them).
        if (event->type() == QEvent::KeyPress && !qobject_cast<QComboBox *>(object)
            && m_grid->editorKeyPress(static_cast<QKeyEvent *>(event)))
            return true;
        if (event->type() == QEvent::FocusOut) {
            // Another window (a message box, a menu) has the focus for a while: the editor
            // stays as it is until the user is back.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Returning here skips the base filter, which would write the text and close the
            // editor on losing the focus. While the grid's own message is up, that would report
            // the same refused text again.
            if (m_grid->m_showingRefusal || reason == Qt::ActiveWindowFocusReason
                || reason == Qt::PopupFocusReason)
                return false;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            // Put in as text, not by choosing an item, so a stored value that is missing from the
            // pick list is shown as well.
            box->setEditText(index.data(Qt::EditRole).toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    // The text either reaches the field or leaves its reason in m_refusal. A refusal can come from
    // the column's check, before anything is written, or from the field itself through the model's
    // onError. Both end with the editor noted in m_refusedEditor, which is what keeps it open.
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        QString text;
        if (auto *box = qobject_cast<QComboBox *>(editor))
            text = box->currentText();
        else if (auto *edit = qobject_cast<QLineEdit *>(editor))
            text = edit->text();
        else {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        // An editor left unchanged does not start an edit of the row.
        m_grid->m_refusal.reset();
        if (text != index.data(Qt::EditRole).toString()) {
            const int col = index.column();
            // The check sees the raw text first. When it returns a message, the dataset is not
            // touched and does not start an edit.
            if (col < m_grid->m_columns.size() && m_grid->m_columns[col].check)
                m_grid->m_refusal = m_grid->m_columns[col].check(text);
            if (!m_grid->m_refusal) {
                // While this flag is set, onError stores the message in m_refusal instead of
                // opening a box in the middle of the write.
                m_grid->m_committing = true;
                model->setData(index, text);
                m_grid->m_committing = false;
            }
        }
        // An editor once refused and now accepted must be released here, or closeEditor() would go
        // on holding it open.
        if (m_grid->m_refusal)
            m_grid->m_refusedEditor = editor;
        else if (m_grid->m_refusedEditor == editor)
            m_grid->m_refusedEditor = nullptr;
    }

private:
    static QIcon ellipsisIcon()
    {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setPen(Qt::black);
        p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("…"));
        return QIcon(pm);
    }

    DBGrid *m_grid;
};

// ---------------------------------------------------------------------------------------------
// Find dialog

namespace {

class GridFindDialog : public QDialog
{
public:
    explicit GridFindDialog(DBGrid *grid) : QDialog(grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("GridFindDialog"));
        setWindowTitle(QStringLiteral("查找"));
        auto *form = new QFormLayout;
        m_text = new QLineEdit(this);
        m_text->setObjectName(QStringLiteral("FindText"));
        form->addRow(QStringLiteral("查找内容:"), m_text);
        m_column = new QComboBox(this);
        m_column->setObjectName(QStringLiteral("FindColumn"));
        // Each entry carries its column number, because hidden columns are left out and positions
        // differ. With columns 0, 1 and 2 and column 1 hidden, the data are -1, 0 and 2, where -1
        // searches all columns.
        m_column->addItem(QStringLiteral("所有列"), -1);
        for (int c = 0; c < grid->gridColumnCount(); ++c)
            if (grid->isColumnVisible(c))
                m_column->addItem(grid->columns()[c].title, c);
        form->addRow(QStringLiteral("查找范围:"), m_column);
        m_whole = new QCheckBox(QStringLiteral("整个单元格匹配"), this);
        m_whole->setObjectName(QStringLiteral("FindWhole"));
        form->addRow(QString(), m_whole);
        auto *find = new QPushButton(QStringLiteral("查找下一个"), this);
        find->setObjectName(QStringLiteral("FindNext"));
        find->setDefault(true);
        auto *close = new QPushButton(QStringLiteral("关闭"), this);
        close->setObjectName(QStringLiteral("FindClose"));
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(find);
        buttons->addWidget(close);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addLayout(buttons);
        connect(find, &QPushButton::clicked, this, [this] { findNext(); });
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
    }

private:
    void findNext()
    {
        const QString text = m_text->text();
        if (text.isEmpty())
            return;
        // The dialog stays open after a hit, so pressing the button again continues from the row
        // just found.
        if (!m_grid->findNext(text, m_column->currentData().toInt(), m_whole->isChecked()))
            Dialogs::information(QStringLiteral("没有找到“%1”").arg(text));
    }

    DBGrid *m_grid;
    QLineEdit *m_text;
    QComboBox *m_column;
    QCheckBox *m_whole;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Grid

DBGrid::DBGrid(QWidget *parent) : QTableView(parent)
{
    m_header = new GridHeader(this);
    setHorizontalHeader(m_header);
    m_footer = new GridFooter(this);
    m_footer->hide();
    setItemDelegate(new GridDelegate(this));
    verticalHeader()->hide();
    // The rows get a fixed default height from the font, which moveCursor() also uses to estimate
    // how many rows a page holds.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                    | QAbstractItemView::EditKeyPressed);
    // The view's own Tab handling is off. Tab goes through event() and tabKey() instead, which can
    // leave the grid after the last column.
    setTabKeyNavigation(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The rows' area paints every pixel itself (paintEvent), so neither the window nor the
    // grid's frame paints its background beneath it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The footer is a separate widget that does not scroll with the viewport. It must be painted
    // again whenever the columns move or change their width.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer,
            qOverload<>(&QWidget::update));
    connect(m_header, &QHeaderView::sectionResized, m_footer, qOverload<>(&QWidget::update));
}

DBGrid::~DBGrid()
{
    // The model must go while the grid's members still exist. Left to the QObject parent, it would
    // be deleted after m_columns and the rest, which it reads through its grid pointer.
    setDataSet(nullptr);
}

void DBGrid::setDataSet(DataSet *dataSet)
{
    // Setting the same dataset again changes nothing, so the cursor, an open editor and the
    // connections stay as they are.
    if (dataSet == m_dataSet && (m_model || !dataSet))
        return;
    // The view makes a new selection model for each model and does not delete the old one, so it
    // is remembered here and deleted after the switch.
    QItemSelectionModel *oldSelection = selectionModel();
    GridModel *oldModel = m_model;
    m_model = nullptr;
    // A change the old model had begun will not be ended by the new one. A count left above zero
    // would stop the grid from following the dataset for good.
    m_structural = 0;
    m_dataSet = dataSet;
    m_editor = nullptr;
    m_refusedEditor = nullptr;
    if (dataSet) {
        m_model = new GridModel(*dataSet, this);
        // Every error of a write through the model arrives here. AbortError is a silent cancel, so
        // it shows nothing and leaves no refusal.
        m_model->onError = [this](const AppError &error) {
            if (dynamic_cast<const AbortError *>(&error))
                return;
            // A cell's text: shown once the editor is known to stay open.
            if (m_committing)
                m_refusal = error.text();
            else
                Dialogs::errorBox(error.text());
        };
        setModel(m_model);
        connect(m_model, &DataSetModel::currentRowChanged, this, &DBGrid::datasetRowChanged);
        // A dataset destroyed before the grid: the grid shows nothing and forgets it.
        connect(m_model, &DataSetModel::dataSetGone, this, [this] { setDataSet(nullptr); });
        connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] { invalidateFooter(); });
        // Other rows take the place of those shown: an open editor goes with its row, its
        // text given up, as at a reset.
        connect(m_model, &DataSetModel::rowsReplacing, this, [this] {
            m_refusedEditor = nullptr;
            m_refusalQueued = false;
            if (QWidget *editor = m_editor) {
                m_editor = nullptr;
                QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
            }
        });
        // The count must drop before syncToDataSet(), because datasetRowChanged() does nothing
        // while a structural change is open.
        connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
            m_refusedEditor = nullptr; // the view let go of its editors
            --m_structural;
            invalidateFooter();
            syncToDataSet();
        });
        // While rows come and go the view moves its current cell by itself; the dataset is
        // mid-change then and must not be moved from here.
        auto begin = [this] { ++m_structural; };
        auto end = [this] {
            --m_structural;
            invalidateFooter();
        };
        // The matching begin for removed rows is in rowsAboutToBeRemoved(): these connections are
        // made after setModel(), so they run after the view's own slots, too late for a removal.
        // Each begin needs its end, or the count never returns to zero.
        connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, begin);
        connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, begin);
        connect(m_model, &QAbstractItemModel::rowsInserted, this, end);
        connect(m_model, &QAbstractItemModel::rowsRemoved, this, end);
        // Any changed value may alter a sum. Only the cached sums are marked stale here; the
        // adding is done at the next paint, once for many changes.
        connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { invalidateFooter(); });
    } else {
        setModel(nullptr);
    }
    if (oldSelection && oldSelection != selectionModel())
        delete oldSelection;
    delete oldModel;
    // The new model starts without the grid's columns, so they are given to it before the cursor
    // is put on the dataset's row.
    applyColumns();
    invalidateFooter();
    syncToDataSet();
}

void DBGrid::setColumns(const QList<GridColumn> &columns)
{
    m_columns = columns;
    applyColumns();
    invalidateFooter();
    syncToDataSet();
}

void DBGrid::applyColumns()
{
    if (m_model) {
        QList<DataSetModel::Column> cols;
        // The size of the list before the append is the index of the column being added: 0 for the
        // first, so it gets lowerTitle(0).
        for (const GridColumn &c : m_columns)
            cols.append({c.field, lowerTitle(int(cols.size()))});
        // Changing the columns can move the view's current cell. The flag keeps currentChanged()
        // from passing such a move on to the dataset.
        m_syncing = true;
        m_model->setColumns(cols);
        m_syncing = false;
        // Widths and hiding belong to header sections, which exist only once the model has its
        // columns, so this follows setColumns().
        for (int c = 0; c < m_columns.size(); ++c) {
            setColumnWidth(c, m_columns[c].width);
            setColumnHidden(c, !m_columns[c].visible);
        }
    }
    m_header->forgetSizeHint();
    m_header->updateGeometry();
    updateGeometries();
    viewport()->update();
}

int DBGrid::findColumn(const QString &field) const
{
    // Field names match without regard to case, and the first match wins. A column without a field
    // is never found, not even by an empty name.
    for (int c = 0; c < m_columns.size(); ++c)
        if (!field.isEmpty() && m_columns[c].field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// The field is looked up by name at each call, not kept, so a reopened dataset cannot leave an old
// pointer here. Callers must expect null: no active dataset, a column out of range or without a
// field, or a name the dataset lacks.
Field *DBGrid::columnField(int column) const
{
    if (!m_dataSet || !m_dataSet->isActive() || column < 0 || column >= m_columns.size()
        || m_columns[column].field.isEmpty())
        return nullptr;
    return m_dataSet->findField(m_columns[column].field);
}

void DBGrid::setColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].visible = visible;
    setColumnHidden(column, !visible);
    m_footer->update();
}

bool DBGrid::isColumnVisible(int column) const
{
    return column >= 0 && column < m_columns.size() && m_columns[column].visible;
}

void DBGrid::setColumnReadOnly(int column, bool readOnly)
{
    if (column >= 0 && column < m_columns.size())
        m_columns[column].readOnly = readOnly;
}

void DBGrid::setGridColumnWidth(int column, int width)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].width = width;
    setColumnWidth(column, width);
}

void DBGrid::setRowSelect(bool rowSelect)
{
    m_rowSelect = rowSelect;
    // In row mode nothing can be edited, and flags() and canModify() refuse it as well. The three
    // have to agree.
    setSelectionBehavior(rowSelect ? QAbstractItemView::SelectRows
                                   : QAbstractItemView::SelectItems);
    setEditTriggers(rowSelect || m_readOnly
                        ? QAbstractItemView::NoEditTriggers
                        : QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                              | QAbstractItemView::EditKeyPressed);
    // The current row is selected again, now as a whole row or as one cell, since the selection on
    // screen was made in the earlier mode.
    syncToDataSet();
}

void DBGrid::setGridReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    // The edit triggers depend on both flags and are worked out in setRowSelect(), so it is called
    // again with the unchanged value.
    setRowSelect(m_rowSelect);
}

void DBGrid::setFooterVisible(bool visible)
{
    m_footerVisible = visible;
    m_footer->setVisible(visible);
    // The footer's strip is taken from the viewport's bottom margin, which only the layout sets.
    updateGeometries();
}

int DBGrid::selectedIndex() const
{
    const QModelIndex i = currentIndex();
    // Without a current cell, as in an empty dataset, the last column used still counts, so the
    // cursor comes back to it when rows appear.
    return i.isValid() ? i.column() : m_lastColumn;
}

void DBGrid::setSelectedIndex(int column)
{
    if (column < 0 || column >= std::max<int>(int(m_columns.size()), m_model ? m_model->columnCount() : 0))
        return;
    // Inside the onColExit handler the move is not finished yet. The wish is stored and carried
    // out by the code that fired the exit, currentChanged() or moveToNextCell().
    if (m_inColExit) {
        m_pendingColumn = column;
        return;
    }
    // With no current row, the column is only remembered; datasetRowChanged() uses it once there
    // is a row.
    m_lastColumn = column;
    if (!m_model || m_model->currentRow() < 0)
        return;
    // A jump made by code is not the user leaving a column, so onColExit does not run for it.
    m_suppressColExit = true;
    setCurrentCell(m_model->currentRow(), column);
    m_suppressColExit = false;
}

Field *DBGrid::selectedField() const
{
    return columnField(selectedIndex());
}

// --- footer, titles, colours ---

void DBGrid::invalidateFooter()
{
    m_footerValid = false;
    if (m_footer)
        m_footer->update();
}

// The sums of all columns are worked out together at the first request after a change and then
// served from the cache. They cover the rows the dataset has read so far.
std::optional<Money> DBGrid::footerSum(int column) const
{
    if (column < 0 || column >= m_columns.size() || !m_columns[column].footerSum)
        return std::nullopt;
    if (!m_footerValid) {
        m_sums.clear();
        for (int c = 0; c < m_columns.size(); ++c) {
            const Field *f = m_columns[c].footerSum ? columnField(c) : nullptr;
            if (!f) {
                // A column without a sum still takes a place, so the list index stays equal to the
                // column. A name column followed by a summed one holding 10 and 20 gives none, 30.
                m_sums.append(std::nullopt);
                continue;
            }
            Money sum;
            for (int r = 0; r < m_dataSet->recordCount(); ++r)
                if (const auto m = toMoney(m_dataSet->valueAt(r, *f), f->dataType()))
                    sum += *m;
            m_sums.append(sum);
        }
        m_footerValid = true;
    }
    return m_sums.value(column);
}

QString DBGrid::footerText(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return QString();
    const GridColumn &c = m_columns[column];
    // A fixed text wins over a sum, as it does in the printed footer.
    if (!c.footerText.isEmpty())
        return c.footerText;
    const auto sum = footerSum(column);
    if (!sum)
        return QString();
    const Field *f = columnField(column);
    const QString format = f ? Widgets::displayFormatOf(*f, c.displayFormat) : c.displayFormat;
    // Without a format from the column or the field, the sum is shown as plain decimal text.
    return format.isEmpty() ? sum->toDecimalText() : MoneyFormat::pattern(*sum, format);
}

QString DBGrid::upperTitle(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return QString();
    const QString &t = m_columns[column].title;
    const qsizetype bar = t.indexOf(u'|');
    // The first bar splits the title: "Amount|Paid" gives "Amount" above and "Paid" below. A title
    // without a bar has no upper part, and lowerTitle() returns it whole.
    return bar < 0 ? QString() : t.left(bar);
}

QString DBGrid::lowerTitle(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return QString();
    const QString &t = m_columns[column].title;
    const qsizetype bar = t.indexOf(u'|');
    return bar < 0 ? t : t.mid(bar + 1);
}

bool DBGrid::hasTwoLevelTitles() const
{
    for (const GridColumn &c : m_columns)
        if (c.title.contains(u'|'))
            return true;
    return false;
}

// Both ends are included. For the titles "A|x", "A|y" and "B|z", columns 0 and 1 give {0, 1} and
// column 2 gives {2, 2}. Only neighbours join: the same upper title further on begins a span of
// its own.
std::pair<int, int> DBGrid::titleSpan(int column) const
{
    const QString upper = upperTitle(column);
    if (upper.isEmpty())
        return {column, column};
    int first = column, last = column;
    while (first > 0 && upperTitle(first - 1) == upper)
        --first;
    while (last + 1 < m_columns.size() && upperTitle(last + 1) == upper)
        ++last;
    return {first, last};
}

CellColors DBGrid::cellColors(int row, int column) const
{
    CellColors colors;
    if (onDrawColumnCell)
        onDrawColumnCell(row, column, colors);
    return colors;
}

// --- cursor ---

void DBGrid::syncToDataSet()
{
    if (!m_model)
        return;
    datasetRowChanged(m_model->currentRow());
}

// The dataset leads and the view follows. m_syncing is set meanwhile, so the currentChanged() this
// causes does not send the move back to the dataset.
void DBGrid::datasetRowChanged(int row)
{
    if (m_syncing || m_structural > 0 || !m_model)
        return;
    m_syncing = true;
    if (row < 0) {
        // No row in the dataset means no current cell. m_lastColumn keeps the column for later.
        selectionModel()->clearCurrentIndex();
    } else {
        // The cursor stays in its column when the row changes. A column that is hidden or gone is
        // replaced by the first visible one.
        int col = currentIndex().isValid() ? currentIndex().column() : m_lastColumn;
        if (col < 0 || col >= m_model->columnCount() || isColumnHidden(col))
            col = firstVisibleColumn();
        setCurrentCell(row, col);
        scrollTo(currentIndex());
    }
    m_syncing = false;
}

void DBGrid::setCurrentCell(int row, int column)
{
    if (!m_model || row < 0 || column < 0)
        return;
    // Every move of the cursor by the grid's code ends here. Unless m_syncing is set, the
    // selection model calls currentChanged(), which then moves the dataset; this is how findNext()
    // and the Tab and Enter keys reach another row.
    const QModelIndex target = m_model->index(row, column);
    selectionModel()->setCurrentIndex(target, m_rowSelect ? QItemSelectionModel::ClearAndSelect
                                                                | QItemSelectionModel::Rows
                                                          : QItemSelectionModel::ClearAndSelect);
}

void DBGrid::fireColExit(int column)
{
    if (!onColExit)
        return;
    // While this is set, setSelectedIndex() only stores its column, so a handler that sends the
    // cursor elsewhere does not move it in the middle of the current move.
    m_inColExit = true;
    Widgets::guarded([&] { onColExit(column); });
    m_inColExit = false;
}

// The view's move is taken over into the dataset in a fixed order: the open editor is written,
// onColExit runs for the column left, the dataset changes row, and last the view is put where the
// dataset and the handler really ended up.
void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous); // writes an open editor
    if (m_refusedEditor && !m_keepingRefused && previous.isValid() && current != previous) {
        if (m_syncing || m_structural > 0 || !m_model) {
            // The dataset moved on by itself: the refused text goes with the row it was for.
            dropRefusedEditor();
        } else {
            // The user tried to leave a cell whose text was refused: the cursor stays on it.
            m_keepingRefused = true;
            m_syncing = true;
            setCurrentCell(previous.row(), previous.column());
            m_syncing = false;
            m_keepingRefused = false;
            queueRefusal();
            return;
        }
    }
    if (current.isValid())
        m_lastColumn = current.column();
    if (m_syncing || m_structural > 0 || !m_model || !current.isValid())
        return;
    // Taken before the handler runs, to tell afterwards whether the handler itself moved the
    // dataset.
    const int rowBefore = m_model->currentRow();
    if (previous.isValid() && current.column() != previous.column() && !m_suppressColExit)
        fireColExit(previous.column());
    int targetRow = current.row();
    // The handler moved the cursor itself: its row wins over a move within the row.
    if (m_model->currentRow() != rowBefore && current.row() == previous.row())
        targetRow = m_model->currentRow();
    // A move within the row skips this, so walking along the columns does not touch the dataset's
    // position.
    if (targetRow != m_model->currentRow()) {
        m_syncing = true;
        Widgets::guarded([&] { m_model->setCurrentRow(targetRow); });
        m_syncing = false;
    }
    int targetColumn = current.column();
    if (m_pendingColumn >= 0) {
        // The handler's column replaces the one the user was heading for. From column 1 to 2 with
        // setSelectedIndex(4) in the handler, the cursor ends in column 4.
        targetColumn = m_pendingColumn;
        m_pendingColumn = -1;
    }
    // The row is read again because the dataset may have refused to move. The view then goes back
    // to the dataset's row, so the two never show different rows.
    const int row = m_model->currentRow();
    if (row >= 0 && (row != current.row() || targetColumn != current.column())) {
        m_syncing = true;
        setCurrentCell(row, targetColumn);
        m_syncing = false;
    }
}

// Returns -1 when there is nothing further. Passing -1 as the start finds the first visible
// column.
int DBGrid::nextVisibleColumn(int from) const
{
    const int count = m_model ? m_model->columnCount() : 0;
    for (int c = from + 1; c < count; ++c)
        if (!isColumnHidden(c))
            return c;
    return -1;
}

int DBGrid::previousVisibleColumn(int from) const
{
    for (int c = from - 1; c >= 0; --c)
        if (!isColumnHidden(c))
            return c;
    return -1;
}

int DBGrid::firstVisibleColumn() const
{
    const int c = nextVisibleColumn(-1);
    // With every column hidden this gives 0, so callers always get a column number that can be
    // used.
    return c < 0 ? 0 : c;
}

// Says whether the grid as a whole may change data. A single column's readOnly is separate and is
// tested by flags() and stepPickValue().
bool DBGrid::canModify() const
{
    return m_dataSet && m_dataSet->isActive() && !m_readOnly && !m_rowSelect
           && !m_dataSet->readOnly();
}

bool DBGrid::leaveOpenEditor()
{
    // Leaving by focus takes the same path as a click elsewhere: the delegate writes the text and
    // asks to close. The result is false when the editor is still there, for example because its
    // text was refused.
    QWidget *editor = m_editor.data();
    if (!editor)
        return true;
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == editor || editor->isAncestorOf(focus)))
        setFocus(Qt::OtherFocusReason); // the editor writes its text as it goes
    return m_editor == nullptr;
}

bool DBGrid::commitOpenEditor()
{
    // Writing can run handlers that destroy the editor, so a guarded pointer is tested again after
    // commitData().
    const QPointer<QWidget> editor = m_editor.data();
    if (!editor)
        return true;
    // This calls the delegate's setModelData() directly, which leaves the editor in
    // m_refusedEditor when the text was not taken. The message then appears at once, and false
    // tells the caller not to move.
    commitData(editor);
    if (editor && editor == m_refusedEditor) {
        showRefusal();
        return false;
    }
    if (editor) {
        m_editor = nullptr;
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    return true;
}

void DBGrid::showRefusal()
{
    m_refusalQueued = false;
    const QPointer<QWidget> editor = m_refusedEditor.data();
    if (!editor || m_showingRefusal || !isVisible())
        return;
    // The message box runs its own event loop. The flag stops focus changes during it from writing
    // the text again or queueing a second message.
    m_showingRefusal = true;
    Dialogs::errorBox(m_refusal.value_or(QString()));
    m_showingRefusal = false;
    // Back to the cell, with what the user typed.
    if (editor && editor == m_refusedEditor) {
        scrollTo(currentIndex());
        editor->setFocus(Qt::OtherFocusReason);
    }
}

void DBGrid::queueRefusal()
{
    if (m_refusalQueued || m_showingRefusal)
        return;
    // Several signals can report the same refusal, but one message is enough. The message waits
    // for the event loop, so the focus or cursor change in progress is over; clearing the flag in
    // the meantime cancels it.
    m_refusalQueued = true;
    QTimer::singleShot(0, this, [this] {
        if (m_refusalQueued)
            showRefusal();
    });
}

void DBGrid::dropRefusedEditor()
{
    QWidget *editor = m_refusedEditor;
    // Forgotten before closing, so closeEditor() treats it as an ordinary editor, and the queued
    // message for it is dropped.
    m_refusedEditor = nullptr;
    m_refusalQueued = false;
    if (editor)
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void DBGrid::tabTo(bool forward)
{
    if (!commitOpenEditor())
        return;
    const int col = selectedIndex();
    const int target = forward ? nextVisibleColumn(col) : previousVisibleColumn(col);
    // Tab after the last visible column, or back before the first, leaves the grid and does not go
    // to another row, unlike Enter in moveToNextCell(). In row mode it leaves at once.
    if (!m_model || m_rowSelect || m_model->currentRow() < 0 || target < 0) {
        focusNextPrevChild(forward); // on to the window's next (or previous) control
        return;
    }
    setCurrentCell(m_model->currentRow(), target);
}

// Goes to the next column, then to the first column of the next row, then to further rows still to
// be read, and only at the real end adds a row. Any step that fails stops it with the cursor where
// it is.
void DBGrid::moveToNextCell()
{
    if (!m_model)
        return;
    if (!commitOpenEditor())
        return;
    if (!m_dataSet->isActive())
        return;
    const int col = selectedIndex();
    int row = m_model->currentRow();
    if (row < 0) {
        // An empty dataset has no cell to move from, so Enter starts the first record, if adding
        // is allowed.
        if (canModify() && m_allowAppend && Widgets::guarded([&] { m_dataSet->append(); }))
            setCurrentCell(m_model->currentRow(), firstVisibleColumn());
        return;
    }
    if (const int next = nextVisibleColumn(col); next >= 0) {
        setCurrentCell(row, next);
        return;
    }
    if (row + 1 >= m_model->rowCount() && m_dataSet->canFetchMore()
        && !Widgets::guarded([&] { m_dataSet->fetchMore(); }))
        return;
    // The row count is read again, since fetchMore() may just have added rows. With the cursor on
    // row 99 of 100, a fetched block makes row 100 available and nothing is appended.
    if (row + 1 < m_model->rowCount()) {
        setCurrentCell(row + 1, firstVisibleColumn());
        return;
    }
    if (!canModify() || !m_allowAppend)
        return;
    // An untouched new row stays the last one.
    if (m_dataSet->state() == DataSetState::Insert && !m_dataSet->isModified())
        return;
    // The cursor has not moved yet, so currentChanged() cannot report this exit. It has to be
    // fired here, before the new row exists, while the handler can still see the finished one.
    fireColExit(col);
    // A handler that asked for a column keeps the user on this row, and no new row is added.
    if (m_pendingColumn >= 0) {
        const int c = m_pendingColumn;
        m_pendingColumn = -1;
        m_suppressColExit = true;
        setCurrentCell(m_model->currentRow(), c);
        m_suppressColExit = false;
        return;
    }
    if (!Widgets::guarded([&] { m_dataSet->append(); }))
        return;
    // The exit of the old column has already been reported, and the jump to the new row must not
    // report it a second time.
    m_suppressColExit = true;
    setCurrentCell(m_model->currentRow(), firstVisibleColumn());
    m_suppressColExit = false;
}

void DBGrid::editButtonClick()
{
    const int col = selectedIndex();
    if (col < 0 || col >= m_columns.size() || !m_columns[col].editButton)
        return;
    // The handler should find the typed text in the field. A refused text keeps the editor open
    // and the handler does not run.
    if (!commitOpenEditor())
        return;
    if (onEditButtonClick)
        Widgets::guarded([&] { onEditButtonClick(); });
}

void DBGrid::stepPickValue(int column)
{
    Field *f = columnField(column);
    const QStringList &list = m_columns[column].pickList;
    if (!f || list.isEmpty() || !canModify() || m_columns[column].readOnly)
        return;
    Widgets::guarded([&] {
        const int at = int(list.indexOf(f->asString()));
        // The list goes round: in a list of three, position 2 leads to (2 + 1) % 3 = 0. A value
        // not in the list has position -1 and so leads to the first entry.
        const QString next = list[(at + 1) % list.size()];
        // A field takes a value only in a record being edited. A row already in editing or
        // insertion stays in that state.
        if (m_dataSet->state() == DataSetState::Browse)
            m_dataSet->edit();
        f->setValue(next);
    });
}

void DBGrid::deleteCurrentRow()
{
    // Only the presence of a row is tested here. keyPressEvent() tests m_allowDelete and
    // canModify() before it calls this.
    if (!m_dataSet || !m_dataSet->isActive() || m_dataSet->isEmpty())
        return;
    if (Dialogs::askYesNo(QStringLiteral("删除当前记录吗?"), Dialogs::Icon::Question))
        Widgets::guarded([&] { m_dataSet->remove(); });
}

// --- events ---

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    // The owner's handler comes first and can take any key by returning true.
    if (onKeyDown && onKeyDown(event))
        return;
    const int key = event->key();
    // The keypad's Enter carries its own modifier; without removing it, that key would not count
    // as a plain Enter.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        if (m_enterAsTab) {
            moveToNextCell();
            return;
        }
        if (m_rowSelect || m_readOnly) {
            event->ignore(); // the window's default button
            return;
        }
    }
    if (key == Qt::Key_F2 && mods == Qt::NoModifier) {
        const int col = selectedIndex();
        if (col >= 0 && col < m_columns.size() && m_columns[col].editButton) {
            editButtonClick();
            return;
        }
    }
    if (key == Qt::Key_F && mods == Qt::ControlModifier && m_findEnabled) {
        showFindDialog();
        return;
    }
    if (key == Qt::Key_Delete && mods == Qt::ControlModifier && m_allowDelete && canModify()) {
        deleteCurrentRow();
        return;
    }
    if (key == Qt::Key_Escape) {
        // Left unaccepted, the key travels on to the window, where a dialog can close on it. An
        // open editor sees Esc before the grid does.
        event->ignore();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool DBGrid::tabKey(QKeyEvent *ke)
{
    const int key = ke->key();
    const auto mods = ke->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if ((key != Qt::Key_Tab && key != Qt::Key_Backtab)
        || (mods != Qt::NoModifier && mods != Qt::ControlModifier))
        return false;
    // Shift+Tab may arrive as Backtab or as Tab with Shift held; both go backwards. Shift is left
    // out of the modifiers tested above for that reason.
    const bool forward = key == Qt::Key_Tab && !(ke->modifiers() & Qt::ShiftModifier);
    if (mods == Qt::ControlModifier) {
        // Ctrl+Tab leaves the grid at once.
        if (commitOpenEditor())
            focusNextPrevChild(forward);
    } else {
        tabTo(forward);
    }
    return true;
}

// Reading has to happen before the base class works out the target, because it stops at the last
// row the model has.
QModelIndex DBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Keys that go past the rows read so far read on first: Ctrl+End the rest, Down and Page
    // Down the next block.
    if (m_model && m_dataSet->isActive() && m_dataSet->canFetchMore()) {
        const int row = currentIndex().row();
        const int rows = m_model->rowCount();
        // An estimate of the rows in one page, never less than 1: a viewport of 400 pixels with
        // rows of 25 gives 16. With 100 rows read, Page Down from row 84 on reads more first, as
        // 84 + 16 reaches 100.
        const int page = std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
        if (cursorAction == MoveEnd && (modifiers & Qt::ControlModifier))
            Widgets::guarded([&] { m_dataSet->fetchAll(); });
        else if ((cursorAction == MoveDown && row + 1 >= rows)
                 || (cursorAction == MovePageDown && row + page >= rows))
            Widgets::guarded([&] { m_dataSet->fetchMore(); });
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

void DBGrid::paintEvent(QPaintEvent *event)
{
    // The background the viewport would have filled itself, then the cells over it.
    {
        // This painter ends with its block, before the base class opens another on the same
        // viewport. Since the viewport is marked opaque, leaving this fill out would keep old
        // pixels wherever no cell is drawn.
        QPainter p(viewport());
        p.fillRect(event->rect(), viewport()->palette().brush(viewport()->backgroundRole()));
    }
    QTableView::paintEvent(event);
}

bool DBGrid::event(QEvent *event)
{
    // The window closes: a dataset reading on demand lets go of the database.
    if (event->type() == QEvent::Hide && m_dataSet && m_dataSet->canFetchMore()
        && !window()->isVisible())
        Widgets::guarded([&] { m_dataSet->releaseRead(); });
    // Tab moves within the row before it moves to another control.
    if (event->type() == QEvent::KeyPress) {
        // Tab is caught here because QWidget::event() uses it to change the focus before
        // keyPressEvent() would see it.
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) {
            if (onKeyDown && onKeyDown(ke))
                return true;
            if (tabKey(ke))
                return true;
        }
    }
    return QTableView::event(event);
}

// Returns true when the grid has used the key and the editor must not see it. Keys from plain
// editors come through the delegate's filter, those from a combo's line edit through the grid's
// own.
bool DBGrid::editorKeyPress(QKeyEvent *ke)
{
    QWidget *editor = m_editor;
    if (!editor)
        return false;
    const auto mods = ke->modifiers() & ~Qt::KeypadModifier;
    if (auto *box = qobject_cast<QComboBox *>(editor);
        box && box->completer() && box->completer()->popup()->isVisible())
        return false;
    if (onKeyDown && onKeyDown(ke))
        return true;
    switch (ke->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods != Qt::NoModifier)
            break;
        if (m_enterAsTab)
            moveToNextCell();
        else
            commitOpenEditor();
        // Enter counts as used even when the text was refused, so the editor does not handle it a
        // second time.
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return tabKey(ke);
    case Qt::Key_F2:
        if (mods == Qt::NoModifier) {
            editButtonClick();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

bool DBGrid::eventFilter(QObject *watched, QEvent *event)
{
    // The edit of a pick-list cell's combo box.
    QWidget *editor = m_editor;
    // Tab while the list of completions is open takes the completion chosen there and moves on
    // as from the cell (the list itself would send the key past the grid, with no column exit).
    if (auto *box = qobject_cast<QComboBox *>(editor);
        box && event->type() == QEvent::KeyPress && box->completer() && watched == box->completer()->popup()) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->key() != Qt::Key_Tab && ke->key() != Qt::Key_Backtab)
            return QTableView::eventFilter(watched, event);
        QAbstractItemView *list = box->completer()->popup();
        // The highlighted completion goes into the edit before tabKey() writes the editor, so the
        // chosen text is stored rather than the typed part of it.
        if (const QModelIndex chosen = list->currentIndex(); chosen.isValid())
            box->setEditText(chosen.data(box->completer()->completionRole()).toString());
        list->hide();
        tabKey(ke);
        return true;
    }
    if (editor && event->type() == QEvent::KeyPress && watched != editor
        && editor->isAncestorOf(qobject_cast<QWidget *>(watched))
        && editorKeyPress(static_cast<QKeyEvent *>(event)))
        return true;
    return QTableView::eventFilter(watched, event);
}

// Stepping to the next pick value comes first and replaces both the owner's handler and the
// opening of an editor.
void DBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index.column() < m_columns.size()
        && m_columns[index.column()].dblClickNextValue) {
        stepPickValue(index.column());
        return;
    }
    if (onDblClick) {
        Widgets::guarded([&] { onDblClick(); });
        if (m_rowSelect || m_readOnly)
            return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void DBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The view asks to close the editor after its text was written, whether or not it was taken.
    // Not passing the request to the base class is what keeps a refused editor and its text on
    // screen.
    if (editor && editor == m_refusedEditor) {
        if (hint != QAbstractItemDelegate::RevertModelCache) {
            // Left with a text its field refused (the focus went elsewhere): it stays open.
            queueRefusal();
            return;
        }
        // Esc: the user gives the typed text up.
        m_refusedEditor = nullptr;
        m_refusalQueued = false;
    }
    // Cleared before the base class disposes of the editor, so no later key or commit uses it.
    if (editor == m_editor)
        m_editor = nullptr;
    QTableView::closeEditor(editor, hint);
}

void DBGrid::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    m_refusedEditor = nullptr; // the view lets go of the removed rows' editors
    // Counted before the base call, which moves the current cell. The rowsRemoved connection in
    // setDataSet() takes it off again.
    ++m_structural; // the view is about to move its current cell off the removed row
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

namespace {

// A scroll bar's range and steps for the viewport's extent along it, as the table sets them:
// by whole sections or by pixels.
void setScrollRange(QScrollBar *bar, QHeaderView *header, int extent, bool perItem)
{
    int inView = 0; // the last sections that fit in the extent
    // Counted from the end, since the last scroll position must show the last sections. Ten rows
    // of 25 pixels in an extent of 110 give inView 4: four rows use 100, and a fifth would need
    // 125.
    for (int used = 0, v = header->count() - 1; v >= 0; --v) {
        const int logical = header->logicalIndex(v);
        if (header->isSectionHidden(logical))
            continue;
        used += header->sectionSize(logical);
        if (used > extent)
            break;
        ++inView;
    }
    // At least one, so a section larger than the viewport can still be scrolled to and the page
    // step is not zero.
    inView = std::max(inView, 1);
    if (perItem) {
        const int shown = header->count() - header->hiddenSectionCount();
        // For those ten rows the range is 0 to 6, each step one row.
        bar->setRange(0, std::max(0, shown - inView));
        bar->setPageStep(inView);
        bar->setSingleStep(1);
        if (inView >= shown)
            header->setOffset(0);
    } else {
        bar->setPageStep(extent);
        // By pixels, the same rows are 250 long and the range is 0 to 140, with a single step of
        // 110 / 5 = 22.
        bar->setRange(0, std::max(0, header->length() - extent));
        bar->setSingleStep(std::max(extent / (inView + 1), 2));
    }
}

} // namespace

void DBGrid::updateGeometries()
{
    // Setting the margins and the scroll bars below resizes the viewport, which comes back here;
    // the outer call lays out again when the viewport changed under it.
    if (m_layingOut)
        return;
    m_layingOut = true;
    // The table lays out for a viewport without the footer's strip and may cut the scroll
    // position to that shorter range; it is put back once the range is right.
    const int scrolled = verticalScrollBar()->value();
    // The footer row takes its own strip under the rows, so no row can sit under it.
    const int h = m_footer && m_footerVisible ? m_footer->rowHeight() : 0;
    // A bar that comes or goes changes the viewport the pass laid out for; the next pass lays
    // out for the viewport with that bar, and the third is at rest (a bar the rows or columns
    // need with the other bar shown stays needed).
    for (int pass = 0; pass < 3; ++pass) {
        QTableView::updateGeometries(); // the header margins, with none at the bottom
        if (!m_footer)
            break;
        const int laidOutWidth = viewport()->width();
        QMargins margins = viewportMargins();
        // After the table has reset the bottom margin to 0, this is the whole footer height. If
        // the margin already holds the footer, nothing is taken off twice.
        const int strip = h - margins.bottom(); // what the footer takes off the viewport
        // The scroll ranges for the viewport above the footer, set before the footer's margin so
        // that the scroll area shows the bars they need: the table's ranges, for the taller
        // viewport, would hide the vertical bar that these show again, over and over.
        QSize extent = viewport()->size() - QSize(0, strip);
        if (h > 0) {
            // The size the viewport would have with no scroll bars at all. If rows and columns
            // both fit in it, bars still on show from before are not counted, so they can go away.
            const QSize max = maximumViewportSize() - QSize(0, strip);
            if (horizontalHeader()->length() <= max.width()
                && verticalHeader()->length() <= max.height())
                extent = max; // no bars
            setScrollRange(horizontalScrollBar(), horizontalHeader(), extent.width(),
                           horizontalScrollMode() == ScrollPerItem);
            setScrollRange(verticalScrollBar(), verticalHeader(), extent.height(),
                           verticalScrollMode() == ScrollPerItem);
        }
        if (margins.bottom() != h) {
            margins.setBottom(h);
            setViewportMargins(margins);
        }
        const QRect vg = viewport()->geometry();
        // What the table derived from the taller viewport: the row header's height.
        if (h > 0 && !verticalHeader()->isHidden())
            verticalHeader()->setGeometry(isRightToLeft() ? vg.right() + 1
                                                          : vg.left() - margins.left(),
                                          vg.top(), verticalHeader()->width(), vg.height());
        // The footer lies just below the viewport, in the strip the bottom margin left free, and
        // has the viewport's width so that its cells line up with the columns.
        m_footer->setGeometry(vg.left(), vg.bottom() + 1, vg.width(), h);
        m_footer->setVisible(m_footerVisible);
        m_footer->update();
        // At rest when the viewport really has the size the ranges were set for and the width the
        // table laid out for. Without a footer the table's own layout is final after one pass.
        if (h == 0 || (vg.size() == extent && vg.width() == laidOutWidth))
            break;
    }
    if (h > 0)
        verticalScrollBar()->setValue(scrolled);
    m_layingOut = false;
}

void DBGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QTableView::scrollTo(index, hint);
}

// --- find and print ---

bool DBGrid::findNext(const QString &text, int column, bool wholeCell)
{
    if (!m_model || text.isEmpty())
        return false;
    // Rows not read yet would be missed, so all are read first; if that fails, the search ends.
    if (m_dataSet->canFetchMore() && !Widgets::guarded([&] { m_dataSet->fetchAll(); }))
        return false;
    const int rows = m_model->rowCount();
    const int start = m_model->currentRow();
    for (int i = 1; i <= rows; ++i) {
        // The search starts after the current row, goes round the end and tries the current row
        // last. With 5 rows and row 3 current, the order is 4, 0, 1, 2, 3; with no current row it
        // starts at 0.
        const int r = ((start < 0 ? -1 : start) + i + rows) % rows;
        for (int c = 0; c < m_model->columnCount(); ++c) {
            if ((column >= 0 && c != column) || isColumnHidden(c))
                continue;
            // The text compared is the one shown, with its format, so an amount is found as it
            // appears on screen. The leftmost matching cell of a row is taken, and the next search
            // moves on to another row.
            const QString cell = m_model->index(r, c).data(Qt::DisplayRole).toString();
            const bool hit = wholeCell ? cell.compare(text, Qt::CaseInsensitive) == 0
                                       : cell.contains(text, Qt::CaseInsensitive);
            if (hit) {
                setCurrentCell(r, c);
                // A hit counts only if the dataset really went to that row; a refused editor or a
                // failed move can hold the cursor back.
                return m_model->currentRow() == r;
            }
        }
    }
    return false;
}

void DBGrid::showFindDialog()
{
    GridFindDialog dialog(this);
    Dialogs::runModal(dialog);
}

// Builds the report from the grid as it stands: visible columns, current widths, titles, formats
// and footer. It holds no data, only expressions on a dataset named GRID, which printPreview()
// attaches under that name.
ReportTemplate DBGrid::printTemplate(const QString &pageHeader) const
{
    ReportTemplate t;
    t.name = pageHeader;
    QList<int> cols;
    double total = 0;
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].visible) {
            cols.append(c);
            // A grid without a model has no header sections and their width reads 0; the width
            // from the column settings is used then.
            total += pixelsToMm(columnWidth(c) > 0 ? columnWidth(c) : m_columns[c].width);
        }
    double usable = t.page.width - t.page.marginLeft - t.page.marginRight;
    // The page is turned before anything is shrunk. On a page of 210 by 297 with side margins of
    // 10, columns of 250 mm exceed 190 but fit the 277 of the turned page at full size; columns of
    // 400 mm are scaled by 277 / 400.
    if (total > usable) {
        t.page.orientation = ReportPage::Orientation::Landscape;
        std::swap(t.page.width, t.page.height);
        usable = t.page.width - t.page.marginLeft - t.page.marginRight;
    }
    // Columns are only ever narrowed. A grid narrower than the page keeps its own width.
    const double scale = total > usable ? usable / total : 1.0;
    QList<double> x, w;
    double pos = 0;
    for (int c : cols) {
        const double mm = pixelsToMm(columnWidth(c) > 0 ? columnWidth(c) : m_columns[c].width) * scale;
        x.append(pos);
        w.append(mm);
        pos += mm;
    }
    auto text = [](const QRectF &r, const QString &s, Qt::Alignment a, int frames, bool bold) {
        ReportObject o;
        o.rect = r;
        o.text = s;
        o.alignment = a | Qt::AlignVCenter;
        o.frames = frames;
        o.font.bold = bold;
        return o;
    };

    ReportBand title;
    title.type = ReportBand::Type::Title;
    title.height = 12;
    ReportObject head = text(QRectF(0, 0, usable, 10), pageHeader, Qt::AlignHCenter, 0, true);
    head.font.size = 14;
    title.objects.push_back(head);
    t.bands.push_back(title);

    const bool twoLevel = hasTwoLevelTitles();
    const double rowH = 6;
    ReportBand header;
    header.type = ReportBand::Type::ColumnHeader;
    header.height = twoLevel ? 2 * rowH : rowH;
    for (int i = 0; i < cols.size(); ++i) {
        const int c = cols[i];
        const QString upper = upperTitle(c);
        // As on screen, a column without an upper title fills both rows of a two-level header.
        if (upper.isEmpty()) {
            header.objects.push_back(text(QRectF(x[i], 0, w[i], header.height), lowerTitle(c),
                                          Qt::AlignHCenter, ReportObject::FrameAll, true));
            continue;
        }
        // The upper cell is added once, at the first column of its group, with the width of the
        // whole group. Neighbours are taken among the printed columns, so a hidden column between
        // two of the same title does not split them.
        if (i == 0 || upperTitle(cols[i - 1]) != upper) {
            double span = 0;
            for (int j = i; j < cols.size() && upperTitle(cols[j]) == upper; ++j)
                span += w[j];
            header.objects.push_back(text(QRectF(x[i], 0, span, rowH), upper, Qt::AlignHCenter,
                                          ReportObject::FrameAll, true));
        }
        header.objects.push_back(text(QRectF(x[i], rowH, w[i], rowH), lowerTitle(c),
                                      Qt::AlignHCenter, ReportObject::FrameAll, true));
    }
    t.bands.push_back(header);

    ReportBand rows;
    rows.type = ReportBand::Type::MasterData;
    rows.dataset = QStringLiteral("GRID");
    rows.height = rowH;
    for (int i = 0; i < cols.size(); ++i) {
        const GridColumn &c = m_columns[cols[i]];
        const Field *f = columnField(cols[i]);
        const bool numeric = f && isNumeric(f->dataType());
        ReportObject o = text(QRectF(x[i], 0, w[i], rowH),
                              c.field.isEmpty() ? QString()
                                                : QStringLiteral("[GRID.\"%1\"]").arg(c.field),
                              numeric ? Qt::AlignRight : Qt::AlignLeft, ReportObject::FrameAll,
                              false);
        // A field with its own onGetText may return any text, so only the column's format is used
        // for it, not the field's.
        o.format = f && !f->onGetText ? Widgets::displayFormatOf(*f, c.displayFormat) : c.displayFormat;
        rows.objects.push_back(o);
    }
    t.bands.push_back(rows);

    if (m_footerVisible) {
        ReportBand footer;
        footer.type = ReportBand::Type::Summary;
        footer.height = rowH;
        for (int i = 0; i < cols.size(); ++i) {
            const GridColumn &c = m_columns[cols[i]];
            QString s = c.footerText;
            ReportObject o;
            if (s.isEmpty() && c.footerSum && !c.field.isEmpty()) {
                // The report adds up the rows itself as it prints them; the grid's cached sums are
                // not used. A fixed footerText goes before the sum here too.
                o = text(QRectF(x[i], 0, w[i], rowH), QStringLiteral("[SUM(GRID.\"%1\")]").arg(c.field),
                         Qt::AlignRight, ReportObject::FrameAll, true);
                const Field *f = columnField(cols[i]);
                o.format = f ? Widgets::displayFormatOf(*f, c.displayFormat) : c.displayFormat;
            } else {
                // Columns with neither text nor sum still get an empty framed cell, so the footer
                // row has no holes.
                o = text(QRectF(x[i], 0, w[i], rowH), s, Qt::AlignLeft, ReportObject::FrameAll, true);
            }
            footer.objects.push_back(o);
        }
        t.bands.push_back(footer);
    }
    return t;
}

void DBGrid::printPreview(const QString &pageHeader)
{
    if (!m_dataSet || !m_dataSet->isActive())
        return;
    Widgets::guarded([&] {
        m_dataSet->checkBrowseMode();
        Report report;
        report.setTemplate(printTemplate(pageHeader));
        report.setFileName(pageHeader);
        // The source is declared outside the inner block, so it still exists while the preview is
        // open.
        DataSetSource source(*m_dataSet);
        report.attachDataSource(QStringLiteral("GRID"), &source);
        // Preparing the report walks through the dataset, so the user's row is noted first and the
        // attached controls are switched off for the walk.
        const int recNo = m_dataSet->recNo();
        m_dataSet->disableControls();
        struct Restore
        {
            DataSet &ds;
            int recNo;
            ~Restore()
            {
                // In a destructor, so the controls come back on and the row is restored even if
                // prepare() throws. The number is tested because there may be no current row, or
                // fewer rows than before.
                ds.enableControls();
                if (recNo > 0 && recNo <= ds.recordCount())
                    ds.setRecNo(recNo);
            }
        };
        {
            // The block ends before the preview opens, so the grid works again and stands on its
            // old row while the user looks at the pages.
            Restore restore{*m_dataSet, recNo};
            report.prepare();
        }
        report.showPreview(window());
    });
}
