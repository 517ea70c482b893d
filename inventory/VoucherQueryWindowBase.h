// VoucherQueryWindowBase: what the issue, receipt and count queries share: the voucher list by
// date (receipts also by supplier), the lines of the selected voucher, and its reprint from the
// stored template of its kind.
#pragma once

#include "DataSetSource.h"
#include "DBGrid.h"
#include "FunctionWindows.h"
#include "Query.h"
#include "Report.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

class DateEdit;
class QComboBox;
class QGroupBox;
class QPushButton;
class QSplitter;
class TitlePanel;

enum class VoucherKind { Issue, Receipt, Count };

// The statement of a voucher list: every voucher of the kind, open and confirmed alike; a
// receipt only with a supplier row, and of that supplier when one is given; from and to limit
// the voucher's day (a count sheet's: any of its lines'), both days included, an empty one
// setting no limit. The days are bound as a range on the bare date column, so its index serves.
struct VoucherListStatement
{
    QString sql;
    QVariantList params;
};
VoucherListStatement VoucherListSql(VoucherKind kind, const QString &supplier,
                                    const std::optional<QDate> &from, const std::optional<QDate> &to);

// What sets one query window apart from its twins.
struct VoucherQuerySetup
{
    VoucherKind kind;
    const char *objectName;      // "frm_xscx"
    const char *caption;         // window caption and title panel
    const char *dateLabel;       // "出库日期"
    QList<GridColumn> listColumns;
    const char *lineSql;         // the lines of one voucher, parameter :dh
    QStringList quantityFields;  // shown as plain numbers, without an amount format
    const char *lineGridName;    // "DBGridEh2"
    QList<GridColumn> lineColumns;
    const char *reportKey;       // "CKD.rmf"
    const char *reportDataSet;   // the name the template reads the lines under
};

class VoucherQueryWindowBase : public FunctionWindow
{
    Q_OBJECT

public slots:
    void FormShow() override;
    void RzBitBtn1Click(); // "刷新"
    void RzBitBtn4Click(); // "打印"
    void RzBitBtn5Click(); // "关闭"

protected:
    VoucherQueryWindowBase(QWidget *owner, const VoucherQuerySetup &setup);

    // The report's variables ("\"DH\"" with its quotes); an unanswered name prints empty.
    virtual std::optional<QString> RMReport1GetValue(const QString &name) const = 0;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // A field of the selected voucher as text, empty when the list is closed or empty.
    QString voucherText(const QString &field) const;
    // What every voucher with a header row answers alike: "DH" its number, "RQ" its day
    // ("YYYY-MM-DD") and "CZY" who saved it; empty texts with an empty list.
    std::optional<QString> headerVariable(const QString &name) const;

    Query &lines() { return ADOQuery2; }
    Query &goods() { return ADOTable3; }
    DBGrid *lineGrid() const { return m_lineGrid; }

private:
    // Shows the lines of the list's current voucher (none when the list is empty).
    void ADOQuery1AfterOpen();
    void DBGridEh1DrawColumnCell(int row, int column, CellColors &colors);
    void refresh();

    VoucherKind m_kind;
    QString m_reportKey;

    Query ADOQuery1; // the voucher list; nothing is written through it
    Query ADOQuery2; // the lines of the selected voucher
    Query ADOTable3; // the goods (ZD_YP) for the names, on the charging connection
    DataSetSource m_reportLines{ADOQuery2};
    Report RMReport1;
    QString m_shownDh; // the voucher whose lines are shown
    bool m_linesShown = false;

    TitlePanel *RzPanel1;
    QPushButton *RzBitBtn1; // "刷新"
    QPushButton *RzBitBtn4; // "打印"
    QPushButton *RzBitBtn5; // "关闭"
    QGroupBox *RzGroupBox1; // "查询条件"
    QComboBox *RzComboBox1 = nullptr; // the supplier (receipts only)
    DateEdit *RzDateTimeEdit1; // from
    DateEdit *RzDateTimeEdit2; // to
    DBGrid *DBGridEh1;         // the voucher list
    QSplitter *m_splitter;
    DBGrid *m_lineGrid;
};
