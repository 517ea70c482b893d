// Un_qtsf: the charging window's end of the link to the customer display (Sorquay): opened when
// the window is created on two or more monitors, fed one command at a time by SendToScreen.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class CustomerDisplayLink
{
public:
    virtual ~CustomerDisplayLink() = default;
    // Connects to the display, starting it when none answers. Reports nothing.
    virtual void open() = 0;
    // Sends one command ("XM:张三", "YS:12.30", "EXIT"). Without a link it is dropped silently.
    virtual void send(const QString &command) = 0;
};

// The link over the display link's client: the display program is started from programFolder.
std::unique_ptr<CustomerDisplayLink> NewDisplayLinkClient(const QString &programFolder);

// The link a new charging window takes: made by the factory set, else the display link's client
// starting Sorquay from the running program's own folder.
std::unique_ptr<CustomerDisplayLink> NewCustomerDisplayLink();

// Replaces the link new charging windows take (tests); an empty factory brings the real one back.
using CustomerDisplayLinkFactory = std::function<std::unique_ptr<CustomerDisplayLink>()>;
void SetCustomerDisplayLinkFactory(CustomerDisplayLinkFactory factory);
