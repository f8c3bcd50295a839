// Local servers: the Linux form of automation executables.
//
// A client starts the server program with StartLocalServer: the program gets the command line
// as given and, in its environment, "Zelvan.ComSocket" naming its end of a private socket pair
// (no other process can reach it; the server's processes get neither the socket nor the
// variable). The server registers its class objects with
// CoRegisterClassObject(..., CLSCTX_LOCAL_SERVER, ...), which announces each to the client, and
// calls RunLocalServer to answer requests until the client goes away. On the client, an
// announced class becomes a class object of the local-server context: CoGetClassObject and
// CoCreateInstance find it, and the objects it makes are dispatch proxies.
//
// Only late binding crosses: the proxies answer IUnknown and IDispatch, and GetIDsOfNames and
// Invoke travel with their arguments and results as Variant records (VarWire.h). Objects
// returned by the server come back as further proxies; an object passed from the client to
// the server is refused (DISP_E_TYPEMISMATCH). By-reference arguments travel as their values
// and come back into the caller's storage, a typed one converted to its type (a value that does
// not convert fails the call with DISP_E_TYPEMISMATCH). A call after the server ended answers
// RPC_E_DISCONNECTED.
#pragma once

#include "platform/com/ClassObjects.h"
#include "platform/os/ChildProcess.h"

constexpr HRESULT RPC_E_DISCONNECTED = HRESULT(0x80010108);
// HRESULT_FROM_WIN32(ERROR_MESSAGE_EXCEEDS_MAX_SIZE): a call whose request or reply would pass
// 16 MiB fails with it; the connection stays for the next call.
constexpr HRESULT E_MESSAGE_EXCEEDS_MAX_SIZE = HRESULT(0x800710F0);

// Client: starts the program of commandLine as a local server. The connection lives until
// the server closes it or ends.
bool StartLocalServer(const AnsiString& commandLine, PROCESS_INFORMATION& info);
// Client: takes in the announcements that running servers have sent (CoGetClassObject calls
// it when a local-server class is not found yet).
void PumpLocalServers();

// Server: true when this process was started by StartLocalServer.
bool IsLocalServerProcess();
// Server: answers requests until the client closes the connection; returns 0 then, 1 when
// this process is not a local server.
int RunLocalServer();
// Server: tells the client that clsid can be created here (CoRegisterClassObject does this).
void LocalServerAnnounce(const TCLSID& clsid);
