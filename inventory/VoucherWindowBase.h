// Un_xsd, Un_rksr: what the goods issue and receipt windows share: one voucher, a header and its
// lines, entered by code or through the search, saved in one batch, reopened while it is open,
// printed and confirmed into the stock.
#pragma once

#include "DataSetSource.h"
#include "DBGrid.h"
#include "FunctionWindows.h"
#include "Query.h"
#include "Report.h"
#include "VoucherRules.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class DBDateEdit;
class DBEdit;
class QGridLayout;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class TitlePanel;

// The captions and names that tell the twins apart.
struct VoucherWindowText
{
    QString caption;       // the window's title
    QString title;         // the title panel
    QString numberLabel;   // "出库单号"
    QString dateLabel;     // "出库日期"
    QString reopenButton;  // the object names of "修改单据" and "确认"
    QString confirmButton;
};

class VoucherWindowBase : public FunctionWindow
{
    Q_OBJECT

public:
    // "该单据已确认！", "库存过帐失败，单据未确认！" and the refusal of a number typed into
    // "修改单据" that names no open voucher.
    static const QString AlreadyConfirmedText;
    static const QString PostingFailedText;
    static const QString NoOpenVoucherText;

public slots:
    void FormShow() override;
    void RzBitBtn1Click(); // "新增单据"
    void RzBitBtn2Click(); // "保存单据"
    void RzBitBtn3Click(); // "关闭"
    void RzBitBtn4Click(); // "打印"

protected:
    VoucherWindowBase(QWidget *owner, const VoucherEntryKind &kind, const VoucherWindowText &text);

    // "修改单据" and "确认", whichever buttons the window gives them.
    void ReopenVoucher();
    void ConfirmVoucher();

    // --- what each twin adds ---
    // The grid's columns and the list of the code column's drop-down (called by the twin's
    // constructor, with the line query's fields defined first).
    void setLineColumns(const QList<GridColumn> &columns, const QList<GridColumn> &dropDown);
    // The header panel's layout, for the twin to place its controls: RzEdit1, the date edit and
    // the remark edit, with their labels from labelFor().
    QGridLayout *headerLayout() const { return m_headerLayout; }
    // Entry order: the header controls, then the grid and the buttons; firstFocus has the focus
    // when a voucher starts.
    void setEntryOrder(const QList<QWidget *> &headerControls, QWidget *firstFocus);
    // The labels of the shared header controls.
    QWidget *numberLabel() const { return m_numberLabel; }
    QWidget *dateLabel() const { return m_dateLabel; }
    QWidget *remarkLabel() const { return m_remarkLabel; }

    // Opening: the look-up tables the window lists (ADOTable3, and the receipt's suppliers first).
    virtual void openLookups();
    // A new voucher's header has opened (the issue inserts its row here).
    virtual void newHeaderOpened() {}
    // A line's goods were found by the typed code or chosen in the search (searched): the
    // line's prices from the goods' current row (the quantity becomes 1 after).
    virtual void takeGoods(const DataSet &goods, bool searched) = 0;
    // A column of the goods' current row; empty when there is none.
    static QVariant goodsValue(const DataSet &goods, QStringView field);
    // The time a new header is stamped with, to the second as it is stored.
    static QDateTime stampTime();
    // The twin's own report variables ("BZ", "SP").
    virtual std::optional<QString> headerVariable(const QString &name) const = 0;

    Query ADOQM;     // the header: one row, cached until the save
    Query ADOQD;     // its lines, cached until the save
    Query ADOTable3; // every charge item: the goods and their prices

    QLineEdit *RzEdit1;             // the voucher number
    DBDateEdit *RzDBDateTimeEdit1;  // SRRQ
    DBEdit *RzDBEdit1;              // BZ
    DBGrid *DBGridEh1;              // the lines

    void done(int result) override;

private:
    void NewVoucher();
    void ADOQMAfterOpen();
    void ADOQDNewRecord(DataSet &lines);
    void DBGridEh1ColExit(int column);
    void DBGridEh1EditButtonClick();
    bool DBGridEh1KeyDown(QKeyEvent *event);
    std::optional<QString> RMReport1GetValue(const QString &name) const;
    // The search over the charge items, from the line's code; true after OK.
    bool SearchGoods();
    // The goods drop-down of the code column.
    void DropGoodsDown();
    // The line being entered goes into the cache; an untouched new line is dropped.
    void postCurrentLine();
    void focusFirstEntry();

    const VoucherEntryKind &m_kind;
    bool FModifying = false;

    DataSetSource m_reportLines{ADOQD};
    Report RMReport1;

    TitlePanel *RzPanel1;
    QGridLayout *m_headerLayout;
    QWidget *m_numberLabel;
    QWidget *m_dateLabel;
    QWidget *m_remarkLabel;
    QPushButton *RzBitBtn1; // "新增单据"
    QPushButton *m_reopen;  // "修改单据"
    QPushButton *RzBitBtn2; // "保存单据"
    QPushButton *m_confirm; // "确认"
    QPushButton *RzBitBtn4; // "打印"
    QPushButton *RzBitBtn3; // "关闭"
    QWidget *m_firstEntry = nullptr;
    QList<GridColumn> m_dropDownColumns;
};
