// Un_ystj, Un_selfystj, Un_yscf, Un_selfyscf, Un_selfrtj, Un_dwtj: the doctor income and
// prescription analysis windows (by invoice item and by statistics item), the daily doctor report
// and the contract-unit statistics, each a member of the shared statistics window.
#pragma once

#include "StatisticsWindowBase.h"

// "医生收入统计[按发票项目]": each doctor's amounts per invoice item.
class Tfrm_ystj : public StatisticsWindow
{
    Q_OBJECT
public:
    explicit Tfrm_ystj(QWidget *owner = nullptr);
};

// "医生收入统计[按定义项目]": each doctor's amounts per statistics item.
class Tfrm_selfystj : public StatisticsWindow
{
    Q_OBJECT
public:
    explicit Tfrm_selfystj(QWidget *owner = nullptr);
};

// "医生处方分析[按发票项目]": each patient's amounts per invoice item, all doctors or one.
class Tfrm_yscf : public StatisticsWindow
{
    Q_OBJECT
public:
    explicit Tfrm_yscf(QWidget *owner = nullptr);
};

// "医生处方分析[按定义项目]": each patient's amounts per statistics item, all doctors or one.
class Tfrm_selfyscf : public StatisticsWindow
{
    Q_OBJECT
public:
    explicit Tfrm_selfyscf(QWidget *owner = nullptr);
};

// "医生处方日报表[按自定义]": the amounts of each day per statistics item, all doctors or one.
class Tfrm_selfrtj : public StatisticsWindow
{
    Q_OBJECT
public:
    explicit Tfrm_selfrtj(QWidget *owner = nullptr);
};

// "合约单位统计[按发票项目]": each contract unit's amounts per invoice item.
class Tfrm_dwtj : public StatisticsWindow
{
    Q_OBJECT
public:
    explicit Tfrm_dwtj(QWidget *owner = nullptr);
};

extern Tfrm_ystj *frm_ystj;
extern Tfrm_selfystj *frm_selfystj;
extern Tfrm_yscf *frm_yscf;
extern Tfrm_selfyscf *frm_selfyscf;
extern Tfrm_selfrtj *frm_selfrtj;
extern Tfrm_dwtj *frm_dwtj;
