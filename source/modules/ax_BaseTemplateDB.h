// ax_BaseTemplateDB: TaxTemplateDB, the page template whose datasets reach the host's
// application server through a private local connection. Components with an empty
// published "RemoteServer" get the connection when the project arrives; the project's
// IAppServer goes into the connection before OnInitializeItf fires; action 3 closes every
// owned dataset, query manager and connection and drops the server.
#pragma once

#include "data/LocalConnection.h"
#include "modules/ax_BaseTemplate.h"

class TaxTemplateDB : public TaxTemplate {
public:
    ZV_COMPONENT(TaxTemplateDB, TaxTemplate)
    explicit TaxTemplateDB(TComponent* AOwner);
    ~TaxTemplateDB() override;

    // The base's hand-over of the project, then an empty "RemoteServer" gets the connection.
    // (Data navigator hints: no navigator class exists in this platform yet.)
    void SetCompFormat(TComponent* Component) override;
    void DoOnSetProjectItf(IUnknown* Project) override;
    void CloseConnections() override;

    TLocalConnection* LocalConnection() const { return connection_; }

private:
    TLocalConnection* connection_;
};
