// Un_xsd, Un_rksr: the goods drop-down of a voucher grid's code column: the charge items listed
// with their code and name (the issue also with the price), dropped down with Alt+Down or F4 in
// the code cell; the chosen code goes into the line.
#pragma once

#include "DBGrid.h"

#include <QDialog>
#include <QList>
#include <QString>

class DataSet;
class QKeyEvent;

class GoodsDropDown : public QDialog
{
    Q_OBJECT

public:
    // A list over goods (a dataset with BM) in columns; its cursor is the list's.
    GoodsDropDown(DataSet &goods, const QList<GridColumn> &columns, QWidget *parent);

    // Places the list under cell (global coordinates) on the first goods whose code starts
    // with text (the first goods when none does, or text is empty).
    void prepare(const QRect &cell, const QString &text);
    // The code of the goods chosen (the current row), empty when the list is empty.
    QString chosenCode() const;

    // True for the keys that drop a list down: Alt+Down and F4.
    static bool isDropDownKey(const QKeyEvent &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Moves to the first goods whose code starts with prefix; false when none does.
    bool goToCode(const QString &prefix);

    DataSet &m_goods;
    DBGrid *DBGrid1;
    QString m_typed; // what was typed since the list dropped down
};
