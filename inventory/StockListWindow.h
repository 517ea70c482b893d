// Un_kccx: the stock list "库存查询" and, in its alarm mode, the low-stock warning the main window
// shows once after login.
#pragma once

#include "DataSetSource.h"
#include "FunctionWindows.h"
#include "Query.h"
#include "Report.h"

#include <QString>
#include <QVariantList>
#include <optional>

class DBGrid;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class TitlePanel;

// The statement of the stock list: every goods with a stock row, its prices and amounts, by
// code. A first code limits the list to the codes from it to lastCode, both included, compared
// as text (an empty last code then lists nothing); lowOnly keeps the goods at or below their
// minimum stock (a goods without a minimum never is).
struct StockListStatement
{
    QString sql;
    QVariantList params;
};
StockListStatement StockListSql(const QString &firstCode, const QString &lastCode, bool lowOnly);

class Tfrm_kccx : public FunctionWindow
{
    Q_OBJECT

public:
    // Sets the window up for its mode and fills the list; a database error leaves the
    // constructor (no window is made).
    Tfrm_kccx(QWidget *owner, bool alarm);
    ~Tfrm_kccx() override;

    // The low-stock warning: the window in alarm mode and the number of goods it lists.
    static FunctionWindow *NewStockAlarm(QWidget *owner, int &rows);

public slots:
    void RzBitBtn1Click();
    void RzBitBtn4Click();
    void RzBitBtn5Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<QString> RMReport1GetValue(const QString &name) const;
    // Builds the statement from the conditions and opens the list again; errors reach the caller.
    void refresh();
    // Spreads the visible columns over the grid's width, the summed ones wide enough for their sum.
    void fitColumns();

    bool m_alarm;
    Query ADOQuery1; // the list; nothing is written through it
    DataSetSource m_reportRows{ADOQuery1};
    Report RMReport1;

    TitlePanel *RzPanel1;
    QGroupBox *RzGroupBox1; // "查询条件"
    QLineEdit *RzEdit1;     // first code
    QLineEdit *RzEdit2;     // last code
    QCheckBox *ckhKC;       // "低于最低库存记录"
    QPushButton *RzBitBtn1; // "刷新"
    QPushButton *RzBitBtn4; // "打印"
    QPushButton *RzBitBtn5; // "关闭"
    QGroupBox *RzGroupBox2; // "查询结果"
    DBGrid *DBGridEh1;
    QList<int> m_designWidths;
};

extern Tfrm_kccx *frm_kccx;
