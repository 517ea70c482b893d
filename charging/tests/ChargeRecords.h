// Saved charges written with plain SQL for the query and refund tests: the charge row, its
// amounts per invoice item and its lines, as the charging window's save leaves them.
#pragma once

#include "TestDatabase.h"

#include <QString>
#include <vector>

struct ChargeAmount
{
    const char *item; // FYLB
    double amount;
};

struct ChargeLineRecord
{
    const char *code; // BM
    double quantity;
    double price;     // DJ charged
    double amount;    // FY
    double listPrice; // YDJ
};

struct ChargeRecord
{
    QString sfid;
    qint64 cfid = 1;
    QString name = QStringLiteral("张三");
    QString when = QStringLiteral("2024-03-05 10:20:30"); // RQ
    int state = 0;
    QString payment = QStringLiteral("现金");
    QString unit;                          // HTDW
    QString doctor = QStringLiteral("1001");
    QString sex = QStringLiteral("男");
    double total = 0;                      // FY
    QString deposit;                       // FPH
    std::vector<ChargeAmount> amounts;     // MZ_FY, state 0 unless the charge is voided
    std::vector<ChargeLineRecord> lines;   // MZ_CF
};

inline void InsertCharge(TestDatabase &db, const ChargeRecord &c)
{
    db.exec(QStringLiteral("INSERT INTO MZ_SF (SFID, CFID, XM, XB, YS, CZRY, RQ, SFFS, FY, SSFY, ZK, STATE, FPH, HTDW) "
                           "VALUES (?, ?, ?, ?, ?, '2001', ?, ?, ?, ?, 0, ?, ?, ?)"),
            {c.sfid, c.cfid, c.name, c.sex, c.doctor, c.when, c.payment, c.total, c.total, c.state,
             c.deposit.isEmpty() ? QVariant() : QVariant(c.deposit), c.unit.isEmpty() ? QVariant() : QVariant(c.unit)});
    for (const ChargeAmount &a : c.amounts)
        db.exec(QStringLiteral("INSERT INTO MZ_FY (SFID, FYLB, FY, STATE) VALUES (?, ?, ?, ?)"),
                {c.sfid, QString::fromLatin1(a.item), a.amount, c.state == 2 ? 2 : 0});
    for (const ChargeLineRecord &l : c.lines)
        db.exec(QStringLiteral("INSERT INTO MZ_CF (CFID, SFID, BM, ZL, DJ, FY, YDJ, STATE) VALUES (?, ?, ?, ?, ?, ?, ?, 0)"),
                {c.cfid, c.sfid, QString::fromLatin1(l.code), l.quantity, l.price, l.amount, l.listPrice});
}
