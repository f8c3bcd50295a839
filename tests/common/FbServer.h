// A throwaway Firebird server for tests: its own root folder (a copy of the installed engine
// with a configuration of its own), a security database with a SYSDBA password made for this
// run, listening on a free port of 127.0.0.1. The system's own server is never touched.
//
// The constructor raises std::runtime_error when the server cannot be started (for example
// when the package firebird3.0-server is missing): a test that needs it fails, loudly.
#pragma once

#include <string>
#include <vector>

#include "platform/os/ChildProcess.h"
#include "platform/server/FbClient.h"

class TFbTestServer {
public:
    TFbTestServer();
    ~TFbTestServer();
    TFbTestServer(const TFbTestServer&) = delete;
    TFbTestServer& operator=(const TFbTestServer&) = delete;

    // "127.0.0.1/<port>:<root>/<file>": a database of this server.
    std::string DatabaseName(const std::string& file) const;
    const std::string& Password() const { return password_; }
    int Port() const { return port_; }
    // Ends the server at once (connections break), as a crash would.
    void Kill();
    // Starts the killed server again (same port, databases and password).
    void Restart();
    bool Running() const { return pi_.hProcess != nullptr; }

private:
    std::string root_;
    std::string password_;
    int port_ = 0;
    PROCESS_INFORMATION pi_;
    void Launch();
};

// Every row of sql (with its "?" arguments), read in a read-only transaction of its own.
std::vector<std::vector<Variant>> FbRows(TFbDatabase& Db, const AnsiString& Sql,
                                         const std::vector<Variant>& Args = {});
