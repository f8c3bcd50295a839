// A local server for the tests: serves one class over the socket it was given. With
// /NOREGISTER it never announces the class (the client's wait must time out).
#include <cstring>

#include "platform/com/Dispatch.h"
#include "platform/com/LocalServer.h"
#include "platform/os/ChildProcess.h"
#include "platform/os/Process.h"

namespace {
constexpr TCLSID kClsid = MakeGUID("{3F2A6C1E-8D4B-4E7F-9A10-B2C3D4E5F601}");

class TRemoteCalc : public TDispatchObject {
public:
    ZV_CLASS(TRemoteCalc, TDispatchObject)
    TRemoteCalc() {
        AddMember("Add", 1, [](TDispCall& c) {
            return Variant(c.Arg(0).AsInteger() + c.Arg(1).AsInteger());
        });
        AddMember("Echo", 2, [](TDispCall& c) { return c.Arg(0); });
        AddMember("Swap", 3, [](TDispCall& c) {
            Variant t = c.Arg(0);
            c.Arg(0) = c.Arg(1);
            c.Arg(1) = t;
            return Variant();
        });
        AddMember("Fail", 4, [](TDispCall&) -> Variant { throw Exception("remote failure"); });
        AddMember("Child", 5, [](TDispCall&) {
            return Variant::OfDispatch(static_cast<IDispatch*>(new TRemoteCalc));
        });
        AddMember("Pid", 6, [](TDispCall&) { return Variant(Integer(GetCurrentProcessId())); });
        AddMember("Big", 7, [](TDispCall& c) {
            return Variant(AnsiString(size_t(c.Arg(0).AsInteger()), 'x'));
        });
        // Starts a command line with handle inheritance on, waits for it and gives its exit code.
        AddMember("Spawn", 8, [](TDispCall& c) {
            PROCESS_INFORMATION pi;
            if (!CreateProcess("", c.Arg(0).AsString(), true, 0, nullptr, "", STARTUPINFO(), pi))
                throw Exception("cannot start");
            WaitForSingleObject(pi.hProcess, INFINITE);
            DWORD code = 0;
            GetExitCodeProcess(pi.hProcess, code);
            CloseHandle(pi.hProcess);
            return Variant(Integer(code));
        });
    }
};
}  // namespace

int main(int argc, char** argv) {
    if (!IsLocalServerProcess()) return 2;
    bool announce = true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "/NOREGISTER") == 0) announce = false;
    if (!announce) {
        Sleep(60000);
        return 0;
    }
    DWORD cookie = 0;
    CoRegisterClassObject(
        kClsid, new TSimpleClassFactory([] { return static_cast<IDispatch*>(new TRemoteCalc); }),
        CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    return RunLocalServer();
}
