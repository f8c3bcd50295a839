/*
 * Adds a private application server connection to the report template. Components are wired and
 * handed the project before the inherited Set_Project tunes them and fires OnInitializeItf, and
 * the connection is deleted only after the components that may use it.
 */
#include "modules/dmSrvReportTemplateDB.h"

#include "modules/ax_ModalTemplateDB.h"
#include "platform/db/AppServer.h"

TSrvReportTemplateDB::TSrvReportTemplateDB(TComponent* AOwner)
    : TSrvReportTemplate(AOwner), connection_(new TLocalConnection(nullptr)) {}

TSrvReportTemplateDB::~TSrvReportTemplateDB() {
    // The module's components go first: they may still point at the connection.
    DestroyComponents();
    delete connection_;
}

void TSrvReportTemplateDB::Set_Project(IUnknown* Project) {
    // The comparison needs the old project, which the inherited call at the end replaces.
    if (Project && Project != Get_Project().Get()) {
        for (Integer i = 0; i < ComponentCount(); ++i) {
            SetRemoteServerOf(Components(i), connection_, true);
            PrjInitComp(Project, Components(i));
        }
        if (ComPtr<IAppServer> server = QueryTo<IAppServer>(Project))
            connection_->Server = ComPtr<IUnknown>(static_cast<IUnknown*>(server.Get()));
    }
    TSrvReportTemplate::Set_Project(Project);
}

void TSrvReportTemplateDB::CloseConnections() {
    // Datasets close while the connection still has its server; Done must come after.
    CloseComps(this);
    connection_->Done();
    TSrvReportTemplate::CloseConnections();
}
