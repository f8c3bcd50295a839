// A local server for the COM helper tests: serves one dispatch class under the class id of
// its "/CLSID:{...}" argument. Built a second time with ZV_NO_REGISTER, it starts and never
// announces the class (the client's wait must time out). When ZV_TEST_PIDFILE names a file,
// the server writes its process id there first.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/com/Dispatch.h"
#include "platform/com/LocalServer.h"
#include "platform/os/Process.h"

namespace {
class TRemoteObject : public TDispatchObject {
public:
    ZV_CLASS(TRemoteObject, TDispatchObject)
    TRemoteObject() {
        AddMember("Add", 1, [](TDispCall& c) {
            return Variant(c.Arg(0).AsInteger() + c.Arg(1).AsInteger());
        });
        AddMember("Pid", 2, [](TDispCall&) { return Variant(Integer(GetCurrentProcessId())); });
        AddMember("Line", 3, [](TDispCall&) { return Variant(ParamLine()); });
    }
    static AnsiString ParamLine() { return line_; }
    static inline AnsiString line_;
};
}  // namespace

int main(int argc, char** argv) {
    if (!IsLocalServerProcess()) return 2;
    if (const char* pidFile = std::getenv("ZV_TEST_PIDFILE")) {
        if (FILE* f = std::fopen(pidFile, "w")) {
            std::fprintf(f, "%u\n", unsigned(GetCurrentProcessId()));
            std::fclose(f);
        }
    }
    TCLSID clsid = GUID_NULL;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) TRemoteObject::line_ += ' ';
        TRemoteObject::line_ += argv[i];
        if (std::strncmp(argv[i], "/CLSID:", 7) == 0) TryStringToGUID(argv[i] + 7, clsid);
    }
#ifdef ZV_NO_REGISTER
    Sleep(60000);
    return 0;
#else
    if (clsid == GUID_NULL) return 3;
    DWORD cookie = 0;
    CoRegisterClassObject(
        clsid, new TSimpleClassFactory([] { return static_cast<IDispatch*>(new TRemoteObject); }),
        CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    return RunLocalServer();
#endif
}
