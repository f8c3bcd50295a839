// ax_ModalTemplateDB: TaxModalTemplateDB, the modal template whose datasets reach the host's
// application server through a private local connection. A new project puts the connection
// into every owned component's published "RemoteServer" (replacing what was there) and the
// project's IAppServer into the connection; action 3 closes the data and drops the server.
#pragma once

#include "data/LocalConnection.h"
#include "modules/ax_ModalTemplate.h"

class TaxModalTemplateDB : public TaxModalTemplate {
public:
    ZV_COMPONENT(TaxModalTemplateDB, TaxModalTemplate)
    explicit TaxModalTemplateDB(TComponent* AOwner);
    ~TaxModalTemplateDB() override;

    // Nothing for the project already held; else the connection goes in, then the
    // template's.
    void Set_Project(IUnknown* Project) override;
    // The template's. (Data navigator hints: no navigator class exists in this platform.)
    void SetCompFormat(TComponent* Component) override;
    // The log line, then every owned dataset closed and the connection's server dropped.
    void CloseConnections() override;

    TLocalConnection* LocalConnection() const { return connection_; }

private:
    TLocalConnection* connection_;
};

// Puts Connection into Component's published object property "RemoteServer" when its class
// has one that takes a local connection; with KeepBound a value already there stays.
void SetRemoteServerOf(TComponent* Component, TLocalConnection* Connection, bool KeepBound);
