// Rights: the operator's rights mask, bit by bit: the main window's action each bit enables and
// its entry in the staff window's check list.
#pragma once

#include <array>

struct RightEntry
{
    int bit;             // 0 to 27
    const char *action;  // the action it enables ("Actqtsf")
    const char *caption; // its entry in the staff window (UTF-8)
};

inline constexpr std::array<RightEntry, 28> Rights = {{
    {0, "Actqtsf", "处方收款"},
    {1, "Acttk", "处方退款"},
    {2, "Actcfcx", "处方查询"},
    {3, "Actsfjs", "收费结算"},
    {4, "Actsftj", "收费统计"},
    {5, "Actreport", "发票格式"},
    {6, "Actfpxm", "发票项目"},
    {7, "Actsfxm", "收费项目"},
    {8, "Actzdry", "人员维护"},
    {9, "Actdata", "参数设置"},
    {10, "Actystj", "医生收入统计[按发票项目]"},
    {11, "Actsp", "药品供应商"},
    {12, "Actrksr", "入库处理"},
    {13, "Actrkcx", "入库查询"},
    {14, "Actcksr", "出库处理"},
    {15, "Actckcx", "出库查询"},
    {16, "Actpdsr", "盘点输入"},
    {17, "Actpdsh", "盘点确认"},
    {18, "Actpdcx", "盘点查询"},
    {19, "Actkccx", "库存查询"},
    {20, "ActDJDT", "收费调价"},
    {21, "Actyscf", "医生处方分析[按发票项目]"},
    {22, "Actselfyscf", "医生处方分析[按定义项目]"},
    {23, "Actselfystj", "医生收入统计[按定义项目]"},
    {24, "Actselflb", "自定义统计项目"},
    {25, "Acthtdw", "合同单位"},
    {26, "Actdwzk", "合同单位折扣"},
    {27, "Actdwtj", "合同单位费用统计"},
}};

// Each entry stands at its own bit.
static_assert([] {
    for (int i = 0; i < int(Rights.size()); ++i)
        if (Rights[i].bit != i)
            return false;
    return true;
}());
