// Un_DM: the charging data module: the connection of the charging, dictionary, staff and parameter
// windows, its scratch queries, and the parameter table's read and write procedures.
#pragma once

#include "Connection.h"
#include "Query.h"

#include <QString>
#include <cstdint>

class MemDataSet;

class TDM
{
public:
    TDM();
    ~TDM();

    Connection ADOConnection1;
    Query tmpqry; // one-off statements of many windows and of ZD_CONFIG
    Query aQry;   // the prescription lines the stock posting reads

    // ID of the ZD_CONFIG row of key; 10 when the row is missing, 0 when its ID is empty.
    // A database error reaches the caller.
    std::int32_t GetConfigValue(const QString &key);

    // Appends every row of query to table (creating table's storage when it is not open), field
    // by field by name; a table field the query lacks gets 0.
    void QueryToClientDataSet(DataSet &query, MemDataSet &table);
    // Appends every row of table to query, copying the data fields both have by name; the
    // query's own new-row events run first.
    void ClientDataSetToQuery(MemDataSet &table, DataSet &query);
    // Makes sure the charge item "90001" ("其他费") exists for the rounding line.
    void EnsureOtherFeeItem();
};

// ZD_CONFIG key := value, inserting a missing row first. False when a write failed (the read
// that decides whether the row exists throws on a database error).
bool SetConfigValue(const QString &key, std::int32_t value);

// What to check when the database file cannot be used: the "DBPath" of the system's section
// of win.ini, which gives its folder. Both data modules' connections tell it.
QString DatabaseFileAdvice();

// The instance created by the start-up (and by tests); null before.
extern TDM *DM;
