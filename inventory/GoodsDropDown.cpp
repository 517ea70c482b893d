// Un_xsd, Un_rksr: the goods drop-down of the voucher grids' code column.
#include "GoodsDropDown.h"

#include "DataSet.h"
#include "WidgetSupport.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

// Pops up a list over a dataset the caller owns and lets the user pick a goods code by mouse or
// keyboard. The choice is simply the dataset's current row, so prepare() and typing move that
// shared cursor, and a rejected list doesn't put it back. Call prepare() before each showing, and
// read chosenCode() once the dialog is accepted. The dataset is held by reference and must outlive
// the list.
GoodsDropDown::GoodsDropDown(DataSet &goods, const QList<GridColumn> &columns, QWidget *parent)
    : QDialog(parent, Qt::Popup), m_goods(goods)
{
    setObjectName(QStringLiteral("GoodsDropDown"));
    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setRowSelect(true);
    DBGrid1->setGridReadOnly(true);
    DBGrid1->setColumns(columns);
    DBGrid1->setDataSet(&goods);
    DBGrid1->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(DBGrid1);
    int width = 24;
    for (const GridColumn &c : columns)
        width += c.width;
    resize(width, 260);
    connect(DBGrid1, &QAbstractItemView::clicked, this, &QDialog::accept);
}

bool GoodsDropDown::isDropDownKey(const QKeyEvent &key)
{
    // The keypad flag is masked because some platforms set it on arrow keys, which would defeat
    // the exact comparison with Alt.
    const auto mods = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Down && mods == Qt::AltModifier)
           || (key.key() == Qt::Key_F4 && mods == Qt::NoModifier);
}

void GoodsDropDown::prepare(const QRect &cell, const QString &text)
{
    m_typed.clear();
    if (m_goods.isActive() && !m_goods.isEmpty() && !goToCode(text.trimmed()))
        m_goods.first();
    // Under the cell, above it when the screen ends first.
    QPoint at = cell.bottomLeft() + QPoint(0, 1);
    if (const QScreen *screen = QGuiApplication::screenAt(cell.center())) {
        const QRect area = screen->availableGeometry();
        // With the cell's top at 900 and bottom at 919, a 260-high list would end at 1180; on a
        // screen ending at 1079 it moves up to 640.
        if (at.y() + height() > area.bottom())
            at.setY(cell.top() - height());
        // The left edge is applied last, so it wins when the list is wider than the screen.
        at.setX(std::max(area.left(), std::min(at.x(), area.right() - width())));
    }
    move(at);
    DBGrid1->setFocus();
}

QString GoodsDropDown::chosenCode() const
{
    if (!m_goods.isActive() || m_goods.isEmpty())
        return QString();
    return m_goods.fieldByName(u"BM").asString();
}

bool GoodsDropDown::goToCode(const QString &prefix)
{
    if (prefix.isEmpty() || !m_goods.isActive())
        return false;
    const Field &code = m_goods.fieldByName(u"BM");
    // The scan reads rows without moving the cursor, so a failed search leaves the selection
    // alone. Rows count from 0, record numbers from 1.
    for (int row = 0; row < m_goods.recordCount(); ++row) {
        if (m_goods.valueAt(row, code).toString().startsWith(prefix, Qt::CaseInsensitive)) {
            m_goods.setRecNo(row + 1);
            return true;
        }
    }
    return false;
}

bool GoodsDropDown::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const auto mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
            accept();
            return true;
        }
        if (isDropDownKey(*key) || key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        if (key->key() == Qt::Key_Backspace) {
            // Once the last character is gone the empty prefix matches nothing, and the current
            // row stays.
            m_typed.chop(1);
            Widgets::guarded([&] { goToCode(m_typed); });
            return true;
        }
        // Typing goes to the first code that starts with what was typed.
        const QString text = key->text();
        if (!text.isEmpty() && text.at(0).isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
            Widgets::guarded([&] {
                // A character that leads to no code is dropped: after "10", a failed "x" keeps
                // "10", so a following "2" searches for "102".
                if (goToCode(m_typed + text))
                    m_typed += text;
            });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
