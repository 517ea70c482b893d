// The navigator bar over a dataset: first, prior, next, last, insert, delete, edit, post, cancel
// and refresh, each enabled when its action makes sense (post and cancel only while editing).
// The buttons take the focus like any button: Tab reaches them, Space and Enter press them.
#pragma once

#include "WidgetSupport.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class DataSet;
class DBGrid;
class QToolButton;

enum class NavButton { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

class DBNavigator : public QWidget
{
    Q_OBJECT

public:
    explicit DBNavigator(QWidget *parent = nullptr);
    ~DBNavigator() override;

    void setDataSet(DataSet *dataSet);
    DataSet *dataSet() const { return m_dataSet; }

    // The buttons shown, in the bar's order (all ten by default).
    void setVisibleButtons(const QList<NavButton> &buttons);
    // Hints of the ten buttons in NavButton order; by default "第一条", "前一条", "后一条",
    // "最后条", "插入", "删除", "修改", "保存", "取消", "刷新".
    void setHints(const QStringList &hints);
    QToolButton *button(NavButton which) const;
    bool isButtonEnabled(NavButton which) const;

    // Runs a button's action as a click does; onClick follows a successful action.
    void click(NavButton which);
    // Run after the navigator has done a button's own action (not when the action failed).
    std::function<void(NavButton)> onClick;
    // New rows are typed in grid: after an insert the focus goes to its column (before onClick).
    void setInsertFocus(DBGrid *grid, int column = 0);
    // The delete button asks "删除当前记录吗?" first (on by default).
    void setConfirmDelete(bool on) { m_confirmDelete = on; }

    void updateButtons();

private:
    class Observer;

    DataSet *m_dataSet = nullptr;
    std::unique_ptr<Observer> m_observer;
    QList<QToolButton *> m_buttons;
    bool m_confirmDelete = true;
    QPointer<QWidget> m_insertGrid; // a DBGrid
    int m_insertColumn = 0;
};
