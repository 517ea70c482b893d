// The navigator bar: its buttons, their actions on the dataset and when each is enabled.
#include "DBNavigator.h"

#include "DBGrid.h"
#include "DataSet.h"
#include "Dialogs.h"

#include <QHBoxLayout>
#include <QToolButton>

// Drives one dataset from a row of ten buttons and keeps each button's enabled state in step with
// it. The observer defined here turns every dataset notification into a call of updateButtons(),
// which works out all ten states afresh instead of tracking changes. In the other direction a
// press goes through click(), which runs the dataset call under Widgets::guarded and then tells
// the owner through onClick. Both directions share m_dataSet, which is null while nothing is
// attached, and the observer has to be registered with exactly that dataset.
class DBNavigator::Observer : public DataSetObserver
{
public:
    explicit Observer(DBNavigator &nav) : m_nav(nav) {}
    void dataSetReset() override { m_nav.updateButtons(); }
    void rowInserted(int) override { m_nav.updateButtons(); }
    void rowRemoved(int) override { m_nav.updateButtons(); }
    void currentChanged(int) override { m_nav.updateButtons(); }
    void stateChanged(DataSetState) override { m_nav.updateButtons(); }
    void dataSetDestroyed() override
    {
        // Cleared before the update, so that updateButtons() finds no dataset and disables
        // everything, and the destructor later does not call into a destroyed object.
        m_nav.m_dataSet = nullptr;
        m_nav.updateButtons();
    }

private:
    DBNavigator &m_nav;
};

namespace {

// The three tables run in parallel with m_buttons: entry i belongs to NavButton(i), so a new or
// moved button must change in all of them and in the enabled array of updateButtons().
const char *const kGlyphs[] = {"|◀", "◀", "▶", "▶|", "+", "−", "✎", "✔", "✖", "↻"};
const char *const kHints[] = {"第一条", "前一条", "后一条", "最后条", "插入",
                              "删除",   "修改",   "保存",   "取消",   "刷新"};
const char *const kNames[] = {"nbFirst", "nbPrior", "nbNext", "nbLast",   "nbInsert",
                              "nbDelete", "nbEdit", "nbPost", "nbCancel", "nbRefresh"};

} // namespace

DBNavigator::DBNavigator(QWidget *parent)
    : QWidget(parent), m_observer(std::make_unique<Observer>(*this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (int i = 0; i < 10; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(kNames[i]));
        b->setText(QString::fromUtf8(kGlyphs[i]));
        b->setToolTip(QString::fromUtf8(kHints[i]));
        b->setAutoRaise(true);
        b->setMinimumWidth(30);
        // Reached with Tab and pressed with Space or Enter, as every button is.
        b->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(b);
        m_buttons.append(b);
        connect(b, &QToolButton::clicked, this, [this, i] { click(NavButton(i)); });
    }
    Widgets::enterPressesButtons(this);
    updateButtons();
}

// A dataset that outlives the bar would otherwise keep a pointer to the observer, which dies with
// it.
DBNavigator::~DBNavigator()
{
    if (m_dataSet)
        m_dataSet->removeObserver(m_observer.get());
}

// Detaches from the old dataset before attaching to the new one, so passing the same dataset again
// leaves one registration. Null detaches and disables every button.
void DBNavigator::setDataSet(DataSet *dataSet)
{
    if (m_dataSet)
        m_dataSet->removeObserver(m_observer.get());
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->addObserver(m_observer.get());
    updateButtons();
}

// The list sets the order as well as the choice, because all buttons leave the layout and the
// listed ones are added back in turn. Hidden buttons stay in m_buttons, so indexing by NavButton
// keeps working.
void DBNavigator::setVisibleButtons(const QList<NavButton> &buttons)
{
    auto *layout = static_cast<QHBoxLayout *>(this->layout());
    for (QToolButton *b : m_buttons) {
        layout->removeWidget(b);
        b->hide();
    }
    for (NavButton which : buttons) {
        QToolButton *b = m_buttons[int(which)];
        layout->addWidget(b);
        b->show();
    }
}

void DBNavigator::setHints(const QStringList &hints)
{
    // A shorter list leaves the remaining tooltips as they were, and surplus hints are ignored.
    for (int i = 0; i < m_buttons.size() && i < hints.size(); ++i)
        m_buttons[i]->setToolTip(hints[i]);
}

QToolButton *DBNavigator::button(NavButton which) const
{
    return m_buttons[int(which)];
}

bool DBNavigator::isButtonEnabled(NavButton which) const
{
    return m_buttons[int(which)]->isEnabled();
}

void DBNavigator::updateButtons()
{
    const bool active = m_dataSet && m_dataSet->isActive();
    const DataSetState state = active ? m_dataSet->state() : DataSetState::Inactive;
    const bool editing = state == DataSetState::Edit || state == DataSetState::Insert;
    const bool canModify = active && !m_dataSet->readOnly();
    const int rec = active ? m_dataSet->recNo() : 0;
    // Rows read so far, and whether more are to come: a dataset reading on demand is not read
    // to its end for the buttons' sake.
    const int read = active ? m_dataSet->fetchedRecordCount() : 0;
    const bool more = active && m_dataSet->canFetchMore();
    // On row 1 with 50 rows read and more to come, only the forward pair is enabled; on row 50 it
    // stays enabled until canFetchMore() turns false.
    const bool notFirst =
        active && (rec > 1 || (editing && state == DataSetState::Insert && (read > 1 || more)));
    const bool notLast = active && (rec < read || more);
    const bool hasRows = active && (read > 0 || more);
    const bool enabled[10] = {
        notFirst, notFirst, notLast, notLast,
        canModify,                                    // insert
        canModify && hasRows,                         // delete
        canModify && !editing && hasRows,             // edit
        canModify && editing,                         // post
        canModify && editing,                         // cancel
        active,                                       // refresh
    };
    for (int i = 0; i < 10; ++i)
        m_buttons[i]->setEnabled(enabled[i]);
}

void DBNavigator::click(NavButton which)
{
    if (!m_dataSet || !isButtonEnabled(which))
        return;
    DataSet &ds = *m_dataSet;
    const bool done = Widgets::guarded([&] {
        switch (which) {
        case NavButton::First: ds.first(); break;
        case NavButton::Prior: ds.prior(); break;
        case NavButton::Next: ds.next(); break;
        case NavButton::Last: ds.last(); break;
        case NavButton::Insert: ds.insert(); break;
        case NavButton::Delete:
            // Answering no throws, which leaves the switch before remove() is reached.
            if (m_confirmDelete
                && !Dialogs::askYesNo(QStringLiteral("删除当前记录吗?"), Dialogs::Icon::Question))
                throw AbortError();
            ds.remove();
            break;
        case NavButton::Edit: ds.edit(); break;
        case NavButton::Post: ds.post(); break;
        case NavButton::Cancel: ds.cancel(); break;
        case NavButton::Refresh:
            ds.close();
            ds.open();
            break;
        }
    });
    // Runs whether or not the action succeeded.
    updateButtons();
    if (done && which == NavButton::Insert && m_insertGrid) {
        auto *grid = static_cast<DBGrid *>(m_insertGrid.data());
        grid->setSelectedIndex(m_insertColumn);
        grid->setFocus(Qt::OtherFocusReason);
    }
    if (done && onClick)
        Widgets::guarded([&] { onClick(which); });
}

// A null grid turns off the focus move after an insert.
void DBNavigator::setInsertFocus(DBGrid *grid, int column)
{
    m_insertGrid = grid;
    m_insertColumn = column;
}
