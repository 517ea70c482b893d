// The inventory data module: the connection of the inventory datasets, the stored report
// templates and the stock list, and the inventory services.
#pragma once

#include "Connection.h"
#include "Query.h"

class TDMjxc
{
public:
    TDMjxc();
    ~TDMjxc();

    Connection ADOConnection1;
    Query aTmpQry; // one-off statements of the inventory services, the purge and initialisation
    Query qry1;    // read while aTmpQry writes a statement per row
};

extern TDMjxc *DMjxc;
