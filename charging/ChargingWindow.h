// Un_qtsf: the front-desk charging window "门诊前台收费": a cashier charges one outpatient after
// another, keyboard only: the patient header, the prescription lines priced as they are entered,
// the charge's numbers, its save in one transaction with its invoice, and the keys of the desk.
#pragma once

#include "FunctionWindows.h"
#include "InvoiceVariables.h"
#include "MemDataSet.h"
#include "Money.h"
#include "Query.h"
#include "Report.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class CustomerDisplayLink;
class DataSet;
class DateEdit;
class DBComboBox;
class DBEdit;
class DBGrid;
class QAction;
class QCloseEvent;
class QCheckBox;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

class TFrm_qtsf : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrm_qtsf(QWidget *owner = nullptr);
    ~TFrm_qtsf() override;

    // Sends one command to the customer display ("XM:张三", "YS:12.30", "JF:50.00", "EXIT"); dropped
    // silently while the window has no link to it.
    void SendToScreen(const QString &command);
    // Where held charges are written and looked for: the running program's folder unless told.
    void setProgramFolder(const QString &folder);

public slots:
    void FormShow() override;

private slots:
    // The compute ("计算费用&F3") and the save ("保存&F12").
    void bsSkinButton1Click();
    void bsSkinButton3Click();
    // The invoice of the computed charge on screen ("打印发票&F11", hidden; the save after its
    // commit). A charge on account prints none.
    void bsSkinButton4Click();
    void RzBitBtn1Click();
    void N1Click();
    void ckzkClick();
    void bsSkinDBLookupComboBox1ButtonClick();
    void dbhtdwButtonClick();
    // Held prescriptions: hold ("暂存处方"), recall ("提取处方") and the hidden "清除暂存".
    void RzButton1Click();
    void RzButton2Click();
    void RzButton3Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // --- creation and end ---
    // Opens the link to the customer display when there are two or more monitors, keeping the
    // cursor on the first one.
    void FormCreate();
    // Frees the payment confirmation; the compute makes it again when it is missing.
    void FormDestroy();
    // Closing the window: a line not yet written is asked about, the numbers of an unsaved
    // charge go back to their counters, and the display is told to end.
    void FormCloseQuery(bool &canClose);

    // --- the save and the invoice ---
    // The checks of the save, in their order; false, after the message, when one fails.
    bool SaveChecksPass();
    // The deposit mark of the header by the payment and the deposit panel, and the header rows
    // without a name dropped; nothing is written.
    void PrepareHeader(const QString &payment, bool depositShown);
    // Writes the charge in one transaction: its amounts per invoice item, the closing of the
    // name's open deposits, the header, the lines and the stock they take. False, after the
    // warning, when anything failed: then nothing of it is written and it can be saved again.
    bool WriteCharge(bool closeDeposits);
    // What the invoice shows, from the charge on screen as it is now.
    InvoiceContents ChargeInvoice() const;
    // The invoice's variables; none for a name that is none of the invoice's.
    std::optional<QString> RMReport1GetValue(const QString &name) const;

    // --- the compute ---
    // With 0: the work table afresh, the unit's percents, each line's amount added to its
    // invoice item; returns the lines' total. With an adjustment (yuan): appends the rounding
    // line on "90001" and adds it to its invoice item; returns the line's amount.
    Money SumCharges(Money adjustment);
    // The first line, in browse mode, whose code is no charge item's; false when every line's is.
    bool FindLineWithoutItem();
    // --- numbering ---
    // The next number of a counter ("MZH", "CFID", "SFID"); empty, after the error box naming
    // the counter, when none could be drawn.
    QString NextNumber(const QString &key);
    // Gives the last drawn number of a counter back; a refusal is not reported.
    void ReturnNumber(const QString &key);
    // Draws the outpatient number into the header; false when none could be drawn.
    bool bsSkinEdit2ButtonClick();

    // --- the charge on screen ---
    // Rebuilds the work table and opens a fresh charge with new numbers. False, with nothing
    // open and the reason shown, when no charge could be opened.
    bool NewCharge();
    void OpenChargeData();
    void CloseChargeData();
    bool GetDepositTotal();
    std::int64_t GetDiscountPercent(const QString &invoiceItem) const;
    void ApplyUnitDiscounts(std::int64_t unitId);
    // The pick list over list; on OK the header's field takes the chosen row's column (not
    // posted). False when nothing was picked.
    bool PickIntoHeader(Query &list, QStringView column, QStringView field);
    // New prescription, charge and outpatient numbers, in this order, for the recalled charge
    // (the last header row) and its lines; runs only while FRecalled. Throws a silent stop when
    // a number could not be drawn.
    void RenumberRecalled();

    // --- dataset events ---
    void ADOQuerySFNewRecord(DataSet &dataSet);
    void ADOQuerySFAfterInsert(DataSet &dataSet);
    QString ADOQuerySFYSGetText(const Field &field) const;
    void ADOQueryCFNewRecord(DataSet &dataSet);
    void ADOQueryCFBeforePost(DataSet &dataSet);
    void ADOQueryCFCalcFields(DataSet &dataSet);
    void ADOQueryFYNewRecord(DataSet &dataSet);

    // --- leaving the header's controls ---
    void bsSkinEdit1Exit();
    // The hidden outpatient-number edit: the patient's name to the display.
    void bsSkinEdit2Exit();
    void bsSkinDBLookupComboBox1Exit();
    void dbhtdwExit();
    void ckzkExit();
    void ckzkKeyPress();

    // --- the line grid ---
    void bsSkinDBGrid1ColExit(int column);
    bool bsSkinDBGrid1KeyDown(QKeyEvent *event);
    void bsSkinDBGrid1EditButtonClick();
    // The charge-item search started with text; the chosen item into the current line.
    void SearchChargeItem(const QString &text);
    // The chosen item into the current line: code, discounted price, quantity 1.
    void TakeChargeItem(const QString &code, Money listPrice, const QString &invoiceItem);
    void ShowStock(const QString &code);

    // The window sees the keys before its controls: F3 and F12. True when the key was used.
    bool FormKeyDown(QKeyEvent *event);
    // Enter in the header's fields, the payment box and the invoice items: the next control.
    bool bsSkinEdit2KeyPress(QKeyEvent *event);
    // An open cell editor's text into its field, as a post of the line would take it.
    bool CommitLineEditor();
    // A typed price (or quantity) whose line amount, with the line's quantity (or price), the
    // currency cannot hold: the message that refuses it.
    std::optional<QString> CheckLineAmount(const QString &text, bool price) const;
    // Runs an exit handler once the focus has moved on (not when another window took it).
    void QueueExit(void (TFrm_qtsf::*handler)());
    // Moves the focus from code: the control being left runs no exit handler.
    void FocusQuietly(QWidget *widget);
    void BuildControls();

    // --- datasets, all on the charging connection ---
    Query ADOQuerySF; // the charge header, cached until the save
    Query ADOQueryCF; // the prescription lines, cached until the save
    Query ADOQueryFY; // amounts per invoice item, written as posted
    Query ADOQueryFP; // the work table MZ_FYTMP, cached and never written back
    Query ADOQuery1;  // the doctors
    Query ADOQuery2;  // the contract units (id as BM)
    Query ADOQTmp;    // counters, work-table rebuild, line look-up, deposits
    Query cdstmp;     // the item of a line's shown fields, the unit percents
    MemDataSet CDSBH; // the header of a held prescription
    MemDataSet CDSCF; // the lines of a held prescription
    Report RMReport1; // the invoice
    // The conversation with the customer display, for as long as the window lives.
    std::unique_ptr<CustomerDisplayLink> DdeClientConv1;

    // --- controls ---
    QGroupBox *GroupBox1;                 // "门诊信息"
    DBEdit *bsSkinEdit1;                  // 姓名 XM
    DBEdit *bsSkinEdit2;                  // 门诊号 MZH (hidden)
    DBComboBox *bsSkinDBComboBox2;        // 性别 XB
    DBEdit *bsSkinEdit4;                  // 年龄 NL
    DBEdit *bsSkinDBLookupComboBox1;      // 医生 YS, shows the doctor's name
    QCheckBox *ckzk;                      // "折扣（输入处方前确定）"
    QLabel *lbhtdw;                       // "合同单位"
    DBEdit *dbhtdw;                       // HTDW
    DBEdit *bsSkinEdit5;                  // 收费号 SFID (hidden)
    DBEdit *bsSkinEdit7;                  // 处方号 CFID (hidden)
    QLabel *Label2;                       // "发票日期"
    DateEdit *RzDateTimeEdit1;
    QFrame *YJPanel;                      // the open deposit
    QLineEdit *RzEdit1;                   // "已交押金"
    QLineEdit *RzEdit2;                   // "尚需金额"
    QPushButton *RzButton3;               // "清除暂存" (hidden)
    QPushButton *RzButton1;               // "暂存处方"
    QPushButton *RzButton2;               // "提取处方"
    QPushButton *bsSkinButton1;           // "计算费用&F3"
    QPushButton *bsSkinButton3;           // "保存&F12"
    DBGrid *bsSkinDBGrid2;                // the invoice items ("发票金额")
    DBComboBox *bsSkinDBComboBox1;        // 收费方式 SFFS
    QLabel *bsSkinHJJE;                   // the total
    QPushButton *bsSkinButton4;           // "打印发票&F11" (hidden)
    QPushButton *RzBitBtn1;               // "关闭"
    QGroupBox *GroupBox2;                 // the lines
    QLabel *Label1;                       // the stock of the last item entered
    DBGrid *bsSkinDBGrid1;                // the lines
    QMenu *PopupMenu1;
    QAction *N1;                          // "删除"

    // --- state ---
    std::int64_t FCFID = 0; // prescription number of the charge on screen
    QString FSFID;          // charge number of the charge on screen
    std::int64_t FMZH = 0;  // outpatient number last drawn
    bool FComputed = false; // computed since the lines last changed
    bool FSaved = false;    // the charge on screen is committed
    Money FTotal;           // total of the last compute
    Money FDeposit;         // open deposit of the name at the last name exit
    bool FLineDirty = false; // the lines changed state since their last post or cancel
    bool FRecalled = false; // the charge on screen came from a held prescription
    QString FProgramFolder; // where the held prescriptions lie
    bool FQuietFocus = false;    // a focus move from code: no exit handler runs
    bool FLookupErrorQueued = false;
};

extern TFrm_qtsf *Frm_qtsf;
