// Un_qtsf: the charging window's link to the customer display, over the display link's client.
#include "CustomerDisplayLink.h"

#include "DisplayLinkClient.h"

#include <QCoreApplication>

namespace {

// Carries the charging window's commands to the customer display: NewCustomerDisplayLink returns
// what the factory set beforehand makes, or else a ClientLink, which passes each call to its own
// DisplayLinkClient.
class ClientLink : public CustomerDisplayLink
{
public:
    explicit ClientLink(const QString &programFolder) { m_client.setProgramFolder(programFolder); }
    void open() override { m_client.openLink(); }
    void send(const QString &command) override { m_client.poke(command); }

private:
    DisplayLinkClient m_client;
};

CustomerDisplayLinkFactory &factory()
{
    static CustomerDisplayLinkFactory made;
    return made;
}

} // namespace

std::unique_ptr<CustomerDisplayLink> NewDisplayLinkClient(const QString &programFolder)
{
    return std::make_unique<ClientLink>(programFolder);
}

std::unique_ptr<CustomerDisplayLink> NewCustomerDisplayLink()
{
    // The factory is looked up on each call, so setting another affects only links made
    // afterwards.
    if (factory())
        return factory()();
    return NewDisplayLinkClient(QCoreApplication::applicationDirPath());
}

void SetCustomerDisplayLinkFactory(CustomerDisplayLinkFactory made)
{
    factory() = std::move(made);
}
