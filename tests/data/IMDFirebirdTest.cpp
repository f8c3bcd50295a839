// The IMD packet over rows that come from a real Firebird database (embedded engine, a
// throwaway file) through the data server: packed from the remote client dataset, read back
// into a new local one and by the transporter, every value equal, nulls kept.
#include <gtest/gtest.h>

#include <vector>

#include "core/zvSysFile.h"
#include "data/IMDTools.h"
#include "platform/classes/Streams.h"
#include "platform/db/ClientDataSet.h"
#include "platform/server/DataServer.h"

namespace {

TEST(IMDFirebird, RowsFromTheServerRoundTrip) {
    TTempDir dir;
    TFbConnectParams params;
    params.Database = dir.File("imd.fdb");
    TFbDatabase admin;
    admin.Create(params);
    admin.ExecuteImmediate(
        "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, F DOUBLE PRECISION, C NUMERIC(18,4), "
        "S VARCHAR(30), D DATE, M BLOB SUB_TYPE TEXT, B BOOLEAN)");
    admin.ExecuteImmediate(
        "INSERT INTO T VALUES (1, 2.5, 12345.6789, 'Ёлка; \"щи\"', DATE '2026-12-27', 'line1\r\nline2', TRUE)"_a);
    admin.ExecuteImmediate(
        "INSERT INTO T VALUES (2, -1e300, -0.0001, '', DATE '0001-01-01', '', FALSE)");
    admin.ExecuteImmediate("INSERT INTO T (ID) VALUES (3)");
    admin.Close();

    ComPtr<IAppServer> server(new TSqlAppServer(params));
    TClientDataSet remote(nullptr);
    remote.SetAppServer(server);
    remote.SetProviderName("T");
    remote.SetCommandText("SELECT ID, F, C, S, D, M, B FROM T ORDER BY ID");
    remote.Open();
    ASSERT_EQ(remote.RecordCount(), 3);

    TMemoryStream packet;
    remote.First();
    EXPECT_EQ(PackData(&remote, &packet), 3);

    // The same values, read back from the packet: into a new dataset and by the transporter.
    auto expectSame = [&remote](TDataSet& back) {
        ASSERT_EQ(back.FieldCount(), remote.FieldCount());
        remote.First();
        back.First();
        int rows = 0;
        while (!remote.Eof()) {
            SCOPED_TRACE(rows);
            ASSERT_FALSE(back.Eof());
            for (Integer i = 0; i < remote.FieldCount(); ++i) {
                TField* a = remote.Fields()->Fields(i);
                TField* b = back.FieldByName(a->FieldName());
                SCOPED_TRACE(a->FieldName());
                // An empty BLOB is null in a client dataset (the platform's rule), so the
                // empty memo of row 2 reads back null; its text is the same.
                if (!a->IsBlob() || !a->AsString().empty()) {
                    EXPECT_EQ(b->IsNull(), a->IsNull());
                }
                EXPECT_EQ(b->AsString(), a->AsString());
            }
            remote.Next();
            back.Next();
            ++rows;
        }
        EXPECT_TRUE(back.Eof());
        EXPECT_EQ(rows, 3);
    };
    packet.SetPosition(0);
    TClientDataSet local(nullptr);
    UnpackData(&packet, &local, true);
    expectSame(local);
    packet.SetPosition(0);
    TTransporter reader(nullptr, &packet, false);
    reader.Open();
    expectSame(reader);
}

}  // namespace
