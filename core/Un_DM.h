// The charging data module: the connection of the charging, dictionary, staff and parameter
// windows, and the parameter table's read and write procedures.
#pragma once

#include "Connection.h"

#include <QString>
#include <cstdint>
#include <memory>

class TDM
{
public:
    TDM();
    ~TDM();

    Connection ADOConnection1;

    // ID of the ZD_CONFIG row of key; 10 when the row is missing, 0 when its ID is empty.
    // A database error reaches the caller.
    std::int32_t GetConfigValue(const QString &key);
};

// ZD_CONFIG key := value, inserting a missing row first. False when a write failed (the read
// that decides whether the row exists throws on a database error).
bool SetConfigValue(const QString &key, std::int32_t value);

// The instance created by the start-up (and by tests); null before.
extern TDM *DM;
