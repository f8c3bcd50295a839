// A throwaway Firebird database for tests that only need the engine to check SQL: create
// it (embedded engine, WIN1251), run DDL, prepare statements. Errors come back as the
// engine's status text.
#pragma once

#include <memory>
#include <string>

class TFbTestDb {
public:
    // True when the test binary was built with the Firebird client.
    static bool Available();
    // Creates the database file at path; throws std::runtime_error with the engine's text.
    explicit TFbTestDb(const std::string& path);
    ~TFbTestDb();
    TFbTestDb(const TFbTestDb&) = delete;
    TFbTestDb& operator=(const TFbTestDb&) = delete;

    // Runs one statement in its own transaction and commits; throws on error.
    void Execute(const std::string& sql);
    // Prepares sql (dialect 3) and frees it: "" when the engine accepts it, else its text.
    std::string Prepare(const std::string& sql);

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

// The statement with every ":name" parameter outside strings and comments turned into "?",
// as the data server passes named parameters.
std::string PositionalParams(const std::string& sql);
