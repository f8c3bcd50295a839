/*
 * Runs a private Firebird server out of a temporary root folder and reads query results for tests.
 * The constructor copies the engine, picks a port, writes the configuration, lets isql build the
 * security database and only then launches the server. The process handle in pi_ is the shared
 * mark of a running server: Launch fills it, Kill clears it, and Restart goes by it.
 */
#include "FbServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "platform/os/Process.h"

namespace fs = std::filesystem;

namespace {

const char* const kEngine = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
const char* const kServer = "/usr/sbin/firebird";
const char* const kIsql = "/usr/bin/isql-fb";
const char* const kSecuritySql = "/usr/share/firebird/3.0/security.sql";

int FreePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    // sin_port is still 0 here, so bind lets the system choose an unused port and getsockname
    // reads back which one.
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0)
        throw std::runtime_error("no free port");
    ::close(s);
    return ntohs(a.sin_port);
}

bool PortOpen(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// Entries are NUL-terminated NAME=value strings; the terminator that c_str() adds behind the last
// one closes the block. Variables that are not set are left out.
std::string EnvBlock(const std::string& root) {
    std::string env;
    for (const char* v : {"PATH", "HOME", "LANG"})
        if (const char* x = std::getenv(v)) env.append(v).append("=").append(x).push_back('\0');
    env.append("FIREBIRD=" + root).push_back('\0');
    env.append("FIREBIRD_LOCK=" + root + "/lock").push_back('\0');
    env.append("FIREBIRD_TMP=" + root + "/tmp").push_back('\0');
    return env;
}

}  // namespace

TFbTestServer::TFbTestServer() {
    // Checked before anything is created, so a missing package leaves no folder behind.
    for (const char* f : {kServer, kIsql, kSecuritySql, kEngine})
        if (!fs::exists(f))
            throw std::runtime_error(std::string("the Firebird server is not installed (missing ") +
                                     f + "; package firebird3.0-server, firebird3.0-utils)");
    root_ = (fs::temp_directory_path() / ("zv-fbserver-" + std::to_string(::getpid()) + "-" +
                                          std::to_string(std::random_device{}())))
                .string();
    fs::create_directories(root_ + "/lock");
    fs::create_directories(root_ + "/tmp");
    for (const auto& e : fs::directory_iterator(kEngine)) {
        std::string name = e.path().filename().string();
        // The server gets its own firebird.conf, written below.
        if (name == "include" || name == "firebird.conf") continue;
        // canonical follows a link to its target, while the copy keeps the link's own name.
        fs::copy(fs::canonical(e.path()), root_ + "/" + name, fs::copy_options::recursive);
    }
    // Needed before the configuration is written, which names the port.
    port_ = FreePort();
    std::ofstream(root_ + "/firebird.conf")
        << "RemoteServicePort = " << port_
        << "\nRemoteBindAddress = 127.0.0.1\nSecurityDatabase = " << root_
        << "/security3.fdb\nServerMode = Super\n";
    // A password made for this run, never a built-in one.
    std::random_device rd;
    const char* alphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // 56 is the length of alphabet (24 small letters, 24 capitals, 8 digits) and must change with
    // it. It holds no quote, so the password can stand in the SQL literal below.
    for (int i = 0; i < 20; ++i) password_ += alphabet[rd() % 56];
    std::string script = root_ + "/security-setup.sql";
    // The temporary ofstream closes at the end of the statement, so the script is complete on disk
    // before isql opens it.
    std::ofstream(script) << "create database '" << root_ << "/security3.fdb';\ninput "
                          << kSecuritySql << ";\ncreate user SYSDBA password '" << password_
                          << "' using plugin Srp;\ncommit;\n";
    std::string env = EnvBlock(root_);
    PROCESS_INFORMATION isql;
    if (!CreateProcess(kIsql, std::string(kIsql) + " -q -i \"" + script + "\"", false, 0,
                       env.c_str(), root_, STARTUPINFO(), isql))
        throw std::runtime_error("cannot run isql-fb");
    WaitForSingleObject(isql.hProcess, 60000);
    // Starts as a failure, so an exit code that is not filled in does not pass for success.
    DWORD code = 1;
    GetExitCodeProcess(isql.hProcess, code);
    CloseHandle(isql.hProcess);
    // The script holds the password in plain text; it goes before the result is checked, so a
    // failed setup removes it too.
    fs::remove(script);
    if (code != 0 || !fs::exists(root_ + "/security3.fdb"))
        throw std::runtime_error("cannot make the test server's security database");
    Launch();
}

void TFbTestServer::Restart() {
    // The handle decides, so a server must go through Kill before it can be launched again.
    if (!pi_.hProcess) Launch();
}

void TFbTestServer::Launch() {
    std::string env = EnvBlock(root_);
    if (!CreateProcess(kServer, kServer, false, 0, env.c_str(), root_, STARTUPINFO(), pi_))
        throw std::runtime_error("cannot start the Firebird server");
    // Up to 500 tries with 10 ms between them, about five seconds of waiting plus the time of the
    // probes.
    for (int i = 0; i < 500 && !PortOpen(port_); ++i) Sleep(10);
    if (!PortOpen(port_)) {
        // When the constructor throws, the destructor does not run, so the process must be ended
        // here.
        Kill();
        throw std::runtime_error("the Firebird server did not open its port");
    }
}

TFbTestServer::~TFbTestServer() {
    Kill();
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void TFbTestServer::Kill() {
    if (!pi_.hProcess) return;
    TerminateProcess(pi_.hProcess, 0);
    CloseHandle(pi_.hProcess);
    // Makes a second Kill do nothing and lets Restart launch again.
    pi_.hProcess = nullptr;
}

std::string TFbTestServer::DatabaseName(const std::string& file) const {
    return "127.0.0.1/" + std::to_string(port_) + ":" + root_ + "/" + file;
}

std::vector<std::vector<Variant>> FbRows(TFbDatabase& Db, const AnsiString& Sql,
                                         const std::vector<Variant>& Args) {
    TFbTransaction tr(Db, true);
    TFbStatement st(Db);
    st.Prepare(tr, Sql);
    st.Execute(tr, Args);
    std::vector<std::vector<Variant>> rows;
    // Each fetched row is copied from this one buffer, and the commit waits until the last row is
    // read.
    std::vector<Variant> row;
    while (st.Fetch(row)) rows.push_back(row);
    tr.Commit();
    return rows;
}
