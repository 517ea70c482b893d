// The inventory data module and its connection.
#include "Un_DMjxc.h"

#include "Pub_Var.h"

TDMjxc *DMjxc = nullptr;

TDMjxc::TDMjxc() : ADOConnection1(QStringLiteral("DMjxc")), aTmpQry(ADOConnection1), qry1(ADOConnection1)
{
    // Like the charging module, the path is taken each time the connection opens.
    ADOConnection1.setPathProvider([] { return DatabaseFileName(); });
    DMjxc = this;
}

TDMjxc::~TDMjxc()
{
    aTmpQry.close();
    qry1.close();
    if (DMjxc == this)
        DMjxc = nullptr;
}
