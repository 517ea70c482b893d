// WorkstationJobs: what a workstation of the two-workstation test does, round after round, on
// its own process: the front desk's charges and the back office's confirmations, price
// adjustments and statistics. Each piece of work done is told to the test as one line:
//     charge SFID CFID MZH GOODS:QTY,... AT        a charge saved and posted off the stock (AT: when, ms)
//     returned SFID CFID                           a charge closed unsaved (every fourth), its numbers given back
//     receipt DH | count DH                        a voucher or count sheet confirmed
//     adjust up|down PERCENT                       the prices of the invoice item "02" adjusted
//     statistics ROWS                              the doctor statistics and the daily report run
//     held FROM TO                                 the write lock held (ms), as a long save would
//     failed WHAT: WHY                             and the job ends
#pragma once

#include "Money.h"

#include <QString>
#include <QStringList>
#include <functional>

class Workstation;

// The day every workstation works on.
inline constexpr int kWorkYear = 2024, kWorkMonth = 3, kWorkDay = 5;

// How long the back office holds the write lock once: well below the busy timeout (5 s).
inline constexpr int kLockHeldMs = 2000;

// The goods a charge takes off the stock (their stock starts at kStockAtStart) and the
// services priced by the invoice item "02" that the back office adjusts.
QStringList ChargedGoods();
QStringList AdjustedServices();
inline constexpr int kStockAtStart = 1000;
// What one receipt voucher brings of its goods.
inline constexpr int kReceivedQuantity = 5;

// The receipt voucher and the count sheet of round n of the back office ("R001", "P001").
QString ReceiptOfRound(int round);
QString CountOfRound(int round);
// The goods the count sheet of round n counts (none of them is charged) and its count.
QString CountedGoodsOfRound(int round);
int CountedQuantityOfRound(int round);

struct WorkstationJob
{
    const char *name;
    // Runs rounds of the job; desk tells the front desks apart (the patients' names). False
    // after a failure, which it has told.
    std::function<bool(Workstation &w, int rounds, int desk)> run;
};

const WorkstationJob *FindWorkstationJob(const QString &name);
