// Compound files through TStorage and the counted file storage component.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/CompoundFiles.h"
#include "common/TestText.h"
#include "core/StmTestUtil.h"
#include "core/WinUtils.h"
#include "core/zvSysFile.h"
#include "platform/classes/TypInfo.h"

using namespace stmtest;

namespace {

// Checks that streams and nested storages written to a compound file survive closing and
// reopening, and that the storage component holds one open file across nested opens. The
// round-trip tests write through stream objects, release them, and then look at the file through
// new objects or an outside tool. The component's tests share an object whose file name is set but
// whose file is not yet open; saving and loading open it, pass each named stream to a handler and
// close it again, even when a handler throws. An exclusive open serves as the probe for whether
// the file is still held.
std::string ReadAll(TStream& s) {
    std::string b(size_t(s.Size()), '\0');
    // A stream that was just written stands at its end, so the position goes back to 0 before the
    // whole size is read.
    s.SetPosition(0);
    s.ReadBuffer(b.data(), Integer(b.size()));
    return b;
}

// The file opens as a compound file now (no root of this process holds it).
bool OpensElsewhere(const std::string& path) {
    // The pointer releases the root on return, so a successful probe does not keep the file locked
    // itself.
    ComPtr<IStorage> root;
    // Exclusive sharing makes this open fail while another root holds the file, and an open never
    // creates one.
    return StgOpenStorage(WideOf(path), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                          root.Put()) == S_OK;
}

class StorageFile : public TCompoundFileTest {
protected:
};

TEST_F(StorageFile, CreatesAMissingFileAndReopensIt) {
    std::string path = File("a.stg");
    {
        // The inner scope releases everything before the file is opened again below. Locals go in
        // reverse order, so each stream closes before the storage it came from.
        TStorage st(WideOf(path));
        std::unique_ptr<TAxStream> s(st.CheckStream("Data"));
        EXPECT_EQ(s->Name(), "Data");
        EXPECT_EQ(s->Size(), 0);  // a new name: an empty sub-stream
        s->WriteBuffer("hello", 5);
        std::unique_ptr<TStorage> sub(st.CheckStorage("Inner"));
        std::unique_ptr<TAxStream> t(sub->CheckStream("Deep"));
        t->WriteBuffer("x", 1);
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    TStorage st(WideOf(path));
    std::unique_ptr<TAxStream> s(st.CheckStream("Data"));
    EXPECT_EQ(ReadAll(*s), "hello");
    std::unique_ptr<TStorage> sub(st.CheckStorage("Inner"));
    std::unique_ptr<TAxStream> t(sub->CheckStream("Deep"));
    EXPECT_EQ(ReadAll(*t), "x");
}

TEST_F(StorageFile, NameWithoutFolderIsTakenFromAppPath) {
    AnsiString saved = AppPath;
    // The constructor reads AppPath, so the storage has to be made before the old value is put
    // back.
    AppPath = dir_.Path().string() + "/";
    { TStorage st(u"bare.stg"); }
    AppPath = saved;
    EXPECT_TRUE(std::filesystem::exists(File("bare.stg")));
}

TEST_F(StorageFile, FileThatIsNotACompoundFileIsNeverReplaced) {
    std::string path = File("text.stg");
    std::ofstream(path) << "not a storage";
    EXPECT_THROW(TStorage(WideOf(path)), EOleSysError);
    // The exception alone would not show that the file was left untouched, so its text is read
    // back as well.
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "not a storage");
    // A folder that does not exist is an error too, not a creation.
    EXPECT_THROW(TStorage(WideOf(File("no/such/x.stg"))), EOleSysError);
}

TEST_F(StorageFile, SubStreamOpenTwiceIsRefused) {
    TStorage st(WideOf(File("b.stg")));
    // The first stream has to stay alive in s, since the refusal comes from its still being open.
    // The pointer in the next line would free the second stream if the call did succeed.
    std::unique_ptr<TAxStream> s(st.CheckStream("One"));
    EXPECT_THROW(std::unique_ptr<TAxStream>(st.CheckStream("One")), EOleSysError);
}

// ---- TCustomFileStorage

class FileStorage : public StorageFile {
protected:
    // Setting the name neither opens nor creates the file, so a test can first put other content
    // there or expect the file to be absent.
    void SetUp() override {
        fs_ = std::make_unique<TCustomFileStorage>(nullptr);
        path_ = File("data.stg");
        fs_->SetFileName(path_);
    }
    std::unique_ptr<TCustomFileStorage> fs_;
    std::string path_;
};

TEST_F(FileStorage, NestedOpensShareOneFile) {
    fs_->Open();
    fs_->Open();
    EXPECT_EQ(fs_->OpenCount(), 2);
    // The count falls from 2 to 1 and the storage stays. Only the step to 0 releases it and lets
    // the exclusive probe succeed.
    fs_->Close();
    EXPECT_EQ(fs_->OpenCount(), 1);
    ASSERT_TRUE(fs_->Storage());
    EXPECT_FALSE(OpensElsewhere(path_));  // still held
    fs_->Close();
    EXPECT_EQ(fs_->OpenCount(), 0);
    EXPECT_FALSE(fs_->Storage());
    EXPECT_TRUE(OpensElsewhere(path_));
    // A Close with nothing open changes nothing, and the next Open opens the file again.
    fs_->Close();
    // The count stops at 0; if it fell to -1, the next Open would bring it to 0 and not to the 1
    // expected below.
    EXPECT_EQ(fs_->OpenCount(), 0);
    fs_->Open();
    EXPECT_EQ(fs_->OpenCount(), 1);
    EXPECT_TRUE(fs_->Storage());
    fs_->Close();
}

TEST_F(FileStorage, FailedOpenKeepsTheCount) {
    std::ofstream(path_) << "plain text";
    EXPECT_THROW(fs_->Open(), EOleSysError);
    // Were the failed attempt counted, the next Open would pass for a nested one although no
    // storage is held.
    EXPECT_EQ(fs_->OpenCount(), 0);
    EXPECT_FALSE(fs_->Storage());
}

TEST_F(FileStorage, FileNameComesThroughTheHandler) {
    std::string other = File("other.stg");
    int calls = 0;
    // The first call is handed the stored name and replaces it. Later calls must be handed the
    // replacement, so what the handler sets has to be kept.
    fs_->OnGetFileName = [&](TObject* sender, AnsiString& name) {
        EXPECT_EQ(sender, fs_.get());
        EXPECT_EQ(name, calls == 0 ? path_ : other);
        name = other;
        ++calls;
    };
    EXPECT_EQ(fs_->FileName(), other);
    fs_->Open();
    fs_->Close();
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(FileStorage, StreamsListIsCopiedOrFreed) {
    TStringList names;
    names.Add("A");
    names.Add("B");
    fs_->SetStreams(&names);
    // Emptying the source after the assignment proves that the component has its own copy.
    names.Clear();
    EXPECT_EQ(fs_->Streams()->CommaText(), "A,B");
    fs_->SetStreams(&names);  // empty: freed, a new list on next use
    EXPECT_EQ(fs_->Streams()->Count(), 0);
    // The entry gives the null assignment something to drop; without it the count of 0 would prove
    // nothing.
    fs_->Streams()->Add("C");
    fs_->SetStreams(nullptr);
    EXPECT_EQ(fs_->Streams()->Count(), 0);
    // Both are published.
    EXPECT_EQ(GetPropValue(fs_.get(), "FileName").AsString(), path_);
    EXPECT_TRUE(IsPublishedProp(fs_.get(), "Streams"));
}

TEST_F(FileStorage, SavedStreamsLoadBackAndOpenInAnotherTool) {
    // The quoted empty entry keeps its place in the list, so Beta has index 2 although it is the
    // second stream saved.
    fs_->Streams()->SetCommaText("Alpha,\"\",Beta");
    std::vector<std::pair<AnsiString, Integer>> seen;
    fs_->OnSaveData = [&](TObject* sender, TAxStream* s, Integer i) {
        EXPECT_EQ(sender, fs_.get());
        // SaveStreams opens the file itself, so the count is 1 inside the handler and 0 again
        // after the call.
        EXPECT_EQ(fs_->OpenCount(), 1);
        seen.push_back({s->Name(), i});
        AnsiString text = "stream " + s->Name();
        s->WriteBuffer(text.data(), Integer(text.size()));
    };
    fs_->SaveStreams();
    EXPECT_EQ(fs_->OpenCount(), 0);
    EXPECT_FALSE(fs_->Storage());
    // The empty name is skipped; indexes are the list's.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(AnsiString("Alpha"), 0));
    EXPECT_EQ(seen[1], std::make_pair(AnsiString("Beta"), 2));

    std::vector<AnsiString> loaded;
    fs_->OnLoadData = [&](TObject*, TAxStream* s, Integer) { loaded.push_back(ReadAll(*s)); };
    fs_->LoadStreams();
    EXPECT_EQ(loaded, (std::vector<AnsiString>{"stream Alpha", "stream Beta"}));

    // A separate reader checks the file format, because a mistake made alike in writing and
    // reading would cancel out in the round trip above. The listing is sorted so that the result
    // does not hang on directory order.
    std::string py = File("check.py");
    std::ofstream(py) << "import olefile,sys\n"
                         "o=olefile.OleFileIO(sys.argv[1])\n"
                         "for p in sorted(o.listdir()):\n"
                         "  print('/'.join(p), o.openstream(p).read().decode())\n";
    EXPECT_EQ(RunTool("/usr/bin/python3 " + py + " " + path_),
              "Alpha stream Alpha\nBeta stream Beta\n");
}

TEST_F(FileStorage, ProcessStreamsDoesNothingWithoutWork) {
    int calls = 0;
    TStorageDataEvent handler = [&](TObject*, TAxStream*, Integer) { ++calls; };
    struct Case {
        const char* name;
        const char* streams;  // comma text; nullptr: no list
        bool withHandler;
        bool withFileName;
    };
    // Each row lacks one thing and has the rest in place, so that one lack has to stop the work.
    const Case cases[] = {
        {"no list", nullptr, true, true},
        {"empty list", "", true, true},
        {"no handler", "A", false, true},
        {"no file name", "A", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCustomFileStorage fs(nullptr);
        fs.SetFileName(c.withFileName ? path_ : AnsiString());
        // For the row without a list Streams() must not be called at all, since the call makes a
        // list when there is none.
        if (c.streams) fs.Streams()->SetCommaText(c.streams);
        fs.ProcessStreams(c.withHandler ? handler : TStorageDataEvent());
        EXPECT_EQ(fs.OpenCount(), 0);
    }
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(FileStorage, HandlerFailureClosesTheFile) {
    // One name is enough, but it is needed: with an empty list the handler would not run and
    // nothing would throw.
    fs_->Streams()->Add("A");
    fs_->OnSaveData = [](TObject*, TAxStream*, Integer) { throw Exception("handler failed"); };
    EXPECT_THROW(fs_->SaveStreams(), Exception);
    EXPECT_EQ(fs_->OpenCount(), 0);
    // The count could be 0 with the file still held; the exclusive open proves that it was really
    // released.
    EXPECT_TRUE(OpensElsewhere(path_));
}

}  // namespace
