/*
 * Gives a modal template a private connection to the application server its project offers.
 * Set_Project points the components at that connection and gives it the project's server before
 * the inherited handling runs, so inherited code finds everything wired. CloseConnections closes
 * the datasets before it drops the server.
 */
#include "modules/ax_ModalTemplateDB.h"

#include "platform/db/AppServer.h"

void SetRemoteServerOf(TComponent* Component, TLocalConnection* Connection, bool KeepBound) {
    if (!Component) return;
    const TPropInfo* info = GetPropInfo(Component, "RemoteServer");
    // The property's class must be the connection's own class or an ancestor of it; any other type
    // could not hold the reference.
    if (!info || info->Kind != tkClass ||
        !ClassInheritsFrom(Connection->ClassType(), info->PropClass))
        return;
    if (KeepBound) {
        // An empty Variant and a varAny holding a null pointer both count as unbound.
        Variant current = GetPropValue(Component, *info);
        if (!current.IsEmpty() && !(current.VType() == varAny && !current.Data().VAny)) return;
    }
    SetPropValue(Component, *info, Variant::OfAny(static_cast<TObject*>(Connection)));
}

TaxModalTemplateDB::TaxModalTemplateDB(TComponent* AOwner)
    : TaxModalTemplate(AOwner), connection_(new TLocalConnection(nullptr)) {}

TaxModalTemplateDB::~TaxModalTemplateDB() {
    // The form's components go first: they may still point at the connection.
    DestroyComponents();
    delete connection_;
}

void TaxModalTemplateDB::Set_Project(IUnknown* Project) {
    if (Project == Get_Project().Get()) return;
    if (Project) {
        for (Integer i = 0; i < ComponentCount(); ++i)
            SetRemoteServerOf(Components(i), connection_, false);
        if (ComPtr<IAppServer> server = QueryTo<IAppServer>(Project))
            connection_->Server = ComPtr<IUnknown>(static_cast<IUnknown*>(server.Get()));
    }
    // A null project skips the wiring above but still reaches the template.
    TaxModalTemplate::Set_Project(Project);
}

void TaxModalTemplateDB::SetCompFormat(TComponent* Component) {
    TaxModalTemplate::SetCompFormat(Component);
}

void TaxModalTemplateDB::CloseConnections() {
    TaxModalTemplate::CloseConnections();
    CloseComps(this);
    connection_->Done();
}
