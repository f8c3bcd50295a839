// Static data of linked sets kept in one compound file: the streams another tool sees, the
// rows read back, a load that opens the file for reading only, and damaged files refused
// with the file and the sets left as they were.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/CompoundFiles.h"
#include "grid/GridCustomizer.h"
#include "grid/GridToolButton.h"
#include "relation/StaticsTestSupport.h"
// After the project's headers: it defines LOCK_* macros that the platform names as constants.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

void Layout(TStaticSet& ds, const char* Name) {
    ds.SetName(Name);
    AddField<TIntegerField>(ds, "N");
    AddField<TStringField>(ds, "NAME", 20);
    ds.Open();
}

std::vector<std::string> Rows(TStaticSet& ds) {
    std::vector<std::string> r;
    for (ds.First(); !ds.Eof(); ds.Next())
        r.push_back(ds.FieldByName("N")->AsString() + ":" + ds.FieldByName("NAME")->AsString());
    return r;
}

std::string Bytes(const std::string& Path) {
    std::ifstream f(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& Path, const std::string& Data) {
    std::ofstream f(Path, std::ios::binary | std::ios::trunc);
    f << Data;
}

// Three sets in a linked data: one named by its FileName's last part, one by its Name, one
// with neither (skipped).
struct GridStaticData : TCompoundFileTest {
    TComponent owner{nullptr};
    TTestStaticSet accounts{nullptr}, budget{nullptr}, unnamed{nullptr};
    TLinkedData linked{TLinkedDataItem::StaticClass(), &owner};
    std::string path;

    void SetUp() override {
        path = File("static.stg");
        Layout(accounts, "Accounts");
        Layout(budget, "Budget");
        budget.SetFileName("/some/folder/budget.lines");
        Layout(unnamed, "");
        for (Integer i = 1; i <= 3; ++i)
            accounts.AppendRecord({Variant(i), Variant("счёт " + std::to_string(i))});
        budget.AppendRecord({Variant(7), Variant("b")});
        unnamed.AppendRecord({Variant(1), Variant("u")});
        for (TStaticSet* s : {&accounts, &budget, &unnamed}) linked.AddDataSet(s);
    }
    void TearDown() override { linked.Clear(); }
};

TEST_F(GridStaticData, SavedStreamsReadByAnotherToolAndLoadedBack) {
    SaveStaticData(&linked, path);
    EXPECT_EQ(RunTool("/usr/bin/python3 -c \"import olefile,sys\n"
                      "o=olefile.OleFileIO(sys.argv[1])\n"
                      "print(sorted('/'.join(e) for e in o.listdir()))\" " +
                      path),
              "['Accounts', 'budget.lines']\n");
    EXPECT_EQ(RunTool("gsf list " + path + " | awk '$1 == \"f\" {print $NF}' | sort"),
              "Accounts\nbudget.lines\n");

    TComponent owner2{nullptr};
    TTestStaticSet a{nullptr}, b{nullptr};
    Layout(a, "Accounts");
    Layout(b, "Other");
    b.SetFileName("budget.lines");
    TLinkedData fresh{TLinkedDataItem::StaticClass(), &owner2};
    fresh.AddDataSet(&a);
    fresh.AddDataSet(&b);
    LoadStaticData(&fresh, path);
    EXPECT_EQ(Rows(a), (std::vector<std::string>{"1:счёт 1", "2:счёт 2", "3:счёт 3"}));
    EXPECT_EQ(Rows(b), (std::vector<std::string>{"7:b"}));
    fresh.Clear();
}

TEST_F(GridStaticData, LoadingOpensForReadingOnlyAndNeverWrites) {
    SaveStaticData(&linked, path);
    const std::string before = Bytes(path);
    accounts.AppendRecord({Variant(4), Variant("later")});
    // While another reader holds the file (its shared lock, as another process takes it), a
    // load still opens it; an open for writing is refused. The file stays byte for byte.
    {
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
        LoadStaticData(&linked, path);
        EXPECT_EQ(Rows(accounts).size(), 3u);
        EXPECT_THROW(SaveStaticData(&linked, path), EOleSysError);
        ::close(fd);
    }
    EXPECT_EQ(Bytes(path), before);
    // A set whose stream is missing keeps its rows; a missing file changes nothing.
    TTestStaticSet extra{nullptr};
    Layout(extra, "Extra");
    extra.AppendRecord({Variant(5), Variant("e")});
    linked.AddDataSet(&extra);
    LoadStaticData(&linked, path);
    EXPECT_EQ(Rows(extra), (std::vector<std::string>{"5:e"}));
    EXPECT_EQ(Bytes(path), before);
    LoadStaticData(&linked, File("missing.stg"));
    EXPECT_FALSE(std::ifstream(File("missing.stg")).good());
    EXPECT_EQ(Rows(accounts).size(), 3u);
    linked.Clear();
}

TEST_F(GridStaticData, DamagedFilesAreRefusedAndLeftAsTheyWere) {
    SaveStaticData(&linked, path);
    const std::string good = Bytes(path);
    struct Case {
        const char* Name;
        std::string Data;
    };
    const Case cases[] = {
        {"not a compound file", "plain text, not a storage"},
        {"cut short", good.substr(0, 700)},
        {"header only", good.substr(0, 512)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteBytes(path, c.Data);
        EXPECT_THROW(LoadStaticData(&linked, path), EOleSysError);
        EXPECT_EQ(Rows(accounts).size(), 3u);
        EXPECT_THROW(SaveStaticData(&linked, path), EOleSysError);
        EXPECT_EQ(Bytes(path), c.Data);
    }
}

TEST(GridCustoms, SharedHiddenToolButtonLivesWithTheUnit) {
    Customs_Done();
    EXPECT_EQ(GlobalGridToolButton, nullptr);
    Customs_Init();
    ASSERT_NE(GlobalGridToolButton, nullptr);
    EXPECT_FALSE(GlobalGridToolButton->Visible());
    EXPECT_EQ(GlobalGridToolButton->Owner(), nullptr);
    Customs_Done();
    EXPECT_EQ(GlobalGridToolButton, nullptr);
    Customs_Init();  // as the package left it
}

}  // namespace
