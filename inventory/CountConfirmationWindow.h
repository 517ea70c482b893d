// Un_pdsh: the count confirmation window "盘点单确认": the open count sheets, the lines of the
// chosen one with their gain or loss and its value in colour, the "PDD.rmf" print, and the
// confirmation that sets the stock on hand to the counted quantities.
#pragma once

#include "DataSetSource.h"
#include "FunctionWindows.h"
#include "Query.h"
#include "Report.h"

#include <QString>
#include <optional>

class DBGrid;
class QPushButton;
class QSplitter;
class TitlePanel;
struct CellColors;

class TFrm_pdsh : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrm_pdsh(QWidget *owner = nullptr);

public slots:
    void FormShow() override;
    void RzBitBtn1Click(); // "刷新"
    void RzBitBtn2Click(); // "确认"
    void RzBitBtn4Click(); // "打印"
    void RzBitBtn5Click(); // "关闭"

private:
    void ADOQuery1AfterOpen();
    void DBGridEh2DrawColumnCell(int row, int column, CellColors &colors) const;
    std::optional<QString> RMReport1GetValue(const QString &name) const;
    // The number of the sheet the list's cursor is on; empty when none is listed.
    QString currentSheet() const;

    Query ADOQuery1; // the open sheets
    Query ADOQuery2; // the chosen sheet's lines
    Query ADOTable3; // every charge item (charging connection), for the look-ups
    DataSetSource m_reportRows{ADOQuery2};
    Report RMReport1;

    TitlePanel *RzPanel1;
    QPushButton *RzBitBtn1; // "刷新"
    QPushButton *RzBitBtn2; // "确认"
    QPushButton *RzBitBtn4; // "打印"
    QPushButton *RzBitBtn5; // "关闭"
    QSplitter *Splitter1;
    DBGrid *DBGridEh1; // the sheets
    DBGrid *DBGridEh2; // the lines
};

extern TFrm_pdsh *Frm_pdsh;
