// Un_pdsr: the stock count entry window "盘点输入": a count sheet's lines with the book quantity
// at their last post, the counted quantity and a unit price, typed or loaded by a code range,
// saved in one batch, reopened while open and printed from "PDDK.rmf".
#pragma once

#include "DataSetSource.h"
#include "FunctionWindows.h"
#include "Query.h"
#include "Report.h"

#include <QString>
#include <optional>

class DateEdit;
class DBGrid;
class ProgressBar;
class QLineEdit;
class QPushButton;
class TitlePanel;

class Tfrm_pdsr : public FunctionWindow
{
    Q_OBJECT

public:
    explicit Tfrm_pdsr(QWidget *owner = nullptr);

public slots:
    void FormShow() override;
    void RzBitBtn1Click(); // "新增单据"
    void RzBitBtn2Click(); // "保存单据"
    void RzBitBtn3Click(); // "关闭"
    void RzBitBtn4Click(); // "打印"
    void RzBitBtn5Click(); // "载入药品"
    void RzBitBtn6Click(); // "修改单据"

protected:
    void done(int result) override;

private:
    void ADOQDAfterOpen();
    void ADOQDNewRecord();
    void ADOQDCalcFields();
    void ADOQDBeforePost();
    void DBGridEh1ColExit(int column);
    void DBGridEh1EditButtonClick();
    std::optional<QString> RMReport1GetValue(const QString &name) const;

    // The item search with the line's code; false when the user cancelled or chose nothing.
    bool searchGoods();
    // A sheet that may take lines under its number: none of its lines is confirmed. Refusals
    // are told with text.
    bool sheetIsOpen(const QString &number, bool mustExist);

    bool FModifying = false; // the sheet on screen was reopened: its save consumes no number

    Query ADOQD;     // the lines; changes cached until the save
    Query ADOTable3; // every charge item (charging connection), for the look-ups
    Query ADOtmp;    // the bulk load's goods (charging connection)
    DataSetSource m_reportRows{ADOQD};
    Report RMReport1;

    TitlePanel *RzPanel1;
    QPushButton *RzBitBtn1; // "新增单据"
    QPushButton *RzBitBtn5; // "载入药品"
    QPushButton *RzBitBtn6; // "修改单据"
    QPushButton *RzBitBtn2; // "保存单据"
    QPushButton *RzBitBtn4; // "打印"
    QPushButton *RzBitBtn3; // "关闭"
    QLineEdit *RzEdit1;      // the sheet number, read-only
    DateEdit *RzDateTimeEdit1; // the count date of new lines
    QLineEdit *RzEdit2;      // the bulk load's first code
    QLineEdit *RzEdit3;      // the bulk load's last code
    ProgressBar *pbar;
    DBGrid *DBGridEh1;
};

extern Tfrm_pdsr *frm_pdsr;
