// The inventory data module: the connection of the inventory datasets, the stored report
// templates and the stock list, and the inventory services.
#pragma once

#include "Connection.h"

class TDMjxc
{
public:
    TDMjxc();
    ~TDMjxc();

    Connection ADOConnection1;
};

extern TDMjxc *DMjxc;
