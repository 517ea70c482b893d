// Un_ystj, Un_selfystj, Un_yscf, Un_selfyscf, Un_selfrtj, Un_dwtj: the window the doctor
// statistics, the daily doctor report and the contract-unit statistics share: a date range, a
// statistic run at opening and on "统计", its report laid out by a template file and shown in
// the window, "打印" and "关闭"; the doctor box and the patient count where a member has them.
#pragma once

#include "DoctorStatistics.h"
#include "FunctionWindows.h"
#include "Query.h"
#include "Report.h"
#include "ReportCsvExport.h"

#include <QString>
#include <memory>
#include <optional>

class DataSetSource;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class ReportPreviewWidget;

// What one member of the family differs in.
struct StatisticsMember
{
    enum class Period { TodayToTomorrow, CurrentMonth };
    enum class Doctor {
        None,              // no doctor box
        WhenTrimmedText,   // filters when the box's text, trimmed, is not empty (analyses)
        WhenAnyText,       // filters when the box holds any text, blanks too (daily report)
    };
    enum class PeriodText {
        FromTo,            // "YYYY-MM-DD--YYYY-MM-DD"
        DoctorAndCount,    // doctor box, "[病人数:N个病人]    日期：" and the from date
    };

    Statistic statistic;
    const char *objectName; // the window's instance name
    const char *caption;
    const char *dateLabel;
    bool centred;           // centred on the main window; else at its designed place
    Period period;
    Doctor doctor;
    bool patientCount;      // the count, the hidden "保存" and the CSV export (analyses)
    const char *templateFile;
    const char *title;      // the answer to "TITLE"
    PeriodText periodText;
    bool printDialog;       // print dialog and progress window when printing
    bool dayList;           // the daily report's TmpRQ
    bool builtInTemplate;   // a template of its own, loaded when the window is made
};

class StatisticsWindow : public FunctionWindow
{
    Q_OBJECT

public:
    StatisticsWindow(const StatisticsMember &member, QWidget *owner);
    ~StatisticsWindow() override;

    const StatisticsMember &member() const { return m_member; }

    // The report's answer to a template variable, asked with its quotes ("\"RQ\"").
    std::optional<QString> RMReport1GetValue(const QString &name) const;

public slots:
    void FormShow() override;
    void RzBitBtn1Click();   // "统计"
    void RzBitBtn3Click();   // "打印"
    void RzBitBtn2Click();   // "关闭"
    void RzBitBtn4Click();   // hidden "保存": the template held by the report to a file
    void RzButtonEdit1ButtonClick(); // the doctor box's button or F2: the doctor look-up
    void RzButtonEdit1Exit();        // the focus leaves the doctor box: the doctor validation
    void FillDateTable();            // the daily report's day list
    void ADOQDataAfterOpen();        // the daily report's day shown "YYYY.MM.DD"

private:
    std::optional<QString> doctorCondition() const;
    void loadTemplateFile();

    StatisticsMember m_member;

    Query ADOQData;                  // the report rows
    std::unique_ptr<Query> ADOys;    // the doctors (members with a doctor box)
    std::unique_ptr<Query> ADOQTmpRQ; // the day list (daily report)
    Report RMReport1;
    std::unique_ptr<DataSetSource> RMDBDataSet1;
    std::optional<ReportCsvExport> RMCSVExport1; // the report's CSV export (analyses)

    QLabel *Label1;
    QDateEdit *RzDateTimeEdit1;
    QDateEdit *RzDateTimeEdit2;
    QLineEdit *RzButtonEdit1 = nullptr;
    QLabel *Label2 = nullptr;        // "病人数:"
    QLabel *Label3 = nullptr;        // the patient count
    QPushButton *RzBitBtn1;
    QPushButton *RzBitBtn3;
    QPushButton *RzBitBtn2;
    QPushButton *RzBitBtn4 = nullptr;
    ReportPreviewWidget *RMPreview1;
};
