// dmSrvReportTemplateDB: TSrvReportTemplateDB, the report template whose datasets reach the
// host's application server through a private local connection. A new project puts the
// connection into every owned component's empty published "RemoteServer" (a server bound
// elsewhere on purpose is kept), hands the project to each component and the project's
// IAppServer to the connection; action 3 closes the data and drops the server.
#pragma once

#include "data/LocalConnection.h"
#include "modules/dmSrvReportTemplate.h"

class TSrvReportTemplateDB : public TSrvReportTemplate {
public:
    ZV_COMPONENT(TSrvReportTemplateDB, TSrvReportTemplate)
    explicit TSrvReportTemplateDB(TComponent* AOwner);
    ~TSrvReportTemplateDB() override;

    void Set_Project(IUnknown* Project) override;
    // Every owned dataset closed, the connection's server dropped, then the log line.
    void CloseConnections() override;

    TLocalConnection* LocalConnection() const { return connection_; }

private:
    TLocalConnection* connection_;
};
