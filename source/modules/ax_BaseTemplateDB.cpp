#include "modules/ax_BaseTemplateDB.h"

#include "platform/db/AppServer.h"

TaxTemplateDB::TaxTemplateDB(TComponent* AOwner)
    : TaxTemplate(AOwner), connection_(new TLocalConnection(nullptr)) {}

TaxTemplateDB::~TaxTemplateDB() {
    // The form's components go first: they may still point at the connection. They are told
    // first that they are going, so none of them rebuilds a window of the page meanwhile.
    Destroying();
    DestroyComponents();
    delete connection_;
}

void TaxTemplateDB::SetCompFormat(TComponent* Component) {
    TaxTemplate::SetCompFormat(Component);
    if (!Component) return;
    const TPropInfo* info = GetPropInfo(Component, "RemoteServer");
    if (info && info->Kind == tkClass &&
        ClassInheritsFrom(connection_->ClassType(), info->PropClass)) {
        Variant current = GetPropValue(Component, *info);
        if (current.IsEmpty() || (current.VType() == varAny && !current.Data().VAny))
            SetPropValue(Component, *info, Variant::OfAny(static_cast<TObject*>(connection_)));
    }
}

void TaxTemplateDB::DoOnSetProjectItf(IUnknown* Project) {
    if (ComPtr<IAppServer> server = QueryTo<IAppServer>(Project))
        connection_->Server = ComPtr<IUnknown>(static_cast<IUnknown*>(server.Get()));
    TaxTemplate::DoOnSetProjectItf(Project);
}

void TaxTemplateDB::CloseConnections() {
    CloseComps(this);
    connection_->Done();
    TaxTemplate::CloseConnections();
}
