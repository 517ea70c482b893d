// Un_bbc: the report format centre: the stored report templates with their print modes, and the
// designer opened on one of them, whose saves go back into the template's row.
#pragma once

#include "FunctionWindows.h"
#include "Query.h"

#include <QString>
#include <QStringList>
#include <optional>

class DBGrid;
class QLabel;
class QPushButton;
class ReportTemplate;

// The print modes a template's row may hold: 0 not printed, 1 preview first, 2 printed at once.
// The message that refuses any other text typed for one, or none for 0, 1 and 2.
std::optional<QString> CheckPrintMode(const QString &text);

// The page size as a ZDBB row holds it, in tenths of a millimetre (2100 for 210 mm).
int PageSizeInTenths(double mm);

// What a template's own texts use: its variables with their quotes ("\"XM\"") and its fields
// as DS."FIELD" (sums and group fields included), each once, in the order first met.
struct TemplateVocabulary
{
    QStringList variables;
    QStringList fields;
};
TemplateVocabulary VocabularyOf(const ReportTemplate &tpl);

// What the window that prints the template stored under key gives it: the variables it answers
// and the fields of the datasets it attaches. The invoices' windows also answer each invoice
// item's code in quotes and the slots "FY1" to "FYn", one for each of the n invoice items.
// Nothing for a key no window prints.
TemplateVocabulary WindowVocabulary(const QString &key, const QStringList &invoiceItemCodes);

class Tfrm_bbc : public FunctionWindow
{
    Q_OBJECT

public:
    explicit Tfrm_bbc(QWidget *owner = nullptr);

    // Opens the list of templates in the order of FLAG.
    void FormShow() override;

public slots:
    void RzBitBtn1Click();
    void BitBtn1Click();
    void BitBtn2Click();

private:
    // The designer's save (saveAs false) and save-as: the template and its first page's size
    // into the current row, written at once. Tells the designer the template was not saved
    // after save-as, so that it goes on to offer a file as well.
    bool RMDesigner1SaveReport(const ReportTemplate &tpl, bool saveAs);
    // The invoice items' codes in code order, which the invoices' windows answer.
    static QStringList InvoiceItemCodes();

    Query cdsBBdes;

    QLabel *TitlePanel1;
    QPushButton *RzBitBtn1; // 保存
    QPushButton *BitBtn1;   // 设计
    QPushButton *BitBtn2;   // 关闭
    DBGrid *DBGrid1;
    QLabel *StatusBar1;
};

extern Tfrm_bbc *frm_bbc;
