// Un_ystj, Un_selfystj, Un_yscf, Un_selfyscf, Un_selfrtj, Un_dwtj: what each statistics window
// differs in, and the windows themselves.
#include "StatisticsWindows.h"

// Turns one shared statistics window into six, each described by a constant row of settings
// instead of code of its own. Each constructor hands its row to the StatisticsWindow base and then
// passes its global pointer to setInstance. The rows are positional, so values must keep the field
// order of StatisticsMember: two swapped bools would still compile.
Tfrm_ystj *frm_ystj = nullptr;
Tfrm_selfystj *frm_selfystj = nullptr;
Tfrm_yscf *frm_yscf = nullptr;
Tfrm_selfyscf *frm_selfyscf = nullptr;
Tfrm_selfrtj *frm_selfrtj = nullptr;
Tfrm_dwtj *frm_dwtj = nullptr;

namespace {

using M = StatisticsMember;

// statistic, instance, caption, date label, centred, default period, doctor box, patient count
// (with the hidden "保存" and the CSV export), template file, "TITLE", "RQ", print dialog and
// progress window, day list, built-in template.
const M kDoctorIncome{Statistic::DoctorIncome, "frm_ystj", "医生收入统计", "收费日期:", false,
                      M::Period::TodayToTomorrow, M::Doctor::None, false, "YSTJ.rmf", "医生处方费用报表",
                      M::PeriodText::FromTo, false, false, false};
// Matches kDoctorIncome except for the statistic, the instance name and being centred; both name
// YSTJ.rmf, so a layout change there reaches both windows.
const M kOwnItemDoctorIncome{Statistic::OwnItemDoctorIncome, "frm_selfystj", "医生收入统计", "收费日期:", true,
                             M::Period::TodayToTomorrow, M::Doctor::None, false, "YSTJ.rmf", "医生处方费用报表",
                             M::PeriodText::FromTo, false, false, false};
// DoctorAndCount builds "RQ" from the doctor box and the patient count, so this row needs both
// switched on.
const M kAnalysis{Statistic::PrescriptionAnalysis, "frm_yscf", "医生处方分析", "日期:", true,
                  M::Period::CurrentMonth, M::Doctor::WhenTrimmedText, true, "YSFX.rmf", "医生处方分析报表",
                  M::PeriodText::DoctorAndCount, true, false, false};
const M kOwnItemAnalysis{Statistic::OwnItemPrescriptionAnalysis, "frm_selfyscf", "医生处方分析", "日期:", true,
                         M::Period::CurrentMonth, M::Doctor::WhenTrimmedText, true, "YSFX.rmf", "医生处方分析报表",
                         M::PeriodText::DoctorAndCount, true, false, false};
// With WhenAnyText a single blank in the doctor box already filters, while the analyses trim it to
// nothing and take all doctors.
const M kDailyReport{Statistic::DailyDoctorReport, "frm_selfrtj", "医生收入日统计", "收费日期:", true,
                     M::Period::CurrentMonth, M::Doctor::WhenAnyText, false, "YSRBB1.rmf", "医生处方日报表",
                     M::PeriodText::FromTo, false, true, false};
const M kContractUnits{Statistic::ContractUnits, "frm_dwtj", "合约单位费用统计", "收费日期:", true,
                       M::Period::CurrentMonth, M::Doctor::None, false, "DWTJ.rmf", "合约单位费用报表",
                       M::PeriodText::FromTo, false, false, true};

} // namespace

Tfrm_ystj::Tfrm_ystj(QWidget *owner) : StatisticsWindow(kDoctorIncome, owner)
{
    // Runs after the base constructor, so frm_ystj does not lead to this window while the base is
    // being built.
    setInstance(frm_ystj);
}

Tfrm_selfystj::Tfrm_selfystj(QWidget *owner) : StatisticsWindow(kOwnItemDoctorIncome, owner)
{
    setInstance(frm_selfystj);
}

Tfrm_yscf::Tfrm_yscf(QWidget *owner) : StatisticsWindow(kAnalysis, owner)
{
    setInstance(frm_yscf);
}

Tfrm_selfyscf::Tfrm_selfyscf(QWidget *owner) : StatisticsWindow(kOwnItemAnalysis, owner)
{
    setInstance(frm_selfyscf);
}

Tfrm_selfrtj::Tfrm_selfrtj(QWidget *owner) : StatisticsWindow(kDailyReport, owner)
{
    setInstance(frm_selfrtj);
}

Tfrm_dwtj::Tfrm_dwtj(QWidget *owner) : StatisticsWindow(kContractUnits, owner)
{
    setInstance(frm_dwtj);
}
